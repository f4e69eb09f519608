// The demo game played by a game controller alone: from the title through a new game, a choice,
// a save to slot 1 through the in-game menu, the return to the title and the load of that slot,
// to an ending. The controller is unplugged and plugged back mid-page; a button pressed while it
// is away is lost. Screenshots match the digests of pictures a person checked.
#include <cstdlib>

#include "demo_run.h"
#include "game/save_slot.h"
#include "res/lze.h"
#include "text/codepage.h"

namespace {

using namespace demo_run;

constexpr int32_t kTitleFocused = 640;   // New game focused by the controller
constexpr int32_t kChoice = 2130;        // the second option chosen by the D-pad
constexpr int32_t kMenu = 2320;          // the in-game menu, save focused
constexpr int32_t kSaveYes = 2430;       // the save dialog with Yes focused
constexpr int32_t kSavedLine = 2480;     // the saved line after the save
constexpr int32_t kTitleAgain = 2780;    // back on the title
constexpr int32_t kLoadScreen = 2870;    // the load screen with slot 1 filled
constexpr int32_t kResumedLine = 3198;   // the saved line typed again after the load
constexpr int32_t kTitleAfterEnding = 4300;

TEST(DemoPad, PlaysFromTheTitleThroughASaveAndALoadToAnEndingByControllerAlone) {
    setenv("TZ", "UTC", 1);  // slot labels show the save time in local time
    ScratchDir dir("demo-pad");
    DemoOptions options;
    options.input = "pad_play.input";
    options.frames = 4320;
    options.shotFrames = {kTitleFocused, kChoice, kMenu, kSaveYes, kSavedLine, kTitleAgain, kLoadScreen, kResumedLine,
                          kTitleAfterEnding};
    const DemoRun run = playDemo(dir / "run", options);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.result.err,
              "vnplayer: game controller connected: scripted controller\n"
              "vnplayer: game controller removed: scripted controller\n"
              "vnplayer: game controller connected: scripted controller\n");

    const std::string slot = readFileText(run.saveDir / "ncsv00.sav");
    ASSERT_FALSE(slot.empty()) << "slot 1 was saved";
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(lzeDecodeStrict({reinterpret_cast<const uint8_t*>(slot.data()), slot.size()}, decoded).ok());
    const SlotHeader header = readSlotHeader(decoded);
    EXPECT_TRUE(header.used);
    // The rain falls on: the saved and the resumed pictures differ, but the line is the same.
    std::string line;
    ASSERT_TRUE(utf8ToGbk("河边下起了小雨", line));
    EXPECT_NE(header.pageText.find(line), std::string::npos) << "saved after the choice, at the rain";
    const PersistentData data = savedData(run);
    EXPECT_EQ(data.flags[0], 1) << "the end of the first chapter was reached";
    EXPECT_EQ(data.flags[1] + data.flags[2], 1) << "one ending";

    expectShotsMatch(run, "pad_frames.txt");
}

}  // namespace
