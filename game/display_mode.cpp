// The display-mode switch the program installs.
#include "game/display_mode.h"

namespace {
DisplayModeSwitch installed = nullptr;
}  // namespace

void setDisplayModeSwitch(DisplayModeSwitch change) { installed = change; }
DisplayModeSwitch displayModeSwitch() { return installed; }

void setFullScreen(bool fullScreen) {
    if (installed) installed(fullScreen);
}
