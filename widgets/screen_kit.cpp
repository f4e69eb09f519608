// The shared screen toolkit.
#include "widgets/screen_kit.h"

#include <algorithm>

#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/game_input.h"
#include "sound/channels.h"
#include "widgets/cursor.h"

// ---- canvas --------------------------------------------------------------------------------------

ScreenCanvas::~ScreenCanvas() { destroy(); }

void ScreenCanvas::create(int32_t width, int32_t height, FadeSteps steps) {
    // Destroying first lets create be called again on a live canvas: the old pictures, canvas
    // sprite and screen go before the new screen is made.
    destroy();
    steps_ = steps;
    // Sizes below 1 are raised to 1, so create(0, -5, steps) gives a 1 x 1 screen.
    screen_ = lmfScreenCreate(std::max(width, 1), std::max(height, 1), -1);
}

void ScreenCanvas::createFromBackdrop(const char* set, FadeSteps steps) {
    // Picture 00 of the set is the backdrop: with set "menu_" the name asked for is "menu_00".
    lmfIMAGE* backdrop = loadImage("%s%02d", set, 0);
    create(backdrop ? backdrop->width : 1, backdrop ? backdrop->height : 1, steps);
    if (backdrop) {
        AddSprite(screen_, 0, 0, 0, backdrop, 0);
        lmfImageRelease(backdrop);
    }
}

lmfSPRITE* ScreenCanvas::addPicture(const char* set, int32_t index, int32_t x, int32_t y, int32_t z, bool shown) {
    if (!screen_) return nullptr;
    lmfIMAGE* image = loadImage("%s%02d", set, index);
    if (!image) return nullptr;
    lmfSPRITE* sprite = AddSprite(screen_, x, y, z, image, 0);
    lmfImageRelease(image);
    lmfSpriteShow(sprite, shown);
    return sprite;
}

lmfSPRITE* ScreenCanvas::addText(GameFont* font, const char* text, uint32_t gdiColour, int32_t x, int32_t y, int32_t z,
                                 bool shown) {
    // An empty string also gives null, so callers get no sprite for "".
    if (!screen_ || !font || !text || !text[0]) return nullptr;
    lmfIMAGE_TEXT* image = lmfImageCreateText(font, text, gdiColour, false);
    if (!image) return nullptr;
    lmfSPRITE* sprite = AddSprite(screen_, x, y, z, image, 0);
    lmfImageRelease(image);
    lmfSpriteShow(sprite, shown);
    return sprite;
}

void ScreenCanvas::show(int32_t x, int32_t y, int32_t z) {
    if (!screen_ || !mainScreen) return;
    x_ = x;
    y_ = y;
    // The canvas's own screen becomes one sprite of mainScreen; x_ and y_ are kept for the offset
    // mouseOver adds.
    sprite_ = AddSprite(mainScreen, x, y, z, screen_, 0);
    // Starting at kTransparent leaves the canvas invisible until fadeInStep or setTransparency
    // brings it down toward 0.
    transparency_ = kTransparent;
    lmfSpriteSetTransparency(sprite_, transparency_);
    refreshScreen();
}

void ScreenCanvas::place(int32_t x, int32_t y, int32_t z, int32_t transparency) {
    if (!screen_ || !mainScreen) return;
    x_ = x;
    y_ = y;
    sprite_ = AddSprite(mainScreen, x, y, z, screen_, 0);
    setTransparency(transparency);
}

void ScreenCanvas::fade(bool in, BlockingFade how) {
    if (!sprite_) return;
    const int32_t end = in ? 0 : kTransparent;
    // The start is forced to the far end, 256 for fade-in and 0 for fade-out, whatever the sprite
    // showed before.
    setTransparency(in ? kTransparent : 0);
    int32_t anchor = 0;
    int32_t elapsed = 0;
    while (transparency_ != end) {
        // The instant test is asked again each frame, so turning effects off mid-fade finishes it
        // on the next pass.
        const bool instant = steps_.instantWhen && steps_.instantWhen();
        // With instant set and waitWhenInstant false, n is taken as 1 without waiting, so the loop
        // ends at once with no frame passing.
        const int32_t n = instant && !how.waitWhenInstant ? 1 : lmfWait(kFrameMicros, &anchor);
        // A wait of 0 means quitting; the fade stops where it is.
        if (n == 0) break;
        elapsed += n;
        const bool done = instant || (how.frameLimit > 0 && elapsed >= how.frameLimit);
        // Fading in with steps_.in 20 after 2 frames takes 256 to 216; setTransparency's clamp
        // turns an overshoot into exactly 0 so the loop's equality test ends. With frameLimit 5,
        // the fifth elapsed frame jumps straight to the end value.
        setTransparency(done ? end : transparency_ + (in ? -steps_.in : steps_.out) * n);
        refreshScreen();
    }
}

void ScreenCanvas::moveTo(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
    if (sprite_) lmfSpriteMove(sprite_, x, y);
}

int32_t ScreenCanvas::width() const { return screen_ ? screen_->width : 0; }
int32_t ScreenCanvas::height() const { return screen_ ? screen_->height : 0; }

void ScreenCanvas::setTransparency(int32_t transparency) {
    // Clamping is what lets fade and fadeOut reach their end values exactly.
    transparency_ = std::clamp(transparency, 0, kTransparent);
    if (sprite_) lmfSpriteSetTransparency(sprite_, transparency_);
}

bool ScreenCanvas::fadeInStep(int32_t frames) {
    // With transparency 256, steps_.in 20 and 3 frames passed, the result is 196 and true; the
    // screen is not refreshed here.
    if (transparency_ <= 0) return false;
    const bool instant = steps_.instantWhen && steps_.instantWhen();
    setTransparency(instant ? 0 : transparency_ - steps_.in * frames);
    return transparency_ > 0;
}

void ScreenCanvas::fadeOut() {
    if (!sprite_) return;
    int32_t anchor = 0;
    // Unlike fade(false, ...), this fade starts from the current transparency instead of jumping
    // to 0 first.
    while (transparency_ < kTransparent) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) break;
        // The instant test comes after the wait, so even an instant fade-out waits one frame.
        const bool instant = steps_.instantWhen && steps_.instantWhen();
        setTransparency(instant ? kTransparent : transparency_ + steps_.out * n);
        refreshScreen();
    }
}

void ScreenCanvas::destroy() {
    if (screen_) lmfScreenRemoveAll(screen_);
    // mainScreen may have been emptied already on the way out; only a sprite it still holds is
    // removed.
    bool held = false;
    // The walk over mainScreen's sprite list stops at the first match, or at once when sprite_ is
    // null.
    for (const lmfSPRITE* s = mainScreen ? mainScreen->sprites : nullptr; s && sprite_ && !held; s = s->next)
        held = s == sprite_;
    if (held) lmfSpriteRemove(sprite_);
    sprite_ = nullptr;
    // The canvas screen is released only after its sprite has left mainScreen.
    if (screen_) lmfImageRelease(screen_);
    screen_ = nullptr;
}

bool ScreenCanvas::mouseOver(const lmfSPRITE* sprite) const {
    if (!sprite) return false;
    // A picture whose rectangle starts at left 10 on a canvas placed at x 100 is tested from 110.
    return mouseInRect(sprite->rect.left + x_, sprite->rect.top + y_, sprite->rect.right + x_,
                       sprite->rect.bottom + y_);
}

// ---- owned sprite --------------------------------------------------------------------------------

OwnedSprite& OwnedSprite::operator=(OwnedSprite&& other) noexcept {
    if (this != &other) {
        // Self-move is guarded so the held sprite is not removed; otherwise the current sprite is
        // removed before other's is taken over.
        reset(other.sprite_);
        other.sprite_ = nullptr;
    }
    return *this;
}

void OwnedSprite::reset(lmfSPRITE* sprite) {
    if (sprite_) lmfSpriteRemove(sprite_);
    sprite_ = sprite;
}

// ---- buttons -------------------------------------------------------------------------------------

bool Button::setLit(bool on) {
    // An unchanged state returns false so callers can skip their sound and refresh.
    if (lit == on) return false;
    lit = on;
    if (highlight) lmfSpriteShow(highlight, on);
    // A disabled button without a disabledMark still shows its normal picture when unlit.
    if (normal) lmfSpriteShow(normal, !on && !(disabled && disabledMark));
    return true;
}

void Button::setDisabled(bool on) {
    disabled = on;
    if (disabledMark) lmfSpriteShow(disabledMark, on);
    // A lit button keeps its normal picture hidden; setLit(false) decides it later.
    if (normal && !lit) lmfSpriteShow(normal, !(on && disabledMark));
}

int32_t buttonUnderMouse(const ScreenCanvas& canvas, const Button* buttons, int32_t count, bool last) {
    int32_t found = -1;
    for (int32_t i = 0; i < count; ++i) {
        // With last set the scan goes on, so where buttons overlap the highest index wins.
        if (buttons[i].disabled || !canvas.mouseOver(buttons[i].hitSprite())) continue;
        found = i;
        if (!last) break;
    }
    return found;
}

int32_t changeFocus(Button* buttons, int32_t count, int32_t oldFocus, int32_t newFocus) {
    if (oldFocus == newFocus) return newFocus;
    // Indexes outside 0..count-1, such as -1 for no focus, are skipped: moving focus to -1 only
    // unlights the old button and refreshes, without a sound.
    if (oldFocus >= 0 && oldFocus < count) buttons[oldFocus].setLit(false);
    if (newFocus >= 0 && newFocus < count) {
        buttons[newFocus].setLit(true);
        PlaySystemSe(kSeHover);
    }
    refreshScreen();
    return newFocus;
}

// ---- drag button ---------------------------------------------------------------------------------

void DragButton::attach(const ScreenCanvas* canvas, lmfSPRITE* normal, lmfSPRITE* highlight, bool vertical,
                        int32_t low, int32_t high, KnobHover hover) {
    canvas_ = canvas;
    normal_ = normal;
    highlight_ = highlight;
    vertical_ = vertical;
    hover_ = hover;
    low_ = low;
    high_ = high;
    dragging_ = hovered_ = false;
    const lmfSPRITE* any = normal ? normal : highlight;
    // The knob's starting position is the sprite's current top or left on the track axis, not
    // clamped; with no sprite it is low.
    position_ = any ? (vertical ? any->rect.top : any->rect.left) : low;
}

void DragButton::moveTo(int32_t position) {
    position_ = std::clamp(position, low_, high_);
    // Both sprites move along the track axis; the other coordinate stays as it is.
    for (lmfSPRITE* sprite : {normal_, highlight_}) {
        if (!sprite) continue;
        if (vertical_) lmfSpriteMove(sprite, sprite->rect.left, position_);
        else lmfSpriteMove(sprite, position_, sprite->rect.top);
    }
}

bool DragButton::update(bool mayStart) {
    const bool onHighlight = hover_ == KnobHover::HighlightWithSound;
    // The hit sprite follows the hover style, falling back to the other sprite when its own is
    // missing.
    const lmfSPRITE* hit = onHighlight ? (highlight_ ? highlight_ : normal_) : (normal_ ? normal_ : highlight_);
    const bool over = canvas_ && canvas_->mouseOver(hit);
    if (over != hovered_) {
        hovered_ = over;
        if (highlight_) lmfSpriteShow(highlight_, over);
        if (over && onHighlight) PlaySystemSe(kSeHover);
    }
    const MousePoint* mouse = mousePosition();
    const bool held = lmfKeyHeld(1);
    // Releasing the left button or losing the pointer ends a drag.
    if (!mouse || !held) {
        dragging_ = false;
        return false;
    }
    const int32_t along = vertical_ ? mouse->y : mouse->x;
    if (!dragging_) {
        // The pressing frame only records where mouse and knob started; the knob moves from the
        // next frame.
        if (!over || !mayStart) return false;
        dragging_ = true;
        mouseStart_ = along;
        knobStart_ = position_;
        return false;
    }
    const int32_t before = position_;
    // With the knob at 50, a press at 200 and the mouse now at 230, the knob goes to 80, clamped
    // to low..high; dragging past an end moves nothing and returns false.
    moveTo(knobStart_ + along - mouseStart_);
    return position_ != before;
}

// ---- fonts and input -----------------------------------------------------------------------------

ScreenFont::ScreenFont(const char* faceGbk, int32_t pixelHeight) : font_(createGameFont(faceGbk, pixelHeight, false)) {}
ScreenFont::~ScreenFont() {
    if (font_) deleteGameFont(font_);
}

FrameInput readFrameInput() {
    FrameInput input;
    input.confirm = confirmPressed();
    // Polling directions before reading keyboardNavigationMode lets keyboard reflect a switch made
    // this frame.
    input.direction = pollDirectionKeys();
    input.cancel = cancelPressed();
    input.keyboard = keyboardNavigationMode();
    return input;
}

bool FrameLoop::next() {
    // still_ is one-shot: it is cleared after the wait, so each stillUntilInput affects only the
    // next wait.
    frames_ = still_ ? lmfWaitStill(kFrameMicros, &anchor_) : lmfWait(kFrameMicros, &anchor_);
    still_ = false;
    // On quitting the frame's inputs are not read, and input() keeps the previous frame's values.
    if (frames_ == 0) return false;
    input_ = readFrameInput();
    return true;
}
