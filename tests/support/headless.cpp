// Linked into every test program: tests run headless unless the environment already names a
// driver, or VN_REAL_DISPLAY is set (the real-window tests under xvfb-run). The platform's
// start-up reads the dummy video driver as the choice of its headless back end; programs without
// the platform layer get the dummy SDL drivers all the same.
#include <cstdlib>

namespace {

const bool headless = [] {
    if (std::getenv("VN_REAL_DISPLAY")) return false;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
