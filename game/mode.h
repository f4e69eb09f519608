// The modes of the program's mode loop. Each mode runs until it returns the next one: the title
// menu, a new or continued scenario run, the extras gallery and the extra-scenario menu.
#pragma once

#include <cstdint>

enum Mode : int32_t {
    ModeExit = 0,
    ModeTitle = 1,
    ModeNewGame = 2,
    ModeContinue = 3,
    ModeGallery = 4,
    ModeExtraScenarios = 5,
};
