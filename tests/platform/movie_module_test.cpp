// Loading the movie decoding module: the first candidate that is a real module wins, and when none
// is, the error names each failed candidate with the loader's reason.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "platform/movie_module.h"
#include "support/run_program.h"

namespace {

std::string builtModule() { return (std::filesystem::path(binDir()) / VN_MOVIE_MODULE_FILE).string(); }

TEST(MovieModule, FirstLoadableCandidateWinsAfterMissingAndDamagedOnes) {
    ScratchDir dir("movie-module");
    const std::string missing = (dir.path() / "absent" / VN_MOVIE_MODULE_FILE).string();
    const std::string damaged = (dir.path() / VN_MOVIE_MODULE_FILE).string();
    writeFileText(damaged, "not a shared object");
    std::string error;
    const VnMovieModule* module = loadMovieModule({missing, damaged, builtModule()}, error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->version, static_cast<uint32_t>(VN_MOVIE_MODULE_VERSION));
    for (const void* function : {(const void*)module->open, (const void*)module->close, (const void*)module->frameRate,
                                 (const void*)module->hasAudio, (const void*)module->audioRate,
                                 (const void*)module->audioChannels, (const void*)module->seekToFrame,
                                 (const void*)module->nextFrame, (const void*)module->takeAudio})
        EXPECT_NE(function, nullptr);
    // A file that cannot be opened gives no decoder, not a crash.
    EXPECT_EQ(module->open(missing.c_str(), 800, 600), nullptr);
}

TEST(MovieModule, NothingLoadableIsReportedWithTheLoadersReasons) {
    ScratchDir dir("movie-module");
    const std::string damaged = (dir.path() / VN_MOVIE_MODULE_FILE).string();
    writeFileText(damaged, "not a shared object");
    // A real shared object without the entry point is refused too: zlib, already in the process.
    Dl_info zlib{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &zlib), 0);
    const std::string foreign = zlib.dli_fname;
    std::string error;
    EXPECT_EQ(loadMovieModule({damaged, foreign, "vn_no_such_movie_module.so"}, error), nullptr);
    EXPECT_NE(error.find(damaged), std::string::npos) << error;
    EXPECT_NE(error.find(foreign + ": not a movie module"), std::string::npos) << error;
    EXPECT_NE(error.find("vn_no_such_movie_module.so: cannot open shared object file"), std::string::npos) << error;
}

TEST(MovieModule, SearchedBesideTheProgramThenInTheInstalledFolderThenByTheLoader) {
    const std::vector<std::string> candidates = movieModuleCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(candidates[0], (self.parent_path() / VN_MOVIE_MODULE_FILE).string());
    // ../lib/vnplayer, or the installation's own libdir (lib/x86_64-linux-gnu/vnplayer under /usr).
    const std::string installed = (self.parent_path().parent_path() / "lib").string() + "/";
    EXPECT_EQ(candidates[1].rfind(installed, 0), 0u) << candidates[1];
    EXPECT_TRUE(candidates[1].ends_with(std::string("/vnplayer/") + VN_MOVIE_MODULE_FILE)) << candidates[1];
    EXPECT_EQ(candidates[2], VN_MOVIE_MODULE_FILE);
}

}  // namespace
