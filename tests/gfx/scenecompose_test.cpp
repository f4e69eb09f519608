// The scenecompose helper, run as a program: scenes in, BMP pictures out, exit codes.
#include <gtest/gtest.h>

#include <fstream>

#include "png_writer.h"
#include "support/run_program.h"

namespace {

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A BMP written by scenecompose: checks the header, answers pixels as 0x00RRGGBB.
struct Bmp {
    std::string bytes;
    int32_t width = 0, height = 0, stride = 0;
    // Reads the whole file and checks the fixed 54-byte header of an uncompressed 24-bit BMP: the
    // "BM" tag, pixel data starting right after the header, 24 bits per pixel, a size field equal
    // to the file's length, and rows that fill the rest exactly.
    explicit Bmp(const std::filesystem::path& path) : bytes(readFileText(path)) {
        // Little-endian 32-bit read; the top byte is widened to unsigned before the shift by 24,
        // so a set high bit cannot overflow a signed int.
        auto le32 = [&](size_t at) {
            return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                        static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
        };
        // A file too short for a header leaves width and height at 0, so the callers' ASSERT_EQ on
        // the width fails instead of reading past the end.
        if (bytes.size() < 54) return;
        width = le32(18);
        height = le32(22);
        // Each row is padded to a multiple of 4 bytes: 10 pixels need 30 bytes and are stored in
        // (240 + 31) / 32 * 4 = 32.
        stride = ((width * 24 + 31) / 32) * 4;
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(10), 54);
        EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 24);
        EXPECT_EQ(static_cast<size_t>(le32(2)), bytes.size());
        EXPECT_EQ(bytes.size(), 54u + static_cast<size_t>(stride) * height);
    }
    uint32_t at(int x, int y) const {
        // Rows are stored bottom-up, so y = 0 is the last row in the file; each pixel is three
        // bytes in blue, green, red order, which the shifts below turn into 0x00RRGGBB.
        const size_t p = 54 + static_cast<size_t>(height - 1 - y) * stride + x * 3;
        return static_cast<uint8_t>(bytes[p]) | static_cast<uint8_t>(bytes[p + 1]) << 8 | static_cast<uint8_t>(bytes[p + 2]) << 16;
    }
};

class SceneComposeTest : public ::testing::Test {
protected:
    // Every picture, scene and output of a test lives in this directory.
    ScratchDir dir{"scenecompose"};
    void SetUp() override {
        writeBytes(dir / "white.png", rgbaPng(4, 4, [](int, int) { return 0xFFFFFFFFu; }));
        // Columns 0 and 1 of the mask are black and columns 2 and 3 are white; the scenes treat
        // the black half as transparent.
        writeBytes(dir / "mask.png", rgbaPng(4, 4, [](int x, int) { return x < 2 ? 0xFF000000u : 0xFFFFFFFFu; }));
        // A 16-bit RGB picture, which the exit-code case expects the program to refuse with code
        // 1.
        PngPicture deep;
        deep.colourType = PNG_COLOR_TYPE_RGB;
        deep.bitDepth = 16;
        deep.rows.assign(6, 0);
        writeBytes(dir / "deep.png", encodePng(deep));
    }
    // Each call overwrites scene.txt, so one test can compose several scenes; the scene path goes
    // first and any extra arguments follow. The program runs in the scratch directory, where the
    // scenes' relative picture and output names are found.
    ProgramResult compose(const std::string& scene, const std::vector<std::string>& extra = {}) {
        writeFileText(dir / "scene.txt", scene);
        std::vector<std::string> args = {(dir / "scene.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram("scenecompose", args, dir.path());
    }
};

TEST_F(SceneComposeTest, ComposesAndRecomposesOnlyTheDirtyArea) {
    const ProgramResult result = compose(R"(# a backdrop, a white picture and a translucent masked copy
screen main 10 8
fill dark 10 8 1 -1
png white white.png
png masked white.png mask.png   # left half transparent
sprite back main dark 0 0 0 0
sprite a main white 1 1 5 0
sprite b main masked 6 4 6 0
transparency b 128
compose main first.bmp
move a 5 1
compose main second.bmp
)");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bmp first(dir / "first.bmp");
    ASSERT_EQ(first.width, 10);
    EXPECT_EQ(first.at(0, 0), 0u);
    // Opaque white comes out as 254 in each channel, not 255.
    EXPECT_EQ(first.at(1, 1), 0xFEFEFEu) << "opaque white over black";
    EXPECT_EQ(first.at(4, 4), 0xFEFEFEu);
    // Transparency 128 turns the opaque alpha 255 into 255 * 128 / 256 = 127, and white at that
    // alpha over black gives 255 * 127 / 256 = 126 in each channel.
    const uint32_t half = 255 * 128 / 256 * 255 / 256;  // A' = 127, over black
    EXPECT_EQ(first.at(8, 4) & 0xFF, half);
    EXPECT_EQ(first.at(6, 4), 0u) << "transparent half of a translucent sprite over black stays 0";
    const Bmp second(dir / "second.bmp");
    // Moving a from (1,1) to (5,1) uncovers (1,1), so that pixel must be repainted from the
    // backdrop's black.
    EXPECT_EQ(second.at(1, 1), 0u) << "the old place is redrawn from the backdrop";
    EXPECT_EQ(second.at(8, 1), 0xFEFEFEu);
    // The translucent sprite (z 6) lies over the moved white one (z 5): 255 * 127 / 256 + 254 * 128 / 256.
    EXPECT_EQ(second.at(8, 4), 0xFDFDFDu);
}

TEST_F(SceneComposeTest, HiddenLayerChangesWaitUntilShownAndOutputGoesToDir) {
    // The directory is created before the run because the program is only handed its path with -o.
    std::filesystem::create_directories(dir / "out");
    const ProgramResult result = compose(R"(
screen main 8 8
screen layer 8 8
png white white.png
sprite l main layer 0 0 1 0
sprite w layer white 0 0 1 0
compose main a.bmp
show l 0
compose main b.bmp     # nothing visible covers the area, and a screen with sprites is not cleared
move w 4 4
compose main c.bmp
)", {"-o", (dir / "out").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.bmp"));
    const Bmp a(dir / "out" / "a.bmp"), b(dir / "out" / "b.bmp"), c(dir / "out" / "c.bmp");
    EXPECT_EQ(a.at(0, 0), 0xFEFEFEu);
    EXPECT_EQ(a.at(7, 7), 0u) << "a new screen starts black";
    EXPECT_EQ(b.at(0, 0), 0xFEFEFEu) << "hiding the only sprite leaves the old pixels";
    // Comparing whole files shows that moving w inside the hidden layer changed no byte of main's
    // picture.
    EXPECT_EQ(c.bytes, b.bytes) << "a change inside a hidden layer redraws nothing";
}

// Code 2 covers scene text the program rejects: an unknown command, screen, picture or sprite, a
// malformed number, and two screens that show each other. Code 1 covers a picture that fails to
// load, and 0 a valid scene with '#' comments and blank lines.
TEST_F(SceneComposeTest, ExitCodes) {
    struct Case {
        std::string scene;
        int exitCode;
    } cases[] = {
        {"screen main 4 4\nfrobnicate main\n", 2},
        {"screen main 4 4\ncompose nothere x.bmp\n", 2},
        {"screen main 4 x4\n", 2},
        {"screen main 4 4\nsprite s main nothing 0 0 0 0\n", 2},
        {"screen main 4 4\nshow s 1\n", 2},
        {"screen a 4 4\nscreen b 4 4\nsprite x a b 0 0 0 0\nsprite y b a 0 0 0 0\n", 2},
        {"png deep deep.png\n", 1},
        {"png missing missing.png\n", 1},
        {"screen main 4 4 # fine\n\n   # only a comment\ncompose main ok.bmp\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(compose(c.scene).exitCode, c.exitCode) << c.scene;
    // Running with no arguments at all is a usage error, code 2.
    EXPECT_EQ(runProgram("scenecompose", {}, dir.path()).exitCode, 2);
}

}  // namespace
