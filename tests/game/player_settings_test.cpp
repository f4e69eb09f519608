// The player's settings file "vnplayer.ini": its parser, and reading and writing it in the save
// folder (damaged content gives the defaults and one line on standard error).
#include <gtest/gtest.h>

#include <filesystem>

#include "game/player_settings.h"
#include "game/system_file.h"
#include "support/run_program.h"

namespace {

TEST(PlayerSettings, ParsesSwitchesCommentsAndBlanksAndRejectsWhatItCannotRead) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        bool ok;
        bool selfVoicing;
        const char* error;
    };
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
    EXPECT_FALSE(parsePlayerSettings(std::string(kPlayerSettingsMaxBytes + 1, '#'), settings, error));

    // What is written reads back.
    for (bool on : {false, true}) {
        PlayerSettings written;
        written.selfVoicing = on;
        PlayerSettings read;
        ASSERT_TRUE(parsePlayerSettings(formatPlayerSettings(written), read, error)) << error;
        EXPECT_EQ(read.selfVoicing, on);
    }
}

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
    EXPECT_EQ(dir.files().size(), 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "saves"), {}), 1) << "no temporary file left";

    writeFileText(dir / "saves" / "vnplayer.ini", "self_voicing=loud\n");
    testing::internal::CaptureStderr();
    readPlayerSettings();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(selfVoicingEnabled());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("vnplayer.ini: line 1: self_voicing must be on or off"), std::string::npos) << err;
    setSelfVoicingEnabled(false);
}

}  // namespace
