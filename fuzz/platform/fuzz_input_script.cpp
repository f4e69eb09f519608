// Fuzzes the test-mode input script parser: any text parses or fails cleanly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/test_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ScriptEvent> events;
    std::vector<int32_t> shots;
    std::string error;
    // The view carries the size, so NUL bytes reach the parser as text too.
    const bool parsed = parseInputScript(std::string_view(reinterpret_cast<const char*>(data), size), &events, &shots, &error);
    if (parsed) {
        for (const ScriptEvent& event : events) {
            // Every event of an accepted script must fall within frames 0..10000000, or the run
            // traps.
            if (event.frame < 0 || event.frame > 10000000) __builtin_trap();
        }
    } else if (error.empty()) {
        // A refused script must name its fault in error.
        __builtin_trap();
    }
    return 0;
}
