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
    bool version = false;
    bool help = false;

    // Test mode (the virtual clock) is on for --virtual-time, --input and --screenshot.
    bool testMode() const { return virtualTime || !inputScript.empty() || !screenshots.empty(); }
};

// Parses argv[1..]; false with a one-line reason in error. The paths it holds come out absolute,
// taken from the current directory (the program later moves into the data folder).
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);
const char* usageText();
std::string versionText();
