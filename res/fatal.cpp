// fatalError and debugTrace: formatting into a per-thread buffer, sinks, and ending the process.
#include "res/fatal.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kFatalTextSize = 4096;

std::atomic<FatalErrorSink> fatalSink{fatalErrorToStderr};
std::atomic<DebugTraceSink> traceSink{nullptr};
std::atomic<bool> processEnding{false};
std::atomic<bool> continueMode{false};
std::atomic<int> reportedCount{0};
// The innermost note of the thread; plain pointers, so nothing is destroyed under a late report.
thread_local FatalNote* innermostNote = nullptr;
thread_local bool endingOnThisThread = false;

}  // namespace

void fatalErrorToStderr(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    const std::string note = currentFatalNote();
    if (!note.empty()) {
        std::fputs(note.c_str(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

void setFatalErrorSink(FatalErrorSink sink) { fatalSink = sink ? sink : fatalErrorToStderr; }
void setDebugTraceSink(DebugTraceSink sink) { traceSink = sink; }
void setFatalErrorContinue(bool on) { continueMode = on; }
int fatalErrorCount() { return reportedCount; }

void debugTrace(const char* format, ...) {
    const DebugTraceSink sink = traceSink;
    if (!sink) return;
    thread_local char text[kFatalTextSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    sink(text);
}

void fatalError(const char* format, ...) {
    thread_local char text[kFatalTextSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    debugTrace("%s", text);
    fatalSink.load()(text);
    ++reportedCount;
    if (continueMode) return;
    if (processEnding.exchange(true)) {
        if (endingOnThisThread) return;  // raised by an exit handler: the caller carries on
        // Another thread is ending the process: this one waits for the end with it.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    endingOnThisThread = true;
    // The quick exit runs the exit handlers (registered for it too) but no static destructor:
    // sound threads may still be waiting on the clock, and destroying what they wait on would
    // hang the process or pull their state from under them.
    std::fflush(nullptr);
    std::quick_exit(1);
}

FatalNote::FatalNote(std::string text) : text_(std::move(text)), outer_(innermostNote) { innermostNote = this; }
FatalNote::~FatalNote() { innermostNote = outer_; }

std::string currentFatalNote() {
    for (const FatalNote* note = innermostNote; note; note = note->outer_)
        if (!note->text_.empty()) return note->text_;
    return {};
}
