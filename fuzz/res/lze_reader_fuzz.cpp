// Fuzz target: the LZE reader over arbitrary bytes, read to the end, rewound and read again; then
// the strict decoder over the same bytes, which must agree with the reader on complete streams.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "file_like_stream.h"
#include "fuzz_setup.h"
#include "res/lze.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    // Through a small buffered reader over a stream that ends as a file does, so that blocks
    // spanning many windows are decoded to the end (a memory reader would end the stream early).
    StreamRef file(new FileLikeMemoryStream(data, static_cast<int32_t>(size)));
    StreamRef buffered(lmfStreamBufferedReader(file.get(), 64));
    StreamRef reader(lmfStreamOpenLze(buffered.get()));
    std::vector<uint8_t> first;
    if (reader) {
        uint8_t chunk[4096];
        for (int pass = 0; pass < 2; ++pass) {
            int32_t got;
            while ((got = lmfStreamRead(reader.get(), chunk, sizeof chunk)) > 0) {
                if (pass == 0) first.insert(first.end(), chunk, chunk + got);
            }
            lmfStreamSeek(reader.get(), 0);
        }
    }
    std::vector<uint8_t> strict;
    const LzeStrictResult result = lzeDecodeStrict(std::span<const uint8_t>(data, size), strict);
    if (strict.size() != result.decoded || result.decoded > result.total) __builtin_trap();
    // What the strict decoder accepts, the reader delivers identically.
    if (result.ok() && first != strict) __builtin_trap();
    return 0;
}
