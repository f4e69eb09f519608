// vnplayer: the entry point, the command line and the test mode around the application.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "app/application.h"
#include "app/command_line.h"
#include "app/monkey.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/test_mode.h"
#include "platform/window.h"
#include "sound/sound_device.h"

namespace {

constexpr int kExitStartFailed = 255;  // -1 as an exit status
constexpr int kExitBadArguments = 2;
// Test mode: a screenshot or the audio capture was not written, or a screenshot frame never came.
constexpr int kExitTestOutputMissing = 3;

// The --frames count: the limit and the frames seen so far.
struct FrameLimit {
    int32_t limit = -1;
    int32_t seen = 0;
};

// Quits through the quit handler once the frame count is reached.
void frameLimitTick(uintptr_t user, int32_t count) {
    FrameLimit& frames = *reinterpret_cast<FrameLimit*>(user);
    frames.seen = testModeActive() ? testModeFrame() : frames.seen + count;
    if (frames.limit >= 0 && frames.seen >= frames.limit) {
        frames.limit = -1;
        postQuitMessage(0);
    }
}

// The screenshot files were written as their frames were shown: reports those that were not.
// False when any screenshot asked for is missing.
bool reportScreenshots(const CommandLine& line) {
    bool allWritten = true;
    std::multimap<int32_t, std::string> files(line.screenshots.begin(), line.screenshots.end());
    for (const Screenshot& shot : testModeScreenshots()) {
        for (const std::string& file : shot.unwritten) {
            std::fprintf(stderr, "vnplayer: cannot write %s\n", file.c_str());
            allWritten = false;
        }
        files.erase(shot.frame);
    }
    for (const auto& [frame, file] : files) {
        std::fprintf(stderr, "vnplayer: no frame %d was shown for %s\n", frame, file.c_str());
        allWritten = false;
    }
    return allWritten;
}

// --startup-time: the first present says when it happened and how much processor time the
// program had spent by then (everything since exec, the loading of the libraries included).
void reportFirstFrame() {
    setPresentHook(nullptr);
    timespec wall{};
    timespec processor{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processor);
    std::fprintf(stderr, "vnplayer: first frame shown at %lld.%06ld, after %.1f ms of processor time\n",
                 static_cast<long long>(wall.tv_sec), wall.tv_nsec / 1000,
                 static_cast<double>(processor.tv_sec) * 1e3 + static_cast<double>(processor.tv_nsec) / 1e6);
    postQuitMessage(0);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, line, error)) {
        std::fprintf(stderr, "vnplayer: %s\n", error.c_str());
        return kExitBadArguments;
    }
    if (line.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (line.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    if (line.monkeySeed) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return runMonkey(line);
    }
    if (line.headless) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (line.testMode()) {
        TestModeOptions options;
        if (!line.inputScript.empty() && !readInputScriptFile(line.inputScript, &options, &error)) {
            std::fprintf(stderr, "vnplayer: %s: %s\n", line.inputScript.c_str(), error.c_str());
            return kExitBadArguments;
        }
        options.screenshotFiles = line.screenshots;
        testModeStart(options);
    }

    Application application;
    configureApplication(line);
    if (line.startupTime) setPresentHook(reportFirstFrame);
    if (!initApplication()) return kExitStartFailed;
    if (!line.audioCapture.empty()) soundDevice().setCapture(true);
    FrameLimit frames{line.frameLimit};
    Timer* frameTimer = frames.limit >= 0
                            ? lmfTimerCreate(frameLimitTick, reinterpret_cast<uintptr_t>(&frames), kFrameMicros, kTimerLast)
                            : nullptr;
    installQuitHandler();
    try {
        modeLoop();
    } catch (const QuitRequested&) {
        // The run was abandoned where it stood; shutdown follows.
    }
    if (frameTimer) lmfTimerDelete(frameTimer);
    bool outputWritten = true;
    if (!line.audioCapture.empty() && !soundDevice().writeCapture(line.audioCapture.c_str())) {
        std::fprintf(stderr, "vnplayer: cannot write %s\n", line.audioCapture.c_str());
        outputWritten = false;
    }
    shutdownApplication();
    if (line.testMode()) {
        if (!reportScreenshots(line)) outputWritten = false;
        testModeStop();
    }
    return outputWritten ? 0 : kExitTestOutputMissing;
}
