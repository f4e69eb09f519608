// Headless test mode: the virtual clock, input scripted at frame numbers, and PNG screenshots of
// the picture at given frames. With the same inputs a run gives the same frames bit for bit.
//
// Frame n begins n x 16666 microseconds after the start of the run on the virtual clock. Its
// screenshot is the picture on screen when the frame begins (taken before that frame's input);
// its input is queued at the first pass of the pump in that frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ScriptEventKind {
    KeyDown,     // a: virtual-key code
    KeyUp,       // a: virtual-key code
    ButtonDown,  // a: 1 left, 2 right, 4 middle
    ButtonUp,    // a: 1 left, 2 right, 4 middle
    Wheel,       // a: notches, positive forward
    MouseMove,   // a, b: logical client coordinates
    FocusLoss,
    FocusGain,
    Close,       // the window's close box
    PadAdded,    // the scripted controller connected
    PadRemoved,  // the scripted controller removed
    PadDown,     // a: controller button (SDL's numbering, triggers 21 and 22)
    PadUp,       // a: controller button
    PadAxis,     // a: axis, b: value -32768..32767
    TouchDown,   // a, b: logical client coordinates
    TouchMove,   // a, b
    TouchUp,     // a, b
};

struct ScriptEvent {
    int32_t frame = 0;
    ScriptEventKind kind = ScriptEventKind::KeyDown;
    int32_t a = 0;
    int32_t b = 0;
    bool operator==(const ScriptEvent&) const = default;
};

// Parses an input script: one event a line, "FRAME VERB [ARGUMENTS]"; '#' starts a comment.
//   keydown KEY | keyup KEY | key KEY (down and up in the same frame)
//   buttondown B | buttonup B | click B      (B: left, right, middle)
//   wheel N                                  (N notches, negative backward)
//   move X Y                                 (logical 800 x 600 coordinates)
//   focus-loss | focus-gain | close
//   pad-added | pad-removed                  (one scripted game controller comes and goes)
//   paddown P | padup P | pad P              (P: a b x y back guide start leftstick rightstick
//                                             leftshoulder rightshoulder dpup dpdown dpleft
//                                             dpright misc1 paddle1..4 touchpad lefttrigger
//                                             righttrigger; pad: down and up in the same frame)
//   padaxis AXIS V                           (AXIS: leftx lefty rightx righty lefttrigger
//                                             righttrigger; V -32768..32767, 0 at rest)
//   touchdown X Y | touchmove X Y | touchup X Y | tap X Y   (one finger; tap: down and up)
//   screenshot                               (a screenshot at that frame)
// Controller events before pad-added (or after pad-removed) are ignored, as a real controller's
// would be.
// KEY is a virtual-key number (decimal or 0x hex) or a name: space, enter, escape, alt,
// control, shift, pageup, pagedown, left, up, right, down, a..z, f1..f24, numpad0..numpad9.
// Frames run 0..10000000. On an error, returns false with "line N: reason" in error.
bool parseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::vector<int32_t>* screenshotFrames,
                      std::string* error);

struct TestModeOptions;
// Reads an input script file into the options' events and screenshot frames.
bool readInputScriptFile(const std::string& path, TestModeOptions* options, std::string* error);

struct TestModeOptions {
    std::vector<ScriptEvent> events;
    std::vector<int32_t> screenshotFrames;
    std::string screenshotDirectory;  // files "frame000120.png"; empty: keep them in memory only
    // Files named for frames (frame, path): each is written as soon as its frame's picture is
    // taken, so that a run that ends early (a fatal error) keeps what it showed until then.
    std::vector<std::pair<int32_t, std::string>> screenshotFiles;
    uint32_t startMicros = 1000000;   // the virtual clock at frame 0
};

// Switches the virtual clock on and arms the script and the screenshots.
void testModeStart(const TestModeOptions& options);
// Switches test mode and the virtual clock off.
void testModeStop();
bool testModeActive();
// The frame the virtual clock is in (0 before test mode starts).
int32_t testModeFrame();

// Where screenshots come from: by default the main window's picture as presented. A source
// fills 800 x 600 pixels 0x00RRGGBB, rows top-down; false skips the shot.
using PictureSource = std::function<bool(std::vector<uint32_t>& pixels)>;
void testModeSetPictureSource(PictureSource source);

struct Screenshot {
    int32_t frame = 0;
    std::vector<uint32_t> pixels;  // 800 x 600, 0x00RRGGBB, top-down
    std::string path;              // the PNG written, or empty
    std::vector<std::string> unwritten;  // files named for this frame that could not be written
};
const std::vector<Screenshot>& testModeScreenshots();

// Input made while the run goes (a random-play driver): called once for each frame that begins,
// after that frame's scripted input, it appends the frame's events (their frame fields are
// ignored) and they are applied at once. Null: none. testModeStop removes it.
using InputSource = std::function<void(int32_t frame, std::vector<ScriptEvent>& events)>;
void testModeSetInputSource(InputSource source);

// Called by the pump at every pass: takes the screenshots and queues the input that are due.
void testModeService();

// Writes 0x00RRGGBB pixels (rows top-down) as an 8-bit RGB PNG; false on any failure.
bool writePicturePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height);
