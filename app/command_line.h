// The vnplayer command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CommandLine {
    std::string dataDirectory;
    std::string saveDirectory;
    std::string startScript;
    std::optional<bool> fullScreen;  // --window / --fullscreen, for this run only
    bool headless = false;
    bool virtualTime = false;
    std::string inputScript;
    std::vector<std::pair<int32_t, std::string>> screenshots;  // frame, file
    int32_t frameLimit = -1;
    bool startupTime = false;  // --startup-time: report the first frame shown, then quit
    std::string audioCapture;
    std::optional<bool> selfVoicing;  // --self-voicing on|off, for this run only
    std::optional<uint32_t> monkeySeed;  // --monkey SEED: random play (implies headless and the virtual clock)
    bool version = false;
    bool help = false;

    // Test mode (the virtual clock) is on for --virtual-time, --input and --screenshot.
    bool testMode() const { return virtualTime || !inputScript.empty() || !screenshots.empty(); }
};

// The frames random play runs without --frames: ten minutes of game time.
inline constexpr int32_t kDefaultMonkeyFrames = 36000;

// Parses argv[1..]; false with a one-line reason in error. The paths it holds come out absolute,
// taken from the current directory (the program later moves into the data folder).
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);
const char* usageText();
std::string versionText();
