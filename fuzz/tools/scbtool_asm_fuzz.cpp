// Fuzz target: assemble arbitrary text as a listing; what assembles must disassemble.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "tools/scbtool/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> script;
    std::string error;
    if (!assembleScript(text, script, error)) return 0;
    std::string listing;
    if (!disassembleScript(script, listing, error)) std::abort();
    return 0;
}
