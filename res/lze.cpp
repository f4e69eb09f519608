// LZE: bit reader and writer, the block decoder, the lazy-evaluating encoder, and the two stream classes.
#include "res/lze.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "res/fatal.h"

namespace {

constexpr uint16_t kEmpty = 0xFFFF;
constexpr int32_t kMaxMatch = 32;
constexpr int32_t kMaxChainCandidates = 256;  // links followed after the head
constexpr int32_t kHashEntries = 32768;
constexpr int32_t kPairEntries = 65536;

// ---- bits -----------------------------------------------------------------------------------------

inline uint32_t readBits(BitReader& reader, int32_t n) {
    reader.count -= n;
    reader.buffer <<= n;
    if (reader.count < 0) {
        reader.buffer |= static_cast<uint32_t>(lmfStreamGetBE16(reader.source)) << (-reader.count);
        reader.count += 16;
    }
    const uint32_t result = reader.buffer >> 16;
    reader.buffer &= 0xFFFF;
    return result;
}

inline int32_t countZeros(BitReader& reader) {
    int32_t total = 0;
    for (;;) {
        const uint32_t bits = reader.buffer & 0xFFFF;
        int32_t zeros = bits ? __builtin_clz(bits) - 16 : 16;
        zeros = std::min(zeros, reader.count);
        reader.count -= zeros;
        total += zeros;
        if (reader.count != 0) {
            reader.buffer <<= zeros;
            return total;
        }
        reader.buffer = lmfStreamGetBE16(reader.source);
        reader.count = 16;
        if (total >= 16) return total;  // no valid code has this many; stop reading
    }
}

// False for a code of 16 or more leading zeros, which no writer produces.
inline bool readGamma(BitReader& reader, uint32_t& value) {
    const int32_t zeros = countZeros(reader);
    if (zeros >= 16) return false;
    value = readBits(reader, zeros + 1);
    return true;
}

// Reads `count` literal bytes. The bit stream is a plain MSB-first byte stream (the words are
// big-endian), so when the source window holds every word the run needs, the bytes are shifted
// straight out of it; otherwise they go through readBits. Either way exactly the words the run
// needs are consumed.
void readLiterals(BitReader& reader, uint8_t* out, uint32_t count) {
    const int64_t need = 8 * static_cast<int64_t>(count) - reader.count;  // bits wanted from the source
    lmfSTREAM* source = reader.source;
    const int64_t words = need > 0 ? (need + 15) / 16 : 0;
    if (words == 0 || source->windowEnd - source->cursor < 2 * words) {
        for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(readBits(reader, 8));
        return;
    }
    const uint8_t* bytes = source->cursor;
    const int32_t whole = reader.count / 8;  // full bytes still in the bit buffer
    const int32_t shift = reader.count % 8;  // leftover bits after them
    uint32_t buffered = reader.buffer & 0xFFFF;
    int32_t done = 0;
    for (; done < whole; ++done) {
        out[done] = static_cast<uint8_t>(buffered >> 8);
        buffered = (buffered << 8) & 0xFFFF;
    }
    const int32_t fromSource = static_cast<int32_t>(count) - done;
    if (shift == 0) {
        std::memcpy(out + done, bytes, static_cast<size_t>(fromSource));
    } else {
        const uint32_t leftover = buffered >> (16 - shift);  // right-aligned
        uint8_t* __restrict to = out + done;
        const uint8_t* __restrict from = bytes;
        to[0] = static_cast<uint8_t>((leftover << (8 - shift)) | (from[0] >> shift));
        const uint32_t up = 8 - static_cast<uint32_t>(shift), down = static_cast<uint32_t>(shift);
        // Seven output bytes per 64-bit load: bytes i-1..i+6 shifted left by `up` bits.
        int32_t i = 1;
        for (; i + 8 <= fromSource; i += 7) {
            uint64_t word;
            std::memcpy(&word, from + i - 1, 8);
            word = __builtin_bswap64(__builtin_bswap64(word) << up);
            std::memcpy(to + i, &word, 8);
        }
        for (; i < fromSource; ++i) {
            to[i] = static_cast<uint8_t>((from[i - 1] << up) | (from[i] >> down));
        }
    }
    const int32_t consumed = static_cast<int32_t>(2 * words);
    const uint32_t lastWord = (static_cast<uint32_t>(bytes[consumed - 2]) << 8) | bytes[consumed - 1];
    reader.count = static_cast<int32_t>(16 * words - need);
    reader.buffer = (lastWord << (16 - reader.count)) & 0xFFFF;
    source->cursor += consumed;
}

inline int32_t bitLength(uint32_t value) { return 32 - __builtin_clz(value); }
inline int32_t gammaCost(uint32_t value) { return 2 * bitLength(value) - 1; }

inline void putWord(BitWriter& writer) {
    lmfStreamPutBE16(writer.sink, static_cast<uint16_t>(writer.buffer >> 16));
    writer.buffer <<= 16;
    writer.count -= 16;
}

inline void putZeros(BitWriter& writer, int32_t n) {
    writer.count += n;
    while (writer.count >= 16) putWord(writer);
}

// ---- encoder --------------------------------------------------------------------------------------

// The hash chain of a position is every earlier position of the block with the same 3-byte hash,
// nearest first. The hash is a function of the position's own bytes, so the chains are laid out
// once per block: positions sorted by hash (then position), and a position's chain is the run just
// before its own slot in that order. Walking it reads memory in sequence instead of following
// links from one random place to the next.
struct EncoderTables {
    uint16_t bySlot[kLzeBlockSize];           // positions sorted by hash, then by position
    uint16_t slotOf[kLzeBlockSize];           // each position's index in bySlot
    uint16_t chainStart[kLzeBlockSize];       // first slot of each position's hash
    uint32_t bucketFill[kHashEntries + 1];    // per hash: count, then next free slot while sorting
    uint16_t hashOf[kLzeBlockSize];
    uint16_t pairTable[kPairEntries];
    uint16_t byteTable[256];
    uint8_t block[kLzeBlockSize + 40];  // the block, then zeros (hash look-ahead, word compares)
    int32_t length;

    void layOutChains() {
        std::memset(bucketFill, 0, sizeof bucketFill);
        for (int32_t p = 0; p < length; ++p) {
            const uint32_t hash = ((block[p] << 10) + (block[p + 1] << 5) + block[p + 2]) & 0x7FFF;
            hashOf[p] = static_cast<uint16_t>(hash);
            ++bucketFill[hash + 1];
        }
        for (int32_t h = 1; h <= kHashEntries; ++h) bucketFill[h] += bucketFill[h - 1];  // bucket starts
        for (int32_t p = 0; p < length; ++p) {
            const uint32_t hash = hashOf[p];
            chainStart[p] = static_cast<uint16_t>(bucketFill[hash]);
        }
        for (int32_t p = 0; p < length; ++p) {
            const uint32_t slot = bucketFill[hashOf[p]]++;
            bySlot[slot] = static_cast<uint16_t>(p);
            slotOf[p] = static_cast<uint16_t>(slot);
        }
    }
};

struct Match {
    int32_t length = 0;
    int32_t position = 0;
};

// Number of equal leading bytes, at most limit (<= 32); reads up to 8 bytes past limit.
inline int32_t commonLength(const uint8_t* left, const uint8_t* right, int32_t limit) {
    int32_t equal = 0;
    while (equal < limit) {
        uint64_t a, b;
        std::memcpy(&a, left + equal, 8);
        std::memcpy(&b, right + equal, 8);
        const uint64_t difference = a ^ b;
        if (difference != 0) return std::min(limit, equal + (__builtin_ctzll(difference) >> 3));
        equal += 8;
    }
    return limit;
}

// Records q in the pair and byte tables (the hash chains are laid out in advance).
inline void recordPosition(EncoderTables& tables, int32_t q) {
    const uint8_t* bytes = tables.block;
    tables.pairTable[(bytes[q] << 8) | bytes[q + 1]] = static_cast<uint16_t>(q);
    tables.byteTable[bytes[q]] = static_cast<uint16_t>(q);
}

// Finds the longest match at q (limit > 0) among the nearest 257 positions of its hash chain,
// the nearest of equal length winning, then the pair and byte tables; and records q.
Match findMatch(EncoderTables& tables, int32_t q, int32_t limit) {
    const uint8_t* bytes = tables.block;
    Match best;
    limit = std::min(limit, kMaxMatch);
    const int32_t slot = tables.slotOf[q];
    const int32_t first = std::max<int32_t>(tables.chainStart[q], slot - (kMaxChainCandidates + 1));
    int32_t i = slot - 1;
    // Until something matches, every candidate is measured.
    for (; i >= first; --i) {
        const int32_t candidate = tables.bySlot[i];
        const int32_t equal = commonLength(bytes + candidate, bytes + q, limit);
        if (equal > 0) {
            best.length = equal;
            best.position = candidate;
            --i;
            break;
        }
    }
    if (best.length < limit) {
        // A candidate that differs at the best length so far cannot beat it (nor reach limit).
        uint8_t next = bytes[q + best.length];
        for (; i >= first; --i) {
            const int32_t candidate = tables.bySlot[i];
            if (bytes[candidate + best.length] != next) continue;
            const int32_t equal = commonLength(bytes + candidate, bytes + q, limit);
            if (equal > best.length) {
                best.length = equal;
                best.position = candidate;
                if (equal == limit) break;
                next = bytes[q + equal];
            }
        }
    }
    if (best.length <= 2) {
        const uint16_t pair = tables.pairTable[(bytes[q] << 8) | bytes[q + 1]];
        if (limit >= 2 && pair != kEmpty) {
            best.length = 2;
            best.position = pair;
        } else if (best.length <= 1 && tables.byteTable[bytes[q]] != kEmpty) {
            best.length = 1;
            best.position = tables.byteTable[bytes[q]];
        }
    }
    recordPosition(tables, q);
    return best;
}

class BlockEncoder {
public:
    BlockEncoder(EncoderTables& tables, BitWriter& writer) : tables_(tables), writer_(writer) {}

    void run() {
        start();
        const int32_t length = tables_.length;
        int32_t q = 0;
        while (q < length) {
            const Match match = findMatch(tables_, q, length - q);
            const int32_t gain = match.length == 0 ? 0
                                                   : 8 * match.length - gammaCost(literalCount_ + 1) -
                                                         gammaCost(static_cast<uint32_t>(q - match.position)) -
                                                         gammaCost(static_cast<uint32_t>(match.length));
            if (pendingLength_ > 0 && pendingGain_ >= gain - 8) {
                const int32_t step = pendingLength_ - 1;  // the pending match began one position before q
                emitMatch(pendingDistance_, pendingLength_);
                q = advance(q, step);
            } else if (gain <= 0) {
                literals_[literalCount_++] = tables_.block[q];
                q = advance(q, 1);
            } else {
                if (pendingLength_ > 0) {
                    literals_[literalCount_++] = tables_.block[q - 1];
                    pendingLength_ = 0;
                }
                if (match.length >= 2 && match.length < 16) {
                    pendingLength_ = match.length;
                    pendingDistance_ = q - match.position;
                    pendingGain_ = gain;
                    q = advance(q, 1);
                } else {
                    emitMatch(q - match.position, match.length);
                    q = advance(q, match.length);
                }
            }
        }
        if (pendingLength_ > 0) emitMatch(pendingDistance_, pendingLength_);
        if (literalCount_ > 0) emitLiterals();
        finish();
    }

private:
    // Moves q forward by k, recording every position passed over but the last.
    int32_t advance(int32_t q, int32_t k) {
        for (int32_t i = 1; i < k; ++i) recordPosition(tables_, q + i);
        return q + k;
    }

    // Bits are gathered 64 at a time and the words kept in a local buffer that goes to the sink in
    // one write: the same words, in the same order, as writing each through the bit writer. The
    // writer keeps the last partial word, as if the bits had gone through it.
    void put(int32_t n, uint32_t value) {  // 1 <= n <= 32, value < 2^n
        bitCount_ += n;
        bits_ |= static_cast<uint64_t>(value) << (64 - bitCount_);
        if (bitCount_ >= 32) spill();
    }
    void putZeros(int32_t n) {
        bitCount_ += n;
        if (bitCount_ >= 32) spill();
    }
    void spill() {
        const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(bits_ >> 32));
        std::memcpy(out_ + outLength_, &word, 4);
        outLength_ += 4;
        bits_ <<= 32;
        bitCount_ -= 32;
        if (outLength_ >= kOutFlush) flushOut();
    }
    void putGamma(uint32_t value) {
        const int32_t length = bitLength(value);
        putZeros(length - 1);
        put(length, value);
    }
    void flushOut() {
        lmfStreamWrite(writer_.sink, out_, outLength_);
        outLength_ = 0;
    }
    void start() {
        bits_ = static_cast<uint64_t>(writer_.buffer) << 32;
        bitCount_ = writer_.count;
    }
    void finish() {
        while (bitCount_ >= 16) {
            const uint16_t word = __builtin_bswap16(static_cast<uint16_t>(bits_ >> 48));
            std::memcpy(out_ + outLength_, &word, 2);
            outLength_ += 2;
            bits_ <<= 16;
            bitCount_ -= 16;
        }
        flushOut();
        writer_.buffer = static_cast<uint32_t>(bits_ >> 32);
        writer_.count = bitCount_;
    }

    void emitLiterals() {
        putGamma(static_cast<uint32_t>(literalCount_ + 1));
        int32_t i = 0;
        for (; i + 4 <= literalCount_; i += 4) {
            uint32_t four;
            std::memcpy(&four, literals_ + i, 4);
            put(32, __builtin_bswap32(four));
        }
        for (; i < literalCount_; ++i) put(8, literals_[i]);
        literalCount_ = 0;
    }

    void emitMatch(int32_t distance, int32_t length) {
        emitLiterals();
        putGamma(static_cast<uint32_t>(distance));
        putGamma(static_cast<uint32_t>(length));
        pendingLength_ = 0;
    }

    static constexpr int32_t kOutFlush = 16384;
    uint8_t out_[kOutFlush + 8];
    uint64_t bits_ = 0;     // pending bits from bit 63 downwards
    int32_t bitCount_ = 0;  // 0..31 between calls
    int32_t outLength_ = 0;
    EncoderTables& tables_;
    BitWriter& writer_;
    uint8_t literals_[kLzeBlockSize];
    int32_t literalCount_ = 0;
    int32_t pendingLength_ = 0;
    int32_t pendingDistance_ = 0;
    int32_t pendingGain_ = 0;
};

// ---- reader and writer streams --------------------------------------------------------------------

struct LzeReader : lmfSTREAM {
    LzeReader(lmfSTREAM* from, uint32_t totalSize, int32_t startPosition)
        : lmfSTREAM(&kOps), source(lmfStreamRetain(from)), window(new uint8_t[kLzeBlockSize]), total(totalSize),
          start(startPosition) {}
    lmfSTREAM* source;
    std::unique_ptr<uint8_t[]> window;
    uint32_t total;
    uint32_t produced = 0;
    int32_t start;
    static const lmfSTREAM_OPS kOps;
};

bool lzeReaderFill(lmfSTREAM* stream) {
    LzeReader* self = static_cast<LzeReader*>(stream);
    if (self->produced >= self->total) return false;
    lmfSTREAM* source = self->source;
    // An empty window is refilled before atEnd is asked: a wrapper's atEnd speaks for its inner
    // stream (a buffered reader over memory says "at end" while its next window still has data).
    if (source->cursor >= source->windowEnd && !(source->ops->fill && source->ops->fill(source)) && source->ops->atEnd &&
        source->ops->atEnd(source))
        return false;
    if (lmfStreamGetBE16(source) != kLzeBlockMagic) {
        fatalError("lze out of sync");
        return false;
    }
    const int32_t length = lmfStreamGetBE16(source);
    if (length > kLzeBlockSize) {
        fatalError("lze out of sync");
        return false;
    }
    bool decoded;
    {
        BitReader reader(source);
        decoded = lzeDecodeBlock(reader, self->window.get(), length);
    }
    if (!decoded) {
        fatalError("lze out of sync");
        return false;
    }
    self->cursor = self->window.get();
    self->windowEnd = self->window.get() + length;
    self->produced += static_cast<uint32_t>(length);
    return true;
}

bool lzeReaderAtEnd(lmfSTREAM* stream) {
    const LzeReader* self = static_cast<LzeReader*>(stream);
    return self->produced >= self->total;
}
int32_t lzeReaderSize(lmfSTREAM* stream) { return static_cast<int32_t>(static_cast<LzeReader*>(stream)->total); }
int32_t lzeReaderTell(lmfSTREAM*) { return 0; }
int32_t lzeReaderSeek(lmfSTREAM* stream, int32_t) {
    LzeReader* self = static_cast<LzeReader*>(stream);
    if (self->start < 0) return -1;  // no start position to return to
    lmfStreamSeek(self->source, self->start);
    self->produced = 0;
    self->cursor = self->windowEnd = self->window.get() + kLzeBlockSize;
    return 0;
}
void lzeReaderClose(lmfSTREAM* stream) { lmfStreamRelease(static_cast<LzeReader*>(stream)->source); }

const lmfSTREAM_OPS LzeReader::kOps = {lzeReaderFill, nullptr,        lzeReaderAtEnd, lzeReaderSize, lzeReaderTell,
                                       lzeReaderSeek, lzeReaderClose, nullptr,        nullptr};

constexpr int32_t kWriterAllocation = 65536;

struct LzeWriter : lmfSTREAM {
    LzeWriter(lmfSTREAM* to, int32_t sizeField)
        : lmfSTREAM(&kOps), sink(lmfStreamRetain(to)), window(new uint8_t[kWriterAllocation]), sizeFieldPosition(sizeField) {
        cursor = window.get();
        windowEnd = window.get() + kLzeBlockSize;
    }
    lmfSTREAM* sink;
    std::unique_ptr<uint8_t[]> window;
    uint32_t total = 0;
    int32_t sizeFieldPosition;
    static const lmfSTREAM_OPS kOps;
};

bool lzeWriterFlush(lmfSTREAM* stream) {
    LzeWriter* self = static_cast<LzeWriter*>(stream);
    const int32_t length = static_cast<int32_t>(self->cursor - self->window.get());
    self->total += static_cast<uint32_t>(length);
    lmfStreamPutBE16(self->sink, kLzeBlockMagic);
    lmfStreamPutBE16(self->sink, static_cast<uint16_t>(length));
    {
        BitWriter writer(self->sink);
        lzeEncodeBlock(self->window.get(), length, writer);
    }
    self->cursor = self->window.get();
    return true;
}

void lzeWriterClose(lmfSTREAM* stream) {
    LzeWriter* self = static_cast<LzeWriter*>(stream);
    lzeWriterFlush(stream);
    lmfSTREAM* sink = self->sink;
    const int32_t end = lmfStreamTell(sink);
    lmfStreamSeek(sink, self->sizeFieldPosition);
    lmfStreamPutBE32(sink, self->total);
    lmfStreamSeek(sink, end);
    lmfStreamRelease(sink);
}

const lmfSTREAM_OPS LzeWriter::kOps = {nullptr, nullptr,        nullptr,       nullptr, nullptr,
                                       nullptr, lzeWriterClose, lzeWriterFlush, nullptr};

}  // namespace

BitWriter::~BitWriter() {
    if (sink->ops->flush) putZeros(*this, 15);
    lmfStreamRelease(sink);
}

namespace {

// Bits read straight from the source's window with 64-bit look-ahead. The look-ahead only peeks:
// leaving hands back to the BitReader exactly the words the consumed bits needed.
struct WindowBits {
    const uint8_t* start = nullptr;
    const uint8_t* position = nullptr;
    const uint8_t* end = nullptr;
    uint64_t bits = 0;     // next bits of the stream, most significant first
    int32_t available = 0;
    int32_t initial = 0;   // bits that came from the BitReader's buffer

    void enter(const BitReader& reader) {
        start = position = reader.source->cursor;
        end = reader.source->windowEnd;
        initial = available = reader.count;
        bits = static_cast<uint64_t>(reader.buffer & 0xFFFF) << 48;
    }
    void leave(BitReader& reader) const {
        const int64_t fromSource = 8 * (position - start) - available;  // bits consumed past the buffer
        int32_t remaining;
        if (fromSource <= 0) {
            remaining = static_cast<int32_t>(-fromSource);
        } else {
            const int64_t words = (fromSource + 15) / 16;
            reader.source->cursor = const_cast<uint8_t*>(start) + 2 * words;
            remaining = static_cast<int32_t>(16 * words - fromSource);
        }
        reader.count = remaining;
        reader.buffer = remaining == 0 ? 0 : static_cast<uint32_t>(bits >> 48) & (0xFFFFu << (16 - remaining)) & 0xFFFF;
    }
    // Needs 8 readable bytes at position.
    void refill() {
        uint64_t next;
        std::memcpy(&next, position, 8);
        next = __builtin_bswap64(next);
        bits |= next >> available;
        const int32_t bytes = (63 - available) >> 3;
        position += bytes;
        available += bytes * 8;
    }
    // n in 0..63.
    void skip(int32_t n) {
        bits <<= n;
        available -= n;
    }
    uint32_t take(int32_t n) {
        const uint32_t value = static_cast<uint32_t>(bits >> (64 - n));
        bits <<= n;
        available -= n;
        return value;
    }
    bool gamma(uint32_t& value) {
        if (available < 32) refill();
        const int32_t zeros = bits ? __builtin_clzll(bits) : 64;
        if (zeros >= 16) return false;
        value = take(2 * zeros + 1);
        return true;
    }
};

// Source bytes a token may need at most in fast mode: three gammas, a short literal run and the
// look-ahead of a refill.
constexpr ptrdiff_t kFastMargin = 48;
constexpr uint32_t kShortLiteralRun = 16;
// Destination bytes left at the start of a fast token: a short literal run and its 8-byte stores.
constexpr int32_t kFastOutputMargin = 64;

// Eight bytes through a register: the ranges may overlap.
inline void copy8(uint8_t* to, const uint8_t* from) {
    uint64_t bytes;
    std::memcpy(&bytes, from, 8);
    std::memcpy(to, &bytes, 8);
}

// Copies a match byte by byte order semantics (each byte may be one the match has just produced).
// With room for 8 bytes past its end, the copy goes in 8-byte steps that each read only finished
// bytes: steps of the distance when it is below 8.
inline void copyMatch(uint8_t* out, uint32_t distance, uint32_t length, bool room) {
    const uint8_t* from = out - distance;
    if (room) {
        if (distance == 1) {
            const uint64_t run = 0x0101010101010101ull * *from;
            for (uint32_t i = 0; i < length; i += 8) std::memcpy(out + i, &run, 8);
        } else {
            const uint32_t step = distance < 8 ? distance : 8;
            for (uint32_t i = 0; i < length; i += step) copy8(out + i, from + i);
        }
    } else if (distance >= length) {
        std::memcpy(out, from, length);
    } else {
        for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
    }
}

}  // namespace

bool lzeDecodeBlock(BitReader& sharedReader, uint8_t* destination, int32_t blockLength, bool* matchCut) {
    // Work on a local copy so the bit state stays in registers while bytes are written.
    BitReader reader(sharedReader.source);
    reader.buffer = sharedReader.buffer;
    reader.count = sharedReader.count;
    lmfSTREAM* source = reader.source;
    WindowBits window;
    int32_t produced = 0;
    bool valid = true;
    // Copies a match after the literals; false (with valid cleared) when it reaches before the block.
    auto match = [&](uint32_t distance, uint32_t length) {
        if (distance > static_cast<uint32_t>(produced)) return valid = false;
        const uint32_t left = static_cast<uint32_t>(blockLength - produced);
        if (length > left) {
            debugTrace("lze_decode: 古いlze.exeで圧縮した?");
            if (matchCut) *matchCut = true;
            length = left;
        }
        copyMatch(destination + produced, distance, length, length + 8 <= left);
        produced += static_cast<int32_t>(length);
        return true;
    };
    while (produced < blockLength) {
        // Fast tokens: while the source window and the destination are far from their ends, bits
        // come from the 64-bit look-ahead and bytes are written 8 at a time; only the checks that
        // keep a damaged stream inside the block remain.
        if (source->windowEnd - source->cursor >= 2 * kFastMargin && blockLength - produced > kFastOutputMargin) {
            window.enter(reader);
            const int32_t fastEnd = blockLength - kFastOutputMargin;
            while (produced < fastEnd && window.end - window.position >= kFastMargin) {
                uint32_t value;
                if (!window.gamma(value)) {
                    valid = false;
                    break;
                }
                uint32_t literals = value - 1;
                if (literals <= kShortLiteralRun) {
                    // Literals are whole bytes of the bit stream: seven at a time from the
                    // look-ahead (stores of 8), then the rest.
                    uint8_t* out = destination + produced;
                    produced += static_cast<int32_t>(literals);
                    for (;;) {
                        if (window.available < 56) window.refill();
                        const uint64_t bytes = __builtin_bswap64(window.bits);
                        std::memcpy(out, &bytes, 8);
                        if (literals < 8) {
                            window.skip(8 * static_cast<int32_t>(literals));
                            break;
                        }
                        window.skip(56);
                        out += 7;
                        literals -= 7;
                    }
                } else {
                    if (literals > static_cast<uint32_t>(blockLength - produced)) {
                        valid = false;
                        break;
                    }
                    // A long run: straight from the source window, then this token's match word by
                    // word (the run may have taken the window near its end).
                    window.leave(reader);
                    readLiterals(reader, destination + produced, literals);
                    produced += static_cast<int32_t>(literals);
                    uint32_t distance = 0, length = 0;
                    valid = produced >= blockLength || (readGamma(reader, distance) && readGamma(reader, length));
                    window.enter(reader);
                    if (!valid || produced >= blockLength || !match(distance, length)) break;
                    continue;
                }
                uint32_t distance, length;
                if (!window.gamma(distance) || !window.gamma(length)) {
                    valid = false;
                    break;
                }
                if (!match(distance, length)) break;
            }
            window.leave(reader);
            if (!valid || produced >= blockLength) break;
        }
        // One token read word by word, near the ends.
        uint32_t value;
        if (!readGamma(reader, value)) {
            valid = false;
            break;
        }
        const uint32_t literals = value - 1;
        if (literals > static_cast<uint32_t>(blockLength - produced)) {
            valid = false;
            break;
        }
        if (literals > 0) {
            readLiterals(reader, destination + produced, literals);
            produced += static_cast<int32_t>(literals);
        }
        if (produced >= blockLength) break;
        uint32_t distance, length;
        if (!readGamma(reader, distance) || !readGamma(reader, length)) {
            valid = false;
            break;
        }
        if (!match(distance, length)) break;
    }
    sharedReader.buffer = reader.buffer;
    sharedReader.count = reader.count;
    return valid;
}

void lzeEncodeBlock(const uint8_t* source, int32_t length, BitWriter& writer) {
    length = std::clamp(length, 0, kLzeBlockSize);
    if (length == 0) return;
    thread_local std::unique_ptr<EncoderTables> tables;
    if (!tables) tables = std::make_unique<EncoderTables>();
    std::memset(tables->pairTable, 0xFF, sizeof tables->pairTable);
    std::memset(tables->byteTable, 0xFF, sizeof tables->byteTable);
    std::memcpy(tables->block, source, static_cast<size_t>(length));
    // Bytes after the block's data count as zero, so the hashes of the last positions are deterministic.
    std::memset(tables->block + length, 0, 40);
    tables->length = length;
    tables->layOutChains();
    auto encoder = std::make_unique<BlockEncoder>(*tables, writer);
    encoder->run();
}

lmfSTREAM* lmfStreamOpenLze(lmfSTREAM* source) {
    if (!source) return nullptr;
    if (lmfStreamGetBE16(source) != kLzeStreamMagic) {
        fatalError("stream is not lze");
        return nullptr;
    }
    const uint32_t total = lmfStreamGetBE32(source);
    const int32_t start = source->ops->tell ? lmfStreamTell(source) : -1;
    LzeReader* reader = new LzeReader(source, total, start);
    reader->cursor = reader->windowEnd = reader->window.get() + kLzeBlockSize;
    return reader;
}

lmfSTREAM* lmfStreamCreateLze(lmfSTREAM* sink) {
    if (!sink) return nullptr;
    lmfStreamPutBE16(sink, kLzeStreamMagic);
    const int32_t sizeField = lmfStreamTell(sink);
    lmfStreamPutBE32(sink, 0);
    return new LzeWriter(sink, sizeField);
}

// ---- strict decoding ------------------------------------------------------------------------------

namespace {

// Reads its source in windows and remembers whether a byte was wanted after the source ended
// (where a plain reader would hand out 0xEE).
struct ExhaustionWatch : lmfSTREAM {
    explicit ExhaustionWatch(lmfSTREAM* from)
        : lmfSTREAM(&kOps), inner(lmfStreamRetain(from)), window(new uint8_t[kLzeBlockSize]) {
        cursor = windowEnd = window.get();
    }
    lmfSTREAM* inner;
    std::unique_ptr<uint8_t[]> window;
    bool exhausted = false;
    static const lmfSTREAM_OPS kOps;
};

bool exhaustionWatchFill(lmfSTREAM* stream) {
    ExhaustionWatch* self = static_cast<ExhaustionWatch*>(stream);
    const int32_t got = std::max(0, lmfStreamRead(self->inner, self->window.get(), kLzeBlockSize));
    self->cursor = self->window.get();
    self->windowEnd = self->window.get() + got;
    if (got == 0) self->exhausted = true;
    return got != 0;
}
void exhaustionWatchClose(lmfSTREAM* stream) { lmfStreamRelease(static_cast<ExhaustionWatch*>(stream)->inner); }

const lmfSTREAM_OPS ExhaustionWatch::kOps = {exhaustionWatchFill, nullptr, nullptr, nullptr, nullptr,
                                             nullptr,             exhaustionWatchClose, nullptr, nullptr};

}  // namespace

std::string LzeStrictResult::describe() const {
    char text[160];
    switch (status) {
        case LzeStrictStatus::Ok:
            std::snprintf(text, sizeof text, "lze stream of %" PRIu32 " bytes", total);
            break;
        case LzeStrictStatus::NotLze:
            std::snprintf(text, sizeof text, "stream is not lze");
            break;
        case LzeStrictStatus::Truncated:
            std::snprintf(text, sizeof text, "truncated lze stream: %" PRIu64 " of %" PRIu32 " bytes", decoded, total);
            break;
        case LzeStrictStatus::Corrupt:
            std::snprintf(text, sizeof text, "corrupt lze stream after %" PRIu64 " of %" PRIu32 " bytes", decoded, total);
            break;
        case LzeStrictStatus::Stopped:
            std::snprintf(text, sizeof text, "lze output refused after %" PRIu64 " of %" PRIu32 " bytes", decoded, total);
            break;
    }
    return text;
}

LzeStrictResult lzeDecodeStrict(lmfSTREAM* source, const LzeSink& sink) {
    LzeStrictResult result;
    if (!source) {
        result.status = LzeStrictStatus::Truncated;
        return result;
    }
    ExhaustionWatch* watch = new ExhaustionWatch(source);
    StreamRef owner(watch);
    const uint16_t magic = lmfStreamGetBE16(watch);
    if (watch->exhausted) {
        result.status = LzeStrictStatus::Truncated;
        return result;
    }
    if (magic != kLzeStreamMagic) {
        result.status = LzeStrictStatus::NotLze;
        return result;
    }
    const uint32_t total = lmfStreamGetBE32(watch);
    if (watch->exhausted) {
        result.status = LzeStrictStatus::Truncated;
        return result;
    }
    result.total = total;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kLzeBlockSize]);
    while (result.decoded < total) {
        const uint16_t blockMagic = lmfStreamGetBE16(watch);
        const int32_t length = lmfStreamGetBE16(watch);
        if (watch->exhausted) {
            result.status = LzeStrictStatus::Truncated;
            return result;
        }
        if (blockMagic != kLzeBlockMagic || length > kLzeBlockSize ||
            result.decoded + static_cast<uint64_t>(length) > total) {
            result.status = LzeStrictStatus::Corrupt;
            return result;
        }
        bool cut = false;
        bool decoded;
        {
            BitReader reader(watch);
            decoded = lzeDecodeBlock(reader, block.get(), length, &cut);
        }
        if (watch->exhausted) {
            result.status = LzeStrictStatus::Truncated;
            return result;
        }
        if (!decoded) {
            result.status = LzeStrictStatus::Corrupt;
            return result;
        }
        result.matchCut = result.matchCut || cut;
        if (length > 0 && !sink(block.get(), length)) {
            result.status = LzeStrictStatus::Stopped;
            return result;
        }
        result.decoded += static_cast<uint64_t>(length);
    }
    return result;
}

LzeStrictResult lzeDecodeStrict(std::span<const uint8_t> stream, std::vector<uint8_t>& output) {
    const size_t length = std::min<size_t>(stream.size(), INT32_MAX);
    StreamRef memory(lmfStreamOpenMemory(stream.data(), static_cast<int32_t>(length)));
    return lzeDecodeStrict(memory.get(), [&](const uint8_t* bytes, int32_t count) {
        output.insert(output.end(), bytes, bytes + count);
        return true;
    });
}
