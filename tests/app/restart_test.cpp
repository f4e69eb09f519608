// The game started again in the same process after a quit (random play restarts it so): what a
// quit left behind in one run must not reach into the next.
#include <gtest/gtest.h>

#include "app/application.h"
#include "game/story_fixture.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/screen_input.h"
#include "platform/test_mode.h"
#include "platform/window.h"
#include "support/run_program.h"

namespace {

// A quit unwinding through a fade leaves its black overlay standing on mainScreen; shutdown
// removes every sprite with mainScreen, and the next run's first fade must not remove the
// freed overlay again.
TEST(Restart, ShutdownForgetsTheFadeOverlayItRemoved) {
    ScratchDir dir("restart");
    writeDataFolder(dir / "data", baseStory());
    CommandLine line;
    line.dataDirectory = (dir / "data").string();
    line.saveDirectory = (dir / "saves").string();
    testModeStart(TestModeOptions{});
    for (int run = 0; run < 2; ++run) {
        Application application;
        configureApplication(line);
        ASSERT_TRUE(initApplication());
        fadeFromBlack(100);
        EXPECT_EQ(fadeOverlaySprite(), nullptr);
        fadeToBlack(100, false);  // as a quit during the title's fade leaves it
        EXPECT_NE(fadeOverlaySprite(), nullptr);
        shutdownApplication();
        EXPECT_EQ(fadeOverlaySprite(), nullptr) << "run " << run;
        destroyWindow(application.window);
        application.window = nullptr;
        messageQueueReset();
        threadContextReset();
    }
    testModeStop();
}

}  // namespace
