// The screens behind the game's screen hooks.
#include "ui/install.h"

#include "game/message_window.h"
#include "game/screen_hooks.h"
#include "ui/backlog_screen.h"
#include "ui/configuration_screen.h"
#include "ui/confirm_dialog.h"
#include "ui/in_game_menu.h"
#include "ui/save_load_screen.h"

namespace {
// The table sits at namespace scope, so the address handed to setScreenHooks stays valid for the
// whole run.
const ScreenHooks screens{runConfirmDialog, runInGameMenu, runSaveLoadScreen};
}  // namespace

// All three hook points are set here. Later calls through the hooks reach these screens.
void installScreens() {
    setScreenHooks(&screens);
    setMessageWindowHooks(MessageWindowHooks{BacklogScreen});
    setConfigurationScreen(ConfigurationScreen);
}
