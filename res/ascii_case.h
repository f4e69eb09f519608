// Case-blind comparison of the game's names (scripts, pictures, archive members): only ASCII
// letters fold, so the bytes of GBK text compare as they are whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint8_t foldCase(uint8_t byte) { return (byte >= 'A' && byte <= 'Z') ? static_cast<uint8_t>(byte + 32) : byte; }

// True when the two NUL-terminated names are equal but for the case of ASCII letters, over at most
// their first `limit` characters.
inline bool equalNoCase(const char* a, const char* b, size_t limit = SIZE_MAX) {
    for (size_t i = 0; i < limit; ++i) {
        const uint8_t left = foldCase(static_cast<uint8_t>(a[i]));
        if (left != foldCase(static_cast<uint8_t>(b[i]))) return false;
        if (left == 0) return true;
    }
    return true;
}
