// Real and virtual clocks and the participant bookkeeping that makes virtual runs deterministic.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Shared state behind every clock function. now, running and sleepers are read and changed only
// under mutex. enabled is atomic so real-mode calls can test it without taking the lock.
struct VirtualClock {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> enabled{false};
    uint64_t now = 0;                       // virtual microseconds
    // runNextDeadline and the ClockThread constructor both wait for this to reach zero before
    // their caller goes on.
    int running = 0;                        // participants not asleep on the clock
    // A multimap keeps equal keys in insertion order, so begin() is the earliest deadline and,
    // among ties, the first thread to fall asleep.
    std::multimap<uint64_t, bool*> sleepers;  // deadline -> "woken" flag of a sleeping thread
};

// A function-local static, so the state exists on first use from any thread.
VirtualClock& clockState() {
    static VirtualClock state;
    return state;
}

// True only on threads that ClockThread started while the virtual clock was on. The main thread
// stays false, which is how a sleep or a wait tells time passing from a participant falling
// asleep.
thread_local bool isParticipant = false;

// Monotonic time truncated to 32 bits, so it wraps about every 4295 seconds (2^32 microseconds).
uint32_t realMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u);
}

// Wakes the sleeper with the earliest deadline at or before target (the first to fall asleep
// among equal deadlines) and waits until it is asleep again or gone, so participants never run
// alongside each other. Returns false when no sleeper is due by target. Lock held.
bool runNextDeadline(VirtualClock& clock, std::unique_lock<std::mutex>& lock, uint64_t target) {
    if (clock.sleepers.empty() || clock.sleepers.begin()->first > target) return false;
    const auto first = clock.sleepers.begin();
    // Time jumps to the sleeper's own deadline, not to target, so the woken thread reads its
    // deadline as now.
    clock.now = first->first;
    *first->second = true;
    clock.sleepers.erase(first);
    // Counted as running before the notify, so the wait below does not see zero and return at
    // once. The woken thread lowers the count when it sleeps again or ends.
    ++clock.running;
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

int64_t lmfCalendarSeconds() {
    VirtualClock& clock = clockState();
    if (!clock.enabled) return static_cast<int64_t>(::time(nullptr));
    std::lock_guard<std::mutex> lock(clock.mutex);
    // Whole virtual seconds added to the fixed start. For example, a now of 90,500,000 gives
    // kVirtualCalendarStart + 90.
    return kVirtualCalendarStart + static_cast<int64_t>(clock.now / 1000000u);
}

// Resets now even when switching off; sleepers and running are left as they are.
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
    // A participant registers a deadline relative to the current virtual time. woken lives on this
    // stack and stays valid because the thread does not leave the wait until a waker sets it.
    std::unique_lock<std::mutex> lock(clock.mutex);
    bool woken = false;
    clock.sleepers.emplace(clock.now + micros, &woken);
    // Going to sleep lowers running and notifies, which releases whoever is waiting for it to
    // reach zero.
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
    // Each loop pass runs one deadline. A thread that sleeps again inside the span is run again.
    // For example, a 10 ms sleeper advanced 25 ms from 0 wakes at 10 and at 20, then stays asleep
    // with deadline 30 while now ends at 25.
    const uint64_t target = clock.now + micros;
    while (runNextDeadline(clock, lock, target)) {
    }
    // Set after the loop, so time lands exactly on target even when the last deadline run was
    // earlier.
    clock.now = target;
}

// done_ is shared with the thread's lambda, so the flag outlives a ClockThread that has been moved
// from.
ClockThread::ClockThread(std::function<void()> body) : done_(std::make_shared<std::atomic<bool>>(false)) {
    VirtualClock& clock = clockState();
    const bool virtualMode = clock.enabled;
    if (virtualMode) {
        std::lock_guard<std::mutex> lock(clock.mutex);
        // The new thread is counted before it starts, so the wait at the end blocks until it
        // sleeps or ends.
        ++clock.running;
    }
    thread_ = std::thread([body = std::move(body), virtualMode, done = done_] {
        // The mode is fixed at construction: a thread started in real mode never becomes a
        // participant, even if the clock is switched later.
        isParticipant = virtualMode;
        body();
        if (virtualMode) {
            VirtualClock& state = clockState();
            std::lock_guard<std::mutex> lock(state.mutex);
            // done is stored under the mutex together with the decrement, so join's loop sees both
            // change at once.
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

// Joins the held thread before replacing it, so no joinable std::thread is overwritten.
ClockThread& ClockThread::operator=(ClockThread&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = std::move(other.thread_);
        done_ = std::move(other.done_);
    }
    return *this;
}

void ClockThread::join() {
    if (!thread_.joinable()) return;
    VirtualClock& clock = clockState();
    // Only a non-participant drives time here; a participant that joins just blocks in
    // thread_.join.
    if (clock.enabled && !isParticipant) {
        std::unique_lock<std::mutex> lock(clock.mutex);
        while (!done_->load()) {
            // With target UINT64_MAX, every due sleeper runs in deadline order however far away
            // its deadline is, and now jumps to each one in turn.
            if (!runNextDeadline(clock, lock, UINT64_MAX)) break;  // nothing asleep: it is ending on its own
        }
    }
    thread_.join();
}

// ---- wakeable sleeps ----------------------------------------------------------------------------

struct ClockEvent::State {
    // Real mode.
    std::mutex mutex;
    std::condition_variable changed;
    // Both modes (virtual mode under the clock's mutex).
    bool pending = false;  // signalled with nobody waiting
    // Virtual mode: the waiting participant's entry in the sleepers, valid while *woken is false.
    bool* woken = nullptr;
    // Lets signal remove exactly this waiter's entry from the sleepers before its deadline comes.
    std::multimap<uint64_t, bool*>::iterator entry;
    bool wokenBySignal = false;
};

ClockEvent::ClockEvent() : state_(std::make_unique<State>()) {}
ClockEvent::~ClockEvent() = default;

void ClockEvent::signal() {
    VirtualClock& clock = clockState();
    if (!clock.enabled) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pending = true;
        state_->changed.notify_all();
        return;
    }
    std::unique_lock<std::mutex> lock(clock.mutex);
    // No waiter, or the waiter was already woken by its deadline: the signal stays pending, and
    // the next waitMicros returns true at once. Several signals collapse into one.
    if (!state_->woken || *state_->woken) {
        state_->pending = true;
        return;
    }
    // Removing the entry keeps the old deadline from waking the thread again later.
    clock.sleepers.erase(state_->entry);
    *state_->woken = true;
    state_->woken = nullptr;
    state_->wokenBySignal = true;
    ++clock.running;
    clock.changed.notify_all();
    // Only a non-participant waits for every woken thread to be asleep again or gone.
    if (!isParticipant) clock.changed.wait(lock, [&] { return clock.running == 0; });
}

bool ClockEvent::waitMicros(uint32_t micros) {
    VirtualClock& clock = clockState();
    if (!clock.enabled) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::microseconds(micros), [&] { return state_->pending; });
        // exchange reads and clears pending together: true if a signal came within the time, false
        // on timeout.
        return std::exchange(state_->pending, false);
    }
    if (!isParticipant) {
        {
            std::lock_guard<std::mutex> lock(clock.mutex);
            if (std::exchange(state_->pending, false)) return true;
        }
        // A pending signal is consumed without advancing. Otherwise the full span passes as a
        // main-thread sleep, and signals sent by participants during it set pending, which is read
        // afterwards.
        clockAdvanceMicros(micros);
        std::lock_guard<std::mutex> lock(clock.mutex);
        return std::exchange(state_->pending, false);
    }
    std::unique_lock<std::mutex> lock(clock.mutex);
    if (std::exchange(state_->pending, false)) return true;
    bool woken = false;
    state_->woken = &woken;
    state_->wokenBySignal = false;
    // Registered like clockSleepMicros, but the iterator is kept so signal can erase it.
    state_->entry = clock.sleepers.emplace(clock.now + micros, &woken);
    --clock.running;
    clock.changed.notify_all();
    clock.changed.wait(lock, [&] { return woken; });
    state_->woken = nullptr;
    // When the deadline woke the thread, runNextDeadline erased the entry and wokenBySignal stayed
    // false, so this returns false.
    return std::exchange(state_->wokenBySignal, false);
}
