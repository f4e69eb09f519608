// The recollection room: locked and unlocked items, buttons, and replays.
#include "ui/recollection_room.h"

#include <array>
#include <cstdio>

#include "game/game_state.h"
#include "game/interpreter.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/screen_input.h"
#include "sound/channels.h"
#include "ui/gallery.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

namespace {

// Builds the recollection room on one file-wide canvas, moves a mouse or keyboard focus over
// fifteen items and three buttons, and replays unlocked items without leaving the room.
// RecollectionOpen fills the shared room object, RecollectionRun reads it every frame, and
// RecollectionClose clears its sprite pointers before destroying the canvas, so they must run in
// that order. Whether an item is unlocked is read from the persistent flags twice: when its
// pictures are chosen and again when it is confirmed.
constexpr const char* kSet = "omake_remin_";
constexpr int32_t kButtonCount = 3;  // to the CG gallery, to the music room, return
constexpr int32_t kReturn = 2;
constexpr int32_t kFirstFlag = 7;
constexpr int32_t kLockedPicture = 34;
constexpr int32_t kLockedHighlight = 35;
// Script number for each item, read by recollectionScriptName: item 0 gives "r08" and item 2 gives
// "r01".
constexpr std::array<int32_t, kRecollectionItemCount> kScriptNumbers = {8, 7, 1, 2, 9, 10, 11, 12, 15, 6, 3, 4, 5, 13, 14};
constexpr int32_t kButtonX[kButtonCount] = {96, 248, 552};

struct RecollectionScreen {
    ScreenCanvas canvas;
    std::array<lmfSPRITE*, kButtonCount> highlights{};
    std::array<Button, kRecollectionItemCount> items{};
};
RecollectionScreen room;

// A null sprite is ignored; the hover sound plays only when the highlight is being shown and
// lmfSpriteShow returns false.
void showHighlight(lmfSPRITE* sprite, bool shown) {
    if (!sprite) return;
    if (!lmfSpriteShow(sprite, shown) && shown) PlaySystemSe(kSeHover);
}

// Replays item k; false when the replay ended the game.
bool replay(int32_t item) {
    // Music and picture fade out before the room's canvas is hidden, so the scenario starts from
    // black. After it returns, the room comes back with the gallery's screen-2 music and fades in
    // again.
    FadeOutBgm(kExtrasFadeMs);
    fadeToBlack(kExtrasFadeMs, true);
    StopBgm();
    lmfSpriteShow(room.canvas.sprite(), false);
    if (runScenario(false, recollectionScriptName(item).c_str()) == 0) return false;
    lmfSpriteShow(room.canvas.sprite(), true);
    PlayBgm(galleryScreenMusic(2), true);
    fadeFromBlack(kExtrasFadeMs);
    lmfWait(0, nullptr);
    return true;
}

}  // namespace

bool recollectionUnlocked(int32_t item) {
    // Out-of-range items, -1 for no focus among them, count as locked, so callers may pass the raw
    // focus.
    return item >= 0 && item < kRecollectionItemCount && persistentData().flags[static_cast<size_t>(kFirstFlag + item)] != 0;
}

std::string recollectionScriptName(int32_t item) {
    if (item < 0 || item >= kRecollectionItemCount) return {};
    char name[8];
    std::snprintf(name, sizeof name, "r%02d", kScriptNumbers[static_cast<size_t>(item)]);
    return name;
}

void RecollectionOpen() {
    room.canvas.create(kMainScreenWidth, kMainScreenHeight, FadeSteps{kGalleryFadeStep, kGalleryFadeStep, effectsOff});
    room.canvas.addPicture(kSet, 0, 0, 0, 0, true);
    for (int32_t k = 0; k < kButtonCount; ++k)
        room.highlights[static_cast<size_t>(k)] = room.canvas.addPicture(kSet, 1 + k, kButtonX[k], 424, 2, false);
    for (int32_t k = 0; k < kRecollectionItemCount; ++k) {
        // Three columns 208 pixels apart and five rows 52 apart; item 4 lands at (300, 192).
        const int32_t x = 92 + 208 * (k % 3);
        const int32_t y = 140 + 52 * (k / 3);
        const bool unlocked = recollectionUnlocked(k);
        Button& item = room.items[static_cast<size_t>(k)];
        item = Button{};
        // Locked items share one locked picture and one locked highlight; unlocked item k uses
        // picture 4 + k and highlight 19 + k.
        item.normal = room.canvas.addPicture(kSet, unlocked ? 4 + k : kLockedPicture, x, y, 2, true);
        item.highlight = room.canvas.addPicture(kSet, unlocked ? 19 + k : kLockedHighlight, x, y, 2, false);
    }
    room.canvas.show(0, 0, kGalleryCanvasDepth);
    galleryCanvases().incoming = &room.canvas;
}

int32_t RecollectionRun() {
    // item indexes the 3-by-5 grid and button the bottom row; -1 means no focus.
    int32_t item = -1;
    int32_t button = -1;
    bool buttonsArea = false;  // items first
    for (;;) {
        if (lmfWait(kFrameMicros, nullptr) == 0) return 0;
        const FrameInput input = readFrameInput();
        // Mouse frames recompute both foci from what lies under the pointer, and the last matching
        // index wins. Hovering a button also moves the keyboard area there.
        if (!input.keyboard) {
            button = -1;
            for (int32_t k = 0; k < kButtonCount; ++k)
                if (room.canvas.mouseOver(room.highlights[static_cast<size_t>(k)])) button = k;
            if (button >= 0) buttonsArea = true;
            item = -1;
            for (int32_t k = 0; k < kRecollectionItemCount; ++k)
                if (room.canvas.mouseOver(room.items[static_cast<size_t>(k)].normal)) item = k;
        } else if (!buttonsArea) {
            // Keyboard frames move inside the grid: up and down by a row of three, left and right
            // within the row. Down from the bottom row (items 12 to 14) moves to the return
            // button.
            if (item < 0) {
                item = 0;
            } else if (input.direction == 1) {
                if (item > 2) item -= 3;
            } else if (input.direction == 2) {
                if (item < 12) {
                    item += 3;
                } else {
                    buttonsArea = true;
                    button = kReturn;
                }
            } else if (input.direction == 3) {
                if (item % 3 != 0) --item;
            } else if (input.direction == 4) {
                if (item % 3 != 2) ++item;
            }
        } else {
            // In the button row, up goes back to the grid at the last focused item, or at item 0
            // if there is none.
            if (button < 0) {
                button = 0;
            } else if (input.direction == 1) {
                buttonsArea = false;
                if (item < 0) item = 0;
            } else if (input.direction == 3) {
                if (button > 0) --button;
            } else if (input.direction == 4) {
                if (button < kReturn) ++button;
            }
        }
        // With the mouse both areas light; with the keyboard only the area holding the focus does.
        const bool buttonsLit = !(input.keyboard && !buttonsArea);
        const bool itemsLit = !(input.keyboard && buttonsArea);

        for (int32_t k = 0; k < kButtonCount; ++k)
            showHighlight(room.highlights[static_cast<size_t>(k)], buttonsLit && button == k);
        if (input.confirm && buttonsArea && buttonsLit && button >= 0) {
            PlaySystemSe(button == kReturn ? kSeCancel : kSeClick);
            // Button 0 returns screen 0, button 1 returns screen 1, and the return button returns
            // -1 to leave.
            return button == 0 ? 0 : button == 1 ? 1 : -1;
        }

        for (int32_t k = 0; k < kRecollectionItemCount; ++k) {
            Button& entry = room.items[static_cast<size_t>(k)];
            const bool lit = itemsLit && item == k;
            if (entry.setLit(lit) && lit) PlaySystemSe(kSeHover);
        }
        // A locked item or no focus ignores confirm.
        if (input.confirm && itemsLit && recollectionUnlocked(item)) {
            PlaySystemSe(kSeClick);
            // The highlight is turned off before the replay so it is not lit when the room
            // reappears.
            room.items[static_cast<size_t>(item)].setLit(false);
            if (!replay(item)) {
                endProgramThroughQuitHandler();
                return 0;
            }
            // Skips the cancel check and refreshScreen for this frame; the loop resumes at the
            // next wait.
            continue;
        }
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            return -1;
        }
        refreshScreen();
    }
}

void RecollectionClose() {
    // The pointers are cleared before the canvas goes, so no stale sprite is left in the file-wide
    // room.
    room.highlights.fill(nullptr);
    room.items.fill(Button{});
    room.canvas.destroy();
}
