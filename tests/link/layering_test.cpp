// Folders depend one way: each includes only itself and the folders before it in
// res -> text -> gfx -> platform -> sound -> game -> effects -> ui -> app.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

// Lowest first: a folder's index is its rank, and it may include only folders of equal or lower
// rank.
constexpr std::array<const char*, 9> kOrder = {"res", "text", "gfx", "platform", "sound", "game", "effects", "ui", "app"};

int rank(const std::string& folder) {
    const auto found = std::find(kOrder.begin(), kOrder.end(), folder);
    // A folder that is not in the list ranks -1, so any quoted include of it fails the check.
    return found == kOrder.end() ? -1 : static_cast<int>(found - kOrder.begin());
}

TEST(Layering, NoFolderIncludesOneAboveIt) {
    const std::filesystem::path root = VN_SOURCE_DIR;
    // Only quoted includes whose path starts with a lowercase folder name and a slash match;
    // angle-bracket includes are never checked.
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    int filesRead = 0;
    for (const char* folder : kOrder) {
        // Absent folders are skipped rather than treated as failures.
        if (!std::filesystem::is_directory(root / folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp") continue;
            ++filesRead;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch match;
                if (!std::regex_search(line, match, include)) continue;
                const int used = rank(match[1]);
                EXPECT_TRUE(used >= 0 && used <= rank(folder))
                    << entry.path().lexically_relative(root).string() << ":" << number << " includes " << match[1]
                    << "/, which is not below " << folder << "/";
            }
        }
    }
    // Guards against a wrong source root: if no folders are found, the loop checks nothing and the
    // test would pass.
    EXPECT_GT(filesRead, 50) << "the source folders were found under " << root;
}

}  // namespace
