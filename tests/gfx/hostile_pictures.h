// Pictures whose headers claim more than their data holds, written byte by byte. Shared by the
// loader tests and the graphics fuzz seed writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "res/endian.h"

namespace hostile {

inline void putBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

inline void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    putBE32(out, static_cast<uint32_t>(body.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBE32(out, crc32(out.data() + typeAt, out.size() - typeAt));
}

// An 8-bit RGBA PNG that declares width x height but carries only `rows` zero rows, in one
// stored (uncompressed) deflate block that is not the last: the file ends where more data
// should follow. rows 0 leaves out the image data chunk altogether.
inline std::vector<uint8_t> truncatedPng(uint32_t width, uint32_t height, uint32_t rows) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBE32(header, width);
    putBE32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, no filter, no interlace
    pngChunk(out, "IHDR", header);
    if (rows == 0) return out;
    const uint32_t rowBytes = 1 + width * 4;  // filter byte + pixels
    std::vector<uint8_t> data = {0x78, 0x01};
    uint32_t left = rows * rowBytes;
    while (left > 0) {
        const uint32_t block = left < 65535 ? left : 65535;
        data.push_back(0);  // stored, not final
        data.insert(data.end(), {static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8),
                                 static_cast<uint8_t>(~block), static_cast<uint8_t>(~block >> 8)});
        data.insert(data.end(), block, 0);
        left -= block;
    }
    pngChunk(out, "IDAT", data);
    return out;
}

// A 4 x 4 RGBA PNG header followed by the start of an ancillary chunk that claims `length` bytes;
// the file ends 16 bytes into it.
inline std::vector<uint8_t> pngWithLongChunk(uint32_t length) {
    std::vector<uint8_t> out = truncatedPng(4, 4, 0);
    putBE32(out, length);
    out.insert(out.end(), {'t', 'e', 'S', 't'});
    out.insert(out.end(), 16, 0x41);
    return out;
}

// The 54 header bytes of a BMP file (pixel data at offset 54) with the given size and bit count,
// followed by `pixelBytes` zero bytes.
inline std::vector<uint8_t> bmpHeaderOnly(uint32_t width, uint32_t height, uint16_t bits, size_t pixelBytes = 0) {
    std::vector<uint8_t> out(54 + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    writeLE32(out.data() + 2, static_cast<uint32_t>(out.size()));
    writeLE32(out.data() + 10, 54);
    writeLE32(out.data() + 14, 40);
    writeLE32(out.data() + 18, width);
    writeLE32(out.data() + 22, height);
    out[26] = 1;
    out[28] = static_cast<uint8_t>(bits);
    out[29] = static_cast<uint8_t>(bits >> 8);
    return out;
}

struct Sample {
    std::string name;
    std::vector<uint8_t> bytes;
};

// BMP headers whose row size times height overflows 64-bit arithmetic, or comes close.
inline std::vector<Sample> overflowingBmps() {
    return {
        {"bmp_overflow_24", bmpHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF, 24)},
        {"bmp_overflow_8", bmpHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF, 8)},
        {"bmp_overflow_bits", bmpHeaderOnly(0x10000000, 0x7FFFFFFF, 0xFFFF)},
        {"bmp_overflow_wide", bmpHeaderOnly(0x7FFFFFFF, 1, 24, 64)},
        {"bmp_overflow_tall", bmpHeaderOnly(1, 0x7FFFFFFF, 1, 64)},
    };
}

// PNG headers that claim far more pixels than follow.
inline std::vector<Sample> greedyPngs() {
    return {
        {"png_claim_2g_no_data", truncatedPng(16384, 32767, 0)},
        {"png_claim_2g_two_rows", truncatedPng(16384, 32767, 2)},
        {"png_claim_tall_16_rows", truncatedPng(1024, 16000, 16)},
        {"png_claim_wide_no_data", truncatedPng(1000000, 536, 0)},
        {"png_chunk_claims_2g", pngWithLongChunk(0x7FFFFFF0)},
    };
}

}  // namespace hostile
