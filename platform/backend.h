// The platform back end, chosen once at start-up like a driver from a table: the desktop (a window
// on a display, message boxes and pointer a person sees, sound output) or headless (dummy video and
// audio; message boxes go to standard error with their default answer). Everything that behaves
// differently without a person asks platformBackend() instead of looking at the environment.
#pragma once

struct PlatformBackend {
    const char* name;    // "desktop", "headless", or "virtual" (test runs on the virtual clock)
    bool showsPicture;   // windows get a renderer that shows the presented picture
    bool reachesPerson;  // message boxes wait for a person; the desktop hands out focus and pointer
    bool virtualClock;   // time moves only through lmfWait; sound is mixed on that clock, not played
};

// Chooses and starts the back end: the named one ("desktop" or "headless"), or with null the first
// that starts here (the desktop needs a display and a video driver other than dummy or offscreen).
// Also installs the system's text rasteriser for the text images. The choice is made once: a later
// call returns whether it matches the back end already chosen (null always matches). False for an
// unknown name or a back end that cannot start here, and the choice stays open.
bool platformStart(const char* name = nullptr);

// The back end in use, chosen as platformStart(nullptr) on first use. While the virtual clock runs
// (test mode), the virtual back end: headless, with time and sound on the virtual clock.
const PlatformBackend& platformBackend();
