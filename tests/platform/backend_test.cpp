// The platform back end is chosen once, in one place: what the choice makes of the environment
// and of explicit requests, and what the rest of the platform then sees. Each case runs in a
// fresh process (the choice is once per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "gfx/text_rasteriser.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/font.h"

namespace {

// Bools print as 0 or 1, which the expected strings below depend on.
std::string describe(const PlatformBackend& backend) {
    return std::string("backend=") + backend.name + " picture=" + std::to_string(backend.showsPicture) +
           " person=" + std::to_string(backend.reachesPerson) + " virtual=" + std::to_string(backend.virtualClock);
}

// Runs the case in a child process; what it reports on standard error must contain `expected`.
void expectInChild(const std::function<std::string()>& body, const std::string& expected) {
    // The threadsafe style starts the test program afresh for the child. The child therefore has
    // made no backend choice yet, and its environment changes never reach the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints the body's result in brackets on standard error and exits with 0. The
    // brackets are escaped in the pattern, so the match spans the whole report.
    EXPECT_EXIT(
        {
            const std::string seen = body();
            std::fprintf(stderr, "[%s]\n", seen.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "\\[" + expected + "\\]");
}

// Clears both the X11 and the Wayland display variables, so no desktop session is visible.
void withoutDisplay() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

TEST(PlatformBackend, TheEnvironmentDecidesTheAutomaticChoice) {
    const struct {
        const char* what;
        std::function<void()> environment;
    } cases[] = {
        {"dummy video driver", [] { setenv("SDL_VIDEODRIVER", "dummy", 1); }},
        {"offscreen video driver", [] { setenv("SDL_VIDEODRIVER", "offscreen", 1); }},
        {"no display", [] {
             unsetenv("SDL_VIDEODRIVER");
             withoutDisplay();
         }},
    };
    // Every one of these environments yields headless with a real clock.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectInChild(
            [&] {
                c.environment();
                return describe(platformBackend());
            },
            "backend=headless picture=0 person=0 virtual=0");
    }
}

// A refused unknown name and a refused desktop with no display leave the choice open, and headless
// then takes it. After that a desktop request fails even with a display set, while a null request
// succeeds against the choice already made.
TEST(PlatformBackend, TheChoiceIsMadeOnce) {
    expectInChild(
        [] {
            std::string seen;
            seen += platformStart("no-such-backend") ? "unknown started;" : "unknown refused;";
            withoutDisplay();
            seen += platformStart("desktop") ? "desktop started;" : "desktop refused;";
            seen += platformStart("headless") ? "headless started;" : "headless refused;";
            setenv("DISPLAY", ":0", 1);
            seen += platformStart("desktop") ? "then desktop;" : "no desktop after;";
            seen += platformStart(nullptr) ? "null matches;" : "null refused;";
            return seen + describe(platformBackend());
        },
        "unknown refused;desktop refused;headless started;no desktop after;null matches;"
        "backend=headless picture=0 person=0 virtual=0");
}

TEST(PlatformBackend, StartingInstallsTheSystemTextRasteriser) {
    expectInChild(
        [] {
            // Checked before starting, so any rasteriser found afterwards was installed by
            // platformStart itself.
            const bool before = activeTextRasteriser() != nullptr;
            platformStart("headless");
            const bool installed = activeTextRasteriser() == &systemTextRasteriser();
            return std::string(before ? "before" : "none before") + (installed ? " installed" : " missing");
        },
        "none before installed");
}

TEST(PlatformBackend, TheVirtualClockRunsOnTheVirtualBackend) {
    expectInChild(
        [] {
            platformStart("headless");
            // With the virtual clock on, the backend reports as virtual with virtual=1; turning it
            // off brings back the headless description.
            clockSetVirtual(true, 1000);
            std::string seen = describe(platformBackend());
            clockSetVirtual(false);
            return seen + ";" + describe(platformBackend());
        },
        "backend=virtual picture=0 person=0 virtual=1;backend=headless picture=0 person=0 virtual=0");
}

}  // namespace
