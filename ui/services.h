// The screens of this folder as the game's screen services: the confirmation dialog, the in-game
// menu, the save/load screen, the backlog and the configuration screen.
#pragma once

#include "game/services.h"

class Screens : public ScreenServices {
public:
    int32_t confirmDialog(int32_t kind) override;
    int32_t inGameMenu() override;
    int32_t saveLoadScreen(bool saveMode) override;
    // Hides the message window while the backlog shows.
    void backlogScreen() override;
    void configurationScreen() override;
};
