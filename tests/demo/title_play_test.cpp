// The demo game from its title, end to end, in two vnplayer runs on one save folder. The first
// sees the warning, the call scene and the logos, uses the menu by mouse (Load opened and
// cancelled) and by keyboard (past the locked gallery and extras), starts a new game, saves at a
// line through the in-game menu, returns to the title and leaves by its Exit button. The second
// skips the call and the logos with clicks, loads the save from the title's Load button, finds
// the story where it was saved, plays it to an ending and comes back to a title whose gallery and
// extras are unlocked. Screenshots match the digests of pictures a person checked; the same two
// runs again give the same screenshots, sound and save files.
#include <cstdlib>

#include "demo_run.h"
#include "game/save_slot.h"
#include "res/lze.h"
#include "text/codepage.h"

namespace {

using namespace demo_run;

const std::vector<int32_t> kSaveShots = {60, 200, 330, 480, 625, 780, 900, 960, 1000, 1090, 1130, 1770, 1840, 2080};
const std::vector<int32_t> kLoadShots = {620, 660, 980, 3160, 3210};
constexpr int32_t kSavedLine = 1840;   // run 1: the saved line, after the save
constexpr int32_t kResumedLine = 980;  // run 2: the same line after the load

struct Pair {
    DemoRun save;
    DemoRun load;
    std::string slot;  // ncsv00.sav after the first run
};

Pair playPair(const ScratchDir& dir, const std::string& label) {
    Pair pair;
    DemoOptions first;
    first.input = "title_save.input";
    first.frames = 2300;
    first.shotFrames = kSaveShots;
    first.saveDir = dir / label / "saves";
    // A shot asked for after the Exit button: the program has ended by then and says so.
    first.extraArgs = {"--screenshot", "2250:" + (dir / label / "late.png").string()};
    pair.save = playDemo(dir / label / "save", first);
    pair.slot = readFileText(first.saveDir / "ncsv00.sav");
    DemoOptions second = first;
    second.input = "title_load.input";
    second.frames = 3400;
    second.shotFrames = kLoadShots;
    second.extraArgs = {"--screenshot", "3350:" + (dir / label / "late.png").string()};
    pair.load = playDemo(dir / label / "load", second);
    return pair;
}

}  // namespace

TEST(DemoTitle, NewGameSaveThenLoadFromTheTitleTheSameWayTwice) {
    // Slot labels show the save time in local time: the same zone on every machine.
    setenv("TZ", "UTC", 1);
    ScratchDir dir("demo-title");
    const Pair one = playPair(dir, "one");
    // Status 3 (given only after the shutdown sequence): the late shot was never taken.
    ASSERT_EQ(one.save.result.exitCode, 3) << one.save.result.err;
    ASSERT_EQ(one.load.result.exitCode, 3) << one.load.result.err;
    EXPECT_NE(one.save.result.err.find("no frame 2250 was shown"), std::string::npos) << "Exit ended the first run";
    EXPECT_NE(one.load.result.err.find("no frame 3350 was shown"), std::string::npos) << "Exit ended the second run";

    // The first run saved slot 1 at the heroine's line and reached no ending.
    ASSERT_FALSE(one.slot.empty());
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(lzeDecodeStrict({reinterpret_cast<const uint8_t*>(one.slot.data()), one.slot.size()}, decoded).ok());
    const SlotHeader header = readSlotHeader(decoded);
    EXPECT_TRUE(header.used);
    EXPECT_EQ(header.chapter, 1);
    std::string line;
    ASSERT_TRUE(utf8ToGbk("快点出门吧", line));
    EXPECT_NE(header.pageText.find(line), std::string::npos);
    PersistentData data = savedData(one.save);
    EXPECT_EQ(data.flags[0], 0);
    EXPECT_EQ(data.flags[1] + data.flags[2], 0) << "no ending in the first run";

    // The second run showed the saved picture again after loading, and went on to ending 2,
    // which unlocks the gallery and the first extra scenario.
    EXPECT_TRUE(one.load.shots.at(kResumedLine) == one.save.shots.at(kSavedLine)) << "the story resumes where it was saved";
    data = savedData(one.load);
    EXPECT_EQ(data.flags[0], 1) << "the end of the first chapter unlocks the opening movie on the title";
    EXPECT_EQ(data.flags[2], 1);
    EXPECT_EQ(data.flags[22], 1);

    expectShotsMatch(one.save, "title_save_frames.txt");
    expectShotsMatch(one.load, "title_load_frames.txt");
    EXPECT_GT(one.save.audio.size(), 44u);

    const Pair two = playPair(dir, "two");
    ASSERT_EQ(two.save.result.exitCode, 3) << two.save.result.err;
    ASSERT_EQ(two.load.result.exitCode, 3) << two.load.result.err;
    for (const auto* runs : {&one.save, &one.load}) {
        const DemoRun& again = runs == &one.save ? two.save : two.load;
        for (const auto& [frame, pixels] : runs->shots) EXPECT_TRUE(pixels == again.shots.at(frame)) << "frame " << frame;
        EXPECT_TRUE(runs->audio == again.audio) << "sound capture differs";
        EXPECT_TRUE(runs->systemFile == again.systemFile) << "system.sav differs";
    }
    EXPECT_TRUE(one.slot == two.slot) << "the slot file differs";
}

TEST(DemoTitle, ClosingDuringTheCallSceneKeepsTheMusicVolume) {
    // The call clip plays with the voice volume in the music's place; closing the window in the
    // middle still writes the music volume the player set.
    ScratchDir dir("demo-title-close");
    DemoOptions options;
    options.input = "title_close.input";
    options.frames = 1000;
    const DemoRun run = playDemo(dir / "run", options);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    const PersistentData data = savedData(run);
    EXPECT_EQ(data.config[kConfigBgmVolumeWord], kDefaultConfiguration[kConfigBgmVolumeWord]);
    EXPECT_NE(data.config[kConfigBgmVolumeWord], data.config[kConfigVoiceVolumeWord]) << "the defaults differ";
}

TEST(DemoTitle, SaveOnAFullDiskSaysSoAndKeepsTheOldSlot) {
    setenv("TZ", "UTC", 1);
    ScratchDir dir("demo-full-disk");
    DemoOptions first;
    first.input = "title_save.input";
    first.frames = 2300;
    first.saveDir = dir / "seed";
    const DemoRun saved = playDemo(dir / "save", first);
    ASSERT_EQ(saved.result.exitCode, 0) << saved.result.err;
    const std::string old = readFileText(first.saveDir / "ncsv00.sav");
    ASSERT_FALSE(old.empty());

    // The second run's save folder is a 64 KiB file system of its own (a private mount in a
    // user namespace) holding the first run's files and filled up with a filler file.
    constexpr int32_t kNotice = 1830;
    constexpr int32_t kClosed = 1870;
    DemoOptions full;
    full.input = "save_full_disk.input";
    full.frames = 1950;
    full.shotFrames = {kNotice, kClosed};
    full.saveDir = dir / "full" / "saves";
    full.wrapper = {"/usr/bin/env", "unshare", "-rm", "sh", "-c",
                    "mount -t tmpfs -o size=64k none saves || exit 77\n"
                    "cp ../seed/* saves/ && dd if=/dev/zero of=saves/filler bs=1024 count=1024 2>/dev/null\n"
                    "\"$@\"; status=$?\n"
                    "cp saves/ncsv00.sav after.sav; exit $status",
                    "sh"};
    const DemoRun run = playDemo(dir / "full", full);
    if (run.result.exitCode == 77 || run.result.exitCode == 127) GTEST_SKIP() << "no private tmpfs here: " << run.result.err;
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(readFileText(dir / "full" / "after.sav"), old) << "the old slot is byte for byte as it was";
    EXPECT_NE(run.result.err.find("ncsv00.sav could not be saved"), std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find("tries again at the next save"), std::string::npos) << "system.sav failed without ending the game";
    // The notice shows over the open save screen, then leaves the save screen as it was.
    expectShotsMatch(run, "save_full_disk_frames.txt");
}
