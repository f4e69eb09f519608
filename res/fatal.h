// The process-wide fatal-error report and the diagnostic trace.
#pragma once

#include <string>

// Formats the text (printf rules, cut at 4095 bytes), traces it, shows it through the fatal-error
// sink and ends the process at once with exit code 1: output streams are flushed and the exit
// handlers registered with std::at_quick_exit run, but no static object is destroyed, so threads
// still running cannot hold the end up. When the process is already ending on this thread (a
// fatal error in an exit handler) or continue mode is on, it returns to its caller, which carries
// on with a null result; on another thread it waits for the end.
void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style diagnostics. Discarded unless a trace sink is installed.
void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where fatal texts are shown: standard error by default; the platform layer adds a message box.
using FatalErrorSink = void (*)(const char* text);
void setFatalErrorSink(FatalErrorSink sink);
// The sink that writes "text\n" to standard error, then the innermost fatal note, if any, on a
// line of its own.
void fatalErrorToStderr(const char* text);

// What a fatal error concerns, in plain words ("while reading \"bg02.png\" from data.bin"), for
// as long as the note lives on this thread. The message box keeps the design's text alone;
// standard error gets the note too.
class FatalNote {
public:
    explicit FatalNote(std::string text);
    ~FatalNote();
    FatalNote(const FatalNote&) = delete;
    FatalNote& operator=(const FatalNote&) = delete;

private:
    friend std::string currentFatalNote();
    std::string text_;
    FatalNote* outer_;
};
// The innermost note of this thread, or empty.
std::string currentFatalNote();

// Where traces go (none by default).
using DebugTraceSink = void (*)(const char* text);
void setDebugTraceSink(DebugTraceSink sink);

// Continue mode: fatalError reports and returns instead of ending the process, as it does while
// the process is ending. Fuzz targets and fine-grained tests use it to reach the null paths.
void setFatalErrorContinue(bool on);
// How many fatal errors were reported in continue mode (or while ending) so far.
int fatalErrorCount();
