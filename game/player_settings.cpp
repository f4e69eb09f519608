// The player settings file: parsing and writing "vnplayer.ini", and the self-voicing switch kept in it.
#include "game/player_settings.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "game/engine.h"
#include "game/message_window.h"
#include "game/story_data.h"
#include "game/system_file.h"
#include "res/replace_file.h"
#include "sound/channels.h"

namespace {

// Strips spaces and tabs from both ends and a carriage return from the end, so a file saved with
// CRLF line endings parses like one with bare line feeds.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Lowercases ASCII letters only, so "ON", "Yes" and "1" all give true; anything else, the empty
// value included, returns false and leaves out untouched.
bool parseSwitch(std::string_view value, bool& out) {
    std::string lower;
    for (char c : value) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "on" || lower == "true" || lower == "yes" || lower == "1") out = true;
    else if (lower == "off" || lower == "false" || lower == "no" || lower == "0") out = false;
    else return false;
    return true;
}

// One "pad.ACTION=BUTTON" line; false with the reason when it is bad.
bool parsePadLine(std::string_view action, std::string_view value, PadLayout& layout, std::array<bool, kPadActionCount>& seen,
                  std::string& reason) {
    const int index = padActionFromName(action);
    if (index < 0) {
        reason = "pad." + std::string(action) + " is no controller action";
        return false;
    }
    const auto slot = static_cast<size_t>(index);
    const char* fallback = padButtonName(defaultPadLayout().buttons[slot]);
    // The action is marked seen before its value is checked, so a second line for it counts as a
    // repeat even when the first named an unknown button; the repeat puts the default back rather
    // than keeping either line.
    if (seen[slot]) {
        layout.buttons[slot] = defaultPadLayout().buttons[slot];
        reason = "pad." + std::string(action) + " given twice; using " + fallback;
        return false;
    }
    seen[slot] = true;
    if (value == "none") {
        layout.buttons[slot] = kPadNoButton;
        return true;
    }
    const int button = padButtonFromName(value);
    if (button < 0) {
        reason = "pad." + std::string(action) + ": no controller button \"" + std::string(value) + "\"; using " + fallback;
        return false;
    }
    layout.buttons[slot] = button;
    return true;
}

}  // namespace

bool parsePlayerSettings(std::string_view text, PlayerSettings& out, std::string& error, std::vector<std::string>* warnings) {
    // Out is reset at once and gets the parsed values only at the end, so every early false leaves
    // it holding the defaults.
    out = PlayerSettings{};
    PlayerSettings parsed;
    if (text.size() > kPlayerSettingsMaxBytes) {
        error = "larger than 64 KiB";
        return false;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    bool seenSelfVoicing = false;
    std::array<bool, kPadActionCount> seenPad{};
    int32_t number = 0;
    while (!text.empty()) {
        // Counted for every line, blank and comment lines too, so the number in a message matches
        // the line in the file.
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        };
        if (line.find('\0') != std::string_view::npos) return fail("a NUL byte");
        line = trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("not key=value");
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key.empty()) return fail("no key before '='");
        // Only self_voicing is checked for repeats; a key that is neither it nor a pad. key falls
        // through and is ignored, repeats included.
        if (key == "self_voicing") {
            if (seenSelfVoicing) return fail("self_voicing given twice");
            seenSelfVoicing = true;
            if (!parseSwitch(value, parsed.selfVoicing)) return fail("self_voicing must be on or off");
        } else if (key.substr(0, 4) == "pad.") {
            std::string reason;
            // A bad pad line never fails the parse; its reason is kept only when the caller passed
            // a warnings list.
            if (!parsePadLine(key.substr(4), value, parsed.padLayout, seenPad, reason) && warnings)
                warnings->push_back("line " + std::to_string(number) + ": " + reason);
        }
    }
    out = parsed;
    return true;
}

// Pad actions left at their default are omitted, which relies on the parser keeping the default
// for any action it does not see.
std::string formatPlayerSettings(const PlayerSettings& value) {
    std::string text = "# vnplayer settings: key=value lines (self_voicing: on or off; F6 toggles it in play)\n";
    text += "self_voicing=";
    text += value.selfVoicing ? "on" : "off";
    text += '\n';
    const PadLayout defaults = defaultPadLayout();
    for (int action = 0; action < kPadActionCount; ++action) {
        const int button = value.padLayout.buttons[static_cast<size_t>(action)];
        if (button == defaults.buttons[static_cast<size_t>(action)]) continue;
        text += "pad.";
        text += padActionName(static_cast<PadAction>(action));
        text += '=';
        text += padButtonName(button);
        text += '\n';
    }
    return text;
}

// The settings live in the engine object, so every function here reads and changes the same
// instance.
PlayerSettings& playerSettings() { return engine().playerSettings(); }

void readPlayerSettings() {
    // Reset first so a missing file leaves the defaults; the pad layout reaches the platform on
    // both paths.
    playerSettings() = PlayerSettings{};
    const std::string path = savePath(kPlayerSettingsFileName);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setPadLayout(playerSettings().padLayout);
        return;
    }
    std::string text;
    char block[4096];
    // With 4096-byte blocks, 16 blocks make exactly 65536 bytes and reading goes on; the 17th
    // reaches 69632 and breaks, and the parser then rejects the text as too large without the rest
    // being read.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<size_t>(in.gcount()));
        if (text.size() > kPlayerSettingsMaxBytes) break;
    }
    std::string error;
    std::vector<std::string> warnings;
    // On failure the parser has already reset the settings to defaults; warnings from lines before
    // the failing one are still printed.
    if (!parsePlayerSettings(text, playerSettings(), error, &warnings))
        std::fprintf(stderr, "vnplayer: %s: %s; using the default settings\n", path.c_str(), error.c_str());
    for (const std::string& warning : warnings) std::fprintf(stderr, "vnplayer: %s: %s\n", path.c_str(), warning.c_str());
    setPadLayout(playerSettings().padLayout);
}

bool writePlayerSettings() {
    const std::string path = savePath(kPlayerSettingsFileName);
    const std::string text = formatPlayerSettings(playerSettings());
    std::string error;
    std::error_code ignored;
    std::filesystem::create_directories(saveDirectory(), ignored);
    if (replaceFileContent(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error)) return true;
    std::fprintf(stderr, "vnplayer: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

bool selfVoicingEnabled() { return playerSettings().selfVoicing; }

void setSelfVoicingEnabled(bool on) {
    playerSettings().selfVoicing = on;
    if (!on) StopSpeech();
}

void toggleSelfVoicing() {
    setSelfVoicingEnabled(!selfVoicingEnabled());
    // The write's result is ignored: the switch holds for this run even when the file cannot be
    // saved.
    writePlayerSettings();
    // When switched on, the current page is spoken if speakMessagePage manages it; when it returns
    // false, the game's speech-on text is spoken instead.
    if (selfVoicingEnabled() && !speakMessagePage()) SpeakText(engineTextGbk(storyData(), "speech-on").c_str());
}
