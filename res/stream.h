// Reference-counted byte streams with an inline window and a table of nine operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct lmfSTREAM;

// The operation table, in slot order. Any entry may be null (the slot is absent).
struct lmfSTREAM_OPS {
    bool (*fill)(lmfSTREAM* stream);
    int32_t (*read)(lmfSTREAM* stream, void* destination, int32_t count);
    bool (*atEnd)(lmfSTREAM* stream);
    int32_t (*size)(lmfSTREAM* stream);
    int32_t (*tell)(lmfSTREAM* stream);
    int32_t (*seek)(lmfSTREAM* stream, int32_t position);
    void (*close)(lmfSTREAM* stream);
    bool (*flush)(lmfSTREAM* stream);
    int32_t (*write)(lmfSTREAM* stream, const void* source, int32_t count);
};

// Every stream class derives from this header and appends its own fields. Objects are created
// with `new` by their constructor function and destroyed by the last lmfStreamRelease, which runs
// the class's `close` first.
struct lmfSTREAM {
    uint8_t* cursor = nullptr;     // readers: next unread byte; writers: next free byte
    uint8_t* windowEnd = nullptr;  // one past the last valid (readers) or writable (writers) byte
    const lmfSTREAM_OPS* ops = nullptr;
    int32_t references = 1;

    explicit lmfSTREAM(const lmfSTREAM_OPS* table) : ops(table) {}
    lmfSTREAM(const lmfSTREAM&) = delete;
    lmfSTREAM& operator=(const lmfSTREAM&) = delete;
    virtual ~lmfSTREAM() = default;
};

// Window size every caller of the buffered constructors uses.
inline constexpr int32_t kStreamWindowSize = 32768;
// What a byte read past the end yields.
inline constexpr uint8_t kStreamEndByte = 0xEE;

// Constructors. Each returns one reference owned by the caller, or null.
lmfSTREAM* lmfStreamOpenFile(const char* path);
lmfSTREAM* lmfStreamCreateFile(const char* path);
lmfSTREAM* lmfStreamOpenFileBuffered(const char* path, int32_t windowSize);
lmfSTREAM* lmfStreamCreateFileBuffered(const char* path, int32_t windowSize);
lmfSTREAM* lmfStreamBufferedReader(lmfSTREAM* inner, int32_t windowSize);
lmfSTREAM* lmfStreamBufferedWriter(lmfSTREAM* inner, int32_t windowSize);
lmfSTREAM* lmfStreamInvertedReader(lmfSTREAM* inner, int32_t windowSize);
// Reads [data, data + length) without copying or owning it.
lmfSTREAM* lmfStreamOpenMemory(const void* data, int32_t length);
// A writer that collects everything written into growable memory; supports tell and seek, so an
// LZE writer can sit on it. The bytes stay valid until the stream's last release.
lmfSTREAM* lmfStreamCreateMemoryWriter();
const uint8_t* lmfMemoryWriterData(lmfSTREAM* stream);
int32_t lmfMemoryWriterSize(lmfSTREAM* stream);

// Reference counting.
lmfSTREAM* lmfStreamRetain(lmfSTREAM* stream);
void lmfStreamRelease(lmfSTREAM* stream);

// Direct operation calls; callers only use them on classes that have the slot.
inline int32_t lmfStreamSize(lmfSTREAM* stream) { return stream->ops->size(stream); }
inline int32_t lmfStreamTell(lmfSTREAM* stream) { return stream->ops->tell(stream); }
inline int32_t lmfStreamSeek(lmfSTREAM* stream, int32_t position) {
    return stream->ops->seek(stream, position);
}
inline bool lmfStreamAtEnd(lmfSTREAM* stream) { return stream->ops->atEnd(stream); }
inline bool lmfStreamFlush(lmfSTREAM* stream) { return stream->ops->flush(stream); }

// Reading. A byte past the end reads as 0xEE and moves nothing.
inline uint8_t lmfStreamGetByte(lmfSTREAM* stream) {
    if (stream->cursor < stream->windowEnd) return *stream->cursor++;
    if (stream->ops->fill && stream->ops->fill(stream) && stream->cursor < stream->windowEnd)
        return *stream->cursor++;
    return kStreamEndByte;
}
inline uint16_t lmfStreamGetBE16(lmfSTREAM* stream) {
    const uint16_t high = lmfStreamGetByte(stream);
    return static_cast<uint16_t>((high << 8) | lmfStreamGetByte(stream));
}
inline uint32_t lmfStreamGetBE32(lmfSTREAM* stream) {
    const uint32_t high = lmfStreamGetBE16(stream);
    return (high << 16) | lmfStreamGetBE16(stream);
}
inline uint16_t lmfStreamGetLE16(lmfSTREAM* stream) {
    const uint16_t low = lmfStreamGetByte(stream);
    return static_cast<uint16_t>(low | (lmfStreamGetByte(stream) << 8));
}
inline uint32_t lmfStreamGetLE32(lmfSTREAM* stream) {
    const uint32_t low = lmfStreamGetLE16(stream);
    return low | (static_cast<uint32_t>(lmfStreamGetLE16(stream)) << 16);
}
int32_t lmfStreamRead(lmfSTREAM* stream, void* destination, int32_t count);
// The rest of a stream, read in pieces until it ends: the buffer grows with what arrives, never
// from the size the stream claims (an LZE stream's total is only a claim).
std::vector<uint8_t> readStreamRest(lmfSTREAM* stream);
// Reads one line into buffer (NUL-terminated, at most capacity - 1 bytes); false for an empty
// line or the end of the data.
bool lmfStreamReadLine(lmfSTREAM* stream, char* buffer, int32_t capacity);

// Writing. The window test is repeated before every byte.
inline void lmfStreamPutByte(lmfSTREAM* stream, uint8_t value) {
    if (stream->cursor >= stream->windowEnd) {
        if (stream->ops->flush) stream->ops->flush(stream);
        if (stream->cursor >= stream->windowEnd) return;  // the sink refused: drop, never overrun
    }
    *stream->cursor++ = value;
}
inline void lmfStreamPutBE16(lmfSTREAM* stream, uint16_t value) {
    lmfStreamPutByte(stream, static_cast<uint8_t>(value >> 8));
    lmfStreamPutByte(stream, static_cast<uint8_t>(value));
}
inline void lmfStreamPutBE32(lmfSTREAM* stream, uint32_t value) {
    lmfStreamPutBE16(stream, static_cast<uint16_t>(value >> 16));
    lmfStreamPutBE16(stream, static_cast<uint16_t>(value));
}
inline void lmfStreamPutLE16(lmfSTREAM* stream, uint16_t value) {
    lmfStreamPutByte(stream, static_cast<uint8_t>(value));
    lmfStreamPutByte(stream, static_cast<uint8_t>(value >> 8));
}
inline void lmfStreamPutLE32(lmfSTREAM* stream, uint32_t value) {
    lmfStreamPutLE16(stream, static_cast<uint16_t>(value));
    lmfStreamPutLE16(stream, static_cast<uint16_t>(value >> 16));
}
int32_t lmfStreamWrite(lmfSTREAM* stream, const void* source, int32_t count);
// Writes the text including its terminating NUL.
int32_t lmfStreamWriteString(lmfSTREAM* stream, const char* text);

// Owns one reference to a stream: releases it when it goes, retains when copied.
class StreamRef {
public:
    StreamRef() = default;
    // Adopts a reference the caller already owns (as returned by a constructor).
    explicit StreamRef(lmfSTREAM* adopted) : stream_(adopted) {}
    StreamRef(const StreamRef& other) : stream_(other.stream_ ? lmfStreamRetain(other.stream_) : nullptr) {}
    StreamRef(StreamRef&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
    StreamRef& operator=(StreamRef other) noexcept {
        std::swap(stream_, other.stream_);
        return *this;
    }
    ~StreamRef() { reset(); }

    void reset(lmfSTREAM* adopted = nullptr) {
        if (stream_) lmfStreamRelease(stream_);
        stream_ = adopted;
    }
    // Gives the reference back to the caller.
    lmfSTREAM* release() { return std::exchange(stream_, nullptr); }
    lmfSTREAM* get() const { return stream_; }
    lmfSTREAM* operator->() const { return stream_; }
    explicit operator bool() const { return stream_ != nullptr; }

private:
    lmfSTREAM* stream_ = nullptr;
};
