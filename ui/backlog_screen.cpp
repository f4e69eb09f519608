// The backlog screen.
#include "ui/backlog_screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "game/backlog.h"
#include "game/game_state.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "platform/messages.h"
#include "sound/channels.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "backlog_";
constexpr const char* kKnobSet = "dragbutton_b_";
// Fades are never made instant by the effects-off setting here.
constexpr FadeSteps kFade{20, 20, nullptr};
constexpr int32_t kBackdropY = 37;
constexpr int32_t kLineHeight = 20;
constexpr int32_t kRubyHeight = 10;
constexpr int32_t kRubyBytePixels = 10;
constexpr int32_t kKnobTravel = kBacklogKnobBottom - kBacklogKnobTop;  // 292
// Button indices in the order of kBacklogButtonY; pictures 1 to 5 are their highlights and 6 to 10
// their normal images.
constexpr int32_t kToOldest = 0;
constexpr int32_t kOlder = 1;
constexpr int32_t kNewer = 2;
constexpr int32_t kToNewest = 3;
constexpr int32_t kReturn = 4;

// The scroll position reported by backlogScreenScroll: -1 while the screen is closed, otherwise
// the position last drawn.
int32_t openScroll = -1;

// The line and ruby sprites of the twelve slots, bottom slot first.
struct Slot {
    lmfSPRITE* line = nullptr;
    std::vector<lmfSPRITE*> rubies;
    int32_t record = -1;
};

// Tick-suspended holds while the screen is open, on every way out.
struct TickSuspension {
    TickSuspension() { gameState().message.tickSuspended = true; }
    ~TickSuspension() { gameState().message.tickSuspended = false; }
    TickSuspension(const TickSuspension&) = delete;
    TickSuspension& operator=(const TickSuspension&) = delete;
};

// Sets openScroll to 0 on opening and back to -1 on every way out, including an early break or
// return from BacklogScreen.
struct OpenMark {
    OpenMark() { openScroll = 0; }
    ~OpenMark() { openScroll = -1; }
    OpenMark(const OpenMark&) = delete;
    OpenMark& operator=(const OpenMark&) = delete;
};

// Removes every line and ruby sprite and resets each slot, so its record returns to -1 and an
// emptied slot takes no click.
void clearSlots(std::array<Slot, kBacklogSlots>& slots) {
    for (Slot& slot : slots) {
        if (slot.line) lmfSpriteRemove(slot.line);
        for (lmfSPRITE* ruby : slot.rubies) lmfSpriteRemove(ruby);
        slot = Slot{};
    }
}

// Fills the slots from record `scroll` upwards, the newest shown at the bottom; records without
// text take no room.
void drawFrom(ScreenCanvas& canvas, std::array<Slot, kBacklogSlots>& slots, GameFont* lineFont, GameFont* rubyFont,
              int32_t scroll) {
    clearSlots(slots);
    // y is the ruby row of the slot being filled; its line goes 10 pixels lower. Slot 0 has rubies
    // at 469 and its line at 479, and slot 1 has rubies at 437.
    int32_t y = kBacklogBottomY;
    for (int32_t k = 0; k < kBacklogSlots; ++k) {
        const BacklogLine& record = backlogLine(scroll + k);
        // The continue skips the y step, so the next record with text takes this row; slot k
        // itself stays empty with record -1.
        if (!record.hasText) continue;
        Slot& slot = slots[static_cast<size_t>(k)];
        slot.record = scroll + k;
        slot.line = canvas.addText(lineFont, record.text.c_str(),
                                   record.hasVoice ? kBacklogVoicedColour : kBacklogTextColour, kBacklogTextX, y + 10, 1,
                                   true);
        for (const Ruby& ruby : record.rubies) {
            // The ruby is first made at x 0 only to measure its width, then moved over its base.
            lmfSPRITE* sprite = canvas.addText(rubyFont, ruby.text.c_str(), kBacklogTextColour, 0, y, 1, true);
            if (!sprite) continue;
            const int32_t width = sprite->rect.right - sprite->rect.left;
            // The ruby is centred over its base. For position 3, base length 4 and width 20: (40 -
            // 20) / 2 + 30 + 45 = 85.
            lmfSpriteMove(sprite, backlogRubyX(ruby.position, ruby.baseLength, width), y);
            slot.rubies.push_back(sprite);
        }
        y -= kBacklogSlotStep;
    }
    refreshScreen();
}

}  // namespace

int32_t backlogKnobY(int32_t scroll) {
    // Scroll 0 puts the knob at the bottom (428) and scroll 244 or more at the top (136). For
    // scroll 122: 122 * 292 / 244 = 146, so y is 282.
    const int32_t travel = scroll < kBacklogMaxScroll ? scroll * kKnobTravel / kBacklogMaxScroll : kKnobTravel;
    return kBacklogKnobBottom - travel;
}

// The inverse of backlogKnobY, rounded down by integer division: y 282 gives 146 * 244 / 292 =
// 122, and y 136 gives 244.
int32_t backlogScrollFromKnob(int32_t knobY) { return (kBacklogKnobBottom - knobY) * kBacklogMaxScroll / kKnobTravel; }

int32_t backlogRubyX(int32_t position, int32_t baseLength, int32_t rubyWidth) {
    return (baseLength * kRubyBytePixels - rubyWidth) / 2 + position * kRubyBytePixels + kBacklogTextX;
}

int32_t backlogScreenScroll() { return openScroll; }

void BacklogScreen() {
    // The locals are destroyed in reverse order, so openScroll returns to -1 before ticks resume.
    TickSuspension suspended;
    OpenMark mark;
    StopVoice();

    ScreenFont lineFont(screenFontFace(), kLineHeight);
    ScreenFont rubyFont(screenFontFace(), kRubyHeight);
    ScreenCanvas canvas;
    canvas.create(800, 600, kFade);
    canvas.addPicture(kSet, 0, 0, kBackdropY, 0, true);
    // Index 0 is unused. Pictures i and i + 5 share button (i - 1) % 5's place, one as the
    // highlight and one as the normal image.
    std::array<lmfSPRITE*, 11> pictures{};
    for (int32_t i = 1; i <= 10; ++i) {
        const int32_t button = (i - 1) % kBacklogButtonCount;
        pictures[static_cast<size_t>(i)] =
            canvas.addPicture(kSet, i, kBacklogButtonX, kBacklogButtonY[button], 1, false);
    }
    Button buttons[kBacklogButtonCount];
    for (int32_t b = 0; b < kBacklogButtonCount; ++b) {
        buttons[b].highlight = pictures[static_cast<size_t>(1 + b)];
        buttons[b].normal = pictures[static_cast<size_t>(6 + b)];
        if (buttons[b].normal) lmfSpriteShow(buttons[b].normal, true);
    }
    DragButton knob;
    knob.attach(&canvas, canvas.addPicture(kKnobSet, 0, kBacklogKnobX, kBacklogKnobBottom, 1, true),
                canvas.addPicture(kKnobSet, 1, kBacklogKnobX, kBacklogKnobBottom, 1, false), true, kBacklogKnobTop,
                kBacklogKnobBottom, KnobHover::NormalSilent);
    // The knob starts at the bottom, which stands for scroll 0, the newest lines.
    knob.moveTo(kBacklogKnobBottom);

    std::array<Slot, kBacklogSlots> slots{};
    drawFrom(canvas, slots, lineFont.get(), rubyFont.get(), 0);
    wheelSteps();
    canvas.show(0, 0, kBacklogDepth);

    int32_t scroll = 0;
    // drawn is the scroll the slots now show; a change to scroll this frame is compared against it
    // below.
    int32_t drawn = 0;
    int32_t focus = -1;
    int32_t anchor = 0;
    for (;;) {
        // n counts the frames passed and drives the fade; 0 leaves the loop and closes the screen.
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) break;
        const FrameInput input = readFrameInput();
        canvas.fadeInStep(n);

        // A click on a spoken line plays its voice again.
        if (input.confirm) {
            for (const Slot& slot : slots) {
                if (!slot.line || !canvas.mouseOver(slot.line)) continue;
                const BacklogLine& record = backlogLine(slot.record);
                if (record.hasVoice) PlayVoice(record.voice.c_str());
            }
        }

        // Buttons light under the mouse; the one lit takes a click.
        int32_t hovered = -1;
        for (int32_t b = 0; b < kBacklogButtonCount; ++b)
            if (canvas.mouseOver(buttons[b].hitSprite())) hovered = b;
        focus = changeFocus(buttons, kBacklogButtonCount, focus, hovered);

        // Dragging sets scroll straight from the knob's y; it is clamped to the lines held further
        // down.
        if (knob.update()) scroll = backlogScrollFromKnob(knob.position());

        // One button confirmed this frame: a click, then the wheel, then the keys (the later wins).
        int32_t confirmed = input.confirm ? focus : -1;
        // A wheel turn away from the reader (positive) scrolls to older lines and acts like the
        // Older button.
        const int32_t wheel = wheelSteps();
        if (wheel > 0) confirmed = kOlder;
        else if (wheel < 0) confirmed = kNewer;
        if (lmfKeyPressed(win::VK_UP) || lmfKeyPressed(win::VK_NUMPAD8)) confirmed = kOlder;
        if (lmfKeyPressed(win::VK_DOWN) || lmfKeyPressed(win::VK_NUMPAD2)) confirmed = kNewer;
        if (confirmed == kReturn) {
            PlaySystemSe(kSeCancel);
            break;
        }
        if (confirmed >= 0) {
            // Wheel scrolling is silent; clicks and keys play the click sound.
            if (wheel == 0) PlaySystemSe(kSeClick);
            switch (confirmed) {
            // 244 is the furthest position; it is cut back to the lines actually held at the clamp
            // below.
            case kToOldest: scroll = kBacklogMaxScroll; break;
            case kOlder: scroll = std::min(scroll + 1, kBacklogMaxScroll); break;
            case kNewer: scroll = std::max(scroll - 1, 0); break;
            case kToNewest: scroll = 0; break;
            default: break;
            }
        }

        if (scroll != drawn) {
            // With 30 lines held the largest position is 18; with 12 or fewer it is 0. The clamp
            // can bring scroll back to drawn, so drawing is checked again.
            scroll = std::clamp(scroll, 0, std::max(backlogLineCounter() - kBacklogSlots, 0));
            // The knob snaps to the clamped position, also after a drag past the lines held.
            knob.moveTo(backlogKnobY(scroll));
            if (scroll != drawn) drawFrom(canvas, slots, lineFont.get(), rubyFont.get(), scroll);
            drawn = scroll;
            openScroll = scroll;
        }

        // Cancel is checked after the scroll change, so the scroll taken this frame is still drawn
        // and published first.
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            break;
        }
        refreshScreen();
    }

    // The voice started by a click is stopped, and the slot sprites are removed before the canvas
    // they were drawn on is destroyed.
    canvas.fadeOut();
    StopVoice();
    clearSlots(slots);
    canvas.destroy();
    lmfWait(kFrameMicros, nullptr);
}
