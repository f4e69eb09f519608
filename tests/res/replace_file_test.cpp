// Replacing files: links followed to their target, modes kept, nothing left behind on failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "res/replace_file.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, because
// the stream buffer then delivers no characters.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart, and removing the folder first
        // clears anything left by an earlier run that had the same id.
        folder = fs::temp_directory_path() / ("vn_replace_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    // Counts every entry in the folder, so that a stray temporary file left by a replacement shows
    // up as one extra entry.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }
    fs::path folder;
};

// Views the string's bytes without copying, so the span is valid only while the string lives; at
// the call below, the temporary string lasts until the end of the full expression.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST_F(ReplaceFileTest, ReplacesThroughALinkAndKeepsTheMode) {
    const fs::path target = folder / "archive.bin", link = folder / "link.bin";
    std::ofstream(target) << "old";
    // A mode different from the usual default makes it visible whether the replacement kept the
    // old permissions or created new ones.
    chmod(target.c_str(), 0640);
    // The link target is relative, so it resolves inside the folder.
    fs::create_symlink("archive.bin", link);
    std::string error;
    ASSERT_TRUE(replaceFileContent(link, bytesOf("new content"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link itself must stay a link";
    EXPECT_EQ(contentOf(target), "new content");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits of st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Two entries, the target and the link; a third would be a leftover temporary.
    EXPECT_EQ(entries(), 2u) << "no temporary file left";
}

TEST_F(ReplaceFileTest, AnUncommittedReplacementLeavesTheOldFile) {
    const fs::path target = folder / "system.sav";
    std::ofstream(target) << "old";
    {
        // The replacement is destroyed at the closing brace without a commit.
        ReplacementFile replacement;
        std::string error;
        ASSERT_TRUE(replacement.open(target, error)) << error;
        std::fputs("half", replacement.file());
    }
    EXPECT_EQ(contentOf(target), "old");
    // Only the original file remains, so the destructor removed the half-written temporary.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, WritesThroughTheTemporaryPathAndRefusesFolders) {
    const fs::path target = folder / "new.bin";
    ReplacementFile replacement;
    std::string error;
    ASSERT_TRUE(replacement.open(target, error)) << error;
    // The handle is closed before a separate stream writes to the temporary path, and commit then
    // installs whatever that stream wrote.
    replacement.closeFile();
    std::ofstream(replacement.temporaryPath()) << "streamed";
    ASSERT_TRUE(replacement.commit(error)) << error;
    EXPECT_EQ(contentOf(target), "streamed");

    ReplacementFile onFolder;
    // The folder itself is the target here, and open must refuse it.
    EXPECT_FALSE(onFolder.open(folder, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
