// Fuzz target: disassemble arbitrary bytes as a script; whenever they are in the tool layout,
// assembling the listing must give the same bytes back.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "res/scb.h"
#include "tools/scbtool/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    const std::span<const uint8_t> file(data, size);
    std::string listing, error;
    if (!disassembleScript(file, listing, error)) return 0;
    ScbScript script;
    if (!parseScb(file, script) || !script.hasToolLayout()) return 0;
    std::vector<uint8_t> again;
    if (!assembleScript(listing, again, error) || again != std::vector<uint8_t>(data, data + size)) std::abort();
    return 0;
}
