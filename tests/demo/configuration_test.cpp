// The configuration screen in the demo game: opened from the in-game menu (a right click during
// the story), every button reached by mouse and then by keyboard (demo/configuration.input); the
// screenshots match the pictures a person checked (configuration_frames.txt); the words are in
// system.sav when the program ends, and a second run shows them again.
#include "demo_run.h"

namespace {

using namespace demo_run;

}  // namespace

TEST(DemoConfiguration, EveryButtonByMouseAndKeyboardAndTheChoicesSurviveARestart) {
    ScratchDir dir("demo-config");
    DemoOptions options;
    options.input = "configuration.input";
    options.start = "1n";
    options.frames = 760;
    options.shotFrames = {300, 446, 496, 516, 537, 591, 675, 720};
    const DemoRun run = playDemo(dir / "first", options);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    expectShotsMatch(run, "configuration_frames.txt");
    ASSERT_FALSE(run.systemFile.empty());
    // Restored defaults by keyboard, then the protagonist's voice switched off.
    EXPECT_EQ(savedData(run).config, (std::array<int32_t, kConfigWordCount>{50, 50, 0, 1, 85, 65, 80, 1}));

    DemoOptions again;
    again.input = "configuration_again.input";
    again.start = "1n";
    again.frames = 400;
    again.shotFrames = {330};
    again.saveDir = run.saveDir;
    const DemoRun second = playDemo(dir / "second", again);
    ASSERT_EQ(second.result.exitCode, 0) << second.result.err;
    expectShotsMatch(second, "configuration_frames.txt");
    EXPECT_EQ(savedData(second).config[kConfigVoiceExclusion], 1);
}
