// The demo game end to end: vnplayer plays the story headless from an input script; the run
// reaches the end with the choices the script makes, its screenshots match the pictures a person
// checked (by their pixel digests in expected_frames.txt), and a second run gives the same
// screenshots, sound and save data.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "game/game_state.h"
#include "game/system_file.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// The narration typing, the speaker plate with a ruby, the street with petals and the lantern, the movie,
// the second choice box, the lantern event picture, the end.
const std::vector<int32_t> kShotFrames = {150, 500, 1320, 1860, 2070, 2250, 2400};

struct DemoRun {
    ProgramResult result;
    std::map<int32_t, std::vector<uint8_t>> shots;  // RGB rows of each screenshot
    std::string audio;
    std::string systemFile;
};

std::vector<uint8_t> readPngRgb(const fs::path& path, int* width, int* height) {
    std::vector<uint8_t> rgb;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return rgb;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_strip_alpha(png);
    png_set_expand(png);
    png_read_update_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    const size_t rowBytes = png_get_rowbytes(png, info);
    rgb.resize(rowBytes * static_cast<size_t>(*height));
    for (int y = 0; y < *height; ++y) png_read_row(png, rgb.data() + rowBytes * static_cast<size_t>(y), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rgb;
}

// FNV-1a, 64 bits, of the pixels.
std::string digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The persistent data a run left in its system.sav.
PersistentData savedData(const DemoRun& run) {
    std::vector<uint8_t> decoded;
    EXPECT_TRUE(decodeLzeBytes({reinterpret_cast<const uint8_t*>(run.systemFile.data()), run.systemFile.size()}, decoded));
    decodeSystemData(decoded);
    return persistentData();
}

DemoRun play(const ScratchDir& dir, const std::string& label, const std::string& input = "play_second.input") {
    const fs::path out = dir / label;
    fs::create_directories(out / "saves");
    std::vector<std::string> args = {"--headless", "--virtual-time", "--data", VN_DEMO_DIR, "--save-dir",
                                     (out / "saves").string(), "--start", "1n", "--input",
                                     std::string(VN_DEMO_SOURCE_DIR) + "/" + input, "--frames", "9000",
                                     "--audio-capture", (out / "sound.wav").string()};
    for (int32_t frame : kShotFrames) {
        args.push_back("--screenshot");
        args.push_back(std::to_string(frame) + ":" + (out / ("frame" + std::to_string(frame) + ".png")).string());
    }
    DemoRun run;
    run.result = runProgram("vnplayer", args, out);
    for (int32_t frame : kShotFrames) {
        int w = 0, h = 0;
        run.shots[frame] = readPngRgb(out / ("frame" + std::to_string(frame) + ".png"), &w, &h);
        if (!run.shots[frame].empty()) EXPECT_TRUE(w == 800 && h == 600) << frame;
    }
    run.audio = readFileText(out / "sound.wav");
    run.systemFile = readFileText(out / "saves" / "system.sav");
    return run;
}

std::map<int32_t, std::string> expectedDigests() {
    std::map<int32_t, std::string> expected;
    std::istringstream in(readFileText(fs::path(VN_DEMO_TEST_DIR) / "expected_frames.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int32_t frame = 0;
        std::string hash;
        if (fields >> frame >> hash) expected[frame] = hash;
    }
    return expected;
}

}  // namespace

TEST(DemoGame, PlaysTheStoryToItsEndTheSameWayTwice) {
    ScratchDir dir("demo");
    const DemoRun first = play(dir, "first");
    ASSERT_EQ(first.result.exitCode, 0) << first.result.err;

    // The story ran to END_SCRIPT: the run wrote system.sav with the quiet ending, the unlocks
    // that ending gives, and the gallery pictures it showed.
    ASSERT_FALSE(first.systemFile.empty());
    const PersistentData data = savedData(first);
    EXPECT_EQ(data.flags[2], 1) << "the second choice of 2n leads to ending 2";
    EXPECT_EQ(data.flags[1], 0);
    EXPECT_EQ(data.flags[9], 1) << "1n unlocks recollection 1";
    EXPECT_EQ(data.flags[22], 1) << "an ending unlocks the first extra scenario";
    EXPECT_EQ(data.gallerySeen[0][0], 1) << "ev001";
    EXPECT_EQ(data.gallerySeen[0][1], 1) << "ev001_1";
    EXPECT_EQ(data.gallerySeen[2][0], 1) << "ev003";
    EXPECT_EQ(data.gallerySeen[1][0], 0) << "ev002 belongs to the other ending";

    // Every screenshot was taken and matches the digest of the picture that was looked at.
    const std::map<int32_t, std::string> expected = expectedDigests();
    for (int32_t frame : kShotFrames) {
        ASSERT_FALSE(first.shots.at(frame).empty()) << "no screenshot at frame " << frame;
        const auto it = expected.find(frame);
        const std::string actual = digest(first.shots.at(frame));
        if (it == expected.end()) ADD_FAILURE() << "frame " << frame << " has no expected digest; it is " << actual;
        else EXPECT_EQ(actual, it->second) << "frame " << frame;
    }
    EXPECT_GT(first.audio.size(), 44u);

    const DemoRun second = play(dir, "second");
    ASSERT_EQ(second.result.exitCode, 0) << second.result.err;
    for (int32_t frame : kShotFrames) EXPECT_TRUE(first.shots.at(frame) == second.shots.at(frame)) << "frame " << frame;
    EXPECT_TRUE(first.audio == second.audio) << "sound capture differs";
    EXPECT_TRUE(first.systemFile == second.systemFile) << "system.sav differs";
}

TEST(DemoGame, TheFirstChoicesLeadToTheHillAndThePromise) {
    ScratchDir dir("demo");
    const DemoRun run = play(dir, "hill", "play_first.input");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    ASSERT_FALSE(run.systemFile.empty());
    const PersistentData data = savedData(run);
    EXPECT_EQ(data.flags[1], 1) << "the first choice of 2n leads to ending 1";
    EXPECT_EQ(data.flags[2], 0);
    EXPECT_EQ(data.flags[10], 1) << "the promise unlocks recollection 2";
    EXPECT_EQ(data.gallerySeen[1][0], 1) << "ev002";
    EXPECT_EQ(data.gallerySeen[2][0], 0) << "ev003 belongs to the other ending";
    EXPECT_FALSE(run.shots.at(2400).empty()) << "the story is still playing at frame 2400";
}
