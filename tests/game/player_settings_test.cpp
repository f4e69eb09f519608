// The player's settings file "vnplayer.ini": its parser, and reading and writing it in the save
// folder (damaged content gives the defaults and one line on standard error).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "game/player_settings.h"
#include "game/system_file.h"
#include "support/run_program.h"

namespace {

// The table presets selfVoicing to true before each parse, so an empty text or a failing one
// ending at false shows the parser puts the defaults back rather than keeping what the settings
// held; the error text is compared only when the parse fails.
TEST(PlayerSettings, ParsesSwitchesCommentsAndBlanksAndRejectsWhatItCannotRead) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        bool ok;
        bool selfVoicing;
        const char* error;
    };
    // The good texts cover a UTF-8 byte order mark, CRLF endings, blank lines, both comment marks,
    // spaces around key and value, and a value in any case ("Yes"). The last text uses the s
    // suffix so the NUL byte stays inside the string instead of ending the literal there.
    const Case cases[] = {
        {"", true, false, ""},
        {"self_voicing=on\n", true, true, ""},
        {"\xEF\xBB\xBF# note\r\n\r\n  self_voicing =  Yes  \r\n", true, true, ""},
        {"; comment\nself_voicing=0", true, false, ""},
        {"self_voicing=true\nlater_key=whatever\n", true, true, ""},  // unknown keys are skipped
        {"self_voicing=maybe\n", false, false, "line 1: self_voicing must be on or off"},
        {"# ok\nself_voicing on\n", false, false, "line 2: not key=value"},
        {"self_voicing=on\nself_voicing=off\n", false, false, "line 2: self_voicing given twice"},
        {"=on\n", false, false, "line 1: no key before '='"},
        {"self_voicing=on\0\n"s, false, false, "line 1: a NUL byte"},
    };
    for (const Case& c : cases) {
        PlayerSettings settings;
        settings.selfVoicing = true;
        std::string error;
        EXPECT_EQ(parsePlayerSettings(c.text, settings, error), c.ok) << c.text;
        EXPECT_EQ(settings.selfVoicing, c.selfVoicing) << c.text;
        if (!c.ok) {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
    PlayerSettings settings;
    std::string error;
    // A text one byte over kPlayerSettingsMaxBytes is refused although it is a single comment
    // line, so the size limit is checked apart from the content.
    EXPECT_FALSE(parsePlayerSettings(std::string(kPlayerSettingsMaxBytes + 1, '#'), settings, error));

    // What is written reads back.
    for (bool on : {false, true}) {
        // Both values go through formatPlayerSettings and back through the parser, so the writer
        // emits only what the parser accepts.
        PlayerSettings written;
        written.selfVoicing = on;
        PlayerSettings read;
        ASSERT_TRUE(parsePlayerSettings(formatPlayerSettings(written), read, error)) << error;
        EXPECT_EQ(read.selfVoicing, on);
    }
}

// Each text names one action. A bad line still lets the parse succeed, keeps that action's default
// button and adds exactly one warning naming the line, the action and the button used instead.
TEST(PlayerSettings, ControllerLayoutLinesTakeButtonsAndABadLineGivesItsDefault) {
    struct Case {
        const char* text;
        PadAction action;
        const char* button;   // the action's button after reading
        const char* warning;  // "" when the line is good
    };
    // Button names are trimmed and read in any case ("LeftTrigger" becomes "lefttrigger"), and
    // "none" unbinds the action. A repeated action falls back to its default "a" rather than
    // keeping the first value "x". An unknown action only warns, so Confirm stays at "a".
    const Case cases[] = {
        {"pad.confirm=b\n", PadAction::Confirm, "b", ""},
        {"  pad.skip = LeftTrigger \r\n", PadAction::Skip, "lefttrigger", ""},
        {"pad.hide=none\n", PadAction::Hide, "none", ""},
        {"pad.menu=dpup\n", PadAction::Menu, "dpup", ""},
        {"pad.backlog=paddle4\n", PadAction::Backlog, "paddle4", ""},
        {"pad.auto=z\n", PadAction::Auto, "rightshoulder", "line 1: pad.auto: no controller button \"z\"; using rightshoulder"},
        {"pad.cancel=\n", PadAction::Cancel, "b", "line 1: pad.cancel: no controller button \"\"; using b"},
        {"pad.confirm=x\npad.confirm=y\n", PadAction::Confirm, "a", "line 2: pad.confirm given twice; using a"},
        {"# c\npad.jump=a\n", PadAction::Confirm, "a", "line 2: pad.jump is no controller action"},
    };
    for (const Case& c : cases) {
        PlayerSettings settings;
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(parsePlayerSettings(c.text, settings, error, &warnings)) << c.text << error;
        EXPECT_STREQ(padButtonName(settings.padLayout.buttons[static_cast<size_t>(c.action)]), c.button) << c.text;
        if (*c.warning) {
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.text;
        } else {
            // warnings.front() is streamed only when the expectation fails, that is when warnings
            // is not empty, so it never reads an empty vector.
            EXPECT_TRUE(warnings.empty()) << c.text << warnings.front();
        }
        // The other actions keep their defaults.
        for (int action = 0; action < kPadActionCount; ++action) {
            if (action == static_cast<int>(c.action)) continue;
            EXPECT_EQ(settings.padLayout.buttons[static_cast<size_t>(action)], defaultPadLayout().buttons[static_cast<size_t>(action)])
                << c.text << " " << padActionName(static_cast<PadAction>(action));
        }
    }

    // A changed layout is written and reads back; a default one adds no lines.
    PlayerSettings written;
    // Three actions differ from the default, including one with no button, so the round trip
    // covers a button and an unbound action.
    written.padLayout.buttons[static_cast<size_t>(PadAction::Confirm)] = padButtonFromName("b");
    written.padLayout.buttons[static_cast<size_t>(PadAction::Cancel)] = padButtonFromName("a");
    written.padLayout.buttons[static_cast<size_t>(PadAction::Hide)] = kPadNoButton;
    PlayerSettings read;
    std::string error;
    ASSERT_TRUE(parsePlayerSettings(formatPlayerSettings(written), read, error)) << error;
    EXPECT_TRUE(read.padLayout == written.padLayout);
    // A default layout writes no "pad." lines, so files written without controller changes carry
    // only the other keys.
    EXPECT_EQ(formatPlayerSettings(PlayerSettings{}).find("pad."), std::string::npos);
}

// Without a file the defaults hold. Writing then creates the missing save folder and writes
// exactly formatPlayerSettings of the current settings, and reading brings back the true that was
// written over the false.
TEST(PlayerSettings, LivesBesideSystemSavAndFallsBackToDefaultsOnDamage) {
    ScratchDir dir("settings");
    const std::string saves = (dir / "saves").string();
    setSaveDirectory(saves);
    readPlayerSettings();
    EXPECT_FALSE(selfVoicingEnabled()) << "no file: defaults";

    setSelfVoicingEnabled(true);
    ASSERT_TRUE(writePlayerSettings()) << "the save folder is made when missing";
    EXPECT_EQ(readFileText(dir / "saves" / "vnplayer.ini"), formatPlayerSettings(playerSettings()));
    setSelfVoicingEnabled(false);
    readPlayerSettings();
    EXPECT_TRUE(selfVoicingEnabled());
    // The scratch folder itself holds no files, and "saves" holds one entry, so the write leaves
    // no temporary file behind.
    EXPECT_EQ(dir.files().size(), 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "saves"), {}), 1) << "no temporary file left";

    // An unreadable value discards the whole file: selfVoicing stays false, and standard error
    // gets one line starting with the file name and the parser's message.
    writeFileText(dir / "saves" / "vnplayer.ini", "self_voicing=loud\n");
    testing::internal::CaptureStderr();
    readPlayerSettings();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(selfVoicingEnabled());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("vnplayer.ini: line 1: self_voicing must be on or off"), std::string::npos) << err;
    setSelfVoicingEnabled(false);

    // A bad controller line costs that line only, with one line on standard error; the layout
    // read reaches the controller translation.
    writeFileText(dir / "saves" / "vnplayer.ini", "self_voicing=on\npad.confirm=start\npad.menu=triangle\n");
    testing::internal::CaptureStderr();
    readPlayerSettings();
    const std::string padErr = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(selfVoicingEnabled());
    EXPECT_EQ(std::count(padErr.begin(), padErr.end(), '\n'), 1) << padErr;
    EXPECT_NE(padErr.find("vnplayer.ini: line 3: pad.menu: no controller button \"triangle\"; using start"), std::string::npos) << padErr;
    EXPECT_EQ(padLayout().buttons[static_cast<size_t>(PadAction::Confirm)], padButtonFromName("start"));
    EXPECT_EQ(padLayout().buttons[static_cast<size_t>(PadAction::Menu)], padButtonFromName("start"));
    setSelfVoicingEnabled(false);
    // The settings are global, so both the switch and the layout are put back for the tests that
    // follow.
    setPadLayout(defaultPadLayout());
}

}  // namespace
