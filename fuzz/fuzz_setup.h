// Shared fuzz-target setup: fatal errors are counted and return (as while the process ends), so
// every null path after them is exercised instead of ending the run.
#pragma once

#include "res/fatal.h"

inline void fuzzQuietFatalErrors() {
    static const bool done = [] {
        setFatalErrorSink([](const char*) {});
        setFatalErrorContinue(true);
        return true;
    }();
    (void)done;
}
