// The arc3 writer: directory encoding, member encoding, long-name map and layout.
#include "res/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "res/endian.h"
#include "res/lze.h"
#include "res/stream.h"

namespace {

// Anchor tags are 0xF0 | length, so a 15-character anchor would get tag 0xFF, which is the
// successor tag. Anchor keys therefore stop at 14 characters.
constexpr int32_t kMaxAnchorKey = 14;
// The largest value of the three-byte big-endian index and link fields. It bounds member indexes,
// the block count, and the directory's size, since anchor links are directory offsets.
constexpr int32_t kMaxIndex = 0xFFFFFF;
// Block sizes must be a power of two at least this large. At 64 the 48-byte archive header written
// at offset 0 fits inside block 0, ahead of the directory at block 1.
constexpr int32_t kMinBlockSize = 64;

// Folds only ASCII A-Z, as compareKeys does; every other byte is kept as it is.
std::string lowerCase(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character + 32);
    }
    return result;
}

// True when key has previous's length, matches it in all but the last byte, and that byte is one
// more, wrapping at 256. For example "txtab1" then "txtab2". Such a key is written as a bare 0xFF
// tag plus index, with no key bytes.
bool isSuccessor(std::string_view previous, std::string_view key) {
    if (previous.empty() || previous.size() != key.size()) return false;
    if (previous.substr(0, previous.size() - 1) != key.substr(0, key.size() - 1)) return false;
    return static_cast<uint8_t>(previous.back() + 1) == static_cast<uint8_t>(key.back());
}

}  // namespace

// Input is fed in slices of at most 1 MiB because lmfStreamWrite takes an int32_t count. The LZE
// writer is released before the memory writer's bytes are copied, so they include its final block.
std::vector<uint8_t> lzeCompress(std::span<const uint8_t> data) {
    lmfSTREAM* sink = lmfStreamCreateMemoryWriter();
    lmfSTREAM* writer = lmfStreamCreateLze(sink);
    size_t offset = 0;
    while (offset < data.size()) {
        const int32_t chunk = static_cast<int32_t>(std::min<size_t>(data.size() - offset, 1u << 20));
        lmfStreamWrite(writer, data.data() + offset, chunk);
        offset += static_cast<size_t>(chunk);
    }
    lmfStreamRelease(writer);
    const uint8_t* bytes = lmfMemoryWriterData(sink);
    std::vector<uint8_t> result(bytes, bytes + lmfMemoryWriterSize(sink));
    lmfStreamRelease(sink);
    return result;
}

// Entries must already be in strictly increasing compareKeys order, with keys of 1 to 15
// characters and indexes of 0 to 0xFFFFFF. Each entry becomes an anchor (tag, full key, index,
// 24-bit link), a successor (0xFF, index) or a prefix record (shared<<4 | rest, the unshared
// bytes, index). On failure error is set and directory holds a partial encoding.
bool encodeDirectory(std::span<const DirectoryEntry> entries, int32_t anchorInterval, std::vector<uint8_t>& directory,
                     std::string& error) {
    directory.clear();
    if (entries.empty()) {
        error = "an archive needs at least one member";
        return false;
    }
    // An interval below 1 is treated as 1, so every key of at most 14 characters becomes an
    // anchor.
    anchorInterval = std::max(anchorInterval, 1);
    std::string previous;
    size_t lastAnchorLink = 0;  // offset of the link field of the last anchor written
    bool haveAnchor = false;
    int32_t sinceAnchor = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].key;
        if (key.empty() || key.size() > static_cast<size_t>(kMaxKeyLength)) {
            error = "key \"" + key + "\" does not fit " + std::to_string(kMaxKeyLength) + " characters";
            return false;
        }
        // Keys that compare equal (same text once A-Z is folded) are reported as a shared key. A
        // key that sorts earlier is reported as out of order.
        if (i > 0 && compareKeys(previous, key) >= 0) {
            error = compareKeys(previous, key) == 0 ? "two names share the key \"" + key + "\""
                                                    : "keys are not in order at \"" + key + "\"";
            return false;
        }
        if (entries[i].index < 0 || entries[i].index > kMaxIndex) {
            error = "member index out of range for \"" + key + "\"";
            return false;
        }
        // With interval 4, the anchor at entry 0 sets sinceAnchor to 1 and entries 1-3 raise it to
        // 4, so entry 4 is due. If its key is 15 characters it is written otherwise, and the
        // anchor falls to the next key that fits, since sinceAnchor stays at or above the
        // interval.
        const bool wantAnchor = !haveAnchor || sinceAnchor >= anchorInterval;
        if (wantAnchor && key.size() <= static_cast<size_t>(kMaxAnchorKey)) {
            const size_t offset = directory.size();
            if (haveAnchor) {
                // Patches the previous anchor's link, big-endian, with this anchor's offset. The
                // last anchor keeps the 0 appended below.
                directory[lastAnchorLink] = static_cast<uint8_t>(offset >> 16);
                directory[lastAnchorLink + 1] = static_cast<uint8_t>(offset >> 8);
                directory[lastAnchorLink + 2] = static_cast<uint8_t>(offset);
            }
            directory.push_back(static_cast<uint8_t>(0xF0 | key.size()));
            directory.insert(directory.end(), key.begin(), key.end());
            appendBE24(directory, static_cast<uint32_t>(entries[i].index));
            lastAnchorLink = directory.size();
            appendBE24(directory, 0);
            haveAnchor = true;
            sinceAnchor = 1;
        } else if (!haveAnchor) {
            error = "the first key \"" + key + "\" is too long to start the directory (at most 14 characters)";
            return false;
        } else if (isSuccessor(previous, key)) {
            directory.push_back(0xFF);
            appendBE24(directory, static_cast<uint32_t>(entries[i].index));
            ++sinceAnchor;
        } else {
            // Counts the leading bytes shared with the previous key, compared exactly. The count
            // is capped at 14 so the tag's high nibble never reaches 0xF, which is kept for
            // anchors and successors. For example "txtfoo" then "txtfoz" gives shared 5, rest 1,
            // tag 0x51, then "z".
            size_t shared = 0;
            while (shared < previous.size() && shared < key.size() && previous[shared] == key[shared]) ++shared;
            shared = std::min<size_t>(shared, 14);
            const size_t rest = key.size() - shared;
            directory.push_back(static_cast<uint8_t>((shared << 4) | rest));
            directory.insert(directory.end(), key.begin() + static_cast<ptrdiff_t>(shared), key.end());
            appendBE24(directory, static_cast<uint32_t>(entries[i].index));
            ++sinceAnchor;
        }
        // Anchor links are 24-bit offsets, so the directory cannot grow past this size.
        if (directory.size() > static_cast<size_t>(kMaxIndex)) {
            error = "the directory grew past 16 MiB";
            return false;
        }
        previous = key;
    }
    return true;
}

// The result is the lowercased text before the first dot, cut so that it plus "~index" is 8
// characters, then a dot and up to 3 lowercased characters after the last dot. For example
// "ReadMeFirst.Text" with index 3 gives "readme~3.tex". At least one base character is always
// kept.
std::string shortNameFor(std::string_view longName, int index) {
    const size_t firstDot = longName.find('.');
    const size_t lastDot = longName.rfind('.');
    std::string base = lowerCase(longName.substr(0, firstDot));
    const std::string extension =
        lastDot == std::string_view::npos ? std::string() : lowerCase(longName.substr(lastDot + 1, 3));
    const std::string tail = "~" + std::to_string(index);
    base = base.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
    return extension.empty() ? base : base + "." + extension;
}

namespace {

// Size of the read buffers and of OutputStream's write window.
constexpr size_t kCopyChunk = 65536;
// The largest raw member size accepted, which keeps the sizes stored in the int32_t header fields
// in range.
constexpr int64_t kMaxMemberData = INT32_MAX - 64;
// No byte is written at or past this offset.
constexpr int64_t kMaxArchiveEnd = INT32_MAX;

// Reads one member source in order: its file, or its bytes.
class SourceReader {
public:
    // Holds a reference to source, which must outlive the reader. An empty path means the
    // in-memory bytes are read instead of a file.
    explicit SourceReader(const ArchiveMemberSource& source) : source_(source) {}
    ~SourceReader() {
        if (file_) std::fclose(file_);
    }
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    bool open(std::string& error) {
        if (source_.path.empty()) return true;
        // The "e" mode flag asks for close-on-exec where the C library supports it.
        file_ = std::fopen(source_.path.c_str(), "rbe");
        if (!file_) error = source_.path + ": " + std::strerror(errno);
        return file_ != nullptr;
    }
    // Bytes copied into buffer, 0 at the end, -1 on a read error.
    int64_t read(uint8_t* buffer, size_t capacity, std::string& error) {
        if (!file_) {
            // offset_ never passes bytes.size(), so the subtraction cannot wrap. At the end it
            // yields 0, which signals the end of the source.
            const size_t count = std::min(capacity, source_.bytes.size() - offset_);
            if (count) std::memcpy(buffer, source_.bytes.data() + offset_, count);
            offset_ += count;
            return static_cast<int64_t>(count);
        }
        const size_t got = std::fread(buffer, 1, capacity, file_);
        // A short or zero read without ferror is end of file, not an error.
        if (got == 0 && std::ferror(file_)) {
            error = source_.path + ": read error";
            return -1;
        }
        return static_cast<int64_t>(got);
    }

private:
    const ArchiveMemberSource& source_;
    std::FILE* file_ = nullptr;
    size_t offset_ = 0;
};

// A writer stream over the output from a base offset, with tell and seek, so the LZE writer can
// sit on it. Remembers the first failure and the highest position written.
struct OutputStream : lmfSTREAM {
    // The window is the stream's buffer: buffered writes land between window and cursor until a
    // flush hands them to put. All positions are relative to base.
    OutputStream(ArchiveOutput& target, int64_t start) : lmfSTREAM(&kOps), output(target), base(start) {
        cursor = window.get();
        windowEnd = window.get() + kCopyChunk;
    }
    ArchiveOutput& output;
    int64_t base;
    int64_t windowPosition = 0;  // where the window's first byte goes, relative to base
    int64_t highest = 0;
    bool failed = false;
    std::string error;
    std::unique_ptr<uint8_t[]> window{new uint8_t[kCopyChunk]};
    static const lmfSTREAM_OPS kOps;

    // Writes at base + windowPosition and then advances. After the first failure it still advances
    // the position and highest but writes nothing, so later writes are dropped and the first error
    // message is kept.
    bool put(const uint8_t* bytes, size_t count) {
        if (count == 0) return !failed;
        if (!failed && base + windowPosition + static_cast<int64_t>(count) > kMaxArchiveEnd) {
            failed = true;
            error = "the archive would exceed 2 GiB";
        }
        if (!failed && !output.writeAt(base + windowPosition, bytes, count, error)) failed = true;
        windowPosition += static_cast<int64_t>(count);
        highest = std::max(highest, windowPosition);
        return !failed;
    }
};

// Resets cursor before calling put, so the buffer is empty even if put fails.
bool outputFlush(lmfSTREAM* stream) {
    OutputStream* self = static_cast<OutputStream*>(stream);
    const size_t pending = static_cast<size_t>(self->cursor - self->window.get());
    self->cursor = self->window.get();
    self->put(self->window.get(), pending);
    return true;  // a failure is remembered; the bytes are dropped, never overrun
}
// Flushes first so buffered bytes reach the output ahead of these, keeping write order.
int32_t outputWrite(lmfSTREAM* stream, const void* source, int32_t count) {
    if (count <= 0) return 0;
    outputFlush(stream);
    static_cast<OutputStream*>(stream)->put(static_cast<const uint8_t*>(source), static_cast<size_t>(count));
    return count;
}
// The logical position counts bytes still in the window, clamped to INT32_MAX for the int32_t
// result.
int32_t outputTell(lmfSTREAM* stream) {
    OutputStream* self = static_cast<OutputStream*>(stream);
    return static_cast<int32_t>(std::min<int64_t>(self->windowPosition + (self->cursor - self->window.get()), INT32_MAX));
}
// Flushes before moving, so buffered bytes land at the old position. This lets a writer seek back
// and patch bytes it wrote earlier, while highest keeps the farthest end.
int32_t outputSeek(lmfSTREAM* stream, int32_t position) {
    outputFlush(stream);
    if (position < 0) return -1;
    static_cast<OutputStream*>(stream)->windowPosition = position;
    return position;
}

// Only tell, seek, flush and write are provided; the other slots are null.
const lmfSTREAM_OPS OutputStream::kOps = {nullptr, nullptr, nullptr, nullptr, outputTell, outputSeek, nullptr, outputFlush,
                                          outputWrite};

// Encodes one member from its source into the output at dataOffset; fills in header.
bool writeMemberData(const ArchiveMemberSource& source, ArchiveOutput& output, int64_t dataOffset, MemberHeader& header,
                     std::string& error) {
    SourceReader reader(source);
    if (!reader.open(error)) return false;
    // Resetting the header leaves secondLength and every other unset field at zero.
    header = MemberHeader{};
    header.encodeMode = static_cast<int32_t>(source.mode);
    const std::string tooLarge = source.name + ": too large for an archive member";
    if (source.mode == EncodeMode::LzVarint) {
        std::vector<uint8_t> data;
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[kCopyChunk]);
        int64_t got;
        while ((got = reader.read(chunk.get(), kCopyChunk, error)) > 0) {
            // Checked before appending, so no more than 256 MiB is ever held. The reader decodes
            // such members whole, and larger decoded sizes are taken as corrupt.
            if (static_cast<int64_t>(data.size()) + got > kMaxLzVarintMember) {
                error = source.name + ": too large for an lzvarint member (at most " + std::to_string(kMaxLzVarintMember >> 20) +
                        " MiB, which the reader decodes whole)";
                return false;
            }
            data.insert(data.end(), chunk.get(), chunk.get() + got);
        }
        // A negative count means a read error, with error already set by the reader.
        if (got < 0) return false;
        const std::vector<uint8_t> encoded = lzVarintEncode(data);
        header.size = static_cast<int32_t>(data.size());
        header.storedLength = static_cast<int32_t>(encoded.size());
        if (dataOffset + static_cast<int64_t>(encoded.size()) > kMaxArchiveEnd) {
            error = "the archive would exceed 2 GiB";
            return false;
        }
        return output.writeAt(dataOffset, encoded.data(), encoded.size(), error);
    }

    OutputStream* sink = new OutputStream(output, dataOffset);
    // The StreamRef owns the sink and releases it on every return. The raw pointer stays usable
    // for reading failed and highest.
    StreamRef sinkOwner(sink);
    lmfSTREAM* lze = source.mode == EncodeMode::Lze ? lmfStreamCreateLze(sink) : nullptr;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kCopyChunk]);
    int64_t total = 0;
    int64_t got;
    bool ok = true;
    while ((got = reader.read(chunk.get(), kCopyChunk, error)) > 0) {
        total += got;
        if (total > kMaxMemberData) {
            error = tooLarge;
            ok = false;
            break;
        }
        if (lze) {
            lmfStreamWrite(lze, chunk.get(), static_cast<int32_t>(got));
        } else {
            if (source.mode == EncodeMode::Inverted) {
                for (int64_t i = 0; i < got; ++i) chunk[static_cast<size_t>(i)] = static_cast<uint8_t>(~chunk[static_cast<size_t>(i)]);
            }
            lmfStreamWrite(sink, chunk.get(), static_cast<int32_t>(got));
        }
        // Once the output has failed, further bytes would be dropped, so reading stops.
        if (sink->failed) break;
    }
    if (got < 0) ok = false;
    // Released before the final flush so the LZE writer's last bytes are in the window when it is
    // flushed.
    if (lze) lmfStreamRelease(lze);  // writes the last block and the total size
    outputFlush(sink);
    // A read error or size error keeps its own message rather than the sink's.
    if (ok && sink->failed) {
        error = sink->error;
        ok = false;
    }
    if (!ok) return false;
    header.size = static_cast<int32_t>(total);
    // highest rather than the final position, so bytes patched after a seek back still count
    // toward the stored length.
    header.storedLength = static_cast<int32_t>(sink->highest);
    return true;
}

// Writes bytes in memory as the archive.
class VectorOutput : public ArchiveOutput {
public:
    explicit VectorOutput(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Grows the vector zero-filled up to the write's end, so padding between members reads as
    // zeros. This output never fails.
    bool writeAt(int64_t offset, const uint8_t* bytes, size_t count, std::string&) override {
        const size_t end = static_cast<size_t>(offset) + count;
        if (end > bytes_.size()) bytes_.resize(end, 0);
        if (count) std::memcpy(bytes_.data() + offset, bytes, count);
        return true;
    }

private:
    std::vector<uint8_t>& bytes_;
};

}  // namespace

// Validates the options, gives long names short names plus a map member in version 2, and sorts
// the members by key. The directory is then encoded once to learn its size, and the members are
// laid out block-aligned after it. Last, the directory is re-encoded with the real indexes and
// written, followed by the header.
bool writeArchive(std::vector<ArchiveMemberSource> members, const ArchiveBuildOptions& options, ArchiveOutput& output,
                  std::string& error) {
    const int32_t blockSize = options.blockSize;
    // x & (x - 1) is zero only for powers of two: 96 & 95 = 64, so 96 is rejected.
    if (blockSize < kMinBlockSize || (blockSize & (blockSize - 1)) != 0) {
        error = "block size must be a power of two of at least " + std::to_string(kMinBlockSize);
        return false;
    }
    if (options.version > 2) {
        error = "version must be 0, 1 or 2";
        return false;
    }
    for (const ArchiveMemberSource& member : members) {
        if (member.name.empty() || member.name.find('\0') != std::string::npos) {
            error = "a member needs a name";
            return false;
        }
        if (member.path.empty() && member.bytes.size() > static_cast<size_t>(kMaxMemberData)) {
            error = member.name + ": too large for an archive member";
            return false;
        }
    }

    // Version 2: long names get short names in the directory and an entry in the map.
    if (options.version == 2) {
        // Holds the lowercased keys of the names kept as they are, so generated short names never
        // clash with them when case is ignored.
        std::set<std::string> taken;
        for (const ArchiveMemberSource& member : members) {
            if (!isLongName(member.name)) taken.insert(lowerCase(archiveKey(member.name)));
        }
        std::vector<uint8_t> pool;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        int next = 1;
        for (ArchiveMemberSource& member : members) {
            if (!isLongName(member.name)) continue;
            std::string shortName;
            // next is shared by all long names and only grows, so no number is tried twice.
            // Numbers whose key is taken are skipped.
            do {
                shortName = shortNameFor(member.name, next++);
            } while (taken.count(lowerCase(archiveKey(shortName))) != 0);
            taken.insert(lowerCase(archiveKey(shortName)));
            const std::string longName = lowerCase(member.name);
            // Each pair holds the pool offsets of the NUL-terminated short name and the lowercased
            // long name.
            pairs.emplace_back(static_cast<uint32_t>(pool.size()), 0);
            pool.insert(pool.end(), shortName.begin(), shortName.end());
            pool.push_back(0);
            pairs.back().second = static_cast<uint32_t>(pool.size());
            pool.insert(pool.end(), longName.begin(), longName.end());
            pool.push_back(0);
            member.name = shortName;
        }
        // The map is an LE32 count, that many LE32 offset pairs, then the pool; offsets count from
        // the pool's start. It is LZE-compressed and added as a Stored member named
        // kLongNameMember.
        std::vector<uint8_t> map;
        appendLE32(map, static_cast<uint32_t>(pairs.size()));
        for (const auto& [shortOffset, longOffset] : pairs) {
            appendLE32(map, shortOffset);
            appendLE32(map, longOffset);
        }
        map.insert(map.end(), pool.begin(), pool.end());
        members.push_back({kLongNameMember, EncodeMode::Stored, {}, lzeCompress(map)});
    }

    // The sort order matches compareKeys, which encodeDirectory requires. Names with equal keys
    // are rejected there.
    std::sort(members.begin(), members.end(), [](const ArchiveMemberSource& left, const ArchiveMemberSource& right) {
        return compareKeys(archiveKey(left.name), archiveKey(right.name)) < 0;
    });

    // The directory's size depends on the keys alone (indexes are three bytes each), so the data
    // area's place is known before any member is encoded.
    std::vector<DirectoryEntry> entries(members.size());
    // The indexes are all 0 on this first pass. Index fields have a fixed width, so the
    // directory's size is already final.
    for (size_t i = 0; i < members.size(); ++i) entries[i].key = archiveKey(members[i].name);
    std::vector<uint8_t> directory;
    if (!encodeDirectory(entries, options.anchorInterval, directory, error)) return false;
    const size_t directorySize = directory.size();
    const int64_t directoryBlock = 1;
    // The directory takes whole blocks from block 1. For example, 1300 bytes with 512-byte blocks
    // take 3 blocks, so baseBlock is 4.
    const int64_t baseBlock = directoryBlock + (static_cast<int64_t>(directorySize) + blockSize - 1) / blockSize;

    int64_t blocks = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        // Indexes are block counts from baseBlock and must fit 24 bits.
        if (blocks > kMaxIndex) {
            error = "too many blocks for 24-bit member indexes; use a larger block size";
            return false;
        }
        entries[i].index = static_cast<int32_t>(blocks);
        // Each member starts on a block boundary: a 32-byte header, then its data. The data is
        // written first because the header needs its lengths.
        const int64_t offset = (baseBlock + blocks) * blockSize;
        if (offset + kMemberHeaderSize > kMaxArchiveEnd) {
            error = "the archive would exceed 2 GiB";
            return false;
        }
        MemberHeader header;
        if (!writeMemberData(members[i], output, offset + kMemberHeaderSize, header, error)) return false;
        uint8_t headerBytes[kMemberHeaderSize];
        writeMemberHeader(header, headerBytes);
        if (!output.writeAt(offset, headerBytes, sizeof headerBytes, error)) return false;
        // Rounds up to whole blocks. For example, a storedLength of 1000 with 512-byte blocks
        // takes (1000 + 32 + 511) / 512 = 3 blocks.
        blocks += (static_cast<int64_t>(header.storedLength) + kMemberHeaderSize + blockSize - 1) / blockSize;
        // Frees an in-memory source once it has been written.
        members[i].bytes = {};  // done with it
    }
    const int64_t totalBlocks = baseBlock + blocks;
    if (totalBlocks > INT32_MAX) {
        error = "the archive would exceed 2 GiB";
        return false;
    }
    // Member offsets were placed from the first pass's size, so the encoding with real indexes
    // must come out the same size.
    if (!encodeDirectory(entries, options.anchorInterval, directory, error)) return false;
    if (directory.size() != directorySize) {
        error = "internal error: the directory changed size";
        return false;
    }
    // Version, block size, base block, total blocks, directory block and directory length go at
    // offsets 4-28; offset 20 and the rest stay zero. Written last, so a write that stops early
    // leaves no "arc3" header.
    uint8_t header[kArchiveHeaderSize] = {};
    std::memcpy(header, "arc3", 4);
    writeBE32(header + 4, options.version);
    writeBE32(header + 8, static_cast<uint32_t>(blockSize));
    writeBE32(header + 12, static_cast<uint32_t>(baseBlock));
    writeBE32(header + 16, static_cast<uint32_t>(totalBlocks));
    writeBE32(header + 24, static_cast<uint32_t>(directoryBlock));
    writeBE32(header + 28, static_cast<uint32_t>(directory.size()));
    return output.writeAt(directoryBlock * blockSize, directory.data(), directory.size(), error) &&
           output.writeAt(0, header, sizeof header, error);
}

// Collects the archive in memory and clears it on failure, so a caller never gets a partial
// archive.
bool buildArchive(std::vector<ArchiveMemberInput> members, const ArchiveBuildOptions& options,
                  std::vector<uint8_t>& archive, std::string& error) {
    archive.clear();
    std::vector<ArchiveMemberSource> sources;
    sources.reserve(members.size());
    // The path is left empty, so each source is read from its moved-in bytes.
    for (ArchiveMemberInput& member : members) sources.push_back({std::move(member.name), member.mode, {}, std::move(member.data)});
    VectorOutput output(archive);
    if (writeArchive(std::move(sources), options, output, error)) return true;
    archive.clear();
    return false;
}
