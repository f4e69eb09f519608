// What the screens remember for the whole program run: the title's marks and the pages the
// save/load screen and the CG gallery open at. Everything else a screen keeps lives in the
// screen object for as long as the screen runs.
#pragma once

#include <cstdint>

// The marks the title keeps for the whole program run.
struct TitleMarks {
    bool warningShown = false;
    bool introductionPlayed = false;
    bool menuShownBefore = false;  // later entries start at the menu, without logos
    bool attractPlayed = false;
};

struct ScreenMemory {
    TitleMarks title;
    int32_t saveLoadPage = 0;
    int32_t cgGalleryPage = 0;
};

// The program's one record (the screens' only state outliving a screen).
ScreenMemory& screenMemory();
