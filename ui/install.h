// Installs the screens of this folder where the game's interpreter and message window reach them
// (the screen hooks): the confirmation dialog, the in-game menu, the save/load screen and the
// backlog; the in-game menu's configuration item opens the configuration screen.
#pragma once

void installScreens();
