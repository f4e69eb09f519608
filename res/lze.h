// LZE: the engine's LZ77 stream format (gamma-coded tokens in 16-bit big-endian words, 32 KiB blocks).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "res/stream.h"

inline constexpr uint16_t kLzeStreamMagic = 0x6C7A;  // "lz"
inline constexpr uint16_t kLzeBlockMagic = 0x7A65;   // "ze"
inline constexpr int32_t kLzeBlockSize = 32768;

// Reads MSB-first bits from 16-bit big-endian words of a source stream.
struct BitReader {
    explicit BitReader(lmfSTREAM* stream) : source(lmfStreamRetain(stream)) {}
    ~BitReader() { lmfStreamRelease(source); }
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    lmfSTREAM* source;
    uint32_t buffer = 0;  // unread bits in the low 16 bits, next bit at bit 15
    int32_t count = 0;    // valid unread bits, 0..16
};

// Writes MSB-first bits as 16-bit big-endian words to a sink stream; finishes the last word
// when it goes (if the sink is a writer).
struct BitWriter {
    explicit BitWriter(lmfSTREAM* stream) : sink(lmfStreamRetain(stream)) {}
    ~BitWriter();
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    lmfSTREAM* sink;
    uint32_t buffer = 0;  // bits accumulate from bit 31 downwards
    int32_t count = 0;    // 0..15 between calls
};

// Decodes one block's tokens into destination (blockLength bytes, at most 32768). Returns false
// when the data cannot be a valid block (a gamma code of 16 or more zero bits, a literal run past
// the block end, a distance before the block start); the caller reports "lze out of sync".
// A match that runs past the block end is cut there (traced, not an error).
// matchCut (when given) is set when a match was cut.
bool lzeDecodeBlock(BitReader& reader, uint8_t* destination, int32_t blockLength, bool* matchCut = nullptr);

// Emits one block's tokens for source[0, length), length at most 32768. The encoder may read up
// to two bytes past length; they must be readable (the writer's window has room).
void lzeEncodeBlock(const uint8_t* source, int32_t length, BitWriter& writer);

// LZE reader over source ("stream is not lze" when the magic is wrong) and writer into sink
// (which must support tell and seek). Both take their own reference.
lmfSTREAM* lmfStreamOpenLze(lmfSTREAM* source);
lmfSTREAM* lmfStreamCreateLze(lmfSTREAM* sink);

// Strict decoding for tools that must tell a damaged stream from a good one. The reader above
// reads missing words as 0xEEEE and stops quietly; this decoder fails instead.
enum class LzeStrictStatus {
    Ok,         // exactly the stream's total size was decoded from complete blocks
    NotLze,     // the stream magic is wrong
    Truncated,  // the input ended before the total size was decoded (inside a block or between blocks)
    Corrupt,    // a bad block magic or length, a block that cannot be decoded, or blocks past the total
    Stopped,    // the sink refused the bytes
};
struct LzeStrictResult {
    LzeStrictStatus status = LzeStrictStatus::Ok;
    uint32_t total = 0;      // the stream's total-size field (0 when not read)
    uint64_t decoded = 0;    // bytes handed to the sink
    bool matchCut = false;   // a match ran past its block's end and was cut (data of an old encoder)
    bool ok() const { return status == LzeStrictStatus::Ok; }
    // What went wrong, for messages, e.g. "truncated lze stream: 100 of 5000 bytes".
    std::string describe() const;
};
// Receives decoded bytes one block at a time; false stops the decoding.
using LzeSink = std::function<bool(const uint8_t* bytes, int32_t length)>;
// Decodes a whole LZE stream from source (positioned at its magic). Only complete, valid blocks
// reach the sink, so on failure the sink holds a correct prefix. The source is read with
// lmfStreamRead in windows of up to 32768 bytes (so bytes after the stream may be consumed).
LzeStrictResult lzeDecodeStrict(lmfSTREAM* source, const LzeSink& sink);
// The same over bytes in memory, appending to output.
LzeStrictResult lzeDecodeStrict(std::span<const uint8_t> stream, std::vector<uint8_t>& output);
