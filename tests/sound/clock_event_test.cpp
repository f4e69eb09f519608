// The wakeable sleep the sound threads use (platform/clock.h), on the virtual and the real clock.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/clock.h"

namespace {

// The waiter records the clock at each wake and whether a signal ended that wait.
TEST(ClockEvent, VirtualWaitsEndBySignalOrByTheClock) {
    clockSetVirtual(true, 0);
    ClockEvent event;
    std::vector<std::pair<uint32_t, bool>> wakes;  // touched only while the main thread waits
    std::atomic<bool> stop{false};
    ClockThread waiter([&] {
        while (!stop) wakes.emplace_back(lmfNowMicros(), event.waitMicros(1000000));
    });
    clockAdvanceMicros(100000);
    event.signal();  // returns once the waiter sleeps again
    ASSERT_EQ(wakes.size(), 1u);
    // The signal at 100000 µs ends the first wait early, so that wake is marked as signalled.
    EXPECT_EQ(wakes[0], std::make_pair(100000u, true));
    clockAdvanceMicros(1000000);
    ASSERT_EQ(wakes.size(), 2u);
    // The second wait began at 100000, so its one-second limit falls at 1100000.
    EXPECT_EQ(wakes[1], std::make_pair(1100000u, false)) << "timed out a second after the last wake";
    stop = true;
    event.signal();
    waiter.join();
    // The stop flag plus a signal ends the loop without the clock moving.
    EXPECT_EQ(lmfNowMicros(), 1100000u) << "a signalled thread ends without time passing";

    event.signal();  // nobody waiting: kept for the next wait
    EXPECT_TRUE(event.waitMicros(5000));
    EXPECT_EQ(lmfNowMicros(), 1100000u);
    EXPECT_FALSE(event.waitMicros(5000)) << "auto-reset";
    EXPECT_EQ(lmfNowMicros(), 1105000u);
    clockSetVirtual(false);
}

// Two threads wait for the same 10 ms span. Advancing 30 ms gives each thread its first entry plus
// three wakes, eight entries in all.
TEST(ClockEvent, ParticipantsWithTheSameDeadlineTakeTurns) {
    clockSetVirtual(true, 0);
    std::vector<int> order;
    std::atomic<bool> stop{false};
    ClockEvent first, second;
    ClockThread a([&] { while (!stop) { order.push_back(1); first.waitMicros(10000); } });
    ClockThread b([&] { while (!stop) { order.push_back(2); second.waitMicros(10000); } });
    clockAdvanceMicros(30000);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2})) << "in the order they fell asleep";
    stop = true;
    first.signal();
    second.signal();
    clockSetVirtual(false);
}

TEST(ClockEvent, RealWaitsWakeOnSignal) {
    clockSetVirtual(false);
    ClockEvent event;
    std::atomic<bool> woken{false};
    // The signal ends a 60-second wait at once. The short wait afterwards times out because the
    // signal was consumed.
    ClockThread waiter([&] { woken = event.waitMicros(60000000); });
    event.signal();
    waiter.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(event.waitMicros(1000));
}

}  // namespace
