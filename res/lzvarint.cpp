// LZ-varint, the member encoding with base-128 numbers and an 8192-byte window: decoder and encoder.
#include <algorithm>
#include <array>

#include "res/archive.h"

namespace {

// Distances the decoder reads are reduced into 1..8192 by this size; the encoder only emits
// distances up to 8191, so its distances pass through that reduction unchanged.
constexpr int32_t kWindowSize = 8192;
// NumberReader rejects any number at or above 2^31, checking after each added group and each
// shift, so its uint64_t accumulator never exceeds 2^38.
constexpr uint32_t kNumberLimit = 0x80000000u;
// Shorter matches are sent as literals; it is also the number of bytes hashAt reads, so positions
// with fewer than four bytes left are never hashed.
constexpr int32_t kMinMatch = 4;
constexpr int32_t kHashBits = 14;
// At most 32 chain candidates are compared per position, which bounds encoder time on repetitive
// data at the cost of sometimes missing the longest match.
constexpr int32_t kChainDepth = 32;

// Consumes the stream front to back: base-128 numbers, most significant group first with the high
// bit set on every byte but the last, and runs of raw literal bytes.
class NumberReader {
public:
    explicit NumberReader(std::span<const uint8_t> input) : input_(input) {}

    // False at the end of the input or for a number of 2^31 or more.
    bool number(uint32_t& value) {
        uint64_t result = 0;
        for (;;) {
            if (position_ >= input_.size()) return false;
            const uint8_t byte = input_[position_++];
            // Example: bytes 0x81 0x05 give 1, then 1 × 128 = 128, then 128 + 5 = 133.
            result += byte & 0x7F;
            if (result >= kNumberLimit) return false;
            if (byte < 0x80) break;
            result *= 128;
            if (result >= kNumberLimit) return false;
        }
        value = static_cast<uint32_t>(result);
        return true;
    }
    // Takes count literal bytes, copied to out unless it is null.
    bool literals(uint32_t count, uint8_t* out) {
        // Compared with the remaining byte count instead of position_ + count, so a huge count
        // cannot wrap around.
        if (count > input_.size() - position_) return false;
        if (out) std::copy_n(input_.begin() + static_cast<ptrdiff_t>(position_), count, out);
        position_ += count;
        return true;
    }

private:
    std::span<const uint8_t> input_;
    size_t position_ = 0;
};

// Writes what NumberReader::number reads: groups are collected low first and emitted high first.
// Example: 133 gives groups 5 and 1, written 0x81 0x05; zero writes the single byte 0x00. Five
// groups cover all 32 bits.
void putNumber(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Reads four bytes little-endian, so the caller must ensure position + 4 <= size; the top 14 bits
// of the multiplied value pick one of 16384 buckets.
inline uint32_t hashAt(std::span<const uint8_t> data, size_t position) {
    const uint32_t value = data[position] | (data[position + 1] << 8) | (data[position + 2] << 16) |
                           (static_cast<uint32_t>(data[position + 3]) << 24);
    return (value * 2654435761u) >> (32 - kHashBits);
}

// One walk of the stream for both the count and the decode, so that they cannot disagree.
// Without output, only the bytes a decode would produce are counted: nothing is written.
int32_t walkLzVarint(std::span<const uint8_t> input, uint8_t* output, uint32_t capacity) {
    NumberReader reader(input);
    uint32_t produced = 0;
    // Each token is a literal count, the literal bytes, a distance and a length; distance 0 with
    // length 0 ends the stream and returns the byte count, and any failed read or overrun returns
    // -1.
    for (;;) {
        uint32_t literals, distance, length;
        if (!reader.number(literals)) return -1;
        // Checked before any literal is copied, so output is never written past capacity; capacity
        // - produced cannot wrap because produced never exceeds capacity.
        if (literals > capacity - produced) return -1;
        if (!reader.literals(literals, output ? output + produced : nullptr)) return -1;
        produced += literals;
        if (!reader.number(distance) || !reader.number(length)) return -1;
        if (distance == 0 && length == 0) return static_cast<int32_t>(produced);
        // A zero length copies nothing, so its distance is not checked.
        if (length == 0) continue;
        // The window holds the last 8192 bytes, so a distance reaches back ((d - 1) mod 8192) + 1.
        const uint32_t back = distance == 0 ? kWindowSize : ((distance - 1) % kWindowSize) + 1;
        if (back > produced || length > capacity - produced) return -1;
        if (output) {
            uint8_t* out = output + produced;
            // Copied forward one byte at a time so overlapping copies repeat recent output: back 1
            // with length 5 repeats the last byte five times.
            for (uint32_t i = 0; i < length; ++i) out[i] = out[static_cast<ptrdiff_t>(i) - back];
        }
        produced += length;
    }
}

}  // namespace

int32_t lzVarintDecode(std::span<const uint8_t> input, std::span<uint8_t> output) {
    // Capacity is capped at INT32_MAX so the produced count always fits the int32_t result.
    return walkLzVarint(input, output.data(), static_cast<uint32_t>(std::min<size_t>(output.size(), INT32_MAX)));
}

int32_t lzVarintDecodedSize(std::span<const uint8_t> input, int32_t limit) {
    // A negative limit becomes 0, so only a stream that decodes to no bytes gives a size.
    return walkLzVarint(input, nullptr, static_cast<uint32_t>(std::max(limit, 0)));
}

std::optional<std::vector<uint8_t>> lzVarintDecodeAll(std::span<const uint8_t> input, int32_t limit) {
    // Sizing first allocates the vector once; the second walk reads the same input with exactly
    // that capacity, so its result is not checked.
    const int32_t size = lzVarintDecodedSize(input, limit);
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> output(static_cast<size_t>(size));
    lzVarintDecode(input, output);
    return output;
}

std::vector<uint8_t> lzVarintEncode(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    // heads holds the newest position inserted for each bucket and links chains each position to
    // the previous one in its bucket, so chains run newest to oldest.
    std::vector<int32_t> heads(1u << kHashBits, -1);
    std::vector<int32_t> links(data.size(), -1);
    size_t literalStart = 0;
    size_t position = 0;
    auto insert = [&](size_t at) {
        if (at + kMinMatch > data.size()) return;
        const uint32_t hash = hashAt(data, at);
        links[at] = heads[hash];
        heads[hash] = static_cast<int32_t>(at);
    };
    while (position < data.size()) {
        size_t bestLength = 0;
        size_t bestDistance = 0;
        if (position + kMinMatch <= data.size()) {
            int32_t candidate = heads[hashAt(data, position)];
            for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth, candidate = links[static_cast<size_t>(candidate)]) {
                const size_t distance = position - static_cast<size_t>(candidate);
                // Later candidates are only farther back, so the first one beyond 8191 ends the
                // search.
                if (distance > static_cast<size_t>(kWindowSize - 1)) break;
                size_t length = 0;
                const size_t limit = data.size() - position;
                while (length < limit && data[static_cast<size_t>(candidate) + length] == data[position + length]) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        if (bestLength >= static_cast<size_t>(kMinMatch)) {
            putNumber(out, static_cast<uint32_t>(position - literalStart));
            out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(literalStart), data.begin() + static_cast<ptrdiff_t>(position));
            putNumber(out, static_cast<uint32_t>(bestDistance));
            putNumber(out, static_cast<uint32_t>(bestLength));
            // Every matched position is hashed too, so later searches can find matches that start
            // inside this one.
            for (size_t i = 0; i < bestLength; ++i) insert(position + i);
            position += bestLength;
            literalStart = position;
        } else {
            insert(position);
            ++position;
        }
    }
    // The last token carries the trailing literals and the 0, 0 end marker; empty data encodes as
    // three zero bytes.
    putNumber(out, static_cast<uint32_t>(position - literalStart));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(literalStart), data.end());
    putNumber(out, 0);
    putNumber(out, 0);
    return out;
}
