// The extra-scenario menu: items, descriptions, and the scenario runs it starts.
#include "ui/extra_scenarios.h"

#include <algorithm>
#include <cstdio>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "platform/screen_input.h"
#include "sound/channels.h"
#include "ui/gallery.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "omake_scenario_";
constexpr const char* kMusic = "bgm23_inst";
constexpr int32_t kItemCount = ExtraScenarioMenu::kItemCount;
constexpr int32_t kFirstFlag = 22;
constexpr int32_t kDescriptionStep = 4;
constexpr int32_t kLockedPicture = 10;
constexpr int32_t kHighlightX[kItemCount] = {118, 238, 317, 321, 448};
constexpr int32_t kHighlightY[kItemCount] = {52, 126, 197, 269, 516};
// Each entry is {left, top, width, height}. extraScenarioHitRect turns it into edges, e.g. item 0
// becomes (304, 48)-(564, 112). The locked marks are placed at each entry's top-left.
constexpr int32_t kHit[kItemCount][4] = {{304, 48, 260, 64}, {392, 120, 260, 64}, {448, 192, 292, 64}, {480, 264, 276, 64}, {608, 512, 148, 40}};

// A snapshot of the unlock state, taken every keyboard frame.
std::array<bool, kExtraScenarioCount> unlockedItems() {
    std::array<bool, kExtraScenarioCount> unlocked{};
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) unlocked[static_cast<size_t>(k)] = extraScenarioUnlocked(k);
    return unlocked;
}

}  // namespace

bool extraScenarioUnlocked(int32_t item) {
    return extrasItemUnlocked(kFirstFlag, item, kExtraScenarioCount);
}

std::string extraScenarioScriptName(int32_t item) {
    if (item < 0 || item >= kExtraScenarioCount) return {};
    // Example: item 0 runs script "a1". Out-of-range items get an empty name.
    return "a" + std::to_string(item + 1);
}

ExtraHitRect extraScenarioHitRect(int32_t item) {
    // An out-of-range item uses the nearest table entry.
    const int32_t* r = kHit[std::clamp(item, 0, kItemCount - 1)];
    return {r[0], r[1], r[0] + r[2], r[1] + r[3]};
}

int32_t extraScenarioKeyboardFocus(int32_t focus, int32_t direction, const std::array<bool, kExtraScenarioCount>& unlocked) {
    const auto available = [&](int32_t item) { return item == kExtraReturnItem || unlocked[static_cast<size_t>(item)]; };
    if (direction == 1 || direction == 2) {
        // The first up or down press with no focus goes to item 0.
        if (focus < 0) {
            focus = 0;
        } else if (direction == 1 && focus > 0) {
            int32_t above = focus - 1;
            while (above >= 0 && !available(above)) --above;
            focus = above;  // -1 when nothing above is unlocked
        } else if (direction == 2 && focus < kExtraReturnItem) {
            int32_t below = focus + 1;
            while (!available(below)) ++below;
            focus = below;
        }
    }
    // A locked scenario is never left focused, e.g. a first press landing on a locked item 0 gives
    // -1.
    if (focus >= 0 && focus < kExtraScenarioCount && !unlocked[static_cast<size_t>(focus)]) focus = -1;
    return focus;
}

void ExtraScenarioMenu::showLockedMarks() {
    // Rerun after each scenario, since a run may change which items are unlocked.
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) lmfSpriteShow(lockedMarks_[static_cast<size_t>(k)], !extraScenarioUnlocked(k));
}

void ExtraScenarioMenu::build() {
    // There are no canvas fade steps and the canvas is made opaque at once. The screen fade comes
    // from fadeFromBlack in run.
    canvas_.create(kMainScreenWidth, kMainScreenHeight, FadeSteps{0, 0, nullptr});
    canvas_.addPicture(kSet, 0, 0, 0, 0, true);
    for (int32_t k = 0; k < kExtraScenarioCount; ++k)
        highlights_[static_cast<size_t>(k)] = canvas_.addPicture(kSet, 1 + k, kHighlightX[k], kHighlightY[k], 1, false);
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) {
        lmfSPRITE* description = canvas_.addPicture(kSet, 5 + k, 16, 157, 1, false);
        lmfSpriteSetTransparency(description, kTransparent);
        descriptions_[static_cast<size_t>(k)] = description;
        descriptionTransparency_[static_cast<size_t>(k)] = kTransparent;
    }
    highlights_[kExtraReturnItem] = canvas_.addPicture(kSet, 9, kHighlightX[kExtraReturnItem], kHighlightY[kExtraReturnItem], 1, false);
    for (int32_t k = 0; k < kExtraScenarioCount; ++k)
        lockedMarks_[static_cast<size_t>(k)] = canvas_.addPicture(kSet, kLockedPicture + k, kHit[k][0], kHit[k][1], 1, false);
    showLockedMarks();
    canvas_.show(0, 0, 0);
    canvas_.setTransparency(0);
}

void ExtraScenarioMenu::fadeDescriptions(int32_t focus, int32_t frames) {
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) {
        int32_t& transparency = descriptionTransparency_[static_cast<size_t>(k)];
        lmfSPRITE* description = descriptions_[static_cast<size_t>(k)];
        // The focused description's transparency drops by 4 per frame toward 0, and the others
        // climb toward kTransparent. Example: 2 frames move it by 8. A description is shown once
        // it drops below kTransparent and is never hidden here, only made fully transparent.
        transparency = focus == k ? std::max(transparency - kDescriptionStep * frames, 0)
                                  : std::min(transparency + kDescriptionStep * frames, kTransparent);
        lmfSpriteSetTransparency(description, transparency);
        if (transparency < kTransparent) lmfSpriteShow(description, true);
    }
}

void ExtraScenarioMenu::resetDescriptions() {
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) {
        descriptionTransparency_[static_cast<size_t>(k)] = kTransparent;
        lmfSpriteSetTransparency(descriptions_[static_cast<size_t>(k)], kTransparent);
    }
}

int32_t ExtraScenarioMenu::run() {
    build();
    PlayBgm(kMusic, true);
    fadeFromBlack(kExtrasFadeMs);

    int32_t focus = -1;
    FrameLoop loop;
    while (loop.next()) {
        const FrameInput& input = loop.input();
        if (!input.keyboard) {
            focus = -1;
            for (int32_t k = 0; k < kItemCount; ++k) {
                const ExtraHitRect r = extraScenarioHitRect(k);
                // When hit rects overlap, the last item in order wins. A locked item under the
                // mouse gives no focus.
                if (mouseInRect(r.left, r.top, r.right, r.bottom)) focus = k;
            }
            if (focus >= 0 && focus < kExtraScenarioCount && !extraScenarioUnlocked(focus)) focus = -1;
        } else {
            focus = extraScenarioKeyboardFocus(focus, input.direction, unlockedItems());
        }

        fadeDescriptions(focus, loop.frames());
        for (int32_t k = 0; k < kItemCount; ++k) {
            lmfSPRITE* highlight = highlights_[static_cast<size_t>(k)];
            // The hover sound plays when lmfSpriteShow returns false for the item that is now
            // focused.
            if (highlight && !lmfSpriteShow(highlight, focus == k) && focus == k) PlaySystemSe(kSeHover);
        }

        if (input.confirm && focus >= 0) {
            PlaySystemSe(kSeClick);
            if (focus == kExtraReturnItem) break;
            // The callback clears the descriptions, the chosen highlight and the locked marks'
            // state. A false result ends the menu the same way return does.
            const bool back = playExtrasScenario(canvas_, extraScenarioScriptName(focus), kMusic, [this, focus] {
                resetDescriptions();
                lmfSpriteShow(highlights_[static_cast<size_t>(focus)], false);
                showLockedMarks();
            });
            if (!back) break;
            // Restarts the frame clock so that the next frame count starts from the scenario's
            // return. The continue skips this frame's refresh.
            loop.restartClock();
            continue;
        }
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            break;
        }
        refreshScreen();
    }

    // Every exit path fades music and screen together and goes back to the title.
    FadeOutBgm(kExtrasFadeMs);
    fadeToBlack(kExtrasFadeMs, true);
    StopBgm();
    canvas_.destroy();
    refreshScreen();
    return ModeTitle;
}

int32_t ExtraScenarioMode() {
    ExtraScenarioMenu menu;
    return menu.run();
}
