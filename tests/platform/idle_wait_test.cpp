// lmfWait on the real clock: the time left in a frame is slept, not polled, and input wakes the
// sleep at once. Runs headless, and with a real window under an X server (scripts/test.sh runs
// it there: xvfb-run ... env -u SDL_VIDEODRIVER VN_REAL_DISPLAY=1 test_platform --gtest_filter=IdleWait*).
#include <SDL.h>
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <thread>

#include "platform/backend.h"
#include "platform/controller.h"
#include "pump_fixture.h"

namespace {

int64_t processCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

int frameTicks = 0;
void countFrameTick(uintptr_t, int32_t count) { frameTicks += count; }

class IdleWaitTest : public PumpTest {
protected:
    void SetUp() override {
        PumpTest::SetUp();
        settle();
        frameTicks = 0;
    }
};

TEST_F(IdleWaitTest, AFrameLoopSleepsThroughEachFrameAndKeepsItsPace) {
    // A still frame loop with a per-frame timer, as a page waiting for a click runs: one second.
    lmfTimerCreate(countFrameTick, 0, kFrameMicros, kTimerLast);
    constexpr int kFrames = 60;
    int32_t anchor = 0;
    lmfWait(kFrameMicros, &anchor);
    const uint32_t gridStart = static_cast<uint32_t>(anchor);
    const int64_t cpuBefore = processCpuMicros();
    const uint32_t wallBefore = lmfNowMicros();
    int32_t frames = 0;
    while (frames < kFrames) frames += lmfWait(kFrameMicros, &anchor);
    const int64_t cpu = processCpuMicros() - cpuBefore;
    const uint32_t wall = lmfNowMicros() - wallBefore;

    EXPECT_EQ(static_cast<uint32_t>(anchor) - gridStart, static_cast<uint32_t>(frames) * kFrameMicros)
        << "the anchor moves by the frames reported";
    EXPECT_GE(wall, static_cast<uint32_t>(kFrames - 1) * kFrameMicros) << "no frame ends early";
    EXPECT_GE(frameTicks, kFrames - 2) << "the frame timer keeps running";
    // Polling the end of every frame costs more than half a core on a quiet machine; sleeping
    // costs well under one percent. The bound leaves room for a loaded machine.
    EXPECT_LT(cpu * 20, int64_t{wall}) << cpu << " us of processor time in " << wall << " us";
}

TEST_F(IdleWaitTest, InputDuringALongSleepIsAnsweredWithinAFrame) {
    // A wait for the next message (a page waiting for a click) sleeps up to 100 ms at a time; a
    // key pressed half-way through a sleep must end the wait within a frame.
    const bool desktop = platformBackend().showsPicture;
    const uint32_t windowId = windowSystemId(window);
    std::atomic<uint32_t> sentAt{0};
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        sentAt = lmfNowMicros();
        if (desktop) {
            // What the desktop delivers: an SDL event, from outside the waiting thread.
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.windowID = windowId;
            event.key.state = SDL_PRESSED;
            event.key.keysym.scancode = SDL_SCANCODE_SPACE;
            event.key.keysym.sym = SDLK_SPACE;
            SDL_PushEvent(&event);
        } else {
            postMessage(window, win::WM_KEYDOWN, win::VK_SPACE, 1 | (intptr_t{SDL_SCANCODE_SPACE} << 16));
        }
    });
    const int32_t result = lmfWait(-1, nullptr);
    const uint32_t answeredAt = lmfNowMicros();
    presser.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(lmfKeyHeld(win::VK_SPACE)) << "the key was recorded";
    EXPECT_LT(answeredAt - sentAt.load(), static_cast<uint32_t>(kFrameMicros)) << "answered in time";
}

int idleTicks = 0;
int32_t idleTickCount = 0;
uint32_t firstIdleTickAt = 0;
void countIdleTick(uintptr_t, int32_t count) {
    if (idleTicks++ == 0) firstIdleTickAt = lmfNowMicros();
    idleTickCount += count;
}
bool alwaysIdle(uintptr_t) { return true; }
int soundPolls = 0;
void countSoundPoll(uintptr_t, int32_t) { ++soundPolls; }

TEST_F(IdleWaitTest, AStillWaitSleepsUntilInputThenEndsOnTheFrameGrid) {
    idleTicks = idleTickCount = soundPolls = 0;
    Timer* frameTimer = lmfTimerCreate(countIdleTick, 0, kFrameMicros, kTimerFirst);
    lmfTimerSetIdleCheck(frameTimer, alwaysIdle);
    lmfTimerCreate(countSoundPoll, 0, 100000, kTimerLast);  // no idle check: runs when due
    int32_t anchor = 0;
    lmfWait(kFrameMicros, &anchor);
    idleTicks = idleTickCount = soundPolls = 0;
    const uint32_t start = static_cast<uint32_t>(anchor);

    std::atomic<uint32_t> sentAt{0};
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sentAt = lmfNowMicros();
        postMessage(window, win::WM_LBUTTONDOWN, 0, 0);
    });
    const int64_t cpuBefore = processCpuMicros();
    const int32_t frames = lmfWaitStill(kFrameMicros, &anchor);
    const uint32_t returnedAt = lmfNowMicros();
    const int64_t cpu = processCpuMicros() - cpuBefore;
    presser.join();
    const uint32_t wall = returnedAt - start;

    // A frame, and some room for a loaded machine's scheduling.
    EXPECT_LT(returnedAt - sentAt.load(), static_cast<uint32_t>(kFrameMicros) + 5000u) << "answered within a frame";
    EXPECT_GE(frames, 29) << "the frames slept through are reported";
    EXPECT_EQ(static_cast<uint32_t>(anchor) - start, static_cast<uint32_t>(frames) * kFrameMicros) << "on the grid";
    EXPECT_TRUE(lmfKeyPressed(win::VK_LBUTTON));
    EXPECT_GE(soundPolls, 3) << "the timer without an idle check kept running";
    EXPECT_LT(cpu * 20, int64_t{wall}) << cpu << " us of processor time in " << wall << " us";
    // Once awake the held-back timer catches up with the periods it missed.
    lmfWait(kFrameMicros, &anchor);
    ASSERT_GE(idleTicks, 1);
    EXPECT_GE(static_cast<int32_t>(firstIdleTickAt - sentAt.load()), 0) << "the idle frame timer was held back";
    EXPECT_GE(idleTickCount, frames - 1);
}

TEST_F(IdleWaitTest, AStillWaitIsAnOrdinaryFrameWhileAKeyOrATouchIsHeldOrOnTheVirtualClock) {
    struct Case {
        const char* name;
        bool virtualClock;
        bool keyHeld;
        bool touchHeld;  // a press that becomes a right click after half a second needs its frames
    };
    for (const Case& c : {Case{"key held", false, true, false}, Case{"virtual clock", true, false, false},
                          Case{"touch held", false, false, true}}) {
        SCOPED_TRACE(c.name);
        threadContextReset();
        messageQueueReset();
        idleTicks = 0;
        if (c.virtualClock) clockSetVirtual(true, 5000000);
        if (c.keyHeld) {
            postMessage(window, win::WM_KEYDOWN, win::VK_CONTROL, 1);
            lmfWait(0, nullptr);
            ASSERT_TRUE(lmfKeyHeld(win::VK_CONTROL));
        }
        if (c.touchHeld) {
            touchInput(TouchPhase::Down, 1, 100, 100);
            lmfWait(0, nullptr);  // the press's own messages
        }
        Timer* frameTimer = lmfTimerCreate(countIdleTick, 0, kFrameMicros, kTimerFirst);
        lmfTimerSetIdleCheck(frameTimer, alwaysIdle);
        int32_t anchor = 0;
        const uint32_t before = lmfNowMicros();
        EXPECT_EQ(lmfWaitStill(kFrameMicros, &anchor), 1);
        EXPECT_LT(lmfNowMicros() - before, static_cast<uint32_t>(3 * kFrameMicros));
        EXPECT_EQ(idleTicks, 1) << "the frame timer ran as in any frame";
        if (c.touchHeld) touchInput(TouchPhase::Up, 1, 100, 100);
        clockSetVirtual(false);
    }
}

}  // namespace
