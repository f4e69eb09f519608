// Installs the screens of this folder where the game's interpreter and message window reach them
// (the screen hooks): the confirmation dialog, the in-game menu and the save/load screen; the
// in-game menu's configuration item opens the configuration screen.
#pragma once

void installScreens();
