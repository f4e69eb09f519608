// The recollection room: locked and unlocked items, buttons, and replays.
#include "ui/recollection_room.h"

#include <array>
#include <cstdio>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "sound/channels.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "omake_remin_";
constexpr int32_t kButtonCount = RecollectionRoom::kButtonCount;
constexpr int32_t kReturn = 2;
constexpr int32_t kFirstFlag = 7;
constexpr int32_t kLockedPicture = 34;
constexpr int32_t kLockedHighlight = 35;
constexpr std::array<int32_t, kRecollectionItemCount> kScriptNumbers = {8, 7, 1, 2, 9, 10, 11, 12, 15, 6, 3, 4, 5, 13, 14};
constexpr int32_t kButtonX[kButtonCount] = {96, 248, 552};

}  // namespace

bool recollectionUnlocked(int32_t item) {
    return extrasItemUnlocked(kFirstFlag, item, kRecollectionItemCount);
}

std::string recollectionScriptName(int32_t item) {
    if (item < 0 || item >= kRecollectionItemCount) return {};
    char name[8];
    std::snprintf(name, sizeof name, "r%02d", kScriptNumbers[static_cast<size_t>(item)]);
    return name;
}

void RecollectionRoom::open() {
    createCanvas(kSet);
    for (int32_t k = 0; k < kButtonCount; ++k)
        highlights_[static_cast<size_t>(k)] = canvas.addPicture(kSet, 1 + k, kButtonX[k], 424, 2, false);
    for (int32_t k = 0; k < kRecollectionItemCount; ++k) {
        const int32_t x = 92 + 208 * (k % 3);
        const int32_t y = 140 + 52 * (k / 3);
        const bool unlocked = recollectionUnlocked(k);
        Button& item = items_[static_cast<size_t>(k)];
        item = Button{};
        item.normal = canvas.addPicture(kSet, unlocked ? 4 + k : kLockedPicture, x, y, 2, true);
        item.highlight = canvas.addPicture(kSet, unlocked ? 19 + k : kLockedHighlight, x, y, 2, false);
    }
    canvas.show(0, 0, kGalleryCanvasDepth);
}

int32_t RecollectionRoom::run() {
    int32_t item = -1;
    int32_t button = -1;
    bool buttonsArea = false;  // items first
    for (;;) {
        if (lmfWait(kFrameMicros, nullptr) == 0) return 0;
        const FrameInput input = readFrameInput();
        if (!input.keyboard) {
            button = lastUnderMouse(highlights_);
            if (button >= 0) buttonsArea = true;
            item = -1;
            for (int32_t k = 0; k < kRecollectionItemCount; ++k)
                if (canvas.mouseOver(items_[static_cast<size_t>(k)].normal)) item = k;
        } else if (!buttonsArea) {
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
        const bool buttonsLit = !(input.keyboard && !buttonsArea);
        const bool itemsLit = !(input.keyboard && buttonsArea);

        lightButtons(highlights_, buttonsLit, button);
        if (input.confirm && buttonsArea && buttonsLit && button >= 0) {
            return leaveFor(button == kReturn ? -1 : button);
        }

        for (int32_t k = 0; k < kRecollectionItemCount; ++k) {
            Button& entry = items_[static_cast<size_t>(k)];
            const bool lit = itemsLit && item == k;
            if (entry.setLit(lit) && lit) PlaySystemSe(kSeHover);
        }
        if (input.confirm && itemsLit && recollectionUnlocked(item)) {
            PlaySystemSe(kSeClick);
            items_[static_cast<size_t>(item)].setLit(false);
            if (!playExtrasScenario(canvas, recollectionScriptName(item), galleryScreenMusic(2))) return 0;
            continue;
        }
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            return -1;
        }
        refreshScreen();
    }
}

void RecollectionRoom::close() {
    highlights_.fill(nullptr);
    items_.fill(Button{});
    GalleryPanel::close();
}
