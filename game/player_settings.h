// The player's own settings file, "vnplayer.ini" beside system.sav: settings that system.sav has
// no word for (adding one would change its format). Plain UTF-8 text, one "key=value" a line;
// empty lines and lines starting with '#' or ';' are ignored; blanks around key and value too.
//
//     # vnplayer settings
//     self_voicing=on
//
// Keys: self_voicing (on or off; also true/false, yes/no, 1/0), and the controller layout, a
// line per action: pad.confirm, pad.cancel, pad.hide, pad.backlog, pad.skip, pad.auto, pad.menu,
// each a controller button name (a, b, x, y, back, guide, start, leftstick, rightstick,
// leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright, misc1, paddle1..paddle4, touchpad,
// lefttrigger, righttrigger) or none. Unknown keys are skipped, so a file written by a later
// version still loads. A bad pad line (an unknown action or button, an action given twice) gives
// that action its default and one line on standard error. Anything else (a line without '=', a
// bad self_voicing value, a repeated key, a NUL byte, a file over 64 KiB) makes the whole file
// count as damaged: the defaults stand and one line goes to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/controller.h"

inline constexpr const char* kPlayerSettingsFileName = "vnplayer.ini";
inline constexpr size_t kPlayerSettingsMaxBytes = 65536;

struct PlayerSettings {
    bool selfVoicing = false;
    PadLayout padLayout = defaultPadLayout();
};

// Parses the file's text; false with the first fault ("line N: ...") in error, settings then
// holding the defaults. Bad pad lines only add "line N: ..." to warnings (when given).
bool parsePlayerSettings(std::string_view text, PlayerSettings& settings, std::string& error,
                         std::vector<std::string>* warnings = nullptr);
// The pad lines are written only for actions whose button differs from the default.
std::string formatPlayerSettings(const PlayerSettings& settings);

// The settings of this run.
PlayerSettings& playerSettings();
// Reads the file from the save folder (defaults when it is missing or damaged) and hands the
// controller layout to the platform.
void readPlayerSettings();
// Writes the file to the save folder (a temporary file renamed over the old one); false, with one
// line on standard error, when it cannot be written.
bool writePlayerSettings();

// Self-voicing: whether pages and choices are spoken, for this run (the file keeps it).
// Switching it off stops any speech.
bool selfVoicingEnabled();
void setSelfVoicingEnabled(bool on);
// The key that toggles self-voicing in play (virtual-key code of F6).
inline constexpr int kSelfVoicingKey = 0x75;
// The toggle: switches self-voicing, writes the file, and when switched on reads the page on
// screen (or says that reading is on).
void toggleSelfVoicing();
