// The microsecond clock: monotonic time in normal runs, a virtual clock in test mode.
//
// In virtual mode time moves only when the main thread advances it (lmfWait's sleep). Threads
// that sleep on the clock (the sound threads) are "participants": advancing time runs them in
// deadline order, one deadline at a time, and returns only when every woken participant is
// asleep again or gone, so a run is a pure function of its inputs.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Microseconds, 32-bit with wrap-around; differences are taken in 32-bit arithmetic.
uint32_t lmfNowMicros();

// Seconds since 1970 for dates the player sees (save times): the system's calendar time, or on
// the virtual clock a fixed day (2026-01-01 00:00 UTC) plus the virtual time, so test runs save
// the same bytes every time.
int64_t lmfCalendarSeconds();
inline constexpr int64_t kVirtualCalendarStart = 1767225600;

// Sleeps for micros. Virtual mode: until the clock has been advanced past now + micros.
void clockSleepMicros(uint32_t micros);

// Switches the virtual clock on (test mode) or off; the virtual time starts at startMicros.
void clockSetVirtual(bool on, uint32_t startMicros = 0);
bool clockIsVirtual();
// Virtual mode: moves time forward by micros, running every participant whose deadline falls in
// that span in deadline order. Real mode: sleeps for micros.
void clockAdvanceMicros(uint32_t micros);

// A participant thread. Starting it in virtual mode returns when the new thread first sleeps on
// the clock or ends, so the caller never runs alongside it. Joining it in virtual mode lets time
// advance in deadline steps until the thread has ended, as it would in real time.
class ClockThread {
public:
    ClockThread() = default;
    explicit ClockThread(std::function<void()> body);
    ClockThread(ClockThread&&) = default;
    // Joins the thread this one held first (std::thread would end the program instead).
    ClockThread& operator=(ClockThread&& other) noexcept;
    ~ClockThread() { join(); }

    bool joinable() const { return thread_.joinable(); }
    void join();

private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> done_;
};

// A wakeable sleep for participant threads, like an auto-reset event: waitMicros returns true as
// soon as signal() is called (or at once when a signal is pending), false when the time ran out.
// In virtual mode the timeout follows the virtual clock, and signal() from a thread that is not a
// participant returns only when the woken thread is asleep again or gone, so runs stay
// deterministic. One thread waits on an event at a time.
class ClockEvent {
public:
    ClockEvent();
    ~ClockEvent();
    ClockEvent(const ClockEvent&) = delete;
    ClockEvent& operator=(const ClockEvent&) = delete;

    void signal();
    bool waitMicros(uint32_t micros);

private:
    struct State;
    std::unique_ptr<State> state_;
};
