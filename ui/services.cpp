// The screen services: each operation runs this folder's screen.
#include "ui/services.h"

#include "game/message_window.h"
#include "ui/backlog_screen.h"
#include "ui/configuration_screen.h"
#include "ui/confirm_dialog.h"
#include "ui/in_game_menu.h"
#include "ui/save_load_screen.h"

// Forwards each screen service to this folder's screen function and passes back its result; only
// the backlog is wrapped, with the message window hidden before it and shown again after.
int32_t Screens::confirmDialog(int32_t kind) { return runConfirmDialog(kind); }
int32_t Screens::inGameMenu() { return runInGameMenu(); }
int32_t Screens::saveLoadScreen(bool saveMode) { return runSaveLoadScreen(saveMode); }

void Screens::backlogScreen() {
    showWindow(false);
    BacklogScreen();
    showWindow(true);
}

void Screens::configurationScreen() { ConfigurationScreen(); }
