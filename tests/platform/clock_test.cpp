// The virtual clock: time moves only when advanced, and participant threads run in deadline order.
#include <gtest/gtest.h>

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

}  // namespace
