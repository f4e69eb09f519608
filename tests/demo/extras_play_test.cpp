// The extras end to end: vnplayer opens on the title with a prepared system.sav (an ending, two
// recollections, two extra scenarios and a few gallery rows seen), and an input script walks
// through every gallery page, views a row with unseen pictures, plays a track in the music room,
// replays a recollection, runs an extra scenario, and comes back each time. Its screenshots match
// the pictures a person checked (extras_frames.txt).
#include <cstdlib>

#include "demo_run.h"

namespace {

using namespace demo_run;

// The frames of the screenshots the expected file describes.
const std::vector<int32_t> kShotFrames = {1240, 1360, 1440, 1540, 1786, 1900, 2050, 2338, 2630, 2850, 3100, 3300};

void writePreparedSystemFile(const fs::path& saves) {
    persistentData() = PersistentData{};
    readTextRecord().clear();
    PersistentData& data = persistentData();
    data.flags[1] = 1;   // ending 1: the title offers the gallery
    data.flags[7] = 1;   // recollection item 0 (r08)
    data.flags[9] = 1;   // recollection item 2 (r01)
    data.flags[22] = 1;  // extra scenario a1
    data.flags[23] = 1;  // extra scenario a2
    data.gallerySeen[0][0] = data.gallerySeen[0][1] = 1;  // ev001, ev001_1; ev001_2 to _4 unseen
    data.gallerySeen[1][0] = 1;                          // ev002
    data.gallerySeen[2][0] = 1;                          // ev003
    data.gallerySeen[4][0] = 1;                          // ev005
    data.gallerySeen[86][0] = 1;                         // _ev128, on the last page
    setSaveDirectory(saves.string());
    writeSystemFile();
    persistentData() = PersistentData{};
}

}  // namespace

TEST(DemoExtras, GalleryMusicRoomRecollectionAndExtraScenarioFromTheTitle) {
    ScratchDir dir("demo-extras");
    const char* keep = std::getenv("VN_DEMO_SHOTS");
    const fs::path out = keep ? fs::path(keep) : dir.path();
    fs::create_directories(out / "saves");
    writePreparedSystemFile(out / "saves");

    DemoOptions options;
    options.input = "../tests/demo/extras.input";
    options.frames = 3400;
    options.shotFrames = kShotFrames;
    options.saveDir = out / "saves";
    const DemoRun run = playDemo(out / "run", options);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    expectShotsMatch(run, "extras_frames.txt");

    // The replays ran and came back: the program went on to the title and wrote system.sav at
    // the end of each run with the flags it was given.
    ASSERT_FALSE(run.systemFile.empty());
    const PersistentData data = savedData(run);
    EXPECT_EQ(data.flags[7], 1);
    EXPECT_EQ(data.flags[23], 1);
    EXPECT_EQ(data.gallerySeen[86][0], 1);
}

TEST(DemoExtras, AReplayThatEndsTheGameEndsTheProgram) {
    ScratchDir dir("demo-extras-quit");
    fs::create_directories(dir / "saves");
    writePreparedSystemFile(dir / "saves");
    const std::string prepared = readFileText(dir / "saves" / "system.sav");

    DemoOptions options;
    options.input = "../tests/demo/extras_quit.input";
    options.frames = 2000;
    options.shotFrames = {1500, 1900};
    options.saveDir = dir / "saves";
    const DemoRun run = playDemo(dir / "run", options);
    // The program shut down normally (system.sav rewritten) well before the frame limit; the shot
    // at frame 1900 never came, which ends the run with status 3 after the shutdown sequence.
    ASSERT_EQ(run.result.exitCode, 3) << run.result.err;
    EXPECT_NE(run.result.err.find("no frame 1900 was shown"), std::string::npos) << run.result.err;
    EXPECT_FALSE(run.shots.at(1500).empty()) << "the end-of-game question over the replay";
    EXPECT_EQ(digest(run.shots.at(1500)), expectedDigests("extras_frames.txt").at(1500));
    EXPECT_TRUE(run.shots.at(1900).empty()) << "the program was still running at frame 1900";
    EXPECT_NE(run.systemFile, prepared) << "shutdown writes system.sav, now with r01's read text";
    const PersistentData data = savedData(run);
    EXPECT_EQ(data.flags[9], 1);
}
