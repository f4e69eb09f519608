/*
 * Builds the environment that message-window tests run in. start() clears thread and message-queue
 * state and turns the input script into test-mode events and screenshot frames. It then creates
 * the window, a mainScreen showing a painted scene, and a data archive built in memory and
 * mounted. It points saves at a folder for this process and resets the run state and configuration
 * before it builds the font, the choice images and the message window. observe() adds a per-frame
 * timer whose callback records the page into samples_. TearDown undoes start() in roughly the
 * reverse order and deletes the timer first.
 */
#include "message_window_fixture.h"
#include "support/main_screen_procedure.h"

#include <unistd.h>

#include <cmath>

#include "game/story_data.h"
#include "game/system_file.h"
#include "gfx/loaders.h"
#include "gfx/png_writer.h"
#include "gfx/presenter.h"
#include "gfx/text.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/window_presenter.h"
#include "res/archive_writer.h"
#include "res/resource.h"
#include "res/stream.h"
#include "text/codepage.h"

// A failed conversion marks the test failed, but whatever was converted is still returned.
std::string gbk(std::string_view utf8) {
    std::string out;
    EXPECT_TRUE(utf8ToGbk(utf8, out)) << utf8;
    return out;
}

namespace {

// An RGBA picture from a function of (x, y) returning 0xAARRGGBB.
std::vector<uint8_t> rgbaPng(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    // Four bytes per pixel in row-major order. 0xFF8A7050 is stored as R 0x8A, G 0x70, B 0x50, A
    // 0xFF.
    picture.rows.resize(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t argb = pixel(x, y);
            uint8_t* p = &picture.rows[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(argb >> 16);
            p[1] = static_cast<uint8_t>(argb >> 8);
            p[2] = static_cast<uint8_t>(argb);
            p[3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    return encodePng(picture);
}

// The window frame: a light translucent panel with a border and, for style 0, a name tab.
uint32_t framePixel(int32_t x, int32_t y, bool nameTab) {
    // Rows above 40 are transparent. For style 0, the name tab covers x 50..195 and y 4..41. Below
    // 40 the panel has a 2-pixel top border and a border from row 183 down. It has 4-pixel side
    // borders and a fainter inner line at y 45, y 178, x 9 and x 790.
    constexpr int32_t kTop = 40;
    if (nameTab && y < kTop + 2 && y >= 4 && x >= 50 && x < 196) {
        const bool edge = y < 6 || x < 52 || x >= 194;
        return edge ? 0xFF8A7050u : 0xF0F6EEDCu;
    }
    if (y < kTop) return 0;
    const bool border = y < kTop + 2 || y >= 183 || x < 4 || x >= 796;
    if (border) return 0xFF8A7050u;
    const bool inner = y == kTop + 5 || y == 178 || x == 9 || x == 790;
    if (inner) return 0xC0B09070u;
    return 0xE6F8F2E4u;
}

uint32_t buttonPixel(int32_t x, int32_t y, int32_t index, bool lit) {
    const bool edge = x == 0 || y == 0 || x == 19 || y == 15;
    if (edge) return lit ? 0xFFC05030u : 0xFF8A7050u;
    // A small mark per button: index + 1 dots.
    const bool dot = y == 8 && x >= 3 && (x - 3) % 3 == 0 && (x - 3) / 3 <= index;
    if (dot) return lit ? 0xFFFFFFFFu : 0xFF52302Bu;
    return lit ? 0xFFE89070u : 0xFFF0E6D2u;
}

uint32_t selectPixel(int32_t x, int32_t y, bool lit) {
    // The box is 558 x 34, so this gives a 2-pixel edge on every side.
    const bool edge = x < 2 || y < 2 || x >= 556 || y >= 32;
    if (edge) return lit ? 0xFFC05030u : 0xFF8A7050u;
    return lit ? 0xF0FFE0C8u : 0xE6F8F2E4u;
}

}  // namespace

std::vector<uint8_t> messageTestArchive() {
    std::vector<ArchiveMemberInput> members;
    members.push_back({"message_00.png", rgbaPng(800, 185, [](int32_t x, int32_t y) { return framePixel(x, y, true); })});
    members.push_back({"message_13.png", rgbaPng(800, 185, [](int32_t x, int32_t y) { return framePixel(x, y, false); })});
    // Button i is stored lit as message_(i+1) and unlit as message_(i+7): i=0 gives message_01 and
    // message_07.
    for (int32_t i = 0; i < 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "message_%02d.png", i + 1);
        members.push_back({name, rgbaPng(20, 16, [i](int32_t x, int32_t y) { return buttonPixel(x, y, i, true); })});
        std::snprintf(name, sizeof name, "message_%02d.png", i + 7);
        members.push_back({name, rgbaPng(20, 16, [i](int32_t x, int32_t y) { return buttonPixel(x, y, i, false); })});
    }
    members.push_back({"select_01.png", rgbaPng(558, 34, [](int32_t x, int32_t y) { return selectPixel(x, y, false); })});
    members.push_back({"select_02.png", rgbaPng(558, 34, [](int32_t x, int32_t y) { return selectPixel(x, y, true); })});
    const std::string story = "# test story\nspeaker 真琴\nspeaker 優\nvoice-prefix mak\n";
    members.push_back({"story.txt", std::vector<uint8_t>(story.begin(), story.end())});
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(buildArchive(std::move(members), {}, bytes, error)) << error;
    return bytes;
}

lmfIMAGE* makeSceneImage() {
    lmfIMAGE* image = new lmfIMAGE(kClientWidth, kClientHeight);
    for (int32_t y = 0; y < kClientHeight; ++y) {
        // Image rows run bottom-up, so screen row y is written to image row kClientHeight-1-y.
        // Each pixel is stored as B, G, R.
        uint8_t* row = image->pixels + static_cast<size_t>(kClientHeight - 1 - y) * image->stride;
        for (int32_t x = 0; x < kClientWidth; ++x) {
            // The gradient divides by 600: at y 300 red is 90+40=130 and blue 170-20=150.
            int32_t r = 90 + y * 80 / 600, g = 120 + y * 60 / 600, b = 170 - y * 40 / 600;
            const int32_t dx = x - 560, dy = y - 200;
            if (dx * dx + dy * dy < 90 * 90) r = 240, g = 220, b = 160;           // a sun
            if (y > 330 + static_cast<int32_t>(30 * std::sin(x / 70.0))) r = 70, g = 110, b = 60;  // hills
            row[x * 3] = static_cast<uint8_t>(b);
            row[x * 3 + 1] = static_cast<uint8_t>(g);
            row[x * 3 + 2] = static_cast<uint8_t>(r);
        }
    }
    return image;
}

void MessageWindowTest::start(const std::string& inputScript) {
    // Thread and queue state are cleared first so that nothing from an earlier test reaches this
    // one.
    threadContextReset();
    messageQueueReset();
    samples_.clear();
    observer_ = nullptr;
    TestModeOptions options;
    std::string error;
    // If the script fails to parse, ASSERT leaves start() early with started_ still false, and
    // TearDown then skips the teardown.
    ASSERT_TRUE(parseInputScript(inputScript, &options.events, &options.screenshotFrames, &error)) << error;
    testModeStart(options);
    started_ = true;
    WindowDesc desc;
    lmfWindowDefaults(&desc);
    desc.windowProcedure = mainScreenWindowProcedure;
    desc.title = "test";
    window = lmfCreateWindow(&desc);
    presentMainScreenIn(window);
    screenshotsFromMainScreen();
    mainScreen = lmfScreenCreate(kClientWidth, kClientHeight, -1);
    lmfIMAGE* sceneImage = makeSceneImage();
    scene = AddSprite(mainScreen, 0, 0, 990, sceneImage, 0);
    lmfImageRelease(sceneImage);

    archiveBytes_ = messageTestArchive();
    // The memory stream reads from archiveBytes_, a member that lives past closeArchives() in
    // TearDown.
    StreamRef file(lmfStreamOpenMemory(archiveBytes_.data(), static_cast<int32_t>(archiveBytes_.size())));
    lmfARCHIVE* archive = lmfArchiveOpen(file.get());
    ASSERT_NE(archive, nullptr);
    mountArchive(ArchiveSlot::Data, archive);

    // The folder is named by process id, so test processes running side by side keep separate
    // saves.
    saveFolder_ = std::filesystem::temp_directory_path() / ("vn_msgwin_" + std::to_string(getpid()));
    std::filesystem::create_directories(saveFolder_);
    setSaveDirectory(saveFolder_.string());
    resetRunState();
    resetConfiguration();
    GameState& state = gameState();
    state.font = createGameFont("\xba\xda\xcc\xe5", 20, false);
    state.choiceImages[0] = loadImage("select_01");
    state.choiceImages[1] = loadImage("select_02");
    createMessageWindow();
    setWindowVisible(window, true);
    refreshScreen();
    lmfWait(0, nullptr);
}

void MessageWindowTest::TearDown() {
    // The timer is deleted first so that sample no longer runs while the window and page are
    // destroyed.
    if (observer_) lmfTimerDelete(observer_);
    observer_ = nullptr;
    if (!started_) return;
    started_ = false;
    // The message window goes before the font and choice images it was built with. mainScreen's
    // sprites are removed before the screen itself is released.
    destroyMessageWindow();
    GameState& state = gameState();
    deleteGameFont(state.font);
    state.font = nullptr;
    for (lmfIMAGE*& image : state.choiceImages) {
        lmfImageRelease(image);
        image = nullptr;
    }
    state.message = MessageFlags{};
    BacklogClear();
    setMessageWindowHooks({});
    closeArchives();
    lmfScreenRemoveAll(mainScreen);
    lmfImageRelease(mainScreen);
    mainScreen = nullptr;
    presentMainScreenIn(nullptr);
    destroyWindow(window);
    testModeStop();
    threadContextReset();
    messageQueueReset();
    // Removing the folder clears system.sav and any other saves the test wrote.
    std::filesystem::remove_all(saveFolder_);
}

void MessageWindowTest::sample(uintptr_t user, int32_t) {
    // The timer passes this fixture through the user word; the count argument is unused.
    auto* self = reinterpret_cast<MessageWindowTest*>(user);
    PageSample s;
    s.frame = testModeFrame();
    const PageText& page = messagePage();
    for (int32_t i = 0; i < kPageLines; ++i) s.revealed[i] = page.lines[i].revealed;
    s.line0 = page.lines[0].text;
    self->samples_.push_back(s);
}

void MessageWindowTest::observe() {
    // Fires every kFrameMicros with this as the user value, so there is one sample per frame.
    observer_ = lmfTimerCreate(sample, reinterpret_cast<uintptr_t>(this), kFrameMicros, kTimerLast);
}

// Samples are searched in the order recorded, so this is the earliest matching frame.
int32_t MessageWindowTest::firstFrame(const std::function<bool(const PageSample&)>& predicate) const {
    for (const PageSample& s : samples_) {
        if (predicate(s)) return s.frame;
    }
    return -1;
}
