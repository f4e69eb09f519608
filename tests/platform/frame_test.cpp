// lmfWait on the real pump with the virtual clock: passes, due timers, anchors, quitting, deletion.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/event_pump.h"
#include "pump_fixture.h"

namespace {

// The virtual clock starts at 5,000,000 microseconds, i.e. 5 s.
constexpr uint32_t kStart = 5000000;

struct Call {
    uintptr_t user;
    int32_t count;
    uint32_t time;
};
// Shared by every callback below; SetUp clears it, so each test sees only its own calls.
std::vector<Call> calls;

// Records the user value, the count of periods and the virtual time at which the timer ran.
void recordCall(uintptr_t user, int32_t count) { calls.push_back(Call{user, count, lmfNowMicros()}); }

class WaitTest : public PumpTest {
protected:
    void SetUp() override {
        PumpTest::SetUp();
        clockSetVirtual(true, kStart);
        // Settling runs on the virtual clock, and calls is cleared afterwards, so nothing from
        // settling is counted.
        settle();
        calls.clear();
    }
};

TEST_F(WaitTest, ZeroPeriodMakesOnePassAndRunsDueTimersOnce) {
    lmfTimerCreate(recordCall, 1, kFrameMicros, kTimerLast);
    lmfTimerCreate(recordCall, 2, kFrameMicros, kTimerLast);
    const uint32_t before = lmfNowMicros();
    EXPECT_EQ(lmfWait(0, nullptr), 1);
    EXPECT_TRUE(calls.empty()) << "nothing is due yet";
    EXPECT_EQ(lmfNowMicros(), before) << "one pass sleeps not";

    // 3 * kFrameMicros + 100 elapsed is three whole periods, so each timer reports a count of 3.
    clockAdvanceMicros(kFrameMicros * 3 + 100);  // three periods late: the count is rounded
    EXPECT_EQ(lmfWait(0, nullptr), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].user, 1u) << "list order";
    EXPECT_EQ(calls[0].count, 3);
    EXPECT_EQ(calls[1].count, 3);
    // The due time moved forward by three periods, so it now lies kFrameMicros - 100 ahead and
    // nothing runs.
    EXPECT_EQ(lmfWait(0, nullptr), 1);
    EXPECT_EQ(calls.size(), 2u) << "the due time moved by whole periods";
}

TEST_F(WaitTest, AnchoredWaitsKeepTheGridAndCountLateFrames) {
    int32_t anchor = 0;
    const uint32_t start = lmfNowMicros();
    // With an anchor of 0, the first wait lasts a full period and sets the anchor to start +
    // kFrameMicros.
    EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 1);
    EXPECT_GE(lmfNowMicros() - start, static_cast<uint32_t>(kFrameMicros)) << "the first wait lasts a full period";
    EXPECT_EQ(static_cast<uint32_t>(anchor), start + kFrameMicros);

    clockAdvanceMicros(40000);  // the caller spends 40 ms
    // After 40 ms spent by the caller, the wait returns the number of periods the anchor advanced,
    // here 2.
    EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 2);
    EXPECT_EQ(static_cast<uint32_t>(anchor), start + 3 * kFrameMicros) << "advanced by two periods";

    // Back on time: 100 frames later the grid has not drifted.
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 1) << "frame " << frame;
    // 1 + 2 + 100 waits put the anchor at start + 103 periods; landing exactly there shows no
    // drift.
    EXPECT_EQ(static_cast<uint32_t>(anchor), start + 103 * kFrameMicros);
    // The current time also stays within 1 ms of the anchor.
    EXPECT_LT(lmfNowMicros() - static_cast<uint32_t>(anchor), 1000u);
}

TEST_F(WaitTest, TimeWrapsAroundIn32Bits) {
    // Starts 40,000 µs before the 32-bit clock wraps; six frames cross the wrap, and unsigned
    // differences keep every timer count at 1.
    clockSetVirtual(true, 0xFFFFFFFFu - 40000u);
    lmfTimerCreate(recordCall, 1, kFrameMicros, kTimerFirst);
    int32_t anchor = 0;
    for (int frame = 0; frame < 6; ++frame) EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 1) << "frame " << frame;
    EXPECT_LT(lmfNowMicros(), 70000u) << "the clock wrapped";
    ASSERT_GE(calls.size(), 5u);
    for (const Call& call : calls) EXPECT_EQ(call.count, 1);
}

TEST_F(WaitTest, SleepsInMillisecondStepsThenPollsTheLastTenMilliseconds) {
    // A 100 ms timer and a 50 ms wait: one sleep of (50000 + 500) / 1000 ms covers it.
    const uint32_t start = lmfNowMicros();
    EXPECT_EQ(lmfWait(50000, nullptr), 1);
    // A 50 ms wait advances the virtual clock by exactly 50,000 µs.
    EXPECT_EQ(lmfNowMicros() - start, 50000u);
    // 5 ms to go: polled, which on the virtual clock steps straight to the deadline.
    const uint32_t second = lmfNowMicros();
    // 5 ms is inside the last ten milliseconds, so the wait polls, and on the virtual clock it
    // lands exactly on the deadline.
    EXPECT_EQ(lmfWait(5000, nullptr), 1);
    EXPECT_EQ(lmfNowMicros() - second, 5000u);
}

// Runs as a timer callback, logs a call and posts a quit message in the middle of a frame wait.
void postQuit(uintptr_t, int32_t) {
    calls.push_back(Call{0, 0, lmfNowMicros()});
    postQuitMessage(0);
}
int quitHandlerRuns = 0;
void countQuit() { ++quitHandlerRuns; }

TEST_F(WaitTest, QuitRunsTheHandlerAndReturnsZeroWithoutMovingTheAnchor) {
    quitHandlerRuns = 0;
    lmfSetQuitHandler(countQuit);
    lmfTimerCreate(postQuit, 0, 10000, kTimerFirst);
    int32_t anchor = static_cast<int32_t>(lmfNowMicros());
    const int32_t anchorBefore = anchor;
    // The wait returns 0 for quit, the handler runs once, and the anchor is not advanced.
    EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 0);
    EXPECT_EQ(quitHandlerRuns, 1);
    EXPECT_EQ(anchor, anchorBefore);
    EXPECT_EQ(threadContext().quitting, 1);
    // Every later wait returns 0 after its first pass.
    const uint32_t now = lmfNowMicros();
    // Once quitting is set, a later wait returns 0 after a single pass, with no time passing and
    // no second handler run.
    EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 0);
    EXPECT_EQ(lmfNowMicros(), now);
    EXPECT_EQ(quitHandlerRuns, 1);
}

TEST_F(WaitTest, PeriodZeroTimerRunsOnEveryPassWithCountOne) {
    // A timer with period 0 is due on every pass and always reports a count of 1.
    lmfTimerCreate(recordCall, 7, 0, kTimerFirst);
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(lmfWait(0, nullptr), 1);
    ASSERT_EQ(calls.size(), 3u);
    for (const Call& call : calls) EXPECT_EQ(call.count, 1);
    // Inside a frame wait it runs on each pass without stalling the virtual clock.
    calls.clear();
    int32_t anchor = 0;
    EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 1);
    // A frame wait makes several passes, and the period-0 timer runs on each of them.
    EXPECT_GE(calls.size(), 2u);
    for (const Call& call : calls) EXPECT_EQ(call.count, 1);
}

Timer* selfDeleting = nullptr;
int selfDeletingRuns = 0;
bool sawItselfListedInNestedWait = false;

// Walks the thread's singly linked timer list, looking for the given pointer.
bool listed(Timer* timer) {
    for (Timer* entry = threadContext().timers; entry; entry = entry->next) {
        if (entry == timer) return true;
    }
    return false;
}

// Deletes its own timer first, then waits three periods inside the callback; the check after the
// wait records whether the timer is still linked.
void deleteMyself(uintptr_t, int32_t) {
    ++selfDeletingRuns;
    lmfTimerDelete(selfDeleting);
    // A nested wait inside the callback: the timer is busy (never re-entered) and stays listed
    // until the outermost wait ends.
    lmfWait(kFrameMicros * 3, nullptr);
    sawItselfListedInNestedWait = listed(selfDeleting);
}

TEST_F(WaitTest, TimerDeletedInItsOwnCallbackNeverRunsAgainAndIsFreedByTheOutermostWait) {
    selfDeletingRuns = 0;
    sawItselfListedInNestedWait = false;
    selfDeleting = lmfTimerCreate(deleteMyself, 0, kFrameMicros, kTimerFirst);
    Timer* other = lmfTimerCreate(recordCall, 3, kFrameMicros, kTimerLast);
    int32_t anchor = 0;
    // Six frames: the self-deleting timer runs in one of them, and the other timer keeps running
    // through the nested wait.
    for (int frame = 0; frame < 6; ++frame) lmfWait(kFrameMicros, &anchor);
    EXPECT_EQ(selfDeletingRuns, 1);
    EXPECT_TRUE(sawItselfListedInNestedWait);
    EXPECT_FALSE(listed(selfDeleting));
    EXPECT_TRUE(listed(other));
    EXPECT_FALSE(calls.empty()) << "the other timer ran during the nested wait";
}

TEST_F(WaitTest, TimerCreationPositionsAndShutdownSweep) {
    Timer* first = lmfTimerCreate(recordCall, 1, 1000, kTimerFirst);
    Timer* last = lmfTimerCreate(recordCall, 3, 1000, kTimerLast);
    // Passing an existing timer as the position inserts the new one right after it, giving head,
    // first, middle, last.
    Timer* middle = lmfTimerCreate(recordCall, 2, 1000, first);
    Timer* head = lmfTimerCreate(recordCall, 0, 1000, kTimerFirst);
    std::vector<Timer*> order;
    for (Timer* timer = threadContext().timers; timer; timer = timer->next) order.push_back(timer);
    EXPECT_EQ(order, (std::vector<Timer*>{head, first, middle, last}));
    for (Timer* timer : order) lmfTimerDelete(timer);
    // After each timer is deleted, the shutdown sweep leaves the list empty.
    lmfTimerShutdown();
    EXPECT_EQ(threadContext().timers, nullptr);
}

TEST_F(WaitTest, NegativePeriodWaitsForAMessage) {
    const uint32_t start = lmfNowMicros();
    lmfTimerCreate(
        [](uintptr_t, int32_t) { postMessage(mainWindow(), win::WM_NULL, 0, 0); }, 0, 250000, kTimerFirst);
    EXPECT_EQ(lmfWait(-1, nullptr), 1);
    EXPECT_EQ(lmfNowMicros() - start, 250000u) << "slept in 100 ms steps until the timer posted";
}

TEST_F(WaitTest, ClockThreadsRunInStepWithTheFramePump) {
    // A sound-style worker sleeping 5 ms at a time: its wake-ups follow the frames' virtual time.
    auto run = [] {
        std::vector<uint32_t> wakes;
        std::atomic<bool> stop{false};
        const uint32_t start = lmfNowMicros();
        ClockThread worker([&] {
            while (!stop) {
                wakes.push_back(lmfNowMicros() - start);
                clockSleepMicros(5000);
            }
        });
        int32_t anchor = 0;
        for (int frame = 0; frame < 10; ++frame) lmfWait(kFrameMicros, &anchor);
        const uint32_t elapsed = lmfNowMicros() - start;
        stop = true;
        worker.join();
        // The worker wakes at least once for every 5 ms of virtual time that passed.
        EXPECT_GE(wakes.size(), elapsed / 5000);
        return wakes;
    };
    const std::vector<uint32_t> first = run();
    const std::vector<uint32_t> second = run();
    // Both runs give identical wake times, each at exactly 5000 * i, so the worker's time is
    // deterministic.
    EXPECT_EQ(first, second);
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], 5000u * i);
}

TEST(Random, FirstValuesAreFixed) {
    // Resetting the thread context restarts the generator, so the first value is the same each
    // time.
    threadContextReset();
    EXPECT_EQ(lmfRandom(0), 4024400821u);
    threadContextReset();
    // A nonzero argument bounds the result: the same first value, taken modulo 10.
    EXPECT_EQ(lmfRandom(10), 4024400821u % 10);
    // The next value follows the same rule from the new seed.
    const uint32_t seed = 4024400821u;
    // The following value is ((seed >> 16) + ~seed) * 270566475 in 32-bit arithmetic, with the
    // previous value as the seed.
    EXPECT_EQ(lmfRandom(0), ((seed >> 16) + ~seed) * 270566475u);
    threadContextReset();
}

}  // namespace
