// lmfWait, the timer list, per-thread input recording and queries, and lmfRandom.
#include "platform/frame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/controller.h"
#include "platform/event_pump.h"
#include "platform/window.h"
#include "res/fatal.h"

namespace {

constexpr int32_t kLongestSleep = 100000;  // microseconds
constexpr int32_t kLongestStillSleep = 1000000;  // in a still wait, where input and timers wake it
constexpr int32_t kPollingSpan = 10000;    // virtual clock: the last 10 ms before a deadline are stepped
constexpr uint32_t kRandomMultiplier = 270566475u;

void emptyQuitHandler() {}

ThreadContext freshContext() {
    ThreadContext context;
    context.messageHook = defaultMessageHook;
    context.quitHandler = emptyQuitHandler;
    return context;
}

thread_local ThreadContext context = freshContext();

// Clears every set bit whose key is no longer down (words that are 0 are skipped whole).
void releaseCheck(InputState& state) {
    for (int word = 0; word < 8; ++word) {
        uint32_t bits = state.keys[word];
        while (bits) {
            const int bit = __builtin_ctz(bits);
            bits &= bits - 1;
            const int code = word * 32 + bit;
            if (!keyStateDown(code)) state.keys[word] &= ~(1u << bit);
        }
    }
}

void rotate(InputState& current, InputState& previous) {
    previous = current;
    releaseCheck(current);
}

void rotateTimerStates(Timer* timer) {
    if (timer->ownInput) rotate(*timer->ownInput, *timer->ownPrevious);
}

void freeTimer(Timer* timer) {
    delete timer->ownInput;
    delete timer->ownPrevious;
    delete timer;
}

// The input pair the queries read: the running timer's own copies (made now when missing), else
// the thread's.
void currentStates(InputState*& input, InputState*& previous) {
    Timer* timer = context.currentTimer;
    if (!timer) {
        input = &context.input;
        previous = &context.previousInput;
        return;
    }
    if (!timer->ownInput) {
        timer->ownInput = new InputState(context.input);
        timer->ownPrevious = new InputState(context.previousInput);
    }
    input = timer->ownInput;
    previous = timer->ownPrevious;
}

bool bitSet(const InputState& state, int code) {
    return (state.keys[code >> 5] >> (code & 31)) & 1u;
}

void pressCode(int code) {
    if (code < 0 || code > 255) return;
    const uint32_t mask = 1u << (code & 31);
    context.input.keys[code >> 5] |= mask;
    for (Timer* timer = context.timers; timer; timer = timer->next) {
        if (timer->ownInput) timer->ownInput->keys[code >> 5] |= mask;
    }
}

void storePosition(int32_t x, int32_t y) {
    const auto x16 = static_cast<int16_t>(x);
    const auto y16 = static_cast<int16_t>(y);
    context.input.mouseX = x16;
    context.input.mouseY = y16;
    for (Timer* timer = context.timers; timer; timer = timer->next) {
        if (timer->ownInput) {
            timer->ownInput->mouseX = x16;
            timer->ownInput->mouseY = y16;
        }
    }
}

// The frame-time trace: with VNPLAYER_FRAME_TRACE naming a file, every frame wait of the frame
// loops (not those nested in timers) writes one line, the wall-clock microseconds since the one
// before returned. A frame loop that never stalls shows about 16667 on every line.
// The game's frame loops run on one thread; the first to wait owns the trace.
void traceFrame() {
    static std::once_flag opened;
    static std::FILE* file = nullptr;
    static std::thread::id owner;
    static std::chrono::steady_clock::time_point last;
    std::call_once(opened, [] {
        const char* path = std::getenv("VNPLAYER_FRAME_TRACE");
        if (path && *path) file = std::fopen(path, "w");
        owner = std::this_thread::get_id();
        last = std::chrono::steady_clock::now();
    });
    if (!file || owner != std::this_thread::get_id()) return;
    const auto now = std::chrono::steady_clock::now();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
    last = now;
    std::fprintf(file, "%lld\n", micros);
}

// Keeps the wait depth and the running timer right even when a quit handler unwinds the stack.
struct WaitDepthGuard {
    WaitDepthGuard() { ++context.waitDepth; }
    ~WaitDepthGuard() {
        if (--context.waitDepth == 0) lmfTimerSweep();
    }
};

struct CallbackGuard {
    Timer* timer;
    Timer* saved;
    explicit CallbackGuard(Timer* running) : timer(running), saved(context.currentTimer) {
        context.currentTimer = timer;
        ++timer->busy;
    }
    ~CallbackGuard() {
        --timer->busy;
        context.currentTimer = saved;
    }
};

bool anyKeyHeld(const InputState& state) {
    for (uint32_t word : state.keys) {
        if (word) return true;
    }
    return false;
}

// Runs the timers that are due at now; returns the time until the next one is due, capped at c
// (0 when any ran). nextPositive gets the shortest positive time until a due timer. In a still
// wait, timers whose idle check says idle neither run nor bound the sleep.
int32_t runDueTimers(uint32_t now, int32_t c, int32_t& nextPositive, bool still) {
    for (Timer* timer = context.timers; timer; timer = timer->next) {
        if (timer->busy != 0) continue;
        if (still && timer->idleCheck && timer->idleCheck(timer->user)) continue;
        const int32_t untilDue = static_cast<int32_t>(static_cast<uint32_t>(timer->period) +
                                                      static_cast<uint32_t>(timer->due) - now);
        if (untilDue > 0) {
            c = std::min(c, untilDue);
            nextPositive = std::min(nextPositive, untilDue);
            continue;
        }
        int32_t count = 1;
        if (timer->period != 0) {
            const int32_t late = static_cast<int32_t>(now - static_cast<uint32_t>(timer->due));
            count = static_cast<int32_t>((static_cast<int64_t>(timer->period / 2) + late) / timer->period);
        }
        {
            CallbackGuard guard(timer);
            timer->callback(timer->user, count);
        }
        rotateTimerStates(timer);
        timer->due = static_cast<int32_t>(static_cast<uint32_t>(timer->due) +
                                          static_cast<uint32_t>(count) * static_cast<uint32_t>(timer->period));
        c = 0;
    }
    return c;
}

}  // namespace

ThreadContext& threadContext() { return context; }

void threadContextReset() {
    Timer* timer = context.timers;
    while (timer) {
        Timer* next = timer->next;
        freeTimer(timer);
        timer = next;
    }
    context = freshContext();
}

int32_t lmfWait(int32_t period, int32_t* anchor) {
    if (Timer* running = context.currentTimer) {
        rotateTimerStates(running);
    } else {
        rotate(context.input, context.previousInput);
    }
    WaitDepthGuard depth;

    if (anchor && *anchor == 0) *anchor = static_cast<int32_t>(lmfNowMicros());
    const uint32_t start = anchor ? static_cast<uint32_t>(*anchor) : lmfNowMicros();
    uint32_t now = start;
    bool received = false;
    // A still wait (lmfWaitStill) runs past period boundaries until a message arrives; end is the
    // boundary the wait ends on.
    // A controller or touch with timed work (a repeat, a long press, the pointer under the right
    // stick) needs its frames.
    bool still = context.stillNext && period > 0 && anchor && !clockIsVirtual() && !anyKeyHeld(context.input) &&
                 !padServiceDeadline(nullptr);
    context.stillNext = false;
    uint32_t end = start + static_cast<uint32_t>(period);

    for (;;) {
        int32_t c = still ? kLongestStillSleep : kLongestSleep;
        int32_t nextPositive = c;
        const uint32_t passStart = now;
        c = runDueTimers(now, c, nextPositive, still);

        WindowMessage message;
        while (peekMessage(&message)) {
            received = true;
            if (message.message == win::WM_QUIT) {
                context.quitting = 1;
                context.quitHandler();
            }
            recordMessageInput(message);
            context.messageHook(&message);
        }
        if (period < 0 && received) return 1;
        if (context.quitting) return 0;

        now = lmfNowMicros();
        const int32_t elapsed = static_cast<int32_t>(now - passStart);
        c -= elapsed;
        nextPositive -= elapsed;
        if (still && received) {
            // Input ends a still wait on the first period boundary from now, keeping the grid.
            still = false;
            const auto late = static_cast<uint32_t>(static_cast<int32_t>(now - start));
            const uint32_t periods = std::max<uint32_t>(1, (late + static_cast<uint32_t>(period) - 1) / static_cast<uint32_t>(period));
            end = start + periods * static_cast<uint32_t>(period);
        }
        if (period >= 0 && !still) {
            const int32_t d = static_cast<int32_t>(end - now);
            if (d <= 0) break;
            c = std::min(c, d);
            nextPositive = std::min(nextPositive, d);
        }
        if (!clockIsVirtual()) {
            // A timed wait on the event queue meets its deadline within half a millisecond here,
            // so the whole remaining time is slept: input wakes it, and the next pass runs the
            // timer or ends the period that fell due. A timer that ran in this pass (c is 0)
            // gets a fresh pass at once, as does a period-0 timer on every pass.
            if (c > 0) waitForInputMicros(static_cast<uint32_t>(c));
            now = lmfNowMicros();
        } else if (c > kPollingSpan) {
            waitForInput(static_cast<uint32_t>(c + 500) / 1000);
            now = lmfNowMicros();
        } else {
            // Polling moves no virtual time by itself: step to the next moment anything falls
            // due. When a timer ran in this pass (c is 0) that is the next positive deadline, so
            // a period-0 timer runs once more per step instead of being polled forever.
            const int32_t step = c > 0 ? c : nextPositive;
            if (step > 0) clockAdvanceMicros(static_cast<uint32_t>(step));
            now = lmfNowMicros();
        }
    }

    if (period > 0 && context.waitDepth == 1) traceFrame();
    int32_t result = 1;
    if (period > 0) {
        const int32_t late = static_cast<int32_t>(now - start);
        result = static_cast<int32_t>((static_cast<int64_t>(period / 2) + late) / period);
    }
    if (anchor) {
        *anchor = static_cast<int32_t>(static_cast<uint32_t>(*anchor) +
                                       static_cast<uint32_t>(period) * static_cast<uint32_t>(result));
    }
    return result;
}

int32_t lmfWaitStill(int32_t period, int32_t* anchor) {
    context.stillNext = true;
    return lmfWait(period, anchor);
}

Timer* lmfTimerCreate(TimerCallback callback, uintptr_t user, int32_t periodMicros, Timer* position) {
    auto* timer = new Timer;
    timer->callback = callback;
    timer->user = user;
    timer->period = periodMicros;
    timer->due = static_cast<int32_t>(lmfNowMicros());
    if (position == kTimerFirst) {
        timer->next = context.timers;
        context.timers = timer;
    } else if (position == kTimerLast) {
        Timer** link = &context.timers;
        while (*link) link = &(*link)->next;
        *link = timer;
    } else {
        timer->next = position->next;
        position->next = timer;
    }
    return timer;
}

void lmfTimerSetIdleCheck(Timer* timer, TimerIdleCheck check) { timer->idleCheck = check; }

void lmfTimerDelete(Timer* timer) {
    timer->deleted = 1;
    ++timer->busy;
}

void lmfTimerSweep() {
    Timer** link = &context.timers;
    while (*link) {
        Timer* timer = *link;
        if (timer->deleted) {
            *link = timer->next;
            freeTimer(timer);
        } else {
            link = &timer->next;
        }
    }
}

void lmfTimerShutdown() {
    lmfTimerSweep();
    if (context.timers) debugTrace("event全部解放してないぞ");
}

MessageHook lmfSetMessageHook(MessageHook hook) {
    const MessageHook previous = context.messageHook;
    context.messageHook = hook ? hook : defaultMessageHook;
    return previous;
}

QuitHandler lmfSetQuitHandler(QuitHandler handler) {
    const QuitHandler previous = context.quitHandler;
    context.quitHandler = handler ? handler : emptyQuitHandler;
    return previous;
}

bool lmfKeyHeld(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return false;
    InputState* input;
    InputState* previous;
    currentStates(input, previous);
    return bitSet(*input, virtualKey);
}

bool lmfKeyPressed(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return false;
    InputState* input;
    InputState* previous;
    currentStates(input, previous);
    return bitSet(*input, virtualKey) && !bitSet(*previous, virtualKey);
}

MousePoint lmfMousePosition(GameWindow* /*window*/) {
    InputState* input;
    InputState* previous;
    currentStates(input, previous);
    // Screen and client coordinates coincide: the window's client is the logical picture.
    return MousePoint{input->mouseX, input->mouseY};
}

uint32_t lmfRandom(uint32_t n) {
    const uint32_t next = ((context.seed >> 16) + ~context.seed) * kRandomMultiplier;
    context.seed = next;
    return n ? next % n : next;
}

void recordMessageInput(const WindowMessage& message) {
    switch (message.message) {
    case win::WM_MOUSEMOVE:
    case win::WM_NCMOUSEMOVE:
        storePosition(pointParamX(message.lParam), pointParamY(message.lParam));
        break;
    case win::WM_LBUTTONDOWN:
    case win::WM_NCLBUTTONDOWN:
        pressCode(win::VK_LBUTTON);
        break;
    case win::WM_RBUTTONDOWN:
    case win::WM_NCRBUTTONDOWN:
        pressCode(win::VK_RBUTTON);
        break;
    case win::WM_MBUTTONDOWN:
    case win::WM_NCMBUTTONDOWN:
        pressCode(win::VK_MBUTTON);
        break;
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
        pressCode(static_cast<int>(message.wParam & 0xFF));
        break;
    default:
        break;
    }
}
