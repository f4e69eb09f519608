// The demo game end to end: vnplayer plays the story headless from an input script; the run
// reaches the end with the choices the script makes, its screenshots match the pictures a person
// checked (by their pixel digests in expected_frames.txt), and a second run gives the same
// screenshots, sound and save data.
#include "demo_run.h"

namespace {

using namespace demo_run;

// The narration typing, the speaker plate with a ruby, the street with petals and the lantern, the movie,
// the second choice box, the lantern event picture, the end.
const std::vector<int32_t> kShotFrames = {150, 500, 1320, 1860, 2070, 2250, 2400};

DemoRun play(const ScratchDir& dir, const std::string& label, const std::string& input = "play_second.input") {
    DemoOptions options;
    options.input = input;
    options.start = "1n";
    options.shotFrames = kShotFrames;
    return playDemo(dir / label, options);
}

}  // namespace

TEST(DemoGame, PlaysTheStoryToItsEndTheSameWayTwice) {
    ScratchDir dir("demo");
    const DemoRun first = play(dir, "first");
    ASSERT_EQ(first.result.exitCode, 0) << first.result.err;

    // The story ran to END_SCRIPT: the run wrote system.sav with the quiet ending, the unlocks
    // that ending gives, and the gallery pictures it showed.
    ASSERT_FALSE(first.systemFile.empty());
    const PersistentData data = savedData(first);
    EXPECT_EQ(data.flags[2], 1) << "the second choice of 2n leads to ending 2";
    EXPECT_EQ(data.flags[1], 0);
    EXPECT_EQ(data.flags[9], 1) << "1n unlocks recollection 1";
    EXPECT_EQ(data.flags[22], 1) << "an ending unlocks the first extra scenario";
    EXPECT_EQ(data.gallerySeen[0][0], 1) << "ev001";
    EXPECT_EQ(data.gallerySeen[0][1], 1) << "ev001_1";
    EXPECT_EQ(data.gallerySeen[2][0], 1) << "ev003";
    EXPECT_EQ(data.gallerySeen[1][0], 0) << "ev002 belongs to the other ending";

    // Every screenshot was taken and matches the digest of the picture that was looked at.
    expectShotsMatch(first, "expected_frames.txt");
    EXPECT_GT(first.audio.size(), 44u);

    const DemoRun second = play(dir, "second");
    ASSERT_EQ(second.result.exitCode, 0) << second.result.err;
    for (int32_t frame : kShotFrames) EXPECT_TRUE(first.shots.at(frame) == second.shots.at(frame)) << "frame " << frame;
    EXPECT_TRUE(first.audio == second.audio) << "sound capture differs";
    EXPECT_TRUE(first.systemFile == second.systemFile) << "system.sav differs";
}

TEST(DemoGame, TheFirstChoicesLeadToTheHillAndThePromise) {
    ScratchDir dir("demo");
    const DemoRun run = play(dir, "hill", "play_first.input");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    ASSERT_FALSE(run.systemFile.empty());
    const PersistentData data = savedData(run);
    EXPECT_EQ(data.flags[1], 1) << "the first choice of 2n leads to ending 1";
    EXPECT_EQ(data.flags[2], 0);
    EXPECT_EQ(data.flags[10], 1) << "the promise unlocks recollection 2";
    EXPECT_EQ(data.gallerySeen[1][0], 1) << "ev002";
    EXPECT_EQ(data.gallerySeen[2][0], 0) << "ev003 belongs to the other ending";
    EXPECT_FALSE(run.shots.at(2400).empty()) << "the story is still playing at frame 2400";
}
