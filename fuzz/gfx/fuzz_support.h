// Shared by the graphics fuzz targets: the common set-up, and skipping pictures that declare more
// pixels than a fuzz run can hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_setup.h"

// True when the PNG header of data declares a picture small enough for the run (the decoder
// itself accepts up to 2 GB of pixels, more than a fuzzer's memory limit).
inline bool pngSizeAcceptable(const uint8_t* data, size_t size) {
    constexpr uint64_t kMaxPixels = 1u << 20;
    if (size < 24) return true;
    auto be32 = [&](size_t at) {
        return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
    };
    return uint64_t{be32(16)} * be32(20) <= kMaxPixels;
}
