// Fuzz target: the LZE reader over arbitrary bytes, read to the end, rewound and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_setup.h"
#include "res/lze.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    StreamRef memory(lmfStreamOpenMemory(data, static_cast<int32_t>(size)));
    StreamRef buffered(lmfStreamBufferedReader(memory.get(), 64));
    StreamRef reader(lmfStreamOpenLze(buffered.get()));
    if (!reader) return 0;
    uint8_t chunk[4096];
    for (int pass = 0; pass < 2; ++pass) {
        while (lmfStreamRead(reader.get(), chunk, sizeof chunk) > 0) {
        }
        lmfStreamSeek(reader.get(), 0);
    }
    return 0;
}
