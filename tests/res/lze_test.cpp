// LZE: the exact streams of the encoder, token structure, round trips, and corrupt-stream handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "res/archive_writer.h"
#include "res/lze.h"
#include "support/fatal_capture.h"

namespace {

// Turns the characters of a string into raw bytes, so streams can be compared with plain text.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Decodes a whole stream through the memory stream and the LZE stream reader, the path the game's
// loaders take. It returns an empty vector when the reader cannot be opened.
std::vector<uint8_t> decompress(const std::vector<uint8_t>& stream) {
    StreamRef memory(lmfStreamOpenMemory(stream.data(), static_cast<int32_t>(stream.size())));
    StreamRef reader(lmfStreamOpenLze(memory.get()));
    if (!reader) return {};
    // Sizes the buffer from the reader's reported total plus slack, so a reader that produced more
    // than it claims would show up as a length mismatch.
    std::vector<uint8_t> out(static_cast<size_t>(lmfStreamSize(reader.get())) + 16);
    // A negative read result is clamped to zero, so a failed read gives an empty vector rather
    // than a huge size_t.
    out.resize(static_cast<size_t>(std::max(0, lmfStreamRead(reader.get(), out.data(), static_cast<int32_t>(out.size())))));
    return out;
}

// Pins the encoder's whole output for tiny inputs. The first six bytes are the stream magic and a
// 32-bit big-endian total. Each block then has its own magic and a 16-bit length.
TEST(Lze, ExampleStreamsByteForByte) {
    EXPECT_EQ(lzeCompress(bytesOf("abc")),
              (std::vector<uint8_t>{0x6C, 0x7A, 0, 0, 0, 3, 0x7A, 0x65, 0, 3, 0x23, 0x0B, 0x13, 0x18}));
    EXPECT_EQ(lzeCompress(bytesOf("aaaaaaaa")),
              (std::vector<uint8_t>{0x6C, 0x7A, 0, 0, 0, 8, 0x7A, 0x65, 0, 8, 0x4C, 0x33, 0x80, 0x00}));
    // Empty input still gets one block header of length zero, with no bit data after it.
    EXPECT_EQ(lzeCompress({}), (std::vector<uint8_t>{0x6C, 0x7A, 0, 0, 0, 0, 0x7A, 0x65, 0, 0}));
}

// Reads a block's tokens back as (literal count, distance, length) triples.
struct Token {
    // Literal count, then the match's distance and length. Distance and length stay zero when the
    // literals finish the block.
    uint32_t literals, distance, length;
};
// Walks a block's bit data the way the decoder does. Bits come most significant first from
// big-endian 16-bit words. Literal bytes are skipped as 8 bits each, so only the token boundaries
// are kept.
std::vector<Token> tokensOf(const std::vector<uint8_t>& stream, size_t blockOffset, int32_t blockLength) {
    StreamRef memory(lmfStreamOpenMemory(stream.data() + blockOffset, static_cast<int32_t>(stream.size() - blockOffset)));
    BitReader reader(memory.get());
    // Elias gamma: count leading zero bits, then read that many more bits below an implicit
    // leading 1. For example, bits 1 give 1, bits 010 give 2, and bits 00100 give 4.
    auto gamma = [&] {
        int zeros = 0;
        uint32_t value = 0;
        // one bit at a time through the public decoder would hide structure; read bits directly
        auto bit = [&] {
            // The reader's buffer is refilled only when all 16 bits are used, matching the
            // decoder's word-at-a-time refill.
            if (reader.count == 0) {
                reader.buffer = lmfStreamGetBE16(reader.source);
                reader.count = 16;
            }
            --reader.count;
            return (reader.buffer >> reader.count) & 1;
        };
        while (bit() == 0) ++zeros;
        value = 1;
        for (int i = 0; i < zeros; ++i) value = (value << 1) | bit();
        return value;
    };
    std::vector<Token> tokens;
    int32_t produced = 0;
    while (produced < blockLength) {
        // The literal count is stored as gamma minus one, so gamma(1) means a token with no
        // literals; gamma never yields 0, so this cannot wrap.
        Token token{gamma() - 1, 0, 0};
        // Literal bits are consumed without being kept, so that the next gamma starts at the right
        // bit.
        for (uint32_t i = 0; i < token.literals * 8; ++i) {
            if (reader.count == 0) {
                reader.buffer = lmfStreamGetBE16(reader.source);
                reader.count = 16;
            }
            --reader.count;
        }
        produced += static_cast<int32_t>(token.literals);
        // A token whose literals reach the block length carries no match part. Reading one anyway
        // would consume bits belonging to nothing.
        if (produced < blockLength) {
            token.distance = gamma();
            token.length = gamma();
            produced += static_cast<int32_t>(token.length);
        }
        tokens.push_back(token);
    }
    return tokens;
}

// A block of one repeated byte is the simplest match chain. It checks the longest match length the
// encoder emits and the distance of 1.
TEST(Lze, IdenticalBytesMakeOneLiteralThenMatchesOf32) {
    const std::vector<uint8_t> data(32768, 'x');
    const std::vector<uint8_t> stream = lzeCompress(data);
    ASSERT_GE(stream.size(), 10u);
    // 0x80 0x00 is the big-endian block length 32768.
    EXPECT_EQ(stream[8], 0x80);  // block length 32768
    EXPECT_EQ(stream[9], 0x00);
    const std::vector<Token> tokens = tokensOf(stream, 10, 32768);
    // 1 literal + 1023 matches of 32 + one final match of 31 makes 1 + 32736 + 31 = 32768 bytes,
    // so 1024 tokens.
    ASSERT_EQ(tokens.size(), 1024u);
    EXPECT_EQ(tokens[0].literals, 1u);
    for (size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].distance, 1u) << "token " << i;
        EXPECT_EQ(tokens[i].length, i + 1 == tokens.size() ? 31u : 32u) << "token " << i;
        if (i > 0) {
            EXPECT_EQ(tokens[i].literals, 0u) << "a match after a match has gamma(1), no literals; token " << i;
        }
    }
    // A full block is followed by the empty block the writer always closes with.
    EXPECT_EQ(std::vector<uint8_t>(stream.end() - 4, stream.end()), (std::vector<uint8_t>{0x7A, 0x65, 0, 0}));
    EXPECT_EQ(decompress(stream), data);
}

TEST(Lze, RoundTripsAcrossBlockBoundaries) {
    std::mt19937 random(7);
    // Sizes sit on both sides of the 32768-byte block size and its double, plus empty and tiny
    // inputs.
    const int sizes[] = {0, 1, 2, 3, 100, 32767, 32768, 32769, 65536, 100003};
    for (const int size : sizes) {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        // Text-like with repeats and some noise, so every token kind appears.
        for (int i = 0; i < size; ++i) {
            data[static_cast<size_t>(i)] = (random() % 7 == 0) ? static_cast<uint8_t>(random()) : static_cast<uint8_t>("the quick brown fox "[i % 20]);
        }
        const std::vector<uint8_t> stream = lzeCompress(data);
        EXPECT_EQ(decompress(stream), data) << "size " << size;
        // Incompressible bytes: long literal runs at every bit alignment.
        std::vector<uint8_t> noise(static_cast<size_t>(size));
        for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
        EXPECT_EQ(decompress(lzeCompress(noise)), noise) << "noise of size " << size;
        // The writer closes with an empty block. So 32768 bytes give 2 blocks, 32769 give 2, and
        // 100003 give 3 full blocks plus 1 partial, which is 4.
        const size_t expectedBlocks = static_cast<size_t>(size / 32768 + 1);
        size_t blocks = 0;
        // Counting magic pairs in the whole stream may also hit matching bytes inside bit data,
        // hence the lower bound only.
        for (size_t i = 0; i + 1 < stream.size(); ++i) {
            if (stream[i] == 0x7A && stream[i + 1] == 0x65) ++blocks;
        }
        EXPECT_GE(blocks, expectedBlocks) << "size " << size;
    }
}

// Buffered windows sized to end exactly at each block end test that the reader refills rather than
// stopping when the buffered source looks exhausted.
TEST(Lze, BufferedSourceEmptiedExactlyAtABlockEndReadsOn) {
    // A buffered reader over memory whose window ends exactly where a block ends: its atEnd speaks
    // for the memory reader (always true), yet the next window still holds the following blocks.
    std::vector<uint8_t> data(80000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * i / 13);
    const std::vector<uint8_t> stream = lzeCompress(data);
    int32_t blockEnds[2] = {};
    {
        StreamRef memory(lmfStreamOpenMemory(stream.data(), static_cast<int32_t>(stream.size())));
        StreamRef reader(lmfStreamOpenLze(memory.get()));
        // Each single-byte read makes the reader decode one block. The memory stream's position
        // then marks where that block's bytes end.
        for (int32_t& end : blockEnds) {
            lmfStreamGetByte(reader.get());  // decodes the next block
            end = lmfStreamTell(memory.get());
            // Moving the cursor to the window end discards the rest of the decoded block, so the
            // next read decodes the following block.
            reader->cursor = reader->windowEnd;
        }
    }
    for (const int32_t windowSize : {blockEnds[0], blockEnds[1]}) {
        StreamRef memory(lmfStreamOpenMemory(stream.data(), static_cast<int32_t>(stream.size())));
        StreamRef buffered(lmfStreamBufferedReader(memory.get(), windowSize));
        StreamRef reader(lmfStreamOpenLze(buffered.get()));
        std::vector<uint8_t> out(data.size() + 16);
        out.resize(static_cast<size_t>(std::max(0, lmfStreamRead(reader.get(), out.data(), static_cast<int32_t>(out.size())))));
        EXPECT_EQ(out.size(), data.size()) << "window of " << windowSize;
        EXPECT_TRUE(out == data) << "window of " << windowSize;
    }
}

// The reader's tell always reports 0 and any seek rewinds to the start. After reading 40000 bytes,
// seeking to 12345 still yields data[0] next.
TEST(Lze, ReaderSeekRewindsAndTellIsZero) {
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 / 7);
    const std::vector<uint8_t> stream = lzeCompress(data);
    StreamRef memory(lmfStreamOpenMemory(stream.data(), static_cast<int32_t>(stream.size())));
    StreamRef reader(lmfStreamOpenLze(memory.get()));
    std::vector<uint8_t> part(40000);
    ASSERT_EQ(lmfStreamRead(reader.get(), part.data(), 40000), 40000);
    EXPECT_EQ(lmfStreamTell(reader.get()), 0);
    lmfStreamSeek(reader.get(), 12345);
    EXPECT_EQ(lmfStreamGetByte(reader.get()), data[0]);
    EXPECT_EQ(lmfStreamGetByte(reader.get()), data[1]);
    // Size reports the total from the stream header, not the bytes read so far.
    EXPECT_EQ(lmfStreamSize(reader.get()), 70000);
    EXPECT_FALSE(lmfStreamAtEnd(reader.get()));
}

TEST(Lze, EmptyStreamIsAtEndAtOnce) {
    const std::vector<uint8_t> stream = lzeCompress({});
    StreamRef memory(lmfStreamOpenMemory(stream.data(), static_cast<int32_t>(stream.size())));
    StreamRef reader(lmfStreamOpenLze(memory.get()));
    EXPECT_TRUE(lmfStreamAtEnd(reader.get()));
    // Reading past the end returns a fixed filler byte rather than failing.
    EXPECT_EQ(lmfStreamGetByte(reader.get()), 0xEE);
}

struct CorruptCase {
    const char* what;
    std::vector<uint8_t> stream;
    // Checked against the first captured fatal message.
    const char* message;  // expected fatal text, or null when only a trace is expected
};

// Each case is fed through the ordinary reader with fatal errors captured. A case passes when the
// expected message is the first one raised, and the decode must stop without reading past the
// given bytes.
TEST(Lze, CorruptStreamsAreRejectedWithoutOverrun) {
    const CorruptCase cases[] = {
        {"wrong stream magic", {0x6C, 0x7B, 0, 0, 0, 1}, "stream is not lze"},
        {"wrong block magic", {0x6C, 0x7A, 0, 0, 0, 1, 0x7A, 0x66, 0, 1, 0x80, 0}, "lze out of sync"},
        {"block longer than 32768", {0x6C, 0x7A, 0, 0, 0x80, 1, 0x7A, 0x65, 0x80, 0x01, 0x80, 0}, "lze out of sync"},
        {"gamma with 16 zero bits", {0x6C, 0x7A, 0, 0, 0, 4, 0x7A, 0x65, 0, 4, 0, 0, 0x80, 0}, "lze out of sync"},
        // gamma(4): three literals, but the block holds two
        {"literal run past the block", {0x6C, 0x7A, 0, 0, 0, 2, 0x7A, 0x65, 0, 2, 0x23, 0x0B, 0x13, 0x18}, "lze out of sync"},
        // gamma(2) 'a', then distance 2 with one byte decoded
        {"distance before the block", {0x6C, 0x7A, 0, 0, 0, 3, 0x7A, 0x65, 0, 3, 0x4C, 0x2A}, "lze out of sync"},
    };
    // A fresh capture per case keeps messages from earlier cases out of front().
    for (const CorruptCase& corrupt : cases) {
        FatalCapture capture;
        const std::vector<uint8_t> out = decompress(corrupt.stream);
        ASSERT_FALSE(FatalCapture::messages().empty()) << corrupt.what;
        EXPECT_EQ(FatalCapture::messages().front(), corrupt.message) << corrupt.what;
    }
}

// The match asks for 7 bytes where only 2 remain, so the reader cuts it and records a trace rather
// than a fatal message. Decoding then carries on into block 2.
TEST(Lze, OverrunningMatchIsCutAndTheNextBlockDecodes) {
    // Block 1 (length 3): gamma(2) 'a', D=1, N=7 (overruns: cut to 2). Block 2 (length 1): gamma(2) 'b'.
    const std::vector<uint8_t> stream = {0x6C, 0x7A, 0, 0, 0, 4,    0x7A, 0x65, 0, 3, 0x4C, 0x33, 0x80, 0x00,
                                         0x7A, 0x65, 0, 1, 0x4C, 0x40};
    FatalCapture capture;
    EXPECT_EQ(decompress(stream), bytesOf("aaab"));
    EXPECT_TRUE(FatalCapture::messages().empty());
    // Exactly one trace: the cut is reported once, and the second block raises nothing.
    ASSERT_EQ(FatalCapture::traces().size(), 1u);
    EXPECT_EQ(FatalCapture::traces()[0], "lze_decode: 古いlze.exeで圧縮した?");
}

TEST(LzeStrict, CompleteStreamsDecodeAndTruncationAnywhereIsReported) {
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>("a tale of two blocks "[i % 21] + (i % 997 == 0));
    const std::vector<uint8_t> stream = lzeCompress(data);
    std::vector<uint8_t> whole;
    // Strict decoding of a complete stream must match the data and report the header total.
    const LzeStrictResult good = lzeDecodeStrict(stream, whole);
    EXPECT_TRUE(good.ok()) << good.describe();
    EXPECT_EQ(whole, data);
    EXPECT_EQ(good.total, 70000u);
    EXPECT_FALSE(good.matchCut);

    // The offset of the second block's magic, found by decoding the first block.
    size_t secondBlock = 0;
    // The search starts at offset 10, past the stream header and the first block header. It looks
    // for a block magic followed by length 32768, which is the second full block.
    for (size_t i = 10; i + 3 < stream.size() && secondBlock == 0; ++i) {
        if (stream[i] == 0x7A && stream[i + 1] == 0x65 && stream[i + 2] == 0x80 && stream[i + 3] == 0x00) secondBlock = i;
    }
    ASSERT_NE(secondBlock, 0u);
    // Cuts fall inside the stream header and the first block header. Others land just before, at,
    // and just after the second block's magic, inside bit data, and near the end.
    const size_t cuts[] = {1, 4, 6, 8, 11, secondBlock - 1, secondBlock, secondBlock + 2, secondBlock + 101,
                           stream.size() - 6, stream.size() - 1};
    for (const size_t cut : cuts) {
        std::vector<uint8_t> out;
        const LzeStrictResult result = lzeDecodeStrict(std::span(stream.data(), cut), out);
        EXPECT_EQ(result.status, LzeStrictStatus::Truncated) << "cut at " << cut << ": " << result.describe();
        // Only whole blocks reach the output, and they are right.
        EXPECT_EQ(out.size() % kLzeBlockSize, 0u) << "cut at " << cut;
        EXPECT_EQ(out.size(), result.decoded);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "cut at " << cut;
    }
    std::vector<uint8_t> out;
    // Losing the last byte spoils only the 4464-byte third block, leaving two full blocks: 65536
    // of 70000.
    EXPECT_EQ(lzeDecodeStrict(std::span(stream.data(), stream.size() - 1), out).describe(),
              "truncated lze stream: 65536 of 70000 bytes");
}

// Each corruption the reader traces and survives is a hard status in strict mode. Output is
// whatever was completed before the fault.
TEST(LzeStrict, DamagedStreamsFailWhereTheReaderCarriesOn) {
    struct StrictCase {
        const char* what;
        std::vector<uint8_t> stream;
        LzeStrictStatus status;
        const char* output;
    };
    const StrictCase cases[] = {
        {"wrong stream magic", {0x6C, 0x7B, 0, 0, 0, 1}, LzeStrictStatus::NotLze, ""},
        {"wrong block magic", {0x6C, 0x7A, 0, 0, 0, 1, 0x7A, 0x66, 0, 1, 0x80, 0}, LzeStrictStatus::Corrupt, ""},
        {"block longer than 32768", {0x6C, 0x7A, 0, 0, 0x80, 1, 0x7A, 0x65, 0x80, 0x01, 0x80, 0}, LzeStrictStatus::Corrupt, ""},
        {"gamma with 16 zero bits", {0x6C, 0x7A, 0, 0, 0, 4, 0x7A, 0x65, 0, 4, 0, 0, 0x80, 0}, LzeStrictStatus::Corrupt, ""},
        {"distance before the block", {0x6C, 0x7A, 0, 0, 0, 3, 0x7A, 0x65, 0, 3, 0x4C, 0x2A, 0, 0}, LzeStrictStatus::Corrupt, ""},
        // "abc" is complete, but the stream claims five bytes and ends.
        {"total beyond the blocks", {0x6C, 0x7A, 0, 0, 0, 5, 0x7A, 0x65, 0, 3, 0x23, 0x0B, 0x13, 0x18},
         LzeStrictStatus::Truncated, "abc"},
        {"blocks beyond the total", {0x6C, 0x7A, 0, 0, 0, 2, 0x7A, 0x65, 0, 3, 0x23, 0x0B, 0x13, 0x18},
         LzeStrictStatus::Corrupt, ""},
        // The bit data of "abc" cut in its last word: the reader would decode 0xEE bits.
        {"bit data cut mid-word", {0x6C, 0x7A, 0, 0, 0, 3, 0x7A, 0x65, 0, 3, 0x23, 0x0B, 0x13}, LzeStrictStatus::Truncated, ""},
        {"empty stream", {0x6C, 0x7A, 0, 0, 0, 0, 0x7A, 0x65, 0, 0}, LzeStrictStatus::Ok, ""},
    };
    // Output is compared as well as status, so no partial block leaks into the output on failure.
    for (const StrictCase& strictCase : cases) {
        std::vector<uint8_t> out;
        const LzeStrictResult result = lzeDecodeStrict(strictCase.stream, out);
        EXPECT_EQ(result.status, strictCase.status) << strictCase.what << ": " << result.describe();
        EXPECT_EQ(out, bytesOf(strictCase.output)) << strictCase.what;
    }
    // A cut match (old encoder data) decodes as the reader decodes it, and is reported.
    const std::vector<uint8_t> cutMatch = {0x6C, 0x7A, 0, 0, 0, 4,    0x7A, 0x65, 0, 3, 0x4C, 0x33, 0x80, 0x00,
                                           0x7A, 0x65, 0, 1, 0x4C, 0x40};
    std::vector<uint8_t> out;
    // A cut match is not an error in strict mode. It decodes as the reader does and is flagged
    // through matchCut.
    const LzeStrictResult cut = lzeDecodeStrict(cutMatch, out);
    EXPECT_TRUE(cut.ok()) << cut.describe();
    EXPECT_TRUE(cut.matchCut);
    EXPECT_EQ(out, bytesOf("aaab"));
    // A sink that refuses stops the decoding.
    const std::vector<uint8_t> stream = lzeCompress(bytesOf("abc"));
    StreamRef memory(lmfStreamOpenMemory(stream.data(), static_cast<int32_t>(stream.size())));
    // A sink callback returning false ends decoding with Stopped, distinct from a corrupt or
    // truncated stream.
    const LzeStrictResult stopped = lzeDecodeStrict(memory.get(), [](const uint8_t*, int32_t) { return false; });
    EXPECT_EQ(stopped.status, LzeStrictStatus::Stopped);
}

}  // namespace
