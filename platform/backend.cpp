// The table of platform back ends and the one place that chooses among them.
#include "platform/backend.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/controller.h"
#include "platform/font.h"
#include "platform/window_internal.h"
#include "res/fatal.h"

namespace {

// Set only when SDL video really started; the headless back end starts even without video, so
// videoAvailable reports this flag and not the choice of back end.
bool videoReady = false;

bool isDummyDriver(const char* driver) {
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool startVideo() {
    // Closing the last window then posts no SDL quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        debugTrace("video unavailable: %s", SDL_GetError());
        return false;
    }
    return true;
}

// A display and a video driver that shows windows to a person.
bool startDesktop() {
    // A dummy driver named in the environment, or no X11 or Wayland display, rules the desktop out
    // before SDL video starts.
    if (isDummyDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    if (!startVideo()) return false;
    // SDL may still settle on a dummy or offscreen driver; video is shut down again so the
    // headless start can bring it up with its own hints.
    if (isDummyDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    videoReady = true;
    controllersStart();
    return true;
}

// The dummy drivers, whatever the environment names; without even those, windows live in memory.
bool startHeadless() {
    // Override priority makes these hints win over SDL_VIDEODRIVER and SDL_AUDIODRIVER.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // Headless succeeds even when video fails to start; videoReady then stays false.
    videoReady = startVideo();
    return true;
}

struct BackendDriver {
    PlatformBackend backend;
    bool (*start)();
};

// In the order the automatic choice tries them.
constexpr BackendDriver kDrivers[] = {
    {{"desktop", true, true, false}, startDesktop},
    {{"headless", false, false, false}, startHeadless},
};
constexpr PlatformBackend kVirtualClockBackend{"virtual", false, false, true};

const PlatformBackend* chosen = nullptr;

bool startDriver(const BackendDriver& driver) {
    if (!driver.start()) return false;
    chosen = &driver.backend;
    // The text rasteriser is installed as soon as a back end starts, before any font can be
    // opened.
    setTextRasteriser(&systemTextRasteriser());
    return true;
}

}  // namespace

bool platformStart(const char* name) {
    // A later call starts nothing: it is true without a name, or when the name matches the back
    // end already running.
    if (chosen) return !name || std::strcmp(name, chosen->name) == 0;
    for (const BackendDriver& driver : kDrivers) {
        if (name && std::strcmp(name, driver.backend.name) != 0) continue;
        if (startDriver(driver)) return true;
        // A named back end that fails gives false instead of falling through to the next one.
        if (name) return false;
    }
    return false;
}

const PlatformBackend& platformBackend() {
    // The first query starts the automatic choice; headless always starts, so chosen is set
    // afterwards.
    if (!chosen) platformStart(nullptr);
    return clockIsVirtual() ? kVirtualClockBackend : *chosen;
}

bool videoAvailable() {
    platformBackend();
    return videoReady;
}
