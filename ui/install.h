// Installs the screens of this folder where the game's interpreter and message window reach them
// (the screen hooks): the confirmation dialog, the in-game menu and the save/load screen.
#pragma once

void installScreens();
