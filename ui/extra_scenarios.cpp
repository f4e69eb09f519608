// The extra-scenario menu: items, descriptions, and the scenario runs it starts.
#include "ui/extra_scenarios.h"

#include <algorithm>
#include <cstdio>

#include "game/game_state.h"
#include "game/interpreter.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "platform/screen_input.h"
#include "sound/channels.h"
#include "ui/gallery.h"
#include "ui/screen_kit.h"

namespace {

constexpr const char* kSet = "omake_scenario_";
constexpr const char* kMusic = "bgm23_inst";
constexpr int32_t kItemCount = kExtraScenarioCount + 1;
constexpr int32_t kFirstFlag = 22;
constexpr int32_t kDescriptionStep = 4;
constexpr int32_t kLockedPicture = 10;
constexpr int32_t kHighlightX[kItemCount] = {118, 238, 317, 321, 448};
constexpr int32_t kHighlightY[kItemCount] = {52, 126, 197, 269, 516};
constexpr int32_t kHit[kItemCount][4] = {{304, 48, 260, 64}, {392, 120, 260, 64}, {448, 192, 292, 64}, {480, 264, 276, 64}, {608, 512, 148, 40}};

std::array<bool, kExtraScenarioCount> unlockedItems() {
    std::array<bool, kExtraScenarioCount> unlocked{};
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) unlocked[static_cast<size_t>(k)] = extraScenarioUnlocked(k);
    return unlocked;
}

}  // namespace

bool extraScenarioUnlocked(int32_t item) {
    return item >= 0 && item < kExtraScenarioCount && persistentData().flags[static_cast<size_t>(kFirstFlag + item)] != 0;
}

std::string extraScenarioScriptName(int32_t item) {
    if (item < 0 || item >= kExtraScenarioCount) return {};
    return "a" + std::to_string(item + 1);
}

ExtraHitRect extraScenarioHitRect(int32_t item) {
    const int32_t* r = kHit[std::clamp(item, 0, kItemCount - 1)];
    return {r[0], r[1], r[0] + r[2], r[1] + r[3]};
}

int32_t extraScenarioKeyboardFocus(int32_t focus, int32_t direction, const std::array<bool, kExtraScenarioCount>& unlocked) {
    const auto available = [&](int32_t item) { return item == kExtraReturnItem || unlocked[static_cast<size_t>(item)]; };
    if (direction == 1 || direction == 2) {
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
    if (focus >= 0 && focus < kExtraScenarioCount && !unlocked[static_cast<size_t>(focus)]) focus = -1;
    return focus;
}

int32_t ExtraScenarioMode() {
    ScreenCanvas canvas;
    canvas.create(kMainScreenWidth, kMainScreenHeight, FadeSteps{0, 0, false});
    canvas.addPicture(kSet, 0, 0, 0, 0, true);
    std::array<lmfSPRITE*, kItemCount> highlights{};
    std::array<lmfSPRITE*, kExtraScenarioCount> descriptions{};
    std::array<int32_t, kExtraScenarioCount> descriptionTransparency{};
    for (int32_t k = 0; k < kExtraScenarioCount; ++k)
        highlights[static_cast<size_t>(k)] = canvas.addPicture(kSet, 1 + k, kHighlightX[k], kHighlightY[k], 1, false);
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) {
        lmfSPRITE* description = canvas.addPicture(kSet, 5 + k, 16, 157, 1, false);
        lmfSpriteSetTransparency(description, kTransparent);
        descriptions[static_cast<size_t>(k)] = description;
        descriptionTransparency[static_cast<size_t>(k)] = kTransparent;
    }
    highlights[kExtraReturnItem] = canvas.addPicture(kSet, 9, kHighlightX[kExtraReturnItem], kHighlightY[kExtraReturnItem], 1, false);
    // Pictures 10 to 13, where the image set has them, cover items 0 to 3 while they are locked.
    std::array<lmfSPRITE*, kExtraScenarioCount> lockedMarks{};
    const auto showLockedMarks = [&lockedMarks] {
        for (int32_t k = 0; k < kExtraScenarioCount; ++k) lmfSpriteShow(lockedMarks[static_cast<size_t>(k)], !extraScenarioUnlocked(k));
    };
    for (int32_t k = 0; k < kExtraScenarioCount; ++k)
        lockedMarks[static_cast<size_t>(k)] = canvas.addPicture(kSet, kLockedPicture + k, kHit[k][0], kHit[k][1], 1, false);
    showLockedMarks();
    canvas.show(0, 0, 0);
    canvas.setTransparency(0);
    PlayBgm(kMusic, true);
    fadeFromBlack(kExtrasFadeMs);

    int32_t focus = -1;
    int32_t anchor = 0;
    for (;;) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) break;
        const FrameInput input = readFrameInput();
        if (!input.keyboard) {
            focus = -1;
            for (int32_t k = 0; k < kItemCount; ++k) {
                const ExtraHitRect r = extraScenarioHitRect(k);
                if (mouseInRect(r.left, r.top, r.right, r.bottom)) focus = k;
            }
            if (focus >= 0 && focus < kExtraScenarioCount && !extraScenarioUnlocked(focus)) focus = -1;
        } else {
            focus = extraScenarioKeyboardFocus(focus, input.direction, unlockedItems());
        }

        for (int32_t k = 0; k < kExtraScenarioCount; ++k) {
            int32_t& transparency = descriptionTransparency[static_cast<size_t>(k)];
            lmfSPRITE* description = descriptions[static_cast<size_t>(k)];
            transparency = focus == k ? std::max(transparency - kDescriptionStep * n, 0)
                                      : std::min(transparency + kDescriptionStep * n, kTransparent);
            lmfSpriteSetTransparency(description, transparency);
            if (transparency < kTransparent) lmfSpriteShow(description, true);
        }
        for (int32_t k = 0; k < kItemCount; ++k) {
            lmfSPRITE* highlight = highlights[static_cast<size_t>(k)];
            if (highlight && !lmfSpriteShow(highlight, focus == k) && focus == k) PlaySystemSe(kSeHover);
        }

        if (input.confirm && focus >= 0) {
            PlaySystemSe(kSeClick);
            if (focus == kExtraReturnItem) break;
            FadeOutBgm(kExtrasFadeMs);
            fadeToBlack(kExtrasFadeMs, true);
            StopBgm();
            lmfSpriteShow(canvas.sprite(), false);
            if (runScenario(false, extraScenarioScriptName(focus).c_str()) == 0) {
                endProgramThroughQuitHandler();
                break;
            }
            for (int32_t k = 0; k < kExtraScenarioCount; ++k) {
                descriptionTransparency[static_cast<size_t>(k)] = kTransparent;
                lmfSpriteSetTransparency(descriptions[static_cast<size_t>(k)], kTransparent);
            }
            lmfSpriteShow(highlights[static_cast<size_t>(focus)], false);
            showLockedMarks();
            lmfSpriteShow(canvas.sprite(), true);
            PlayBgm(kMusic, true);
            fadeFromBlack(kExtrasFadeMs);
            lmfWait(0, nullptr);
            anchor = 0;
            continue;
        }
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            break;
        }
        refreshScreen();
    }

    FadeOutBgm(kExtrasFadeMs);
    fadeToBlack(kExtrasFadeMs, true);
    StopBgm();
    canvas.destroy();
    refreshScreen();
    return ModeTitle;
}
