// Byte-order helpers for file formats: big-endian (archives, LZE) and little-endian (scripts,
// saves, BMP, WAVE) reads and writes over raw bytes and growing buffers.
#pragma once

#include <cstdint>
#include <vector>

// The first byte shifts as an int, so 0x12,0x34 gives 0x1234 with nothing lost.
inline uint16_t readBE16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }
// Fills the low 24 bits only: bytes 01 02 03 give 0x00010203.
inline uint32_t readBE24(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 16) | (static_cast<uint32_t>(bytes[1]) << 8) | bytes[2];
}
inline uint32_t readBE32(const uint8_t* bytes) {
    // Each byte is widened to uint32_t before shifting, so a first byte of 0x80 or more does not
    // overflow a signed int.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}
inline uint16_t readLE16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
inline uint32_t readLE32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Stores the low 24 bits; any higher bits of value are dropped.
inline void writeBE24(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 16);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value);
}
inline void writeBE32(uint8_t* bytes, uint32_t value) {
    // Shifts of 24, 16, 8 and 0 put the most significant byte first.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
inline void writeLE16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}
inline void writeLE32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The growing-buffer form of writeBE24, with the same byte order.
inline void appendBE24(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
// Takes a uint32_t but appends only its low 16 bits, low byte first.
inline void appendLE16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
// 0x11223344 is appended as 44 33 22 11.
inline void appendLE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
