// Full screen or a window: the program owns the window and installs its switch here at start-up,
// so the screens below it (the configuration screen) can change the display at once.
#pragma once

using DisplayModeSwitch = void (*)(bool fullScreen);

// The program's switch (null: none, the display stays as it is).
void setDisplayModeSwitch(DisplayModeSwitch change);
DisplayModeSwitch displayModeSwitch();

// Desktop full screen (true) or back to the window, at once.
void setFullScreen(bool fullScreen);
