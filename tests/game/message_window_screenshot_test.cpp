// Pictures of the message window at chosen frames, compared with the expected pictures checked
// in beside this file (made by this test and looked at). They depend on the font the system
// finds for the game's face, recorded in expected/font.txt; with another font the comparison is
// skipped. VN_UPDATE_EXPECTED=1 writes new expected pictures; the pictures of every run are kept
// in the build folder (tests/game/msgwin_shots/ there), whatever folder the test runs in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gfx/loaders.h"
#include "gfx/text.h"
#include "message_window_fixture.h"
#include "platform/font.h"
#include "res/stream.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

const fs::path kExpected = fs::path(VN_SOURCE_DIR) / "tests/game/expected";
const fs::path kShots = fs::path(VN_TEST_BINARY_DIR) / "msgwin_shots";

std::string currentFontFamily() {
    GameFont* font = createGameFont("\xba\xda\xcc\xe5", 20, false);
    const std::string family = font ? fontFamily(font) : "";
    deleteGameFont(font);
    return family;
}

// The picture of a PNG file as 0x00RRGGBB, rows top-down; empty when unreadable.
std::vector<uint32_t> readPicture(const fs::path& path) {
    const std::string bytes = readFileText(path);
    if (bytes.empty()) return {};
    StreamRef stream(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    lmfIMAGE_PNG* image = lmfImageCreatePng(stream.get());
    if (!image) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(image->width) * image->height);
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* row = image->pixels + static_cast<size_t>(image->height - 1 - y) * image->stride;
        for (int32_t x = 0; x < image->width; ++x) {
            const uint8_t* p = row + x * 4;
            pixels[static_cast<size_t>(y) * image->width + x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    lmfImageRelease(image);
    return pixels;
}

void checkShots(const std::vector<std::pair<int32_t, std::string>>& wanted) {
    const std::vector<Screenshot>& shots = testModeScreenshots();
    ASSERT_EQ(shots.size(), wanted.size());
    const bool update = std::getenv("VN_UPDATE_EXPECTED") != nullptr;
    const std::string family = currentFontFamily();
    const bool sameFont = readFileText(kExpected / "font.txt") == family + "\n";
    fs::create_directories(kShots);
    for (size_t i = 0; i < shots.size(); ++i) {
        const std::string name = wanted[i].second + ".png";
        EXPECT_EQ(shots[i].frame, wanted[i].first);
        ASSERT_TRUE(writePicturePng((kShots / name).string(), shots[i].pixels.data(), 800, 600));
        if (update) {
            fs::create_directories(kExpected);
            ASSERT_TRUE(writePicturePng((kExpected / name).string(), shots[i].pixels.data(), 800, 600));
            std::ofstream(kExpected / "font.txt") << family << "\n";
            continue;
        }
        if (!sameFont) continue;
        const std::vector<uint32_t> expected = readPicture(kExpected / name);
        ASSERT_EQ(expected.size(), shots[i].pixels.size()) << name;
        size_t differing = 0;
        for (size_t p = 0; p < expected.size(); ++p) differing += expected[p] != shots[i].pixels[p];
        EXPECT_EQ(differing, 0u) << name << " differs from the expected picture";
    }
    if (!update && !sameFont) GTEST_SKIP() << "font " << family << " differs from the expected pictures' font";
}

TEST_F(MessageWindowTest, PictureOfASpokenPageWithRubyAndItalicNarration) {
    // Frame 60: three lines under the plate with a ruby, fully shown. Frame 130: the italic
    // narration half typed; frame 210: shown whole after a click.
    start("0 move 400 300\n60 screenshot\n80 click left\n130 screenshot\n200 click left\n210 screenshot\n"
          "220 click left\n");
    setConfigWord(kConfigTextSpeed, 100);
    EXPECT_TRUE(showMessage(gbk("真琴「今日は(満月,まんげつ)だから、外に出てみない？"
                                "きっと空がとても綺麗に見えるはず。ねえ、一緒に行こうよ」"
                                "\\n　Quietly, the night moves on: gy pq (jy,ruby) ok.").c_str(),
                            false));
    setConfigWord(kConfigTextSpeed, 60);
    EXPECT_TRUE(showMessage(gbk("\\I月明かりの下、二人はゆっくりと歩き出した。Italic text, gjpqy.").c_str(), false));
    checkShots({{60, "page_speaker_ruby"}, {130, "page_italic_typing"}, {210, "page_italic"}});
}

TEST_F(MessageWindowTest, PictureOfAChoiceBox) {
    // Frame 40: three options, the pointer over the second.
    start("0 move 400 260\n40 screenshot\n50 click left\n");
    showWindow(true);
    const std::string texts[] = {gbk("外に出る"), gbk("家にいる"), gbk("もう少し考える (gjpqy)")};
    const char* options[] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
    EXPECT_EQ(choiceBox(3, options), 1);
    checkShots({{40, "choice_box"}});
}

}  // namespace
