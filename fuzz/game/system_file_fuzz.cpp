// Fuzz target: system.sav as found on disk (an LZE stream) and its decoded fields, read into the
// persistent data and the read-text record, then written back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_setup.h"
#include "game/game_state.h"
#include "game/system_file.h"
#include "res/lze.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size == 0) return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    if (data[0] & 1) {
        std::vector<uint8_t> decoded;
        if (lzeDecodeStrict(input, decoded).ok()) decodeSystemData(decoded);
    } else {
        decodeSystemData(input);
    }
    const std::vector<uint8_t> again = encodeSystemData();
    decodeSystemData(again);
    readTextRecord().clear();
    return 0;
}
