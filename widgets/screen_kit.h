// The toolkit every modal screen and the message window are built from. A screen is one function: it builds a canvas
// (ScreenCanvas) with its pictures (addPicture), buttons made of up to three sprites (Button),
// runs its own frame loop (lmfWait, then the focus helpers below), fades out and tears down.
//
// Conventions:
// - Pictures come from an image set "base_%02d" (picture 00 is the backdrop or frame) and are
//   placed with anchor 0; the sprite holds the only reference.
// - The canvas is its own lmfSCREEN, placed on mainScreen as one sprite (the canvas sprite) at the
//   screen's position and depth, starting invisible (transparency 256) and faded in by the loop.
// - Sprite hit tests on a canvas add the canvas position (canvasMouseOver).
// - Sounds: PlaySystemSe(kSeCancel / kSeClick / kSeHover).
// - A frame wait returning 0 means the program quits: the screen leaves at once with its quit
//   result; ScreenCanvas's destructor tears the pictures down on every path (the quit handler may
//   also unwind through the screen).
// - Direction codes of pollDirectionKeys: 1 up, 2 down, 3 left, 4 right.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame.h"

class lmfSCREEN;
class lmfIMAGE;
struct lmfSPRITE;
struct GameFont;

inline constexpr int32_t kSeCancel = 0;
inline constexpr int32_t kSeClick = 1;
inline constexpr int32_t kSeHover = 2;
inline constexpr int32_t kTransparent = 256;
// GDI colours of screen text.
inline constexpr uint32_t kScreenTextColour = 0x232B52;
inline constexpr uint32_t kWhiteText = 0xFFFFFF;

// How a screen's canvas fades: steps per frame, and what makes the fades instant (the game's
// effects-off setting, asked each frame; null: never instant).
struct FadeSteps {
    int32_t in = 20;
    int32_t out = 20;
    bool (*instantWhen)() = nullptr;
};

// A fade on a frame loop of its own (the message window's and the choice box's): the end value
// once frameLimit frames have passed (0: no limit); while the steps' instant test holds, the end
// value after one frame's wait, or at once without waiting when waitWhenInstant is false.
struct BlockingFade {
    int32_t frameLimit = 0;
    bool waitWhenInstant = true;
};

class ScreenCanvas {
public:
    ScreenCanvas() = default;
    ScreenCanvas(const ScreenCanvas&) = delete;
    ScreenCanvas& operator=(const ScreenCanvas&) = delete;
    ~ScreenCanvas();

    // Creates the canvas (no background colour) of the size.
    void create(int32_t width, int32_t height, FadeSteps steps);
    // Creates the canvas the size of picture 00 of the set and adds it at (0, 0), z 0; 0 x 0
    // pictures give a 1 x 1 canvas when the picture is missing.
    void createFromBackdrop(const char* set, FadeSteps steps);
    // Adds picture index of the set ("base_%02d") at (x, y), z, anchor 0, shown or hidden;
    // null when the picture is missing.
    lmfSPRITE* addPicture(const char* set, int32_t index, int32_t x, int32_t y, int32_t z, bool shown);
    // Adds a text sprite (GBK) in a GDI colour; null without a font or text.
    lmfSPRITE* addText(GameFont* font, const char* text, uint32_t gdiColour, int32_t x, int32_t y, int32_t z,
                       bool shown);
    // Places the canvas on mainScreen at (x, y), z, invisible, and refreshes.
    void show(int32_t x, int32_t y, int32_t z);
    // One frame of fade-in over n frames; true while still fading.
    bool fadeInStep(int32_t frames);
    // The canvas sprite at once opaque or invisible.
    void setTransparency(int32_t transparency);
    // Fades out to invisible (frame loop of its own; ends at once when quitting).
    void fadeOut();
    // Removes every picture, the canvas sprite and the canvas (popups then wait one frame
    // themselves, lmfWait(kFrameMicros, nullptr), before returning).
    void destroy();
    // Moves the canvas sprite (the in-game menu's placement).
    void moveTo(int32_t x, int32_t y);
    // Places the canvas on mainScreen at (x, y), z with the transparency, without refreshing (for
    // canvases that show themselves with a blocking fade).
    void place(int32_t x, int32_t y, int32_t z, int32_t transparency);
    // Fades the canvas sprite from invisible to opaque (in) or back, by the steps per frame,
    // refreshing each frame; ends where it is when the frame wait returns 0.
    void fade(bool in, BlockingFade how);

    lmfSCREEN* screen() const { return screen_; }
    lmfSPRITE* sprite() const { return sprite_; }
    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    int32_t width() const;
    int32_t height() const;
    int32_t transparency() const { return transparency_; }

    // The mouse lies over the sprite of this canvas (its rectangle offset by the canvas position,
    // edges included).
    bool mouseOver(const lmfSPRITE* sprite) const;

private:
    lmfSCREEN* screen_ = nullptr;
    lmfSPRITE* sprite_ = nullptr;
    FadeSteps steps_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t transparency_ = kTransparent;
};

// A sprite removed with its holder, on every path (a quit unwinding included). For sprites whose
// screen outlives the holder (pictures on mainScreen); the sprites of a ScreenCanvas go with the
// canvas.
class OwnedSprite {
public:
    OwnedSprite() = default;
    explicit OwnedSprite(lmfSPRITE* sprite) : sprite_(sprite) {}
    ~OwnedSprite() { reset(); }
    OwnedSprite(const OwnedSprite&) = delete;
    OwnedSprite& operator=(const OwnedSprite&) = delete;
    OwnedSprite(OwnedSprite&& other) noexcept : sprite_(other.sprite_) { other.sprite_ = nullptr; }
    OwnedSprite& operator=(OwnedSprite&& other) noexcept;

    // Removes the sprite held and holds this one.
    void reset(lmfSPRITE* sprite = nullptr);
    lmfSPRITE* get() const { return sprite_; }
    explicit operator bool() const { return sprite_ != nullptr; }

private:
    lmfSPRITE* sprite_ = nullptr;
};

// A button: normal (shown at rest), highlight (shown while focused) and optional disabled
// sprites at the same place.
struct Button {
    lmfSPRITE* normal = nullptr;
    lmfSPRITE* highlight = nullptr;
    lmfSPRITE* disabledMark = nullptr;
    bool disabled = false;
    bool lit = false;

    // The sprite whose rectangle is the button's hit area (highlight, else normal).
    const lmfSPRITE* hitSprite() const { return highlight ? highlight : normal; }
    // Shows the highlight (and hides the normal picture) or the reverse; true when it changed.
    bool setLit(bool on);
    // Shows the disabled mark instead of the normal picture.
    void setDisabled(bool on);
};

// The first (or last) enabled button under the mouse, or -1.
int32_t buttonUnderMouse(const ScreenCanvas& canvas, const Button* buttons, int32_t count, bool last);

// Moves the lit state from the old focus to the new one with the hover sound; returns the new.
int32_t changeFocus(Button* buttons, int32_t count, int32_t oldFocus, int32_t newFocus);

// How a knob senses the mouse: the configuration sliders' over their highlight picture, with the
// hover sound when the highlight appears; the backlog's over its normal picture, silently.
enum class KnobHover { HighlightWithSound, NormalSilent };

// A knob on a track (configuration sliders, backlog scroll bar): two sprites, normal and
// highlight, moving along one axis between two coordinates.
class DragButton {
public:
    void attach(const ScreenCanvas* canvas, lmfSPRITE* normal, lmfSPRITE* highlight, bool vertical, int32_t low,
                int32_t high, KnobHover hover = KnobHover::HighlightWithSound);
    // One frame: highlight while hovered (with the hover sound when the style has it), starts a drag
    // when the left button is held over the knob (unless mayStart is false: another knob of the
    // screen is being dragged), follows the mouse while dragging. True when the knob moved this
    // frame.
    bool update(bool mayStart = true);
    // Places the knob at a coordinate along the track (clamped).
    void moveTo(int32_t position);
    int32_t position() const { return position_; }
    bool dragging() const { return dragging_; }
    bool hovered() const { return hovered_; }

private:
    const ScreenCanvas* canvas_ = nullptr;
    lmfSPRITE* normal_ = nullptr;
    lmfSPRITE* highlight_ = nullptr;
    bool vertical_ = false;
    KnobHover hover_ = KnobHover::HighlightWithSound;
    int32_t low_ = 0;
    int32_t high_ = 0;
    int32_t position_ = 0;
    bool dragging_ = false;
    bool hovered_ = false;
    int32_t mouseStart_ = 0;
    int32_t knobStart_ = 0;
};

// A font of the face (GBK name) at the pixel height, deleted with the holder.
class ScreenFont {
public:
    ScreenFont(const char* faceGbk, int32_t pixelHeight);
    ~ScreenFont();
    ScreenFont(const ScreenFont&) = delete;
    ScreenFont& operator=(const ScreenFont&) = delete;
    GameFont* get() const { return font_; }

private:
    GameFont* font_ = nullptr;
};

// The inputs of one frame, read once.
struct FrameInput {
    bool confirm = false;
    bool cancel = false;
    int32_t direction = 0;
    bool keyboard = false;  // keyboard-navigation mode
};
FrameInput readFrameInput();

// A screen's frame loop, one pass a frame: next() waits one frame (kFrameMicros) on the loop's
// anchor and reads the frame's inputs once; false when the program quits.
class FrameLoop {
public:
    bool next();
    // The frames that passed in the last wait.
    int32_t frames() const { return frames_; }
    const FrameInput& input() const { return input_; }
    // The next wait takes a fresh anchor (after a call that ran frames of its own).
    void restartClock() { anchor_ = 0; }
    // The screen stands still until input: the next wait may sleep past frames (lmfWaitStill).
    void stillUntilInput() { still_ = true; }

private:
    int32_t anchor_ = 0;
    bool still_ = false;
    int32_t frames_ = 0;
    FrameInput input_;
};
