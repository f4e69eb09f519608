// Fuzz target: the LZ-varint decoder and its size count, which must agree; the first byte picks
// the output size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "res/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> output(static_cast<size_t>(data[0]) * 97);
    const std::span<const uint8_t> stream(data + 1, size - 1);
    const int32_t produced = lzVarintDecode(stream, output);
    if (produced > static_cast<int32_t>(output.size())) __builtin_trap();
    if (lzVarintDecodedSize(stream, static_cast<int32_t>(output.size())) != produced) __builtin_trap();
    return 0;
}
