// The frame pump lmfWait, periodic timers, the per-thread input state and the random generator.
//
// Every structure here is per thread and unlocked. A thread that calls lmfWait gets its own
// timers and input; in the game only the main thread does.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/messages.h"

// One frame at 60 per second, and the other waits callers use.
inline constexpr int32_t kFrameMicros = 16666;
inline constexpr int32_t kOneSecondWait = 999960;
inline constexpr int32_t kTwoSecondWait = 1999920;
// Frames a duration in milliseconds lasts: ms x 1000 / 16666, rounded down.
inline constexpr int32_t durationFrames(int32_t milliseconds) {
    return static_cast<int32_t>(int64_t{milliseconds} * 1000 / kFrameMicros);
}

// The keyboard and mouse as recorded from messages: bit n of keys[n / 32] is virtual-key code n
// (1, 2 and 4 are the left, right and middle buttons); the position is in screen coordinates.
struct InputState {
    uint32_t keys[8] = {};
    int16_t mouseX = 0;
    int16_t mouseY = 0;
};
static_assert(sizeof(InputState) == 36);

// count is the rounded number of periods that passed since the timer last ran (1 for period 0).
using TimerCallback = void (*)(uintptr_t user, int32_t count);
// True when the timer has nothing to do until input arrives (see lmfWaitStill).
using TimerIdleCheck = bool (*)(uintptr_t user);

struct Timer {
    Timer* next = nullptr;
    TimerCallback callback = nullptr;
    uintptr_t user = 0;
    int32_t period = 0;  // microseconds; 0 runs on every pass
    int32_t due = 0;     // the last period boundary; due again at due + period
    int32_t busy = 0;    // non-zero while the callback runs or after deletion
    uint8_t deleted = 0;
    InputState* ownInput = nullptr;     // private copies, made on the first input query from
    InputState* ownPrevious = nullptr;  // inside the callback
    TimerIdleCheck idleCheck = nullptr;  // null: the timer always runs when due
};

using MessageHook = void (*)(WindowMessage* message);
using QuitHandler = void (*)();

struct ThreadContext {
    Timer* timers = nullptr;
    MessageHook messageHook = nullptr;  // set to the dispatching hook at thread start
    int32_t quitting = 0;
    QuitHandler quitHandler = nullptr;  // set to the empty handler at thread start
    Timer* currentTimer = nullptr;
    InputState input;
    InputState previousInput;
    int32_t waitDepth = 0;
    uint32_t seed = 0;
    bool stillNext = false;  // the next lmfWait was called through lmfWaitStill
};

// The calling thread's context.
ThreadContext& threadContext();
// Frees the calling thread's timers and puts its context back to the thread-start state (tests,
// and a second game run in one process).
void threadContextReset();

// Waits for the next period boundary (period > 0, from *anchor when given), makes one pass
// (period 0) or waits until a message arrives (period < 0), running due timers and dispatching
// messages meanwhile. Returns the number of whole periods that passed (at least 1), or 0 once the
// application is quitting. With an anchor holding 0 the wait starts now; the anchor advances by
// whole periods.
int32_t lmfWait(int32_t period, int32_t* anchor);

// lmfWait for a frame loop whose picture stands still and that counts nothing until input
// arrives (a page waiting for a click). On the real clock, while no key or button is held and no
// message arrives, the wait runs past period boundaries: it sleeps until input or the next
// deadline of a timer without an idle check (the sound's poll timer), and leaves timers whose idle
// check says idle alone (they run late, with the periods that passed, once input comes). It ends
// on the first period boundary after a message arrives, so a press is answered within a period,
// and returns the whole periods that passed, the anchor moving by them as usual. Without an
// anchor, with a period of 0 or less, on the virtual clock (test runs stay as they were), and
// once any of those conditions fails during the wait, it is exactly lmfWait.
int32_t lmfWaitStill(int32_t period, int32_t* anchor);

// Positions for lmfTimerCreate besides a registered timer to insert after.
inline Timer* const kTimerFirst = nullptr;                                              // 0
inline Timer* const kTimerLast = reinterpret_cast<Timer*>(static_cast<uintptr_t>(-1));  // -1

Timer* lmfTimerCreate(TimerCallback callback, uintptr_t user, int32_t periodMicros, Timer* position);
// Gives a registered timer an idle check: lmfWaitStill holds the timer back while it says idle.
void lmfTimerSetIdleCheck(Timer* timer, TimerIdleCheck check);
// Marks a registered timer deleted: it never runs again and is freed by the next sweep.
void lmfTimerDelete(Timer* timer);
void lmfTimerSweep();
// Sweeps; traces when timers remain.
void lmfTimerShutdown();

MessageHook lmfSetMessageHook(MessageHook hook);
QuitHandler lmfSetQuitHandler(QuitHandler handler);

// Input queries (inside a timer callback: that timer's own copies).
bool lmfKeyHeld(int virtualKey);
bool lmfKeyPressed(int virtualKey);
struct MousePoint {
    int32_t x = 0;
    int32_t y = 0;
};
// The recorded position, in the window's client coordinates when a window is given.
MousePoint lmfMousePosition(GameWindow* window);

// Next value of the per-thread generator mod n, or the raw value when n is 0.
uint32_t lmfRandom(uint32_t n);

// Records a message's input into the thread's state (the pump does this before the hook runs).
void recordMessageInput(const WindowMessage& message);
