// The virtual clock: time moves only when advanced, and participant threads run in deadline order.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/clock.h"

namespace {

TEST(VirtualClock, TimeMovesOnlyWhenAdvanced) {
    clockSetVirtual(true, 1000);
    EXPECT_EQ(lmfNowMicros(), 1000u);
    EXPECT_EQ(lmfNowMicros(), 1000u);
    clockSleepMicros(16666);  // the main thread sleeping is time passing
    EXPECT_EQ(lmfNowMicros(), 17666u);
    clockSetVirtual(false);
}

TEST(VirtualClock, ParticipantsRunAtTheirDeadlinesDeterministically) {
    clockSetVirtual(true, 0);
    std::vector<uint32_t> stamps;  // only touched while the main thread waits in the clock
    std::atomic<bool> stop{false};
    ClockThread ticker([&] {
        while (!stop) {
            stamps.push_back(lmfNowMicros());
            clockSleepMicros(10000);
        }
    });
    EXPECT_EQ(stamps.size(), 1u) << "starting returns once the thread first sleeps";
    clockAdvanceMicros(35000);
    EXPECT_EQ(stamps, (std::vector<uint32_t>{0, 10000, 20000, 30000}));
    EXPECT_EQ(lmfNowMicros(), 35000u);
    stop = true;
    ticker.join();
    EXPECT_EQ(lmfNowMicros(), 40000u) << "joining lets the sleeper wake at its deadline";
    clockSetVirtual(false);
}

// Moving a thread onto a ClockThread whose own thread has not been joined waits for that thread
// (instead of ending the program), in real time and on the virtual clock.
TEST(ClockThreadMove, AssignmentJoinsTheThreadItReplaces) {
    for (const bool virtualClock : {false, true}) {
        clockSetVirtual(virtualClock, 0);
        std::atomic<int> finished{0};
        ClockThread worker([&] {
            clockSleepMicros(20000);
            ++finished;
        });
        worker = ClockThread([&] { ++finished; });
        EXPECT_GE(finished.load(), 1) << "the first thread ended before the assignment returned";
        worker = ClockThread();
        EXPECT_EQ(finished.load(), 2);
        EXPECT_FALSE(worker.joinable());
        clockSetVirtual(false);
    }
}

}  // namespace
