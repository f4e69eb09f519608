// Random play: input made from a seed frame by frame, the probes that follow it and the checks.
#include "app/monkey.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

#include "app/application.h"
#include "game/game_state.h"
#include "game/player_settings.h"
#include "game/save_slot.h"
#include "game/system_file.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/controller.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/movie.h"
#include "platform/process_memory.h"
#include "platform/speech.h"
#include "platform/test_mode.h"
#include "platform/window.h"
#include "res/fatal.h"
#include "res/lze.h"
#include "ui/save_load_screen.h"

namespace {

namespace fs = std::filesystem;

// Memory is compared from this frame on: start-up and the first visits of the screens have
// filled the caches by then.
constexpr int32_t kBaselineFrame = 10000;
constexpr double kMemoryGrowthLimit = 0.05;
// What a screen holds while it shows varies by more than the limit, and so does what the allocator
// keeps of freed pages (the resident size's high-water mark over 20,000 frames was seen 16% apart
// either way on seeds that leak nothing). Memory is therefore compared where every run is in the
// same state: between two runs of the game, after one has shut down and before the next starts.
// A leak stays across the restart; the live heap there moved by under 2% on every seed tried.
constexpr int32_t kWarmUpFrame = 1200;
// Real seconds without a new frame before the run counts as hung (sanitizer builds on a busy
// machine are slow, a hang is forever).
constexpr int kWatchdogSeconds = 300;
constexpr int kExitCheckFailed = 4;
constexpr int32_t kInvisible = 256;  // a sprite's transparency that hides it
constexpr int kExitStartFailed = 255;

// splitmix64: small, fast and the same everywhere.
class MonkeyRandom {
public:
    explicit MonkeyRandom(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0..n-1 (n > 0).
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }
    int32_t between(int32_t low, int32_t high) { return low + below(high - low + 1); }
    bool chance(int32_t percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

// What the driver does next, with its weight.
enum class Action {
    ClickTarget, ClickAgain, Hover, ClickAnywhere, RightClick, Wheel, Key, AltEnter, HoldSkip, Drag, Focus, Close, Leave,
    PadButton, PadStick, PadPlug, Tap,
};
struct WeightedAction {
    Action action;
    int32_t weight;
};
constexpr WeightedAction kActions[] = {
    {Action::ClickTarget, 400}, {Action::ClickAgain, 120}, {Action::Hover, 60},   {Action::ClickAnywhere, 50}, {Action::RightClick, 70},
    {Action::Wheel, 50},        {Action::Key, 180},    {Action::AltEnter, 4},       {Action::HoldSkip, 30},
    {Action::Drag, 30},         {Action::Focus, 8},    {Action::Close, 5},          {Action::Leave, 8},
    {Action::PadButton, 90},    {Action::PadStick, 25}, {Action::PadPlug, 2},       {Action::Tap, 40},
};

// Every controller button with an action in the default layout, the D-pad, and two without one.
constexpr const char* kPadButtons[] = {"a",      "b",      "x",      "y",       "start",         "leftshoulder", "rightshoulder",
                                       "dpup",   "dpdown", "dpleft", "dpright", "back",          "lefttrigger"};

// Every key the game reads, and two it does not (Shift, A).
constexpr int kKeys[] = {win::VK_RETURN, win::VK_SPACE,   win::VK_ESCAPE,  win::VK_UP,      win::VK_DOWN,
                         win::VK_LEFT,   win::VK_RIGHT,   win::VK_PRIOR,   win::VK_NEXT,    win::VK_NUMPAD2,
                         win::VK_NUMPAD4, win::VK_NUMPAD6, win::VK_NUMPAD8, win::VK_CONTROL, win::VK_MENU,
                         kSelfVoicingKey, win::VK_SHIFT,   'A'};

struct Target {
    lmfRECT rect;  // on mainScreen
    int32_t layer = 0;  // the index of the mainScreen sprite it lies on
};

class Monkey {
public:
    Monkey(uint32_t seed, int32_t frames) : random_(seed), frames_(frames) { report_.seed = seed; }

    // One frame of input (called by test mode as each frame begins).
    void frame(int32_t frame, std::vector<ScriptEvent>& events);
    int answer(const char* text, int type);
    void pictureLoaded(const char* name);
    void saveWritten(const std::string& path, std::span<const uint8_t> decoded);
    void checkSaveFolder();
    void sampleBetweenRuns();
    void finishReport();

    bool finished() const { return finished_ || stopped_; }
    void fail(std::string text);
    int32_t currentFrame() const { return lastFrame_.load(); }
    MonkeyReport& report() { return report_; }
    bool saveMode = false;  // the save/load screen was asked for in save mode

private:
    void add(std::vector<ScriptEvent>& events, ScriptEventKind kind, int32_t a = 0, int32_t b = 0);
    void later(int32_t frame, ScriptEventKind kind, int32_t a = 0, int32_t b = 0);
    void act(int32_t frame, std::vector<ScriptEvent>& events);
    void moveTo(std::vector<ScriptEvent>& events, int32_t x, int32_t y);
    std::vector<Target> targets();
    bool pickTarget(int32_t* x, int32_t* y);
    void reached(const char* screen);

    MonkeyRandom random_;
    int32_t frames_;
    bool finished_ = false;  // the frames are played
    bool stopped_ = false;   // closed from outside
    int32_t ownCloses_ = 0;  // close events made and not yet answered
    std::atomic<int32_t> lastFrame_{-1};
    // Taken after each run of the game that ended at or after kBaselineFrame (the first is the
    // baseline).
    std::vector<ProcessMemory> betweenRuns_;
    int32_t idleUntil_ = 0;
    std::vector<ScriptEvent> later_;  // events for later frames (their frame fields say when)
    int32_t mouseX_ = 400;
    int32_t mouseY_ = 300;
    bool focused_ = true;
    bool clickedTarget_ = false;  // the last action clicked a target
    bool padConnected_ = false;   // the scripted controller is plugged in
    MonkeyReport report_;
    std::vector<std::string> reachedScreens_;
    std::vector<std::string> written_;  // the save files written so far
};

void Monkey::add(std::vector<ScriptEvent>& events, ScriptEventKind kind, int32_t a, int32_t b) {
    events.push_back(ScriptEvent{0, kind, a, b});
    const uint64_t words[] = {static_cast<uint64_t>(lastFrame_.load()), static_cast<uint64_t>(kind),
                              static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
    for (const uint64_t word : words) report_.eventDigest = (report_.eventDigest ^ word) * 1099511628211ull;
    ++report_.events;
}

void Monkey::later(int32_t frame, ScriptEventKind kind, int32_t a, int32_t b) { later_.push_back(ScriptEvent{frame, kind, a, b}); }

void Monkey::moveTo(std::vector<ScriptEvent>& events, int32_t x, int32_t y) {
    mouseX_ = x;
    mouseY_ = y;
    add(events, ScriptEventKind::MouseMove, x, y);
}

// The small sprites on mainScreen and on the canvases placed on it (buttons, slots, knobs,
// thumbnails, the choice box's rows), skipping full-screen pictures, invisible canvases and the
// cursor. Also notes a choice box on screen.
std::vector<Target> Monkey::targets() {
    std::vector<Target> found;
    if (!mainScreen) return found;
    const lmfIMAGE* choiceRow = gameState().choiceImages[0];
    auto small = [](const lmfRECT& r) {
        const int32_t w = r.right - r.left;
        const int32_t h = r.bottom - r.top;
        return w > 2 && h > 2 && !(w >= 700 && h >= 500);
    };
    int32_t layer = 0;
    for (lmfSPRITE* sprite = mainScreen->sprites; sprite; sprite = sprite->next, ++layer) {
        if (sprite->z >= 30000 || !sprite->visible || sprite->transparency >= kInvisible) continue;
        const lmfRECT& area = spriteArea(sprite);
        auto* canvas = dynamic_cast<lmfSCREEN*>(sprite->image);
        if (!canvas) {
            if (small(area)) found.push_back(Target{area, layer});
            continue;
        }
        for (lmfSPRITE* child = canvas->sprites; child; child = child->next) {
            if (choiceRow && child->image == choiceRow) reached("choice");
            lmfRECT r = spriteArea(child);
            r.left += area.left;
            r.right += area.left;
            r.top += area.top;
            r.bottom += area.top;
            if (small(r)) found.push_back(Target{r, layer});
        }
    }
    return found;
}

// A point inside a target: mostly one on the topmost canvas that has any (the screen in front).
bool Monkey::pickTarget(int32_t* x, int32_t* y) {
    const std::vector<Target> all = targets();
    if (all.empty()) return false;
    const int32_t top = all.back().layer;
    std::vector<const Target*> front;
    for (const Target& target : all)
        if (target.layer == top) front.push_back(&target);
    const Target& target = random_.chance(75) ? *front[static_cast<size_t>(random_.below(static_cast<int32_t>(front.size())))]
                                              : all[static_cast<size_t>(random_.below(static_cast<int32_t>(all.size())))];
    const lmfRECT& r = target.rect;
    *x = std::clamp(random_.between(r.left + 1, std::max(r.left + 1, r.right - 2)), 0, 799);
    *y = std::clamp(random_.between(r.top + 1, std::max(r.top + 1, r.bottom - 2)), 0, 599);
    return true;
}

void Monkey::frame(int32_t frame, std::vector<ScriptEvent>& events) {
    lastFrame_.store(frame);
    if (finished_) return;
    if (frame >= frames_) {
        finished_ = true;
        report_.frames = frame;
        postQuitMessage(0);
        return;
    }
    // What earlier actions left to do now, in the order they were asked for.
    auto due = std::stable_partition(later_.begin(), later_.end(), [&](const ScriptEvent& e) { return e.frame > frame; });
    std::vector<ScriptEvent> now(due, later_.end());
    later_.erase(due, later_.end());
    for (const ScriptEvent& event : now) {
        if (event.kind == ScriptEventKind::MouseMove) moveTo(events, event.a, event.b);
        else add(events, event.kind, event.a, event.b);
        if (event.kind == ScriptEventKind::FocusGain) focused_ = true;
    }
    // Self-voicing on and off once early: its worker and buffers are made before the baseline like
    // every other cache.
    if (frame == kWarmUpFrame || frame == kWarmUpFrame + 30) {
        add(events, ScriptEventKind::KeyDown, kSelfVoicingKey);
        later(frame + 2, ScriptEventKind::KeyUp, kSelfVoicingKey);
    }
    if (frame % 10 == 0) targets();  // the choice probe, between actions too
    if (frame < idleUntil_) return;
    act(frame, events);
    // Mostly quick play; now and then a pause that lets fades, typing and auto mode run.
    idleUntil_ = frame + (random_.chance(10) ? random_.between(60, 600) : random_.between(2, 30));
}

void Monkey::act(int32_t frame, std::vector<ScriptEvent>& events) {
    // A click on a target is often followed by a second one there: selecting a slot, thumbnail or
    // row and then confirming it is how saves, loads and the galleries' viewers are reached.
    // On the save screen more so, and it is rarely left at once, so that slots get written.
    const bool followUp = clickedTarget_ && random_.chance(saveMode ? 70 : 40);
    clickedTarget_ = false;
    if (followUp) {
        add(events, ScriptEventKind::ButtonDown, 1);
        later(frame + random_.between(1, 4), ScriptEventKind::ButtonUp, 1);
        return;
    }
    int32_t total = 0;
    for (const WeightedAction& entry : kActions) total += entry.weight;
    int32_t pick = random_.below(total);
    Action action = kActions[0].action;
    for (const WeightedAction& entry : kActions) {
        if (pick < entry.weight) {
            action = entry.action;
            break;
        }
        pick -= entry.weight;
    }
    if (saveMode && (action == Action::RightClick || action == Action::Key) && random_.chance(80)) action = Action::ClickTarget;
    int32_t x = 0;
    int32_t y = 0;
    switch (action) {
    case Action::ClickTarget:
        if (saveMode && random_.chance(30)) {
            // The save screen's empty rows have no picture to find: a row by its place.
            const int32_t row = random_.below(kSlotsPerPage);
            x = slotCursorX(row) + random_.between(4, 150);
            y = slotCursorY(row) + random_.between(4, 18);
        } else if (!pickTarget(&x, &y)) {
            x = random_.below(800);
            y = random_.below(600);
        }
        moveTo(events, x, y);
        add(events, ScriptEventKind::ButtonDown, 1);
        later(frame + random_.between(1, 4), ScriptEventKind::ButtonUp, 1);
        clickedTarget_ = true;
        break;
    case Action::ClickAgain:
        // Where the pointer is: a selected slot, thumbnail or row confirmed by a second click.
        add(events, ScriptEventKind::ButtonDown, 1);
        later(frame + random_.between(1, 4), ScriptEventKind::ButtonUp, 1);
        break;
    case Action::Hover:
        if (pickTarget(&x, &y)) moveTo(events, x, y);
        else moveTo(events, random_.below(800), random_.below(600));
        break;
    case Action::ClickAnywhere:
        moveTo(events, random_.below(800), random_.below(600));
        add(events, ScriptEventKind::ButtonDown, random_.chance(85) ? 1 : 4);
        later(frame + random_.between(1, 4), ScriptEventKind::ButtonUp, 1);
        later(frame + random_.between(1, 4), ScriptEventKind::ButtonUp, 4);
        break;
    case Action::RightClick:
        add(events, ScriptEventKind::ButtonDown, 2);
        later(frame + random_.between(1, 4), ScriptEventKind::ButtonUp, 2);
        break;
    case Action::Wheel: {
        const int32_t notches = random_.between(1, 3);
        add(events, ScriptEventKind::Wheel, random_.chance(50) ? notches : -notches);
        break;
    }
    case Action::Key: {
        // F6 (self-voicing) is rarer: each toggle starts or stops speech.
        int32_t key = kKeys[random_.below(static_cast<int32_t>(std::size(kKeys)))];
        if (key == kSelfVoicingKey && !random_.chance(20)) key = win::VK_RETURN;
        add(events, ScriptEventKind::KeyDown, key);
        later(frame + random_.between(1, 6), ScriptEventKind::KeyUp, key);
        break;
    }
    case Action::AltEnter:
        add(events, ScriptEventKind::KeyDown, win::VK_MENU);
        add(events, ScriptEventKind::KeyDown, win::VK_RETURN);
        later(frame + 1, ScriptEventKind::KeyUp, win::VK_RETURN);
        later(frame + 2, ScriptEventKind::KeyUp, win::VK_MENU);
        break;
    case Action::HoldSkip:
        add(events, ScriptEventKind::KeyDown, win::VK_CONTROL);
        later(frame + random_.between(30, 900), ScriptEventKind::KeyUp, win::VK_CONTROL);
        break;
    case Action::Drag: {
        // Press on a target and move away along a line (sliders, the backlog's knob).
        if (!pickTarget(&x, &y)) break;
        moveTo(events, x, y);
        add(events, ScriptEventKind::ButtonDown, 1);
        const int32_t steps = random_.between(2, 20);
        const int32_t dx = random_.between(-20, 20);
        const int32_t dy = random_.between(-20, 20);
        for (int32_t i = 1; i <= steps; ++i)
            later(frame + i, ScriptEventKind::MouseMove, std::clamp(x + dx * i, -50, 850), std::clamp(y + dy * i, -50, 650));
        later(frame + steps + 1, ScriptEventKind::ButtonUp, 1);
        break;
    }
    case Action::Focus:
        if (!focused_) break;
        focused_ = false;
        add(events, ScriptEventKind::FocusLoss);
        later(frame + random_.between(5, 300), ScriptEventKind::FocusGain);
        break;
    case Action::Close:
        ++ownCloses_;
        add(events, ScriptEventKind::Close);
        break;
    case Action::Leave:
        moveTo(events, random_.chance(50) ? -20 : 820, random_.between(-20, 620));
        break;
    case Action::PadButton: {
        if (!padConnected_) {
            padConnected_ = true;
            add(events, ScriptEventKind::PadAdded);
        }
        const int32_t button = padButtonFromName(kPadButtons[random_.below(static_cast<int32_t>(std::size(kPadButtons)))]);
        add(events, ScriptEventKind::PadDown, button);
        // The shoulders are held for a while (skip while held), the rest pressed.
        const bool hold = button == padButtonFromName("leftshoulder") || random_.chance(10);
        later(frame + (hold ? random_.between(30, 600) : random_.between(1, 6)), ScriptEventKind::PadUp, button);
        break;
    }
    case Action::PadStick: {
        if (!padConnected_) {
            padConnected_ = true;
            add(events, ScriptEventKind::PadAdded);
        }
        // A stick or trigger pushed and let go: directions repeating, the pointer moving.
        const int32_t axis = random_.below(kPadAxisCount);
        add(events, ScriptEventKind::PadAxis, axis, random_.between(-32768, 32767));
        later(frame + random_.between(2, 90), ScriptEventKind::PadAxis, axis, 0);
        break;
    }
    case Action::PadPlug:
        // Unplugged (whatever is held is let go) or plugged back.
        padConnected_ = !padConnected_;
        add(events, padConnected_ ? ScriptEventKind::PadAdded : ScriptEventKind::PadRemoved);
        break;
    case Action::Tap: {
        // A tap on a target, now and then a long press (a right click) or a short slide.
        if (!pickTarget(&x, &y)) {
            x = random_.below(800);
            y = random_.below(600);
        }
        add(events, ScriptEventKind::TouchDown, x, y);
        const int32_t held = random_.chance(20) ? random_.between(32, 60) : random_.between(1, 8);
        if (random_.chance(15)) {
            const int32_t dx = random_.between(-30, 30);
            const int32_t dy = random_.between(-30, 30);
            later(frame + held / 2 + 1, ScriptEventKind::TouchMove, x + dx, y + dy);
        }
        later(frame + held + 1, ScriptEventKind::TouchUp, x, y);
        break;
    }
    }
}

// The quit question is answered either way; every other question keeps its headless answer.
int Monkey::answer(const char* text, int type) {
    if ((type & 0xF) != win::MB_YESNO) return 0;
    if (text == closeQuestion()) {
        // A close the driver did not ask for (SIGTERM, the desktop closing the window) ends the run.
        if (ownCloses_ == 0) {
            stopped_ = true;
            return win::IDYES;
        }
        --ownCloses_;
    }
    return random_.chance(50) ? win::IDYES : win::IDNO;
}

void Monkey::reached(const char* screen) {
    if (std::find(reachedScreens_.begin(), reachedScreens_.end(), screen) == reachedScreens_.end())
        reachedScreens_.push_back(screen);
}

void Monkey::pictureLoaded(const char* name) {
    if (const char* screen = monkeyScreenOfPicture(name, saveMode)) reached(screen);
}

void Monkey::fail(std::string text) {
    std::fprintf(stderr, "monkey: seed %u frame %d: %s\n", report_.seed, lastFrame_.load(), text.c_str());
    if (report_.failures.size() < 20) report_.failures.push_back(std::move(text));
}

// A save file just written: its bytes on disk decode as a whole LZE stream to exactly what was
// meant, and a slot's bytes read as a save that can be loaded.
void Monkey::saveWritten(const std::string& path, std::span<const uint8_t> decoded) {
    std::ifstream input(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> back;
    const std::string name = fs::path(path).filename().string();
    if (std::find(written_.begin(), written_.end(), path) == written_.end()) written_.push_back(path);
    if (!lzeDecodeStrict(file, back).ok()) return fail(name + " does not read back as a whole LZE stream");
    if (!std::equal(back.begin(), back.end(), decoded.begin(), decoded.end()))
        return fail(name + " reads back different from what was written");
    if (name == "system.sav") {
        ++report_.systemFilesChecked;
        return;
    }
    ++report_.slotFilesChecked;
    const SlotHeader header = readSlotHeader(back);
    StateSnapshot snapshot;
    if (!header.used || !decodeSlotData(back, snapshot)) fail(name + " was written but does not read as a save");
}

// After each run: every save file written meanwhile is still there and reads whole (the
// shutdown's system.sav last of all, and nothing later spoiled an earlier slot).
void Monkey::checkSaveFolder() {
    for (const std::string& path : written_) {
        const std::string name = fs::path(path).filename().string();
        std::ifstream input(path, std::ios::binary);
        if (!input) {
            fail(name + " was written and is gone");
            continue;
        }
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> decoded;
        if (!lzeDecodeStrict(file, decoded).ok()) fail(name + " in the save folder is not a whole LZE stream");
        else if (name != "system.sav" && !readSlotHeader(decoded).used) fail(name + " in the save folder does not read as a save");
    }
}

void Monkey::sampleBetweenRuns() {
    if (lastFrame_.load() >= kBaselineFrame) betweenRuns_.push_back(readProcessMemory());
}

void Monkey::finishReport() {
    if (!finished_) {
        report_.frames = std::max(0, lastFrame_.load());
        fail(stopped_ ? "closed from outside before the frames were played" : "the game did not start");
    }
    report_.peakResidentKb = readProcessMemory().peakResidentKb;
    for (const char* screen : kMonkeyScreens)
        if (std::find(reachedScreens_.begin(), reachedScreens_.end(), screen) != reachedScreens_.end())
            report_.screens.push_back(screen);
    for (const std::string& screen : reachedScreens_)
        if (std::find(report_.screens.begin(), report_.screens.end(), screen) == report_.screens.end())
            report_.screens.push_back(screen);
    report_.memoryCompared = static_cast<int32_t>(betweenRuns_.size());
    if (betweenRuns_.size() >= 2) {
        const ProcessMemory& baseline = betweenRuns_.front();
        report_.heapAtBaselineKb = baseline.heapBytes / 1024;
        report_.residentAtBaselineKb = baseline.residentAnonKb;
        for (size_t i = 1; i < betweenRuns_.size(); ++i) {
            report_.heapLaterKb = std::max(report_.heapLaterKb, betweenRuns_[i].heapBytes / 1024);
            report_.residentLaterKb = std::max(report_.residentLaterKb, betweenRuns_[i].residentAnonKb);
        }
        if (report_.heapLaterKb > report_.heapAtBaselineKb * (1.0 + kMemoryGrowthLimit))
            fail("the heap between runs of the game grew from " + std::to_string(report_.heapAtBaselineKb) +
                 " kB after the first run that ended after frame " + std::to_string(kBaselineFrame) + " to " +
                 std::to_string(report_.heapLaterKb) + " kB");
    }
}

// The running monkey for the plain-function hooks.
Monkey* running = nullptr;

// The game's screen services with the save/load screen's mode noted for the probe.
class ProbedScreens : public ScreenServices {
public:
    explicit ProbedScreens(ScreenServices& inner) : inner_(inner) {}
    int32_t confirmDialog(int32_t kind) override { return inner_.confirmDialog(kind); }
    int32_t inGameMenu() override { return inner_.inGameMenu(); }
    int32_t saveLoadScreen(bool saveMode) override {
        running->saveMode = saveMode;
        struct Reset {
            ~Reset() { running->saveMode = false; }
        } reset;
        return inner_.saveLoadScreen(saveMode);
    }
    void backlogScreen() override { inner_.backlogScreen(); }
    void configurationScreen() override { inner_.configurationScreen(); }

private:
    ScreenServices& inner_;
};

void monkeyFatal(const char* text) {
    std::fprintf(stderr, "monkey: fatal error with seed %u at frame %d\n", running->report().seed, running->currentFrame());
    fatalErrorToStderr(text);
}

// Aborts when no new frame begins for kWatchdogSeconds of real time.
class Watchdog {
public:
    explicit Watchdog(const Monkey& monkey) : thread_([this, &monkey] { watch(monkey); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void watch(const Monkey& monkey) {
        std::unique_lock<std::mutex> lock(mutex_);
        int32_t seen = monkey.currentFrame();
        auto since = std::chrono::steady_clock::now();
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::seconds(1));
            const int32_t now = monkey.currentFrame();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(kWatchdogSeconds)) {
                std::fprintf(stderr, "monkey: hang: no new frame for %d s after frame %d\n", kWatchdogSeconds, now);
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

void printReport(const MonkeyReport& report) {
    std::printf("monkey: seed %u, %d frames (%d min %d s of game time), %d starts, %llu events (digest %016llx)\n",
                report.seed, report.frames, report.frames / 3600, report.frames / 60 % 60, report.starts,
                static_cast<unsigned long long>(report.events), static_cast<unsigned long long>(report.eventDigest));
    std::string screens;
    for (const std::string& screen : report.screens) screens += (screens.empty() ? "" : ", ") + screen;
    std::printf("monkey: screens reached: %s\n", screens.c_str());
    std::string missed;
    for (const char* screen : kMonkeyScreens)
        if (std::find(report.screens.begin(), report.screens.end(), screen) == report.screens.end())
            missed += (missed.empty() ? "" : ", ") + std::string(screen);
    std::printf("monkey: screens missed: %s\n", missed.empty() ? "none" : missed.c_str());
    const auto growth = [](int64_t from, int64_t to) {
        return from > 0 ? 100.0 * static_cast<double>(to - from) / static_cast<double>(from) : 0.0;
    };
    if (report.memoryCompared >= 2)
        std::printf("monkey: memory between runs after frame %d (%d samples): heap %lld kB, then at most %lld kB (%+.1f%%); "
                    "private resident %lld kB, then at most %lld kB (%+.1f%%); peak resident %lld kB\n",
                    kBaselineFrame, report.memoryCompared, static_cast<long long>(report.heapAtBaselineKb),
                    static_cast<long long>(report.heapLaterKb), growth(report.heapAtBaselineKb, report.heapLaterKb),
                    static_cast<long long>(report.residentAtBaselineKb), static_cast<long long>(report.residentLaterKb),
                    growth(report.residentAtBaselineKb, report.residentLaterKb), static_cast<long long>(report.peakResidentKb));
    else
        std::printf("monkey: memory not compared (no restart of the game between frame %d and the end), peak resident %lld kB\n",
                    kBaselineFrame, static_cast<long long>(report.peakResidentKb));
    std::printf("monkey: save files read back whole: %d system.sav, %d slots\n", report.systemFilesChecked,
                report.slotFilesChecked);
    if (report.failures.empty()) std::printf("monkey: ok\n");
    else
        for (const std::string& failure : report.failures) std::printf("monkey: FAILED: %s\n", failure.c_str());
    std::fflush(stdout);
}

}  // namespace

const char* monkeyScreenOfPicture(const char* name, bool saveMode) {
    const std::string_view picture(name);
    if (picture.starts_with("save_load_")) return saveMode ? "save" : "load";
    for (const MonkeyScreenPicture& entry : kMonkeyScreenPictures)
        if (picture.starts_with(entry.prefix)) return entry.screen;
    return nullptr;
}

int runMonkey(const CommandLine& line) {
    Monkey monkey(*line.monkeySeed, line.frameLimit >= 0 ? line.frameLimit : kDefaultMonkeyFrames);
    // What stays loaded for the rest of the process once first used, loaded before play so that
    // it is in every memory sample: the movie libraries, and the speech synthesiser with what its
    // first sentence loads (a short one of Chinese, Latin letters and digits).
    SpeechPcm speech;
    if (speechAvailable()) synthesizeSpeech("傍晚的房间 Room 12。", speech);
    movieModuleLoad();
    running = &monkey;
    TestModeOptions options;
    testModeStart(options);
    testModeSetInputSource([&monkey](int32_t frame, std::vector<ScriptEvent>& events) { monkey.frame(frame, events); });
    setHeadlessMessageBoxAnswerer([](const char* text, int type) { return running->answer(text, type); });
    setPictureLoadObserver([](const char* name) { running->pictureLoaded(name); });
    setSaveWriteObserver([](const std::string& path, std::span<const uint8_t> decoded) { running->saveWritten(path, decoded); });
    int exitCode = 0;
    {
        Watchdog watchdog(monkey);
        // The game again and again, as a player would start it after each quit, until the frames are played.
        while (!monkey.finished()) {
            Application application;
            ProbedScreens screens(application.screens);
            application.engine.setScreens(&screens);
            configureApplication(line);
            if (!initApplication()) {
                exitCode = kExitStartFailed;
                break;
            }
            ++monkey.report().starts;
            setFatalErrorSink(monkeyFatal);
            installQuitHandler();
            try {
                modeLoop();
            } catch (const QuitRequested&) {
                // Quit (the window closed, or the frames are played): shutdown follows.
            }
            shutdownApplication();
            // The next start makes its window and timers afresh.
            destroyWindow(application.window);
            application.window = nullptr;
            messageQueueReset();
            threadContextReset();
            application.engine.setScreens(nullptr);
            monkey.checkSaveFolder();
            monkey.sampleBetweenRuns();
        }
    }
    setSaveWriteObserver(nullptr);
    setPictureLoadObserver(nullptr);
    setHeadlessMessageBoxAnswerer(nullptr);
    testModeStop();
    monkey.finishReport();
    printReport(monkey.report());
    running = nullptr;
    if (exitCode != 0) return exitCode;
    return monkey.report().failures.empty() ? 0 : kExitCheckFailed;
}
