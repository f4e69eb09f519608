// The title menu, mode 1 of the mode loop: once per run the warning pictures ("a", "b", "warn"),
// then each cycle an introduction (the opening movie, or the spoken "call" scene before the
// opening has been unlocked), the two logo pictures on the first entry, and the six-button menu
// of image set "startmenu_%02d". Idle on the menu for 1200 frames plays the attract movie; another
// 1200 idle frames start the cycle over. Returns the next mode: 0 exit, 2 new game, 3 continue
// (a game was loaded into the pending-restore snapshot), 4 gallery, 5 extra scenarios.
#pragma once

#include <cstdint>

inline constexpr int32_t kTitleDepth = 1000;
inline constexpr int32_t kTitleButtonCount = 6;
inline constexpr int32_t kTitleButtonX = 120;
inline constexpr int32_t kTitleIdleFrames = 1200;
inline constexpr int32_t kTitleMenuFadeStep = 21;
inline int32_t titleButtonY(int32_t button) { return 248 + 32 * button; }

// The marks the title keeps for the whole program run.
struct TitleMarks {
    bool warningShown = false;
    bool introductionPlayed = false;
    bool menuShownBefore = false;  // later entries start at the menu, without logos
    bool attractPlayed = false;
};
TitleMarks& titleMarks();

// Button 3 (gallery) is disabled while persistent flags 1..6 are all 0, button 4 (extra
// scenarios) while flags 22..25 are; the others never are.
bool titleButtonDisabled(int32_t button);

// The mode a chosen button leads to: 5 exit, 3 gallery, 4 extra scenarios, 1 continue, else new
// game.
int32_t titleModeForButton(int32_t button);

int32_t TitleMenu();
