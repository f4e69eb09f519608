// Test helper: collects fatal-error and trace texts while fatalError returns instead of exiting.
#pragma once

#include <string>
#include <vector>

#include "res/fatal.h"

class FatalCapture {
public:
    FatalCapture() {
        messages().clear();
        traces().clear();
        setFatalErrorContinue(true);
        setFatalErrorSink([](const char* text) { messages().push_back(text); });
        setDebugTraceSink([](const char* text) { traces().push_back(text); });
    }
    ~FatalCapture() {
        setFatalErrorContinue(false);
        setFatalErrorSink(nullptr);
        setDebugTraceSink(nullptr);
    }
    FatalCapture(const FatalCapture&) = delete;
    FatalCapture& operator=(const FatalCapture&) = delete;

    // The fatal texts reported so far (traces of fatal errors are not repeated in traces()).
    static std::vector<std::string>& messages() {
        static std::vector<std::string> list;
        return list;
    }
    static std::vector<std::string>& traces() {
        static std::vector<std::string> list;
        return list;
    }
};
