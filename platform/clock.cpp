// Real and virtual clocks and the participant bookkeeping that makes virtual runs deterministic.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

struct VirtualClock {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> enabled{false};
    uint64_t now = 0;                       // virtual microseconds
    int running = 0;                        // participants not asleep on the clock
    std::multimap<uint64_t, bool*> sleepers;  // deadline -> "woken" flag of a sleeping thread
};

VirtualClock& clockState() {
    static VirtualClock state;
    return state;
}

thread_local bool isParticipant = false;

uint32_t realMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u);
}

// Wakes every sleeper whose deadline is the earliest one at or before target and waits until
// they are all asleep again. Returns false when no sleeper is due by target. Lock held.
bool runNextDeadline(VirtualClock& clock, std::unique_lock<std::mutex>& lock, uint64_t target) {
    if (clock.sleepers.empty() || clock.sleepers.begin()->first > target) return false;
    const uint64_t deadline = clock.sleepers.begin()->first;
    clock.now = deadline;
    while (!clock.sleepers.empty() && clock.sleepers.begin()->first == deadline) {
        *clock.sleepers.begin()->second = true;
        clock.sleepers.erase(clock.sleepers.begin());
        ++clock.running;
    }
    clock.changed.notify_all();
    clock.changed.wait(lock, [&] { return clock.running == 0; });
    return true;
}

}  // namespace

uint32_t lmfNowMicros() {
    VirtualClock& clock = clockState();
    if (!clock.enabled) return realMicros();
    std::lock_guard<std::mutex> lock(clock.mutex);
    return static_cast<uint32_t>(clock.now);
}

void clockSetVirtual(bool on, uint32_t startMicros) {
    VirtualClock& clock = clockState();
    std::lock_guard<std::mutex> lock(clock.mutex);
    clock.enabled = on;
    clock.now = startMicros;
}

bool clockIsVirtual() { return clockState().enabled; }

void clockSleepMicros(uint32_t micros) {
    VirtualClock& clock = clockState();
    if (!clock.enabled) {
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        return;
    }
    if (!isParticipant) {
        // The main thread sleeping is time passing.
        clockAdvanceMicros(micros);
        return;
    }
    std::unique_lock<std::mutex> lock(clock.mutex);
    bool woken = false;
    clock.sleepers.emplace(clock.now + micros, &woken);
    --clock.running;
    clock.changed.notify_all();
    clock.changed.wait(lock, [&] { return woken; });
}

void clockAdvanceMicros(uint32_t micros) {
    VirtualClock& clock = clockState();
    if (!clock.enabled) {
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        return;
    }
    std::unique_lock<std::mutex> lock(clock.mutex);
    const uint64_t target = clock.now + micros;
    while (runNextDeadline(clock, lock, target)) {
    }
    clock.now = target;
}

ClockThread::ClockThread(std::function<void()> body) : done_(std::make_shared<std::atomic<bool>>(false)) {
    VirtualClock& clock = clockState();
    const bool virtualMode = clock.enabled;
    if (virtualMode) {
        std::lock_guard<std::mutex> lock(clock.mutex);
        ++clock.running;
    }
    thread_ = std::thread([body = std::move(body), virtualMode, done = done_] {
        isParticipant = virtualMode;
        body();
        if (virtualMode) {
            VirtualClock& state = clockState();
            std::lock_guard<std::mutex> lock(state.mutex);
            done->store(true);
            --state.running;
            state.changed.notify_all();
        } else {
            done->store(true);
        }
    });
    if (virtualMode) {
        std::unique_lock<std::mutex> lock(clock.mutex);
        clock.changed.wait(lock, [&] { return clock.running == 0; });
    }
}

void ClockThread::join() {
    if (!thread_.joinable()) return;
    VirtualClock& clock = clockState();
    if (clock.enabled && !isParticipant) {
        std::unique_lock<std::mutex> lock(clock.mutex);
        while (!done_->load()) {
            if (!runNextDeadline(clock, lock, UINT64_MAX)) break;  // nothing asleep: it is ending on its own
        }
    }
    thread_.join();
}
