// The test-mode driver: script parsing, input at frame numbers and screenshots on the virtual clock.
#include "platform/test_mode.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/controller.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/input_events.h"
#include "platform/keymap.h"
#include "platform/window.h"
#include "res/fatal.h"

namespace {

// The highest frame number a script line may give; parseInputScript rejects larger ones.
constexpr int32_t kLastFrame = 10000000;
// Move and touch coordinates may lie anywhere in this symmetric range, so points outside the
// client area can be scripted too.
constexpr int32_t kCoordinateLimit = 32767;
// The scripted controller's id (SDL's own ids are never negative) and its finger.
constexpr int32_t kScriptedPadId = -2;
// Every scripted touch uses this one finger id, so touchdown, touchmove and touchup all refer to
// the same contact.
constexpr int64_t kScriptedFinger = 1;

// The single run's state, reached through state(). nextEvent and nextShot are cursors into the
// sorted events and shotFrames vectors; testModeService advances them as the virtual clock passes
// each frame.
struct TestModeState {
    bool active = false;
    uint32_t startMicros = 0;
    std::vector<ScriptEvent> events;  // sorted by frame, stable
    size_t nextEvent = 0;
    std::vector<int32_t> shotFrames;  // sorted, unique
    size_t nextShot = 0;
    std::string directory;
    // The (frame, path) pairs from the options; each path is written when its frame's shot is
    // taken.
    std::vector<std::pair<int32_t, std::string>> files;
    // Shots collect in the order taken. Only testModeStart clears them, not testModeStop, so a
    // caller can still read them after the run.
    std::vector<Screenshot> shots;
    // An empty source means defaultPicture is used.
    PictureSource source;
    InputSource input;
    // Starts at -1, so the input source is also called for frame 0.
    int32_t lastInputFrame = -1;  // the last frame the input source was called for
    // A scratch buffer for the input source's events. It is cleared before each call and kept
    // between calls, so its storage is reused frame after frame.
    std::vector<ScriptEvent> made;
};

// A function-local static: one state for the process, made on first use.
TestModeState& state() {
    static TestModeState instance;
    return instance;
}

// Spaces, tabs and carriage returns all separate words, so lines ending in CRLF parse like LF
// lines. Runs of separators give no empty words: "  10\tkey  a\r" gives "10", "key", "a".
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t' || line[position] == '\r'))
            ++position;
        const size_t start = position;
        while (position < line.size() && line[position] != ' ' && line[position] != '\t' && line[position] != '\r')
            ++position;
        if (position > start) words.push_back(line.substr(start, position - start));
    }
    return words;
}

// from_chars takes no leading '+', so it is skipped here first. The whole word must be used and
// the value must lie in [low, high]. "+5" passes, "5x" fails, and "-3" with low 0 fails. A number
// out of range is still written to *value before false is returned.
bool parseNumber(std::string_view word, int32_t low, int32_t high, int32_t* value) {
    if (word.empty()) return false;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, *value);
    return error == std::errc() && end == last && *value >= low && *value <= high;
}

// Names and numbers give the same code (1, 2 or 4). 0 means unknown, and the parser turns it into
// an error.
int buttonFromName(std::string_view name) {
    if (name == "left" || name == "1") return 1;
    if (name == "right" || name == "2") return 2;
    if (name == "middle" || name == "4") return 4;
    return 0;
}

// Copies the main window's whole picture. With no main window or no picture it answers false, and
// takeScreenshot then records nothing for that frame.
bool defaultPicture(std::vector<uint32_t>& pixels) {
    GameWindow* window = mainWindow();
    const uint32_t* picture = window ? windowPicture(window) : nullptr;
    if (!picture) return false;
    pixels.assign(picture, picture + static_cast<size_t>(kClientWidth) * kClientHeight);
    return true;
}

// Unsigned arithmetic wraps modulo 2^32, the same way the clock's microsecond count does.
uint32_t frameStart(const TestModeState& current, int32_t frame) {
    return current.startMicros + static_cast<uint32_t>(frame) * static_cast<uint32_t>(kFrameMicros);
}

// The difference is read as signed, so the test stays right across a wrap of the 32-bit clock
// while the two values are less than 2^31 microseconds apart. Example: start 0xFFFFFFF0 and now 5
// give 21, so the frame has begun.
bool frameBegun(const TestModeState& current, int32_t frame, uint32_t now) {
    return static_cast<int32_t>(now - frameStart(current, frame)) >= 0;
}

// A source that answers false or gives the wrong number of pixels leaves no Screenshot at all, and
// no named file is written. A failed directory write only clears path; the shot is still kept.
void takeScreenshot(TestModeState& current, int32_t frame) {
    Screenshot shot;
    shot.frame = frame;
    const PictureSource& source = current.source ? current.source : PictureSource(defaultPicture);
    if (!source(shot.pixels) || shot.pixels.size() != static_cast<size_t>(kClientWidth) * kClientHeight) return;
    if (!current.directory.empty()) {
        char name[32];
        // Frame 120 gives "frame000120.png".
        std::snprintf(name, sizeof name, "frame%06d.png", static_cast<int>(frame));
        shot.path = (std::filesystem::path(current.directory) / name).string();
        if (!writePicturePng(shot.path, shot.pixels.data(), kClientWidth, kClientHeight)) {
            debugTrace("testModeService: cannot write %s", shot.path.c_str());
            shot.path.clear();
        }
    }
    // Several files can be named for the same frame; each failed write is listed in unwritten
    // rather than stopping the rest.
    for (const auto& [fileFrame, file] : current.files) {
        if (fileFrame != frame) continue;
        if (!writePicturePng(file, shot.pixels.data(), kClientWidth, kClientHeight)) shot.unwritten.push_back(file);
    }
    current.shots.push_back(std::move(shot));
}

// With no main window the event is dropped. Focus events are posted only when they change whether
// the main window has focus, so a repeated focus-loss posts nothing. Controller and touch events
// go to their own input routines, not to the window.
void applyEvent(const ScriptEvent& event) {
    GameWindow* window = mainWindow();
    if (!window) return;
    switch (event.kind) {
    case ScriptEventKind::KeyDown:
    case ScriptEventKind::KeyUp:
        postKeyInput(window, event.a, scancodeFromVirtualKey(event.a), event.kind == ScriptEventKind::KeyDown);
        break;
    case ScriptEventKind::ButtonDown:
    case ScriptEventKind::ButtonUp:
        // Mouse and button input is noted before posting, just as for real mouse events.
        noteMouseInput();
        postButtonInput(window, event.a, event.kind == ScriptEventKind::ButtonDown);
        break;
    case ScriptEventKind::Wheel:
        postWheelInput(window, event.a);
        break;
    case ScriptEventKind::MouseMove:
        noteMouseInput();
        postMouseMoveInput(window, event.a, event.b);
        break;
    case ScriptEventKind::FocusLoss:
        if (focusedWindow() == window) postFocusInput(window, false);
        break;
    case ScriptEventKind::FocusGain:
        if (focusedWindow() != window) postFocusInput(window, true);
        break;
    case ScriptEventKind::Close:
        postMessage(window, win::WM_CLOSE, 0, 0);
        break;
    case ScriptEventKind::PadAdded:
        padConnected(kScriptedPadId, "scripted controller");
        break;
    case ScriptEventKind::PadRemoved:
        padDisconnected(kScriptedPadId);
        break;
    case ScriptEventKind::PadDown:
    case ScriptEventKind::PadUp:
        padButtonInput(kScriptedPadId, event.a, event.kind == ScriptEventKind::PadDown);
        break;
    case ScriptEventKind::PadAxis:
        padAxisInput(kScriptedPadId, event.a, event.b);
        break;
    case ScriptEventKind::TouchDown:
        touchInput(TouchPhase::Down, kScriptedFinger, event.a, event.b);
        break;
    case ScriptEventKind::TouchMove:
        touchInput(TouchPhase::Motion, kScriptedFinger, event.a, event.b);
        break;
    case ScriptEventKind::TouchUp:
        touchInput(TouchPhase::Up, kScriptedFinger, event.a, event.b);
        break;
    }
}

}  // namespace

// Either output pointer may be null; every line is still checked. The verbs key, click, pad and
// tap each add two events in the same frame, down then up. The stable sort in testModeStart keeps
// them in that order.
bool parseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::vector<int32_t>* screenshotFrames,
                      std::string* error) {
    int lineNumber = 0;
    size_t position = 0;
    auto fail = [&](const char* reason) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + reason;
        return false;
    };
    // Using <= lets a last line without a newline be read: find gives npos, min clamps it to the
    // size, and the check at the end of the loop stops there. Text that ends in '\n' gets one last
    // empty line, which takes the break on the empty-words path.
    while (position <= text.size()) {
        const size_t end = std::min(text.find('\n', position), text.size());
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        // '#' cuts the rest of the line anywhere, so "10 key a # note" parses as "10 key a".
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string_view> words = splitWords(line);
        // Blank lines and comment-only lines are skipped but still counted, so error line numbers
        // match the file.
        if (words.empty()) {
            if (end == text.size()) break;
            continue;
        }
        ScriptEvent event;
        if (!parseNumber(words[0], 0, kLastFrame, &event.frame)) return fail("bad frame number");
        if (words.size() < 2) return fail("missing event");
        const std::string_view verb = words[1];
        const size_t arguments = words.size() - 2;
        // An argument count must match exactly; extra words are an error, not ignored.
        auto needArguments = [&](size_t count) { return arguments == count; };
        if (verb == "keydown" || verb == "keyup" || verb == "key") {
            if (!needArguments(1)) return fail("expected one key");
            // A negative value from virtualKeyFromName means the name is not known.
            event.a = virtualKeyFromName(words[2]);
            if (event.a < 0) return fail("unknown key");
            event.kind = verb == "keyup" ? ScriptEventKind::KeyUp : ScriptEventKind::KeyDown;
            if (events) events->push_back(event);
            if (verb == "key" && events) {
                event.kind = ScriptEventKind::KeyUp;
                events->push_back(event);
            }
        } else if (verb == "buttondown" || verb == "buttonup" || verb == "click") {
            if (!needArguments(1)) return fail("expected one button");
            event.a = buttonFromName(words[2]);
            if (event.a == 0) return fail("unknown button");
            event.kind = verb == "buttonup" ? ScriptEventKind::ButtonUp : ScriptEventKind::ButtonDown;
            if (events) events->push_back(event);
            if (verb == "click" && events) {
                event.kind = ScriptEventKind::ButtonUp;
                events->push_back(event);
            }
        } else if (verb == "wheel") {
            // Zero notches would be no input, so it is rejected along with counts outside -64..64.
            if (!needArguments(1) || !parseNumber(words[2], -64, 64, &event.a) || event.a == 0)
                return fail("expected notches -64..64, not 0");
            event.kind = ScriptEventKind::Wheel;
            if (events) events->push_back(event);
        } else if (verb == "move") {
            if (!needArguments(2) || !parseNumber(words[2], -kCoordinateLimit, kCoordinateLimit, &event.a) ||
                !parseNumber(words[3], -kCoordinateLimit, kCoordinateLimit, &event.b))
                return fail("expected X Y");
            event.kind = ScriptEventKind::MouseMove;
            if (events) events->push_back(event);
        } else if (verb == "focus-loss" || verb == "focus-gain" || verb == "close") {
            if (!needArguments(0)) return fail("unexpected argument");
            event.kind = verb == "close"        ? ScriptEventKind::Close
                         : verb == "focus-loss" ? ScriptEventKind::FocusLoss
                                                : ScriptEventKind::FocusGain;
            if (events) events->push_back(event);
        } else if (verb == "pad-added" || verb == "pad-removed") {
            if (!needArguments(0)) return fail("unexpected argument");
            event.kind = verb == "pad-added" ? ScriptEventKind::PadAdded : ScriptEventKind::PadRemoved;
            if (events) events->push_back(event);
        } else if (verb == "paddown" || verb == "padup" || verb == "pad") {
            if (!needArguments(1)) return fail("expected one controller button");
            event.a = padButtonFromName(words[2]);
            if (event.a < 0) return fail("unknown controller button");
            event.kind = verb == "padup" ? ScriptEventKind::PadUp : ScriptEventKind::PadDown;
            if (events) events->push_back(event);
            if (verb == "pad" && events) {
                event.kind = ScriptEventKind::PadUp;
                events->push_back(event);
            }
        } else if (verb == "padaxis") {
            if (!needArguments(2)) return fail("expected AXIS VALUE");
            event.a = padAxisFromName(words[2]);
            if (event.a < 0) return fail("unknown controller axis");
            if (!parseNumber(words[3], -32768, 32767, &event.b)) return fail("expected an axis value -32768..32767");
            event.kind = ScriptEventKind::PadAxis;
            if (events) events->push_back(event);
        } else if (verb == "touchdown" || verb == "touchmove" || verb == "touchup" || verb == "tap") {
            if (!needArguments(2) || !parseNumber(words[2], -kCoordinateLimit, kCoordinateLimit, &event.a) ||
                !parseNumber(words[3], -kCoordinateLimit, kCoordinateLimit, &event.b))
                return fail("expected X Y");
            // tap starts as TouchDown, like touchdown, and then adds a TouchUp at the same point.
            event.kind = verb == "touchmove" ? ScriptEventKind::TouchMove
                         : verb == "touchup" ? ScriptEventKind::TouchUp
                                             : ScriptEventKind::TouchDown;
            if (events) events->push_back(event);
            if (verb == "tap" && events) {
                event.kind = ScriptEventKind::TouchUp;
                events->push_back(event);
            }
        } else if (verb == "screenshot") {
            if (!needArguments(0)) return fail("unexpected argument");
            // A screenshot line adds no event, only its frame.
            if (screenshotFrames) screenshotFrames->push_back(event.frame);
        } else {
            return fail("unknown event");
        }
        // The last line has been handled; without this break, position would run past the end of
        // the text.
        if (end == text.size()) break;
    }
    return true;
}

// Results are appended to the options' vectors, which are not cleared first, so several scripts
// can be read into one set of options. On a parse error, the lines before the bad one have already
// been appended.
bool readInputScriptFile(const std::string& path, TestModeOptions* options, std::string* error) {
    // Binary mode keeps any '\r'; splitWords treats it as a separator.
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << input.rdbuf();
    std::string message;
    if (!parseInputScript(text.str(), &options->events, &options->screenshotFrames, &message)) {
        if (error) *error = path + ": " + message;
        return false;
    }
    return true;
}

// The events are copied and stable-sorted by frame, so events in one frame keep their script
// order. Frames from screenshotFiles are merged into the screenshot frames, then sorted and made
// unique, so a frame listed in both is taken once. The virtual clock starts at startMicros, so
// frame 0 has begun at once. The input source and picture source are not touched.
void testModeStart(const TestModeOptions& options) {
    TestModeState& current = state();
    current.active = true;
    current.startMicros = options.startMicros;
    current.events = options.events;
    std::stable_sort(current.events.begin(), current.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    current.nextEvent = 0;
    current.shotFrames = options.screenshotFrames;
    for (const auto& [frame, file] : options.screenshotFiles) current.shotFrames.push_back(frame);
    std::sort(current.shotFrames.begin(), current.shotFrames.end());
    current.shotFrames.erase(std::unique(current.shotFrames.begin(), current.shotFrames.end()), current.shotFrames.end());
    current.nextShot = 0;
    current.directory = options.screenshotDirectory;
    current.files = options.screenshotFiles;
    current.shots.clear();
    clockSetVirtual(true, options.startMicros);
}

// Screenshots and the picture source are kept; the input source is removed and the clock goes back
// to real time.
void testModeStop() {
    TestModeState& current = state();
    current.active = false;
    current.events.clear();
    current.shotFrames.clear();
    current.files.clear();
    current.input = nullptr;
    clockSetVirtual(false);
}

bool testModeActive() { return state().active; }

// Example: startMicros 1000000 and a clock at 1050000 give 50000 / 16666 = 3, so frame 3.
int32_t testModeFrame() {
    const TestModeState& current = state();
    if (!current.active) return 0;
    const uint32_t elapsed = lmfNowMicros() - current.startMicros;
    return static_cast<int32_t>(elapsed / static_cast<uint32_t>(kFrameMicros));
}

void testModeSetPictureSource(PictureSource source) { state().source = std::move(source); }

// Resetting lastInputFrame means a newly set source is called for the current frame too.
void testModeSetInputSource(InputSource source) {
    state().input = std::move(source);
    state().lastInputFrame = -1;
}

// The reference stays valid until the next testModeStart clears the vector.
const std::vector<Screenshot>& testModeScreenshots() { return state().shots; }

// Screenshots come before the frame's scripted input, so a shot shows the picture as the frame
// begins. Both loops catch up: if the pump missed several frames, every due shot is taken in this
// one pass from the same picture, and every due event is applied. The input source comes last.
void testModeService() {
    TestModeState& current = state();
    if (!current.active) return;
    const uint32_t now = lmfNowMicros();
    while (current.nextShot < current.shotFrames.size() &&
           frameBegun(current, current.shotFrames[current.nextShot], now)) {
        takeScreenshot(current, current.shotFrames[current.nextShot]);
        ++current.nextShot;
    }
    while (current.nextEvent < current.events.size() && frameBegun(current, current.events[current.nextEvent].frame, now)) {
        applyEvent(current.events[current.nextEvent]);
        ++current.nextEvent;
    }
    if (current.input) {
        const int32_t frame = testModeFrame();
        // When frames were skipped, the source is called once, for the current frame only.
        // Example: lastInputFrame 3 and frame 6 give one call with 6.
        if (frame > current.lastInputFrame) {
            current.lastInputFrame = frame;
            current.made.clear();
            current.input(frame, current.made);
            for (const ScriptEvent& event : current.made) applyEvent(event);
        }
    }
}
