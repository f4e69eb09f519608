// The backlog in the demo game end to end: demo/play_backlog.input opens it from the message
// window's button and again with the wheel, scrolls it with every button, the wheel, the keys and
// the knob, replays a voiced line and returns; its screenshots match the pictures a person
// checked (expected_backlog_frames.txt).
#include "demo_run.h"

namespace {

using namespace demo_run;

TEST(DemoBacklog, EveryScrollInputAndBothWaysIn) {
    ScratchDir dir("demo-backlog");
    DemoOptions options;
    options.input = "play_backlog.input";
    options.start = "1n";
    options.frames = 1080;
    options.shotFrames = {745, 770, 790, 815, 840, 870, 900, 915, 980, 1025, 1035, 1070};
    const DemoRun run = playDemo(dir / "backlog", options);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    expectShotsMatch(run, "expected_backlog_frames.txt");
}

}  // namespace
