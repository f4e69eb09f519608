/*
 * Builds the story archive and the fixture behind the interface tests, and drives a robot reader
 * frame by frame. baseUiMembers supplies assembled scripts, a silent click sound, and framed
 * pictures for the dialog, menu, save/load and message screens. SetUp resets shared engine state,
 * starts test mode, opens the window and main screen, and creates the frame timer; start() must
 * follow it to build and mount the archive. Each timer tick first sends the releases queued by
 * click, rightClick and key on the previous frame, then advances the front step queued by then().
 * TearDown deletes the timer, then undoes SetUp in reverse order.
 */
#include "support/main_screen_procedure.h"
#include "ui_fixture.h"

#include "game/backlog.h"
#include "game/cursor.h"
#include "game/game_state.h"
#include "game/save_slot.h"
#include "game/screen_hooks.h"
#include "game/system_file.h"
#include "gfx/png_writer.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/event_pump.h"
#include "platform/game_input.h"
#include "platform/input_events.h"
#include "platform/keymap.h"
#include "platform/test_mode.h"
#include "platform/window_presenter.h"
#include "res/archive_writer.h"
#include "res/resource.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "text/codepage.h"
#include "tools/scbtool/listing.h"
#include "ui/install.h"
#include "ui/save_load_screen.h"

// On a failed conversion this records a non-fatal failure that names the input, and still returns
// whatever out holds.
std::string gbk(std::string_view utf8) {
    std::string out;
    EXPECT_TRUE(utf8ToGbk(utf8, out)) << utf8;
    return out;
}

// The picture is filled row by row from the top, three bytes (R, G, B) per pixel with no padding,
// as the RGB colour type expects.
std::vector<uint8_t> framedPng(int32_t width, int32_t height, uint32_t rgb) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = PNG_COLOR_TYPE_RGB;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The border is two pixels wide on every side, so a picture four pixels or less across
            // is all border.
            const bool edge = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            // Shifting right halves each channel, and the mask drops the bit that each channel
            // passes to the one below it. For example, 0x6080B0 gives 0x304058 and 0x010101 gives
            // 0x000000.
            const uint32_t c = edge ? (rgb >> 1) & 0x7F7F7F : rgb;
            picture.rows.insert(picture.rows.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
        }
    }
    return encodePng(picture);
}

namespace {

// Pads the index to two digits: ("menu_", 6) gives "menu_06.png", while 100 would give
// "menu_100.png".
std::string setName(const char* base, int32_t index) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%02d.png", base, index);
    return name;
}

// If assembly fails, the error text is reported as a non-fatal failure and the returned bytes are
// whatever the assembler left.
std::vector<uint8_t> assembleListing(const std::string& listing) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(assembleScript(listing, file, error)) << error;
    return file;
}

constexpr uint32_t kLight = 0xF0E0C0;
constexpr uint32_t kNormal = 0x6080B0;
constexpr uint32_t kBright = 0xE07040;
constexpr uint32_t kGrey = 0x909090;

}  // namespace

std::map<std::string, std::vector<uint8_t>> baseUiMembers() {
    std::map<std::string, std::vector<uint8_t>> m;
    // global.scb declares four locals and ends; sub.scb only ends.
    m["global.scb"] = assembleListing(".locals 4\nEND_SCRIPT\n");
    m["sub.scb"] = assembleListing("END_SCRIPT\n");
    // 441 zero samples, mono at 44100 Hz, make 10 ms of silence, shared by all three interface
    // sounds.
    const std::vector<uint8_t> click = makePcmWave(std::vector<int16_t>(441, 0), 1, 44100);
    for (const char* name : {"sys_cancel.wav", "sys_click.wav", "sys_over.wav"}) m[name] = click;
    // Confirmation dialog.
    m[setName("dialog_", 0)] = framedPng(422, 226, kLight);
    // dialog_01 and dialog_02 are bright, dialog_03 and dialog_04 normal.
    for (int i = 0; i < 2; ++i) {
        m[setName("dialog_", 1 + i)] = framedPng(120, 36, kBright);
        m[setName("dialog_", 3 + i)] = framedPng(120, 36, kNormal);
    }
    // In-game menu.
    m[setName("menu_", 0)] = framedPng(188, 216, kLight);
    // menu_01 to menu_05 differ from one another by one unit of blue. menu_06 to menu_10 step 0x10
    // in blue from 0x6080B0 to 0x6080F0, so no picture shares a colour and none carries into
    // green.
    for (int i = 0; i < 5; ++i) {
        m[setName("menu_", 1 + i)] = framedPng(188, 32, 0xE07020u + static_cast<uint32_t>(i));
        m[setName("menu_", 6 + i)] = framedPng(188, 32, kNormal + 0x000010u * static_cast<uint32_t>(i));
    }
    m[setName("menu_", 11)] = framedPng(188, 32, kGrey);
    m[setName("menu_", 12)] = framedPng(188, 32, kGrey + 0x101010u);
    m[setName("menu_", 13)] = framedPng(188, 32, 0x40A040);
    m[setName("menu_", 14)] = framedPng(188, 32, 0x80E080);
    // Save/load screen.
    m[setName("save_load_", 0)] = framedPng(800, 466, 0x303850);
    // save_load_01 to 04 are bright, 06 to 09 yellow, and 13 to 16 normal; 05, 17 and the
    // differently sized 10 to 12 are set below.
    for (int k = 0; k < 4; ++k) {
        m[setName("save_load_", 1 + k)] = framedPng(120, 32, kBright);
        m[setName("save_load_", 6 + k)] = framedPng(120, 32, 0xC0C040);
        m[setName("save_load_", 13 + k)] = framedPng(120, 32, kNormal);
    }
    m[setName("save_load_", 5)] = framedPng(120, 32, kBright);
    m[setName("save_load_", 17)] = framedPng(120, 32, kNormal);
    m[setName("save_load_", 10)] = framedPng(330, 40, 0x4060C0);
    m[setName("save_load_", 11)] = framedPng(330, 40, 0xC06040);
    m[setName("save_load_", 12)] = framedPng(224, 22, 0x5070A0);
    // Message window and choice boxes.
    m["message_00.png"] = framedPng(800, 185, 0xE8E0D0);
    m["message_13.png"] = framedPng(800, 185, 0xD0E0E8);
    // message_01 to message_06 are bright and message_07 to message_12 normal, all 20 x 16.
    for (int i = 1; i <= 12; ++i) m[setName("message_", i)] = framedPng(20, 16, i <= 6 ? kBright : kNormal);
    m["select_01.png"] = framedPng(558, 34, 0xE6F0F8);
    m["select_02.png"] = framedPng(558, 34, 0xF8E0C8);
    m["nctr_cursor.png"] = framedPng(16, 16, 0xFFFFFF);
    return m;
}

void UiTest::SetUp() {
    // The thread context and message queue are reset before test mode starts, so nothing queued by
    // an earlier test reaches this one.
    threadContextReset();
    messageQueueReset();
    TestModeOptions options;
    testModeStart(options);
    // Set as soon as test mode is running, so TearDown only stops what SetUp actually started.
    started_ = true;
    WindowDesc desc;
    lmfWindowDefaults(&desc);
    desc.windowProcedure = mainScreenWindowProcedure;
    desc.title = "ui test";
    window = lmfCreateWindow(&desc);
    presentMainScreenIn(window);
    screenshotsFromMainScreen();
    mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
    // Saves go into this test's scratch folder; persistent data, read text, run state, snapshot,
    // choice history and save/load page are then cleared.
    setSaveDirectory(saves.path().string());
    persistentData() = PersistentData{};
    readTextRecord().clear();
    resetRunState();
    clearPendingSnapshot();
    clearChoiceHistory();
    setSaveLoadPage(0);
    installScreens();
    setWindowVisible(window, true);
    // The timer is created last, with this fixture as its user value, so tick never sees a
    // half-built fixture.
    timer_ = lmfTimerCreate(tick, reinterpret_cast<uintptr_t>(this), kFrameMicros, kTimerLast);
}

void UiTest::start(const std::map<std::string, std::vector<uint8_t>>& extra) {
    std::map<std::string, std::vector<uint8_t>> members = baseUiMembers();
    // Map assignment lets an extra member replace a base member of the same name.
    for (const auto& [name, data] : extra) members[name] = data;
    std::vector<ArchiveMemberInput> inputs;
    for (const auto& [name, data] : members) inputs.push_back({name, data, EncodeMode::Stored});
    std::string error;
    ArchiveBuildOptions build;
    build.version = 2;
    ASSERT_TRUE(buildArchive(inputs, build, archive_, error)) << error;
    // The stream is opened over archive_'s bytes, which stay in a member for the life of the test.
    StreamRef file(lmfStreamOpenMemory(archive_.data(), static_cast<int32_t>(archive_.size())));
    mountArchive(ArchiveSlot::System, lmfArchiveOpen(file.get()));

    createCursorSprite();
    refreshScreen();
    lmfWait(0, nullptr);
}

void UiTest::TearDown() {
    // The timer goes first so that no tick runs while the fixture is being torn down. Screen hooks
    // are cleared even when SetUp stopped early.
    if (timer_) lmfTimerDelete(timer_);
    timer_ = nullptr;
    setScreenHooks(nullptr);
    if (!started_) return;

    resetRunState();
    clearPendingSnapshot();
    closeArchives();
    forgetCursorSprite();
    // Sprites are detached before the screen image is released, and the presenter is unhooked
    // before the window is destroyed.
    lmfScreenRemoveAll(mainScreen);
    lmfImageRelease(mainScreen);
    mainScreen = nullptr;
    presentMainScreenIn(nullptr);
    destroyWindow(window);
    testModeStop();
    threadContextReset();
    messageQueueReset();
}

void UiTest::then(std::function<bool()> ready, int32_t delay, std::function<void()> act, std::string what) {
    steps_.push_back({std::move(ready), delay, std::move(act), std::move(what)});
}

// Names the step still waiting, for failure messages, or "(done)" once every step has acted.
const std::string& UiTest::stuckAt() const {
    static const std::string none = "(done)";
    return steps_.empty() ? none : steps_.front().what;
}

void UiTest::move(int32_t x, int32_t y) { postMouseMoveInput(window, x, y); }

void UiTest::click(int32_t x, int32_t y) {
    move(x, y);
    postButtonInput(window, 1, true);
    // The release is queued for the next tick, so the press and the release arrive on different
    // frames.
    nextFrame_.push_back([this] { postButtonInput(window, 1, false); });
}

void UiTest::rightClick(int32_t x, int32_t y) {
    move(x, y);
    postButtonInput(window, 2, true);
    nextFrame_.push_back([this] { postButtonInput(window, 2, false); });
}

void UiTest::key(int32_t virtualKey) {
    postKeyInput(window, virtualKey, 0, true);
    nextFrame_.push_back([this, virtualKey] { postKeyInput(window, virtualKey, 0, false); });
}

namespace {
constexpr int32_t kStallFrames = 1500;
}  // namespace

// One frame of the robot. A step passes through two stages: polling ready() until it holds, then
// counting delay frames. With delay 2, the step acts on the third tick that follows ready() first
// holding.
void UiTest::tick(uintptr_t user, int32_t) {
    auto* self = reinterpret_cast<UiTest*>(user);
    std::vector<std::function<void()>> due;
    // Swapping empties the queue before the actions run, so anything they queue waits for the
    // following frame. Releases are sent even when no steps remain.
    due.swap(self->nextFrame_);
    for (auto& action : due) action();
    if (self->steps_.empty()) return;
    Step& step = self->steps_.front();
    if (!self->readySeen_) {
        if (!step.ready()) {
            // A step that never becomes ready fails the test instead of hanging it: quit.
            if (++self->stalled_ == kStallFrames) {
                writeScreenshotPng(screenshot(), "stuck");
                postQuitMessage(0);
            }
            return;
        }
        self->stalled_ = 0;
        self->readySeen_ = true;
        self->waited_ = 0;
    }
    // With delay 0 the step acts on the same tick that ready() first holds, because 0 < 0 is
    // false.
    if (self->waited_++ < step.delay) return;
    self->readySeen_ = false;
    // The step is moved out and popped before act runs, so act can queue further steps with then()
    // and stuckAt already names the next one.
    Step current = std::move(step);
    self->steps_.pop_front();
    if (std::getenv("VN_UI_TRACE")) std::fprintf(stderr, "frame %d: %s\n", testModeFrame(), current.what.c_str());
    current.act();
}

// Walks mainScreen's sprite list and returns the first sprite at that depth that is visible with
// transparency 0; returns null when mainScreen is null.
lmfSPRITE* UiTest::openScreen(int32_t depth) {
    for (lmfSPRITE* s = mainScreen ? mainScreen->sprites : nullptr; s; s = s->next)
        if (s->z == depth && s->visible && s->transparency == 0) return s;
    return nullptr;
}

bool UiTest::noScreens() {
    // Checks depths 9000 to 10000 inclusive, whether or not the sprite is visible.
    for (lmfSPRITE* s = mainScreen ? mainScreen->sprites : nullptr; s; s = s->next)
        if (s->z >= 9000 && s->z <= 10000) return false;
    return true;
}

std::vector<uint8_t> UiTest::screenshot() {
    const lmfRECT whole{0, 0, kMainScreenWidth, kMainScreenHeight};
    // Invalidating the whole screen before composing forces every pixel to be redrawn.
    // Invalidating again afterwards makes the next frame's compose redraw everything too.
    lmfScreenInvalidate(mainScreen, &whole);
    const uint8_t* pixels = lmfScreenCompose(mainScreen);
    lmfScreenInvalidate(mainScreen, &whole);
    // Copies stride times 600 bytes, so each row includes any padding.
    return {pixels, pixels + static_cast<size_t>(mainScreen->stride) * kMainScreenHeight};
}

void UiTest::writeScreenshotPng(const std::vector<uint8_t>& pixels, const std::string& name) {
    const char* folder = std::getenv("VN_UI_SHOTS");
    // Writes nothing unless VN_UI_SHOTS names a folder.
    if (!folder) return;
    std::vector<uint32_t> rgb(static_cast<size_t>(kMainScreenWidth) * kMainScreenHeight);
    const int32_t stride = kMainScreenWidth * 3;
    for (int32_t y = 0; y < kMainScreenHeight; ++y) {
        // Output row y comes from buffer row 599 - y, so the bottom-up buffer is written top-down.
        // Each pixel's bytes are blue, green, red and are packed as 0x00RRGGBB.
        const uint8_t* row = pixels.data() + static_cast<size_t>(kMainScreenHeight - 1 - y) * stride;
        for (int32_t x = 0; x < kMainScreenWidth; ++x)
            rgb[static_cast<size_t>(y) * kMainScreenWidth + x] =
                (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3];
    }
    writePicturePng(std::string(folder) + "/" + name + ".png", rgb.data(), kMainScreenWidth, kMainScreenHeight);
}
