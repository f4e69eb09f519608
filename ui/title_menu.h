// The title menu, mode 1 of the mode loop: once per run the warning pictures ("a", "b", "warn"),
// then each cycle an introduction (the opening movie, or the spoken "call" scene before the
// opening has been unlocked), the two logo pictures on the first entry, and the six-button menu
// of image set "startmenu_%02d". Idle on the menu for 1200 frames plays the attract movie; another
// 1200 idle frames start the cycle over. Returns the next mode: 0 exit, 2 new game, 3 continue
// (a game was loaded into the pending-restore snapshot), 4 gallery, 5 extra scenarios.
#pragma once

#include <cstdint>

#include "ui/screen_memory.h"

inline constexpr int32_t kTitleDepth = 1000;
inline constexpr int32_t kTitleButtonCount = 6;
inline constexpr int32_t kTitleButtonX = 120;
inline constexpr int32_t kTitleIdleFrames = 1200;
inline constexpr int32_t kTitleMenuFadeStep = 21;
inline int32_t titleButtonY(int32_t button) { return 248 + 32 * button; }

// The marks the title keeps for the whole program run (in screenMemory()).
TitleMarks& titleMarks();

// Button 3 (gallery) is disabled while persistent flags 1..6 are all 0, button 4 (extra
// scenarios) while flags 22..25 are; the others never are.
bool titleButtonDisabled(int32_t button);

// The mode a chosen button leads to: 5 exit, 3 gallery, 4 extra scenarios, 1 continue, else new
// game.
int32_t titleModeForButton(int32_t button);

// The title for one call of the mode loop; its pictures go with the object, on every path.
class TitleScreen {
public:
    // The next mode.
    int32_t run();

private:
    enum class EntryEnd { Choice, Restart, Quit };
    // "a" fades in, gives way to "b", "b" to "warn", "warn" to black; false when quitting.
    bool warningSequence();
    // The spoken scene before the opening is unlocked; false when quitting.
    bool callSequence();
    bool introduction();
    // One entry of the menu, from building its pictures to tearing them down. On a choice,
    // *choice holds the button.
    EntryEnd menuEntry(int32_t* choice);

    TitleMarks& marks_ = titleMarks();
};

int32_t TitleMenu();
