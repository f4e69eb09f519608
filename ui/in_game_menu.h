// The in-game menu: the popup a right click (or Escape) opens during a run, next to the mouse.
// Items: save, load, configuration, return to the title (or to the appreciation mode in an extras
// scenario), end the game. Returns 0 (go on), 1 (a game was loaded), 2 (to the title or the
// appreciation mode), 3 (end the game), with the run's exit code set for 1 to 3.
#pragma once

#include <cstdint>

#include "widgets/screen_kit.h"

inline constexpr int32_t kInGameMenuDepth = 9000;
inline constexpr int32_t kMenuItemCount = 5;

// Where the popup of the size opens for a mouse position: 94 left and 16 above it, kept inside
// the 800 x 600 screen.
void inGameMenuPlacement(int32_t mouseX, int32_t mouseY, int32_t width, int32_t height, int32_t* x, int32_t* y);
// Items 0 and 1 are disabled while the chapter is negative.
bool inGameMenuSaveDisabled();
// The main script's name begins with "r" or "a".
bool extrasScenarioRunning();

// The menu while it is open: its canvas and items, released when the object goes, on every path;
// the game's clock stands still meanwhile.
class InGameMenuView {
public:
    int32_t run();

private:
    // Runs the item's action (save, load, configuration, title, end); the menu's result.
    int32_t itemAction(int32_t item);

    ScreenCanvas canvas_;
    Button items_[kMenuItemCount];
};

int32_t runInGameMenu();
