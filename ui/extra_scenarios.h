// The extra-scenario menu (mode 5): four extra scenarios unlocked by persistent flags 22 to 25,
// with a description fading in beside the focused one, and a return item.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "widgets/screen_kit.h"

inline constexpr int32_t kExtraScenarioCount = 4;
inline constexpr int32_t kExtraReturnItem = 4;

// Item k (0 to 3) is unlocked by persistent flag 22 + k.
bool extraScenarioUnlocked(int32_t item);
// The script of item k: "a%d" with k + 1.
std::string extraScenarioScriptName(int32_t item);
// The hit rectangle (left, top, right, bottom, edges included) of item 0 to 4.
struct ExtraHitRect {
    int32_t left, top, right, bottom;
};
ExtraHitRect extraScenarioHitRect(int32_t item);
// The keyboard's move of the focus (-1 for none) by a direction code (1 up, 2 down): an arrow
// starts at item 0; up goes to the nearest unlocked item above, or none; down to the next unlocked
// item below, the return item always counting. A focus on a locked item is then dropped.
int32_t extraScenarioKeyboardFocus(int32_t focus, int32_t direction, const std::array<bool, kExtraScenarioCount>& unlocked);

// The menu, its pictures owned for as long as it runs.
class ExtraScenarioMenu {
public:
    static constexpr int32_t kItemCount = kExtraScenarioCount + 1;

    // Runs until the return item or cancel; returns the title mode.
    int32_t run();

private:
    void build();
    void showLockedMarks();
    // One frame's description fades: the focused item's fades in, the others out.
    void fadeDescriptions(int32_t focus, int32_t frames);
    void resetDescriptions();

    ScreenCanvas canvas_;
    std::array<lmfSPRITE*, kItemCount> highlights_{};
    std::array<lmfSPRITE*, kExtraScenarioCount> descriptions_{};
    std::array<int32_t, kExtraScenarioCount> descriptionTransparency_{};
    // Pictures 10 to 13, where the image set has them, cover items 0 to 3 while they are locked.
    std::array<lmfSPRITE*, kExtraScenarioCount> lockedMarks_{};
};

// Mode 5: the menu until the return item or cancel; returns the title mode.
int32_t ExtraScenarioMode();
