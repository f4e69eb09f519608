// Movie playback in test mode over a movie made here: segment starts and stops seen in
// screenshots, the end of the file, a click, the volume rule, and files that cannot play.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "effects/movie.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "movie_media.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/movie.h"
#include "platform/window_presenter.h"
#include "platform/test_mode.h"
#include "platform/window.h"
#include "sound/sound_config.h"
#include "sound/sound_device.h"

namespace fs = std::filesystem;

namespace {

// Frames in the test movie: segment 3 (0..449) fits, segment 2 (3392..4772) is cut short by
// the end of the file at 3419.
constexpr int32_t kMovieFrames = 3420;

// Removes the folder when the test program ends.
struct FolderRemover {
    fs::path folder;
    ~FolderRemover() {
        // Errors are ignored, so removal at program exit cannot throw.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const fs::path& movieFolder() {
    // The folder is built on first use, once per test program, and is named by process id. It
    // holds all.mpg, the default 208 x 128, 30 fps movie with sound, at 3420 frames. A failed
    // write is reported in whichever test asks for the folder first.
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("vn_movie_test_" + std::to_string(getpid()));
        fs::create_directories(made);
        TestMovieShape shape;
        shape.frames = kMovieFrames;
        std::string error;
        EXPECT_TRUE(writeTestMovie((made / "all.mpg").string(), shape, &error)) << error;
        // The remover is constructed only after the folder exists. As a static, it is destroyed at
        // program exit and takes the folder with it.
        static FolderRemover remover{made};
        return made;
    }();
    return folder;
}

// Paints mainScreen on WM_PAINT and posts a quit when the window is destroyed; every other message
// goes to the default procedure.
intptr_t gameProcedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == win::WM_PAINT) {
        paintMainScreen(window);
        return 0;
    }
    if (message == win::WM_DESTROY) postQuitMessage(0);
    return defaultWindowProcedure(window, message, wParam, lParam);
}

// Words 4 and 5 are the only ones the tests change, and TearDown puts back 85 and 65.
int32_t configWords[8] = {50, 50, 0, 1, 85, 65, 80, 0};
struct TestSettings : SoundSettings {
    // Reads the array on every call, so values set before start take effect.
    int32_t configWord(int32_t word) const override { return configWords[word]; }
} settings;

// A game window in test mode with a grey picture on mainScreen, the sound device capturing, and
// the current directory at the movie's folder.
class MoviePlayback : public ::testing::Test {
protected:
    // The current directory moves to the movie's folder first, since playMovie finds the movie
    // files there by name; the old directory is kept for TearDown.
    void start(const TestModeOptions& options, const fs::path& folder = movieFolder()) {
        previousDirectory_ = fs::current_path();
        fs::current_path(folder);
        threadContextReset();
        messageQueueReset();
        testModeStart(options);
        WindowDesc desc;
        lmfWindowDefaults(&desc);
        desc.windowProcedure = gameProcedure;
        desc.title = "movie";
        window_ = lmfCreateWindow(&desc);
        presentMainScreenIn(window_);
        mainScreen = lmfScreenCreate(kClientWidth, kClientHeight, -1);
        // A solid 0x808080 picture covers the whole client area, and readFrameNumber reads it as
        // -1.
        lmfIMAGE_BMP* grey = createSolidImage(kClientWidth, kClientHeight, 0x808080);
        AddSprite(mainScreen, 0, 0, 100, grey, 0);
        lmfImageRelease(grey);
        setWindowVisible(window_, true);
        refreshScreen();
        setSoundSettings(&settings);
        // A virtual device with capture on keeps every sample played, for loudestSample.
        ASSERT_TRUE(soundDevice().open(SoundDeviceMode::Virtual, SoundFormat{}));
        soundDevice().setCapture(true);
    }
    // The guards on mainScreen, window_, test mode and the saved directory let TearDown run after
    // a start that stopped part-way.
    void TearDown() override {
        soundDevice().close();
        setSoundSettings(nullptr);
        configWords[4] = 85;
        configWords[5] = 65;
        if (mainScreen) {
            lmfScreenRemoveAll(mainScreen);
            lmfImageRelease(mainScreen);
            mainScreen = nullptr;
        }
        presentMainScreenIn(nullptr);
        if (window_) destroyWindow(window_);
        if (testModeActive()) testModeStop();
        threadContextReset();
        messageQueueReset();
        if (!previousDirectory_.empty()) fs::current_path(previousDirectory_);
    }

    // The frame number each screenshot shows (-1: the game picture), by frame.
    static std::vector<std::pair<int32_t, int32_t>> shownNumbers() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Screenshot& shot : testModeScreenshots()) {
            int32_t number = readFrameNumber(shot.pixels.data());
            if (number < 0) {
                // A shot that is not a movie picture must show the grey game picture, not
                // something else dark in that corner.
                EXPECT_EQ(shot.pixels[597 * 800 + 2], 0x808080u) << "frame " << shot.frame;
            }
            out.push_back({shot.frame, number});
            if (std::getenv("VN_MOVIE_DEBUG")) std::printf("shot %d: %d\n", shot.frame, number);
        }
        return out;
    }

    // Lets the game run on until the frame (screenshots after playback).
    static void runUntil(int32_t frame) {
        // Waits one game frame at a time and stops early when lmfWait returns 0.
        while (testModeFrame() < frame && lmfWait(kFrameMicros, nullptr) != 0) {
        }
    }

    static int32_t loudestSample() {
        int32_t loudest = 0;
        // std::abs works on the promoted int, so -32768 counts as 32768.
        for (int16_t sample : soundDevice().captured()) loudest = std::max<int32_t>(loudest, std::abs(sample));
        return loudest;
    }

    static std::vector<int32_t> frameRange(int32_t from, int32_t to) {
        std::vector<int32_t> frames;
        for (int32_t f = from; f <= to; ++f) frames.push_back(f);
        return frames;
    }

    GameWindow* window_ = nullptr;
    fs::path previousDirectory_;
};

// Segment 3 covers frames 0 to 449, which is 900 game frames at two game frames per movie frame,
// so 3 + 13 screenshots bracket the start and the end.
TEST_F(MoviePlayback, LogoSegmentPlaysFromFrameZeroAndStopsAtFrame449) {
    TestModeOptions options;
    options.screenshotFrames = {1, 2, 3};
    for (int32_t f : frameRange(893, 905)) options.screenshotFrames.push_back(f);
    if (const char* folder = std::getenv("VN_EFFECTS_SHOTS")) {
        options.screenshotDirectory = folder;
    }
    start(options);
    playMovie(3);
    const int32_t endedAt = testModeFrame();
    runUntil(906);
    // 450 frames at 30 per second: 15 seconds, 900 game frames.
    EXPECT_GE(endedAt, 898);
    EXPECT_LE(endedAt, 902);
    const auto shown = shownNumbers();
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown[0].second, 0) << "the first picture is frame 0";
    EXPECT_EQ(shown[1].second, 0) << "a 30 fps frame lasts two game frames";
    int32_t last = -1;
    // Numbers never go down and never pass 449, and every shot after the return shows the game
    // picture.
    for (auto [frame, number] : shown) {
        EXPECT_LE(number, 449) << "frame " << frame;
        if (number >= 0) {
            EXPECT_GE(number, last) << "frame " << frame;
            last = number;
        }
        if (frame > endedAt) {
            EXPECT_EQ(number, -1) << "the game picture returns at once";
        }
    }
    EXPECT_EQ(last, 449) << "the stop frame is shown before playback ends";
    // The tone is drawn at amplitude 8000, so a peak above 4000 means it played at more than half
    // that level.
    EXPECT_GT(loudestSample(), 4000) << "the movie's tone was heard";
}

// Segment 2 starts at 3392, but the file ends at 3419: 28 frames, about 56 game frames, so
// playback ends before shot 70.
TEST_F(MoviePlayback, YkSegmentStartsExactlyAtFrame3392AndEndsWithTheFile) {
    TestModeOptions options;
    options.screenshotFrames = frameRange(1, 70);
    start(options);
    playMovie(2);
    const int32_t endedAt = testModeFrame();
    runUntil(71);
    const auto shown = shownNumbers();
    // Shots 1 and 2 both show 3392 and shot 3 shows 3393, so playback starts exactly on the
    // segment's first frame.
    EXPECT_EQ(shown[0].second, 3392);
    EXPECT_EQ(shown[1].second, 3392);
    EXPECT_EQ(shown[2].second, 3393);
    int32_t last = -1;
    for (auto [frame, number] : shown) last = std::max(last, number);
    EXPECT_EQ(last, kMovieFrames - 1) << "the last frame of the file is shown";
    EXPECT_LT(endedAt, 70) << "the end of the file ends playback";
    EXPECT_EQ(shown.back().second, -1);
}

// The click at game frame 40 ends playback within that frame. By game frame 39 about 19 movie
// frames have passed, and the check of 18 allows one frame of slack.
TEST_F(MoviePlayback, ClickEndsPlaybackAtTheNextPollAndIsConsumed) {
    TestModeOptions options;
    options.events = {{1, ScriptEventKind::MouseMove, 400, 300},
                      {40, ScriptEventKind::ButtonDown, 1, 0},
                      {41, ScriptEventKind::ButtonUp, 1, 0}};
    options.screenshotFrames = {39, 40, 41};
    start(options);
    playMovie(3);
    EXPECT_EQ(testModeFrame(), 40) << "the poll in the frame of the click ends playback";
    lmfWait(kFrameMicros, nullptr);
    EXPECT_FALSE(confirmPressed()) << "after the caller's next wait the click is no longer new";
    const auto shown = shownNumbers();
    EXPECT_GE(shown[0].second, 18) << "the movie played until the click";
    EXPECT_GE(shown[1].second, shown[0].second);
    EXPECT_EQ(shown[2].second, -1);
}

// With word 5 at 0 and word 4 at 100, the device still receives samples but all of them are zero;
// the space key at game frame 60 ends playback.
TEST_F(MoviePlayback, MusicVolumeZeroIsSilentWhateverTheVoiceVolume) {
    configWords[5] = 0;
    configWords[4] = 100;
    TestModeOptions options;
    options.events = {{1, ScriptEventKind::MouseMove, 400, 300}, {60, ScriptEventKind::KeyDown, 32, 0}};
    start(options);
    playMovie(4);
    EXPECT_EQ(testModeFrame(), 60);
    EXPECT_FALSE(soundDevice().captured().empty());
    EXPECT_EQ(loudestSample(), 0);
}

TEST(MovieVolume, FollowsTheVoiceVolumeClampedToTheDevice) {
    // Each case is (music, voice, expected volume). With music 65 the cases fit -4000 + 48 ×
    // voice, capped at 0: voice 50 gives -1600, 83 gives -16, and 84 would give 32, which is
    // clamped to 0. Music 0 gives kVolumeSilent even at voice 100.
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {0, 100, kVolumeSilent}, {65, 0, -4000}, {65, 50, -1600}, {65, 83, -16}, {65, 84, 0}, {100, 100, 0}};
    for (auto [music, voice, volume] : cases) EXPECT_EQ(movieVolume(music, voice), volume) << music << " " << voice;
}

TEST_F(MoviePlayback, NumbersOutsideTheTableDoNothing) {
    start({});
    for (int32_t number : {-1, 5}) {
        // Neither number plays anything, and not one game frame passes.
        playMovie(number);
        EXPECT_EQ(testModeFrame(), 0) << number;
    }
}

// Only system.bin is in this folder. Game frames 1 and 2 show a segment's first picture, as in the
// logo test, so 452 at game frame 5 fits segment 4 starting at 450.
TEST_F(MoviePlayback, SystemBinStandsInForAMissingAllMpg) {
    const fs::path folder = movieFolder() / "fallback";
    fs::create_directories(folder);
    fs::copy_file(movieFolder() / "all.mpg", folder / "system.bin", fs::copy_options::overwrite_existing);
    TestModeOptions options;
    options.events = {{1, ScriptEventKind::MouseMove, 400, 300}, {6, ScriptEventKind::KeyDown, 13, 0}};
    options.screenshotFrames = {5};
    start(options, folder);
    playMovie(4);
    runUntil(6);
    ASSERT_EQ(testModeScreenshots().size(), 1u);
    EXPECT_EQ(readFrameNumber(testModeScreenshots()[0].pixels.data()), 452);
}

TEST_F(MoviePlayback, AFileThatCannotPlayEndsSilentlyAfterOneFrame) {
    const fs::path folder = movieFolder() / "broken";
    fs::create_directories(folder);
    // 5000 bytes of 'x' are not a movie any decoder can open.
    std::ofstream(folder / "all.mpg") << std::string(5000, 'x');
    start({}, folder);
    playMovie(0);
    // The failure costs exactly one game frame, and the window still shows the grey picture.
    EXPECT_EQ(testModeFrame(), 1);
    EXPECT_EQ(windowPicture(window_)[0], 0x808080u);
}

TEST(MovieDecoderSeek, EverySegmentStartLandsOnItsFrame) {
    std::unique_ptr<MovieDecoder> decoder = MovieDecoder::open((movieFolder() / "all.mpg").string(), 800, 600);
    ASSERT_NE(decoder, nullptr);
    EXPECT_DOUBLE_EQ(decoder->frameRate(), 30.0);
    std::vector<uint32_t> picture(800 * 600);
    std::vector<uint8_t> bits(800 * 3 * 600);
    // The targets seek both forwards and backwards, to segment starts and to the first and last
    // frames. nextFrame returns the number of the frame it decoded into bits.
    for (int64_t target : {450, 3392, 17, 3419, 0, 1000}) {
        ASSERT_TRUE(decoder->seekToFrame(target)) << target;
        EXPECT_EQ(decoder->nextFrame(bits.data(), 800 * 3), target);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                // Rows come bottom-up at 2400 bytes each, in blue, green, red order, and are
                // turned into top-down 0x00RRGGBB rows as readFrameNumber expects.
                const uint8_t* p = bits.data() + (599 - y) * 2400 + x * 3;
                picture[y * 800 + x] = p[0] | p[1] << 8 | p[2] << 16;
            }
        EXPECT_EQ(readFrameNumber(picture.data()), target) << "the picture drawn is the frame's own";
        // After the last frame, 3419, the next decode reports kEndOfFile. A null buffer still
        // returns the following frame's number.
        const int64_t following = target == kMovieFrames - 1 ? MovieDecoder::kEndOfFile : target + 1;
        EXPECT_EQ(decoder->nextFrame(nullptr, 0), following);
    }
    EXPECT_FALSE(decoder->seekToFrame(4000)) << "past the end of the file";
}

}  // namespace
