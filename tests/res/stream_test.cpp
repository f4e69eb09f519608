// Streams: byte/word helpers at the end of data, line reads, buffering, memory streams, counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "res/fatal.h"
#include "res/stream.h"

namespace {

// Filling the buffer with 'x' first makes any byte the call leaves unwritten show up in the
// returned text, which runs up to the first NUL.
std::string readLine(lmfSTREAM* stream, int capacity, bool* result) {
    std::vector<char> buffer(static_cast<size_t>(capacity), 'x');
    *result = lmfStreamReadLine(stream, buffer.data(), capacity);
    return buffer.data();
}

std::filesystem::path tempFile(const std::string& name, const std::string& content) {
    // The random seed plus the given name separates the files of different runs and of different
    // tests within one run.
    const auto path = std::filesystem::temp_directory_path() / ("vn_stream_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return path;
}

// Each byte read past the end of the data counts as 0xEE, also inside a multi-byte read.
TEST(Stream, BytesAndWordsPastTheEndReadAs0xEE) {
    const uint8_t data[] = {0x12, 0x34, 0x56};
    StreamRef stream(lmfStreamOpenMemory(data, 3));
    EXPECT_EQ(lmfStreamGetBE16(stream.get()), 0x1234);
    EXPECT_EQ(lmfStreamGetLE16(stream.get()), 0xEE56) << "one byte left combines with 0xEE";
    EXPECT_EQ(lmfStreamGetByte(stream.get()), 0xEE);
    EXPECT_EQ(lmfStreamGetByte(stream.get()), 0xEE);
    // With no bytes left, a 32-bit read is four 0xEE bytes, so the byte order makes no difference.
    EXPECT_EQ(lmfStreamGetLE32(stream.get()), 0xEEEEEEEEu);
    EXPECT_EQ(lmfStreamGetBE32(stream.get()), 0xEEEEEEEEu);
}

TEST(Stream, WordOrders) {
    // The same four bytes appear twice, so the big-endian and little-endian reads can be compared
    // directly: 0x01020304 against 0x04030201.
    const uint8_t data[] = {1, 2, 3, 4, 1, 2, 3, 4};
    StreamRef stream(lmfStreamOpenMemory(data, 8));
    EXPECT_EQ(lmfStreamGetBE32(stream.get()), 0x01020304u);
    EXPECT_EQ(lmfStreamGetLE32(stream.get()), 0x04030201u);
}

// Holds the input, the buffer capacity passed to each read, and the expected result and text of
// each successive read.
struct LineCase {
    std::string data;
    int capacity;
    std::vector<std::pair<bool, std::string>> lines;
};

TEST(Stream, ReadLineRules) {
    // Case by case: CRLF ends a line, and an empty line reports false just as the end of data
    // does. A line longer than the capacity is cut at capacity minus one characters. A NUL byte
    // ends a line like a newline. A 0x1A byte is dropped from the text, and the literal is split
    // so that the hex escape does not swallow the 'b'.
    const LineCase cases[] = {
        {"ab\r\n\r\ncd", 16, {{true, "ab"}, {false, ""}, {true, "cd"}, {false, ""}}},
        {"abcdef\n", 4, {{true, "abc"}, {true, "ef"}, {false, ""}}},  // the d is lost
        {std::string("ab\0cd", 5), 16, {{true, "ab"}, {true, "cd"}, {false, ""}}},
        {"a\x1a" "b\n", 16, {{true, "ab"}, {false, ""}}},
    };
    for (const LineCase& lineCase : cases) {
        // Each case gets its own stream, so no position carries over from one case to the next.
        StreamRef stream(lmfStreamOpenMemory(lineCase.data.data(), static_cast<int32_t>(lineCase.data.size())));
        for (size_t i = 0; i < lineCase.lines.size(); ++i) {
            bool result = false;
            const std::string text = readLine(stream.get(), lineCase.capacity, &result);
            EXPECT_EQ(result, lineCase.lines[i].first) << "line " << i << " of " << lineCase.data;
            EXPECT_EQ(text, lineCase.lines[i].second) << "line " << i << " of " << lineCase.data;
        }
    }
}

TEST(Stream, BufferedReaderTellAndSeek) {
    std::string content(100, 0);
    // Byte i has the value i, so the byte read after a seek shows the position it came from.
    for (int i = 0; i < 100; ++i) content[static_cast<size_t>(i)] = static_cast<char>(i);
    const auto path = tempFile("tell", content);
    StreamRef stream(lmfStreamOpenFileBuffered(path.c_str(), kStreamWindowSize));
    ASSERT_TRUE(stream);
    uint8_t buffer[10];
    EXPECT_EQ(lmfStreamRead(stream.get(), buffer, 10), 10);
    EXPECT_EQ(stream->windowEnd - stream->cursor, 90) << "the window holds the rest of the file";
    EXPECT_EQ(lmfStreamTell(stream.get()), 10);
    EXPECT_EQ(lmfStreamSize(stream.get()), 100);
    // Seeking discards the buffered window, and the next read refills it from offset 50.
    lmfStreamSeek(stream.get(), 50);
    EXPECT_EQ(stream->cursor, stream->windowEnd) << "seeking empties the window";
    EXPECT_EQ(lmfStreamGetByte(stream.get()), 50);
    EXPECT_EQ(lmfStreamTell(stream.get()), 51);
    uint8_t rest[100];
    // Only 49 bytes remain after position 51 (100 - 51), so the request for 100 is cut short.
    EXPECT_EQ(lmfStreamRead(stream.get(), rest, 100), 49);
    EXPECT_TRUE(lmfStreamAtEnd(stream.get()));
    std::filesystem::remove(path);
}

TEST(Stream, InvertedReaderComplementsBytes) {
    // Each output byte is the bitwise complement of its input byte, for example 0x5A becomes 0xA5.
    const uint8_t data[] = {0x00, 0xFF, 0x5A, 0x01, 0x80};
    StreamRef memory(lmfStreamOpenMemory(data, 5));
    StreamRef inverted(lmfStreamInvertedReader(memory.get(), 8));
    uint8_t out[8] = {};
    // Only the 5 bytes of the source come out, although 8 are asked for.
    EXPECT_EQ(lmfStreamRead(inverted.get(), out, 8), 5);
    const uint8_t expected[] = {0xFF, 0x00, 0xA5, 0xFE, 0x7F};
    EXPECT_EQ(0, std::memcmp(out, expected, 5));
}

// A sink that counts the flushes of the buffered writer above it.
struct CountingSink : lmfSTREAM {
    // The stream is built on the static operations table below.
    CountingSink() : lmfSTREAM(&kOps) {}
    std::vector<uint8_t> bytes;
    int writes = 0;
    // Each call counts as one flush from the writer above and appends the bytes it receives.
    static int32_t write(lmfSTREAM* stream, const void* source, int32_t count) {
        auto* self = static_cast<CountingSink*>(stream);
        ++self->writes;
        self->bytes.insert(self->bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + count);
        return count;
    }
    // The position is the number of bytes received so far.
    static int32_t tell(lmfSTREAM* stream) { return static_cast<int32_t>(static_cast<CountingSink*>(stream)->bytes.size()); }
    // Only the tell and write entries are filled; every other slot is null.
    static constexpr lmfSTREAM_OPS kOps = {nullptr, nullptr, nullptr, nullptr, tell, nullptr, nullptr, nullptr, write};
};

TEST(Stream, BufferedWriterFlushesWhenExactlyFullAndOnClose) {
    // Allocated with new and released by hand at the end, after the writer has dropped its
    // reference.
    auto* sink = new CountingSink();
    StreamRef writer(lmfStreamBufferedWriter(sink, 16));
    const std::string sixteen(16, 'q');
    // Sixteen bytes exactly fill the writer's 16-byte window.
    EXPECT_EQ(lmfStreamWrite(writer.get(), sixteen.data(), 16), 16);
    EXPECT_EQ(sink->writes, 1) << "a write of exactly the window size flushes before returning";
    lmfStreamPutBE32(writer.get(), 0x01020304);
    // 16 bytes flushed plus 4 still buffered make 20, so tell counts buffered bytes too.
    EXPECT_EQ(lmfStreamTell(writer.get()), 20);
    EXPECT_EQ(sink->writes, 1);
    writer.reset();  // close flushes the pending bytes
    EXPECT_EQ(sink->writes, 2);
    ASSERT_EQ(sink->bytes.size(), 20u);
    // The big-endian word puts its high byte, 1, first at offset 16 and its low byte, 4, last at
    // offset 19.
    EXPECT_EQ(sink->bytes[16], 1);
    EXPECT_EQ(sink->bytes[19], 4);
    EXPECT_EQ(sink->references, 1) << "the writer gave back its reference";
    lmfStreamRelease(sink);
}

TEST(Stream, MemoryReaderIsAlwaysAtEndAndDoesNotOwnItsData) {
    std::vector<uint8_t> data = {7, 8, 9};
    lmfSTREAM* stream = lmfStreamOpenMemory(data.data(), 3);
    // A memory reader reports the end even before any read, so this flag does not mean its data is
    // used up.
    EXPECT_TRUE(lmfStreamAtEnd(stream)) << "only the window end stops reading";
    EXPECT_EQ(lmfStreamGetByte(stream), 7);
    EXPECT_EQ(lmfStreamTell(stream), 1);
    lmfStreamSeek(stream, 0);
    EXPECT_EQ(lmfStreamGetByte(stream), 7);
    // Retain raises the count to 2, and the two releases that follow bring it to zero and free the
    // stream.
    lmfStreamRetain(stream);
    EXPECT_EQ(stream->references, 2);
    lmfStreamRelease(stream);
    lmfStreamRelease(stream);
    // The vector is untouched after the stream is freed, because the stream only points into it.
    EXPECT_EQ(data[2], 9) << "the data outlives the stream";
}

TEST(Stream, FileWriterAndReaderRoundTrip) {
    const auto path = std::filesystem::temp_directory_path() / "vn_stream_roundtrip.bin";
    {
        // The inner scope closes the writer at its brace, which flushes the file before its size
        // is checked.
        StreamRef writer(lmfStreamCreateFileBuffered(path.c_str(), kStreamWindowSize));
        ASSERT_TRUE(writer);
        lmfStreamWriteString(writer.get(), "hello");
        lmfStreamPutLE32(writer.get(), 0xCAFEBABE);
    }
    // "hello" with its terminating NUL is 6 bytes, plus 4 for the 32-bit word, makes 10; the read
    // of 6 bytes below relies on that NUL.
    EXPECT_EQ(std::filesystem::file_size(path), 10u);
    StreamRef reader(lmfStreamOpenFileBuffered(path.c_str(), kStreamWindowSize));
    char text[6] = {};
    EXPECT_EQ(lmfStreamRead(reader.get(), text, 6), 6);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(lmfStreamGetLE32(reader.get()), 0xCAFEBABEu);
    std::filesystem::remove(path);
}

TEST(StreamDeathTest, OpeningAMissingFileIsFatalWithExitCode1) {
    // Death test: opening a missing file outside continue mode ends the process with exit code 1,
    // and the message starts with the path.
    EXPECT_EXIT(lmfStreamOpenFile("/nonexistent/dir/file.bin"), ::testing::ExitedWithCode(1),
                "/nonexistent/dir/file.bin: Can't open file, 2");
}

TEST(Stream, FatalErrorInContinueModeReturnsNull) {
    // In continue mode a fatal error makes the call return null and raises the counter instead of
    // exiting; the mode is switched off again so that later tests get the exit behaviour.
    setFatalErrorContinue(true);
    const int before = fatalErrorCount();
    EXPECT_EQ(lmfStreamCreateFile("/nonexistent/dir/out.bin"), nullptr);
    EXPECT_EQ(fatalErrorCount(), before + 1);
    setFatalErrorContinue(false);
}

}  // namespace
