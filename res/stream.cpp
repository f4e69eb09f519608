// The stream classes (file, buffered, inverted, memory) and the generic read/write helpers.
#include "res/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "res/fatal.h"

namespace {

// ---- file reader and writer -------------------------------------------------------------------

struct FileStream : lmfSTREAM {
    // Wraps a stdio handle; the ops table given decides whether the stream reads or writes.
    FileStream(const lmfSTREAM_OPS* table, std::FILE* handle) : lmfSTREAM(table), file(handle) {}
    std::FILE* file;
};

FileStream* asFile(lmfSTREAM* stream) { return static_cast<FileStream*>(stream); }

// At end of file the count is short or 0. A read error that delivers nothing clears the error flag
// and also reports 0, so callers see it the same way as end of file.
int32_t fileRead(lmfSTREAM* stream, void* destination, int32_t count) {
    if (count <= 0) return 0;
    const size_t got = std::fread(destination, 1, static_cast<size_t>(count), asFile(stream)->file);
    if (got == 0 && std::ferror(asFile(stream)->file)) {
        std::clearerr(asFile(stream)->file);
        return 0;
    }
    return static_cast<int32_t>(got);
}

// Finds the end by seeking there and then back to where it was; any failed ftell or fseek reports
// not at end.
bool fileAtEnd(lmfSTREAM* stream) {
    std::FILE* file = asFile(stream)->file;
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return end >= 0 && end == position;
}

// Uses the same seek-to-end-and-back method; the size is 0 on failure and clamped to INT32_MAX for
// larger files.
int32_t fileSize(lmfSTREAM* stream) {
    std::FILE* file = asFile(stream)->file;
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<int32_t>(std::min<long>(end, INT32_MAX));
}

int32_t fileTell(lmfSTREAM* stream) {
    const long position = std::ftell(asFile(stream)->file);
    return position < 0 ? -1 : static_cast<int32_t>(std::min<long>(position, INT32_MAX));
}

// Returns the position asked for on success, or -1 for a negative position or a failed seek.
int32_t fileSeek(lmfSTREAM* stream, int32_t position) {
    if (position < 0 || std::fseek(asFile(stream)->file, position, SEEK_SET) != 0) return -1;
    return position;
}

// Reached through lmfStreamRelease just before the stream is deleted; the handle is cleared so it
// is not used again.
void fileClose(lmfSTREAM* stream) {
    std::fclose(asFile(stream)->file);
    asFile(stream)->file = nullptr;
}

// Any short write is treated as fatal; 0 is returned only if fatalError comes back.
int32_t fileWrite(lmfSTREAM* stream, const void* source, int32_t count) {
    if (count <= 0) return 0;
    const size_t put = std::fwrite(source, 1, static_cast<size_t>(count), asFile(stream)->file);
    if (put != static_cast<size_t>(count)) {
        fatalError("write error, %d", errno);
        return 0;
    }
    return count;
}

// The slots are fill, read, atEnd, size, tell, seek, close, flush and write. Because the reader
// has a direct read and no fill, lmfStreamRead hands each call straight to fread and never uses
// the cursor window.
const lmfSTREAM_OPS kFileReaderOps = {nullptr,  fileRead,  fileAtEnd, fileSize, fileTell,
                                      fileSeek, fileClose, nullptr,   nullptr};
// The writer has a direct write, so lmfStreamWrite forwards every call unbuffered.
const lmfSTREAM_OPS kFileWriterOps = {nullptr,  nullptr,   nullptr, nullptr,  fileTell,
                                      fileSeek, fileClose, nullptr, fileWrite};

// ---- buffered reader / writer and inverted reader ---------------------------------------------

struct BufferedStream : lmfSTREAM {
    // Shared by the buffered reader, the inverted reader and the buffered writer. It retains the
    // inner stream, so the caller may release its own reference right away, and the window is
    // freed when the stream is deleted.
    BufferedStream(const lmfSTREAM_OPS* table, lmfSTREAM* wrapped, int32_t size)
        : lmfSTREAM(table), inner(lmfStreamRetain(wrapped)), window(new uint8_t[size]), windowSize(size) {}
    lmfSTREAM* inner;
    std::unique_ptr<uint8_t[]> window;
    int32_t windowSize;
};

BufferedStream* asBuffered(lmfSTREAM* stream) { return static_cast<BufferedStream*>(stream); }

// Always refills from the start of the window. A negative result from the inner stream counts as
// 0, and an empty fill returns false, which ends the loop in lmfStreamRead.
bool bufferedFill(lmfSTREAM* stream) {
    BufferedStream* self = asBuffered(stream);
    const int32_t got = std::max(0, lmfStreamRead(self->inner, self->window.get(), self->windowSize));
    self->cursor = self->window.get();
    self->windowEnd = self->window.get() + got;
    return got != 0;
}

// Complements every byte as it arrives, once per fill. Example: 0x00 becomes 0xFF and 0x5A becomes
// 0xA5. Readers therefore only ever see inverted bytes.
bool invertedFill(lmfSTREAM* stream) {
    if (!bufferedFill(stream)) return false;
    for (uint8_t* byte = stream->cursor; byte < stream->windowEnd; ++byte) *byte = static_cast<uint8_t>(~*byte);
    return true;
}

// Both ask the inner stream and ignore bytes still unread in the window, so atEnd can be true
// while the window still holds data; lmfStreamReadLine checks the window first for that reason.
bool bufferedAtEnd(lmfSTREAM* stream) { return lmfStreamAtEnd(asBuffered(stream)->inner); }
int32_t bufferedSize(lmfSTREAM* stream) { return lmfStreamSize(asBuffered(stream)->inner); }

// The position is the inner position minus the bytes not yet consumed. Example: after one
// 4096-byte fill with 100 bytes taken, 4096 - 3996 = 100.
int32_t bufferedReaderTell(lmfSTREAM* stream) {
    return lmfStreamTell(asBuffered(stream)->inner) - static_cast<int32_t>(stream->windowEnd - stream->cursor);
}

// Emptying the window makes the next read refill from the new inner position.
int32_t bufferedReaderSeek(lmfSTREAM* stream, int32_t position) {
    BufferedStream* self = asBuffered(stream);
    self->cursor = self->windowEnd = self->window.get();
    return lmfStreamSeek(self->inner, position);
}

void bufferedReaderClose(lmfSTREAM* stream) { lmfStreamRelease(asBuffered(stream)->inner); }

// Pending bytes run from the start of the window to the cursor. They go straight to the inner
// stream's own write slot rather than through lmfStreamWrite, so an inner stream without a direct
// write, such as another buffered writer, makes the flush fail. A short write leaves the cursor
// where it is, so the bytes stay pending.
bool bufferedWriterFlush(lmfSTREAM* stream) {
    BufferedStream* self = asBuffered(stream);
    const int32_t pending = static_cast<int32_t>(self->cursor - self->window.get());
    if (pending == 0) return true;
    if (!self->inner->ops->write) return false;
    if (self->inner->ops->write(self->inner, self->window.get(), pending) != pending) return false;
    self->cursor = self->window.get();
    return true;
}

// The logical position is the inner position plus the bytes still waiting in the window.
int32_t bufferedWriterTell(lmfSTREAM* stream) {
    BufferedStream* self = asBuffered(stream);
    return lmfStreamTell(self->inner) + static_cast<int32_t>(self->cursor - self->window.get());
}

// The flush comes first so pending bytes land at the old position; its result is not checked.
int32_t bufferedWriterSeek(lmfSTREAM* stream, int32_t position) {
    bufferedWriterFlush(stream);
    return lmfStreamSeek(asBuffered(stream)->inner, position);
}

// Pending bytes are flushed before the inner stream is released; a failed flush is dropped
// silently.
void bufferedWriterClose(lmfSTREAM* stream) {
    bufferedWriterFlush(stream);
    lmfStreamRelease(asBuffered(stream)->inner);
}

// The readers have a fill and no read, so lmfStreamRead copies out of the window and refills it
// when it runs dry.
const lmfSTREAM_OPS kBufferedReaderOps = {bufferedFill,       nullptr,        bufferedAtEnd,
                                          bufferedSize,       bufferedReaderTell, bufferedReaderSeek,
                                          bufferedReaderClose, nullptr,       nullptr};
const lmfSTREAM_OPS kInvertedReaderOps = {invertedFill,       nullptr,        bufferedAtEnd,
                                          bufferedSize,       bufferedReaderTell, bufferedReaderSeek,
                                          bufferedReaderClose, nullptr,       nullptr};
// The writer has a flush and no write, so lmfStreamWrite copies into the window and flushes each
// time it fills.
const lmfSTREAM_OPS kBufferedWriterOps = {nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          bufferedWriterTell,
                                          bufferedWriterSeek,
                                          bufferedWriterClose,
                                          bufferedWriterFlush,
                                          nullptr};

// Setting cursor and windowEnd to the same point marks the window empty, so the first read
// triggers a fill. A null inner stream or a window size of 0 or less returns null without
// retaining anything.
lmfSTREAM* makeBufferedReader(const lmfSTREAM_OPS* table, lmfSTREAM* inner, int32_t windowSize) {
    if (!inner || windowSize <= 0) return nullptr;
    BufferedStream* self = new BufferedStream(table, inner, windowSize);
    self->cursor = self->windowEnd = self->window.get() + windowSize;
    return self;
}

// ---- memory reader ------------------------------------------------------------------------------

struct MemoryReader : lmfSTREAM {
    // Reads the caller's bytes in place and has no close, so the data must stay alive and
    // unchanged for the stream's lifetime.
    MemoryReader(const uint8_t* start, int32_t size) : lmfSTREAM(&kOps), data(start), length(size) {}
    const uint8_t* data;
    int32_t length;
    static const lmfSTREAM_OPS kOps;
};

// The window already spans all of the data, so a fill can never add more. atEnd is always true,
// but lmfStreamReadLine only asks it once the window is used up.
bool memoryFill(lmfSTREAM*) { return false; }
bool memoryAtEnd(lmfSTREAM*) { return true; }
int32_t memorySize(lmfSTREAM* stream) { return static_cast<MemoryReader*>(stream)->length; }
int32_t memoryTell(lmfSTREAM* stream) {
    return static_cast<int32_t>(stream->cursor - static_cast<MemoryReader*>(stream)->data);
}
// The clamp means that, for example, a seek to 50 on 20 bytes lands at 20 and returns 20.
int32_t memorySeek(lmfSTREAM* stream, int32_t position) {
    MemoryReader* self = static_cast<MemoryReader*>(stream);
    // Kept inside the data so no read can leave it.
    position = std::clamp(position, 0, self->length);
    self->cursor = const_cast<uint8_t*>(self->data) + position;
    return position;
}

const lmfSTREAM_OPS MemoryReader::kOps = {memoryFill, nullptr,    memoryAtEnd, memorySize, memoryTell,
                                          memorySeek, nullptr,    nullptr,     nullptr};

// ---- memory writer ------------------------------------------------------------------------------

constexpr int32_t kMemoryWriterWindow = 4096;

// Writes gather in the inline 4096-byte window; a flush copies them into bytes at position,
// overwriting or growing the vector as needed, which lets a seek rewrite earlier output.
struct MemoryWriter : lmfSTREAM {
    MemoryWriter() : lmfSTREAM(&kOps) {
        cursor = window;
        windowEnd = window + kMemoryWriterWindow;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;  // where the window's first byte goes
    uint8_t window[kMemoryWriterWindow];
    static const lmfSTREAM_OPS kOps;

    // Example: with 10 bytes stored and position 20, putting 3 bytes resizes to 23, so bytes
    // 10..19 become zeros.
    void put(const uint8_t* source, size_t count) {
        if (position + count > bytes.size()) bytes.resize(position + count);
        std::memcpy(bytes.data() + position, source, count);
        position += count;
    }
};

// Never fails; the window is empty afterwards.
bool memoryWriterFlush(lmfSTREAM* stream) {
    MemoryWriter* self = static_cast<MemoryWriter*>(stream);
    self->put(self->window, static_cast<size_t>(self->cursor - self->window));
    self->cursor = self->window;
    return true;
}
// The window is flushed first so earlier bytes keep their order, and then the data is put
// directly. lmfStreamWrite always takes this path, so the window only gathers bytes written
// through the cursor.
int32_t memoryWriterWrite(lmfSTREAM* stream, const void* source, int32_t count) {
    if (count <= 0) return 0;
    memoryWriterFlush(stream);
    static_cast<MemoryWriter*>(stream)->put(static_cast<const uint8_t*>(source), static_cast<size_t>(count));
    return count;
}
// The logical position is position plus the bytes pending in the window.
int32_t memoryWriterTell(lmfSTREAM* stream) {
    MemoryWriter* self = static_cast<MemoryWriter*>(stream);
    return static_cast<int32_t>(self->position + static_cast<size_t>(self->cursor - self->window));
}
// The flush happens before the range check, so pending bytes land at the old position even when
// the seek fails.
int32_t memoryWriterSeek(lmfSTREAM* stream, int32_t position) {
    memoryWriterFlush(stream);
    if (position < 0) return -1;
    static_cast<MemoryWriter*>(stream)->position = static_cast<size_t>(position);
    return position;
}
// The flush makes the size count pending bytes. The size is the largest extent written so far,
// which can be greater than the current position after a backward seek.
int32_t memoryWriterSize(lmfSTREAM* stream) {
    memoryWriterFlush(stream);
    return static_cast<int32_t>(static_cast<MemoryWriter*>(stream)->bytes.size());
}

const lmfSTREAM_OPS MemoryWriter::kOps = {nullptr,          nullptr, nullptr,           memoryWriterSize,
                                          memoryWriterTell, memoryWriterSeek, nullptr, memoryWriterFlush,
                                          memoryWriterWrite};

}  // namespace

// ---- constructors -------------------------------------------------------------------------------

lmfSTREAM* lmfStreamOpenFile(const char* path) {
    // Stdio buffering is turned off, so each read goes to the file directly. On failure fatalError
    // is called, and null is returned only if it comes back.
    std::FILE* file = std::fopen(path, "rbe");
    if (!file) {
        fatalError("%s: Can't open file, %d", path, errno);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return new FileStream(&kFileReaderOps, file);
}

lmfSTREAM* lmfStreamCreateFile(const char* path) {
    std::FILE* file = std::fopen(path, "wbe");
    if (!file) {
        fatalError("%s: Can't open wfile, %d", path, errno);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return new FileStream(&kFileWriterOps, file);
}

// The buffered reader retains the file, so releasing this reference leaves it as the only owner.
// If wrapping fails, for example for a window size of 0, the release closes the file and null is
// returned.
lmfSTREAM* lmfStreamOpenFileBuffered(const char* path, int32_t windowSize) {
    lmfSTREAM* file = lmfStreamOpenFile(path);
    if (!file) return nullptr;
    lmfSTREAM* buffered = lmfStreamBufferedReader(file, windowSize);
    lmfStreamRelease(file);
    return buffered;
}

lmfSTREAM* lmfStreamCreateFileBuffered(const char* path, int32_t windowSize) {
    lmfSTREAM* file = lmfStreamCreateFile(path);
    if (!file) return nullptr;
    lmfSTREAM* buffered = lmfStreamBufferedWriter(file, windowSize);
    lmfStreamRelease(file);
    return buffered;
}

lmfSTREAM* lmfStreamBufferedReader(lmfSTREAM* inner, int32_t windowSize) {
    return makeBufferedReader(&kBufferedReaderOps, inner, windowSize);
}

lmfSTREAM* lmfStreamInvertedReader(lmfSTREAM* inner, int32_t windowSize) {
    return makeBufferedReader(&kInvertedReaderOps, inner, windowSize);
}

lmfSTREAM* lmfStreamBufferedWriter(lmfSTREAM* inner, int32_t windowSize) {
    if (!inner || windowSize <= 0) return nullptr;
    // A writer starts with an empty window: the cursor is at its start and the whole window is
    // free.
    BufferedStream* self = new BufferedStream(&kBufferedWriterOps, inner, windowSize);
    self->cursor = self->window.get();
    self->windowEnd = self->window.get() + windowSize;
    return self;
}

// A negative length counts as 0. The window covers all of the data, so every read is a copy
// straight from it.
lmfSTREAM* lmfStreamOpenMemory(const void* data, int32_t length) {
    const uint8_t* start = static_cast<const uint8_t*>(data);
    length = std::max(length, 0);
    MemoryReader* self = new MemoryReader(start, length);
    self->cursor = const_cast<uint8_t*>(start);
    self->windowEnd = const_cast<uint8_t*>(start) + length;
    return self;
}

lmfSTREAM* lmfStreamCreateMemoryWriter() { return new MemoryWriter(); }

// The flush makes the pointer cover every byte written. The pointer can go stale after later
// writes grow the vector.
const uint8_t* lmfMemoryWriterData(lmfSTREAM* stream) {
    memoryWriterFlush(stream);
    return static_cast<MemoryWriter*>(stream)->bytes.data();
}

int32_t lmfMemoryWriterSize(lmfSTREAM* stream) { return memoryWriterSize(stream); }

// ---- reference counting -------------------------------------------------------------------------

lmfSTREAM* lmfStreamRetain(lmfSTREAM* stream) {
    // Each retain must be matched by one lmfStreamRelease.
    ++stream->references;
    return stream;
}

// A null stream is ignored. Only the last release closes the stream and deletes it.
void lmfStreamRelease(lmfSTREAM* stream) {
    if (!stream) return;
    if (--stream->references > 0) return;
    if (stream->ops->close) stream->ops->close(stream);
    delete stream;
}

// ---- generic helpers ----------------------------------------------------------------------------

int32_t lmfStreamRead(lmfSTREAM* stream, void* destination, int32_t count) {
    // A stream with a direct read handles the whole call itself; otherwise the bytes come from the
    // cursor window.
    if (stream->ops->read) return stream->ops->read(stream, destination, count);
    if (count <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t remaining = count;
    while (remaining > 0) {
        // When the window is empty, the stream refills it. The loop stops with a short count when
        // there is no fill or a fill fails.
        if (stream->windowEnd - stream->cursor <= 0) {
            if (!stream->ops->fill || !stream->ops->fill(stream)) break;
            continue;  // a fill may deliver an empty window (an empty block); try again
        }
        const int32_t chunk = static_cast<int32_t>(std::min<ptrdiff_t>(remaining, stream->windowEnd - stream->cursor));
        std::memcpy(out, stream->cursor, static_cast<size_t>(chunk));
        stream->cursor += chunk;
        out += chunk;
        remaining -= chunk;
    }
    return count - remaining;
}

// Reads in 64 KiB pieces until a read gives 0 or less, trimming each piece to what arrived.
// Example: 100000 bytes come as 65536, then 34464, then 0.
std::vector<uint8_t> readStreamRest(lmfSTREAM* stream) {
    constexpr int32_t kPiece = 65536;
    std::vector<uint8_t> out;
    for (;;) {
        const size_t at = out.size();
        out.resize(at + kPiece);
        const int32_t got = lmfStreamRead(stream, out.data() + at, kPiece);
        out.resize(at + static_cast<size_t>(std::max(got, 0)));
        if (got <= 0) break;
    }
    return out;
}

// Without a direct write, data is copied into the window, and the window is flushed whenever it is
// full, including right after the last chunk fills it exactly. The loop stops when there is no
// flush or a flush fails, and the count returned includes bytes copied but not yet flushed.
int32_t lmfStreamWrite(lmfSTREAM* stream, const void* source, int32_t count) {
    if (stream->ops->write) return stream->ops->write(stream, source, count);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    int32_t remaining = std::max(count, 0);
    int32_t copied = 0;
    while (remaining > 0) {
        const int32_t chunk =
            static_cast<int32_t>(std::max<ptrdiff_t>(0, std::min<ptrdiff_t>(remaining, stream->windowEnd - stream->cursor)));
        if (chunk > 0) {
            std::memcpy(stream->cursor, in, static_cast<size_t>(chunk));
            stream->cursor += chunk;
            in += chunk;
            remaining -= chunk;
            copied += chunk;
        }
        if (stream->cursor < stream->windowEnd) continue;
        if (!stream->ops->flush || !stream->ops->flush(stream)) break;
    }
    return copied;
}

// The terminating NUL is written too.
int32_t lmfStreamWriteString(lmfSTREAM* stream, const char* text) {
    return lmfStreamWrite(stream, text, static_cast<int32_t>(std::strlen(text) + 1));
}

// Stores at most capacity - 1 bytes plus the terminator, stops at NUL, newline or end, and drops
// carriage returns and byte 26. Returns false for an empty line, so a blank line and the end of
// input give the same result.
bool lmfStreamReadLine(lmfSTREAM* stream, char* buffer, int32_t capacity) {
    if (capacity <= 0) return false;
    int32_t stored = 0;
    for (;;) {
        // The window is checked before atEnd because the buffered readers report the inner
        // stream's end even while the window still holds bytes.
        if (stream->cursor >= stream->windowEnd && stream->ops->atEnd && stream->ops->atEnd(stream)) break;
        const uint8_t byte = lmfStreamGetByte(stream);
        if (byte == 0 || byte == '\n') break;
        if (byte == '\r' || byte == 26) continue;
        // Example: with a capacity of 4, the input "abcd\n" stores "abc", and 'd' is consumed, so
        // the newline ends the next call.
        if (stored >= capacity - 1) break;  // the byte just read is lost
        buffer[stored++] = static_cast<char>(byte);
    }
    buffer[stored] = '\0';
    return stored != 0;
}
