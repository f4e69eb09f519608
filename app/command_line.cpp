// Parsing of the vnplayer command line.
#include "app/command_line.h"
#include "vn_version.h"

#include <charconv>
#include <filesystem>
#include <string_view>

namespace {

// The whole text must be a number that fits int32_t and is not negative: 12 passes, while 12x
// fails the end check, -5 parses but fails value >= 0, and an empty text, a leading + or a value
// beyond 2147483647 fails in from_chars.
bool parseCount(std::string_view text, int32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value >= 0;
}

// The program moves into the data folder once it has found it: every path the command line
// names is taken from the directory it was started in.
void makeAbsolute(std::string& path) {
    // An empty path stays empty, which callers read as not given; when absolute fails, the path
    // keeps the text as typed.
    if (path.empty()) return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) path = absolute.string();
}

}  // namespace

const char* usageText() {
    return "usage: vnplayer [options]\n"
           "  --data DIR            the folder holding system.bin, sound2.bin and data.bin\n"
           "  --save-dir DIR        the folder for system.sav and the slot saves\n"
           "  --start SCRIPT        a new game from SCRIPT, skipping the title; quit when it ends\n"
           "  --window, --fullscreen  the display for this run only\n"
           "  --headless            no window on the desktop and no sound output\n"
           "  --virtual-time        the virtual clock: a run is a pure function of its inputs\n"
           "  --input FILE          an input script of events at frame numbers\n"
           "  --screenshot FRAME:FILE  a PNG of the picture at the frame (repeatable)\n"
           "  --frames N            quit after N frames\n"
           "  --startup-time        say on standard error when the first frame was shown, and\n"
           "                        the processor time spent until then; then quit\n"
           "  --audio-capture FILE  write the mixed sound output as a WAV file\n"
           "  --self-voicing on|off  read pages and choices aloud, for this run only\n"
           "                        (F6 toggles it in play and keeps it in vnplayer.ini\n"
           "                        beside system.sav)\n"
           "  --monkey SEED         random play from the seed for --frames N (default 36000),\n"
           "                        headless on the virtual clock, with checks and a report\n"
           "  --version, --help\n"
           "\n"
           "Game controller (change it in vnplayer.ini: pad.ACTION=BUTTON or none):\n"
           "  a confirm / advance (pad.confirm)    b cancel / the menu (pad.cancel)\n"
           "  x hide the message window (pad.hide) y backlog (pad.backlog)\n"
           "  leftshoulder skip read text, held (pad.skip)\n"
           "  rightshoulder auto mode (pad.auto)   start in-game menu (pad.menu)\n"
           "  D-pad, left stick: arrow keys        right stick: the mouse pointer\n"
           "Touch: a tap is a left click, a long press (half a second) a right click.\n";
}

std::string versionText() { return std::string("vnplayer ") + vn::kVersionText + "\n"; }

// Options are read left to right: a repeated option overwrites the earlier value (--window then
// --fullscreen means full screen), except --screenshot, which adds one more; the first error stops
// parsing.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Takes the next argument as the option's value and steps past it; a missing or empty
        // value gives the same error naming the option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(option) + " needs a value";
                return false;
            }
            out = argv[++i];
            if (out.empty()) {
                error = std::string(option) + " needs a value";
                return false;
            }
            return true;
        };
        std::string text;
        if (option == "--data") {
            if (!value(line.dataDirectory)) return false;
        } else if (option == "--save-dir") {
            if (!value(line.saveDirectory)) return false;
        } else if (option == "--start") {
            if (!value(line.startScript)) return false;
        } else if (option == "--window") {
            line.fullScreen = false;
        } else if (option == "--fullscreen") {
            line.fullScreen = true;
        } else if (option == "--headless") {
            line.headless = true;
        } else if (option == "--virtual-time") {
            line.virtualTime = true;
        } else if (option == "--input") {
            if (!value(line.inputScript)) return false;
        } else if (option == "--screenshot") {
            if (!value(text)) return false;
            // The frame is what comes before the first colon and the file is the rest:
            // 120:shot.png gives frame 120 and shot.png, 5:a:b gives file a:b, while 120: and
            // :shot.png are refused.
            const size_t colon = text.find(':');
            int32_t frame = 0;
            if (colon == std::string::npos || colon + 1 == text.size() || !parseCount(std::string_view(text).substr(0, colon), frame)) {
                error = "--screenshot needs FRAME:FILE, not '" + text + "'";
                return false;
            }
            line.screenshots.emplace_back(frame, text.substr(colon + 1));
        } else if (option == "--frames") {
            if (!value(text)) return false;
            // 0 is accepted; the default -1 means no limit.
            if (!parseCount(text, line.frameLimit)) {
                error = "--frames needs a frame count, not '" + text + "'";
                return false;
            }
        } else if (option == "--startup-time") {
            line.startupTime = true;
        } else if (option == "--audio-capture") {
            if (!value(line.audioCapture)) return false;
        } else if (option == "--self-voicing") {
            if (!value(text)) return false;
            // Only the exact words on and off are taken; any other text, ON included, is an error.
            if (text == "on") line.selfVoicing = true;
            else if (text == "off") line.selfVoicing = false;
            else {
                error = "--self-voicing needs on or off, not '" + text + "'";
                return false;
            }
        } else if (option == "--monkey") {
            if (!value(text)) return false;
            uint32_t seed = 0;
            // Parsed as uint32_t, so a leading minus or a value above 4294967295 is refused, like
            // trailing characters; 0 is a valid seed.
            const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (failure != std::errc{} || end != text.data() + text.size()) {
                error = "--monkey needs a seed 0..4294967295, not '" + text + "'";
                return false;
            }
            line.monkeySeed = seed;
        } else if (option == "--version") {
            line.version = true;
        } else if (option == "--help" || option == "-h") {
            line.help = true;
        } else {
            error = "unknown option '" + std::string(option) + "' (see --help)";
            return false;
        }
    }
    // Paths are made absolute only after every option is parsed; startScript is not among them and
    // is kept as typed.
    makeAbsolute(line.dataDirectory);
    makeAbsolute(line.saveDirectory);
    makeAbsolute(line.inputScript);
    makeAbsolute(line.audioCapture);
    for (auto& shot : line.screenshots) makeAbsolute(shot.second);
    return true;
}
