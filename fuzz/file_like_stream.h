// Fuzz-only stream: bytes in memory read the way a file reader reads them. A memory reader
// reports its end at once (its whole data is its window), so a buffered reader over it looks
// finished after its first window; this one reports the end only once every byte was read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "res/stream.h"

struct FileLikeMemoryStream : lmfSTREAM {
    FileLikeMemoryStream(const uint8_t* bytes, int32_t size) : lmfSTREAM(&kOps), data(bytes), length(std::max(size, 0)) {}
    const uint8_t* data;
    int32_t length;
    int32_t position = 0;

    static int32_t read(lmfSTREAM* stream, void* destination, int32_t count) {
        auto* self = static_cast<FileLikeMemoryStream*>(stream);
        const int32_t got = std::clamp(self->length - self->position, 0, std::max(count, 0));
        if (got > 0) std::memcpy(destination, self->data + self->position, static_cast<size_t>(got));
        self->position += got;
        return got;
    }
    static bool atEnd(lmfSTREAM* stream) {
        auto* self = static_cast<FileLikeMemoryStream*>(stream);
        return self->position >= self->length;
    }
    static int32_t size(lmfSTREAM* stream) { return static_cast<FileLikeMemoryStream*>(stream)->length; }
    static int32_t tell(lmfSTREAM* stream) { return static_cast<FileLikeMemoryStream*>(stream)->position; }
    static int32_t seek(lmfSTREAM* stream, int32_t to) {
        auto* self = static_cast<FileLikeMemoryStream*>(stream);
        if (to < 0 || to > self->length) return -1;
        self->position = to;
        return to;
    }
    static constexpr lmfSTREAM_OPS kOps = {nullptr, read, atEnd, size, tell, seek, nullptr, nullptr, nullptr};
};
