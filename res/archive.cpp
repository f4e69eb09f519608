// The arc3 reader: header, directory walk, lookup with anchors and copies, long names, member streams.
#include "res/archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "res/ascii_case.h"
#include "res/endian.h"
#include "res/fatal.h"
#include "res/lze.h"

namespace {

constexpr int32_t kDirectoryReadChunk = 1 << 20;
constexpr int32_t kLongNameReadChunk = kLzeBlockSize;

// Compares the first `length` characters of an anchor with the key; the key counts as NUL-padded.
int compareAnchor(std::string_view anchor, std::string_view key) {
    // Walks only the anchor's own characters, so a longer key is compared by its prefix. Key
    // characters past the key's end count as 0. Example: anchor "abc" against key "ab" compares
    // 'c' with 0 and gives 1, so the anchor sorts after the key. Anchor "ab" against key "abz"
    // gives 0, so the anchor does not sort after it. Both sides are case-folded.
    for (size_t i = 0; i < anchor.size(); ++i) {
        const uint8_t left = foldCase(static_cast<uint8_t>(anchor[i]));
        const uint8_t right = i < key.size() ? foldCase(static_cast<uint8_t>(key[i])) : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

bool keysEqual(std::string_view left, std::string_view right) {
    // Exact length first, then a byte-by-byte compare with case folding. Unlike compareKeys, this
    // gives no order.
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (foldCase(static_cast<uint8_t>(left[i])) != foldCase(static_cast<uint8_t>(right[i]))) return false;
    }
    return true;
}

// An anchor record at offset: its characters and its link. False when no anchor is there.
bool readAnchor(const std::vector<uint8_t>& directory, size_t offset, std::string_view& characters, uint32_t& link) {
    // An anchor is laid out as one tag byte, then the characters, a 3-byte index and a 3-byte
    // link, which is 1 + length + 6 bytes. The tag's high nibble is 15 and its low nibble gives
    // the character count of 1 to 14. 0xF0 and 0xFF are excluded because the walker treats them as
    // copy and successor records. The link is a big-endian 24-bit directory offset read after the
    // index.
    if (offset >= directory.size()) return false;
    const uint8_t tag = directory[offset];
    if (tag < 0xF1 || tag > 0xFE) return false;
    const size_t length = tag & 0x0F;
    if (offset + 1 + length + 6 > directory.size()) return false;
    characters = std::string_view(reinterpret_cast<const char*>(directory.data()) + offset + 1, length);
    link = readBE24(directory.data() + offset + 1 + length + 3);
    return true;
}

lmfARCHIVE* retainArchive(lmfARCHIVE* archive) {
    // Each RawMember holds one of these references and gives it up through lmfArchiveClose in
    // rawClose.
    archive->references.fetch_add(1, std::memory_order_relaxed);
    return archive;
}

int64_t memberOffset(const lmfARCHIVE* archive, int32_t index) {
    // Computed in 64 bits so the product cannot overflow int32. Example: baseBlock 2, index 3,
    // blockSize 2048 gives (2 + 3) * 2048 = 10240, the offset of the member's header; its data
    // starts kMemberHeaderSize bytes later.
    return (static_cast<int64_t>(archive->baseBlock) + index) * archive->blockSize;
}

// ---- raw member stream ----------------------------------------------------------------------------

struct RawMember : lmfSTREAM {
    // The counted archive reference keeps the shared file open for as long as this member stream
    // lives.
    explicit RawMember(lmfARCHIVE* owner) : lmfSTREAM(&kOps), archive(retainArchive(owner)) {}
    lmfARCHIVE* archive;  // counted
    // dataStart, dataEnd and position are absolute offsets in the archive file. Tell and seek
    // convert them to offsets within the member.
    int64_t dataStart = 0;
    int64_t dataEnd = 0;
    int64_t position = 0;
    // Copied from the member header by lmfArchiveOpenRawMemberAt. decodeMember and
    // openLzVarintMember read them back through a cast, so they need this exact type.
    int32_t encodeMode = 0;
    int32_t storedLength = 0;
    int32_t size = 0;
    static const lmfSTREAM_OPS kOps;
};

int32_t rawRead(lmfSTREAM* stream, void* destination, int32_t count) {
    // Clamps the request to what is left of the member. Example: 100 bytes before dataEnd, a
    // request for 4096 reads 100, and at the end it returns 0. All members share one archive file,
    // so the read happens under the archive lock.
    RawMember* self = static_cast<RawMember*>(stream);
    const int64_t available = self->dataEnd - self->position;
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(count, available));
    if (wanted <= 0) return 0;
    lmfARCHIVE* archive = self->archive;
    std::lock_guard<std::mutex> guard(archive->lock);
    // rememberedPosition caches where the shared file stands, so a member read sequentially needs
    // no seek. The seek is done only when another member or a header read has moved the file.
    if (archive->rememberedPosition != self->position) {
        // lmfStreamSeek takes an int32, so data beyond that offset reads as nothing.
        if (self->position > INT32_MAX) return 0;
        lmfStreamSeek(archive->file, static_cast<int32_t>(self->position));
        archive->rememberedPosition = self->position;
    }
    // A short read returns 0 rather than a partial count and leaves position where it was. The -1
    // forces a fresh seek on the next read by any member.
    if (lmfStreamRead(archive->file, destination, wanted) != wanted) {
        archive->rememberedPosition = -1;  // the file position is no longer known
        return 0;
    }
    archive->rememberedPosition += wanted;
    self->position += wanted;
    return wanted;
}

bool rawAtEnd(lmfSTREAM* stream) {
    const RawMember* self = static_cast<RawMember*>(stream);
    return self->position >= self->dataEnd;
}
int32_t rawSize(lmfSTREAM* stream) { return static_cast<RawMember*>(stream)->size; }
int32_t rawTell(lmfSTREAM* stream) {
    const RawMember* self = static_cast<RawMember*>(stream);
    // Relative to the member's data, so 0 is the first byte after the member header.
    return static_cast<int32_t>(self->position - self->dataStart);
}
// Kept inside the member: before its start lie its header and other members.
int32_t rawSeek(lmfSTREAM* stream, int32_t position) {
    // Example: for a 500-byte member, seek(-10) lands on 0 and seek(900) lands on 500. The clamped
    // relative position is what the call returns.
    RawMember* self = static_cast<RawMember*>(stream);
    const int64_t length = self->dataEnd - self->dataStart;
    const int64_t clamped = std::clamp<int64_t>(position, 0, length);
    self->position = self->dataStart + clamped;
    return static_cast<int32_t>(clamped);
}
// Drops the member's archive reference. If it was the last one, the archive and its file are
// released here.
void rawClose(lmfSTREAM* stream) { lmfArchiveClose(static_cast<RawMember*>(stream)->archive); }

// The member supplies a read function and leaves the first slot, which openLzVarintMember's table
// fills with lzVarintFill, empty. The last two slots are null.
const lmfSTREAM_OPS RawMember::kOps = {nullptr, rawRead, rawAtEnd, rawSize, rawTell, rawSeek, rawClose, nullptr, nullptr};

// ---- LZ-varint member stream ----------------------------------------------------------------------

struct LzVarintMember : lmfSTREAM {
    // The whole member is decoded once, in openLzVarintMember, into output. The inherited cursor
    // and windowEnd then span that buffer.
    LzVarintMember(lmfSTREAM* rawStream) : lmfSTREAM(&kOps), raw(lmfStreamRetain(rawStream)) {}
    lmfSTREAM* raw;
    std::vector<uint8_t> output;
    static const lmfSTREAM_OPS kOps;
};

// Never supplies more data: everything decodable is already in output.
bool lzVarintFill(lmfSTREAM*) { return false; }
// End-of-stream and size come from the raw member. Size is the header's size field, not
// output.size().
bool lzVarintAtEnd(lmfSTREAM* stream) { return lmfStreamAtEnd(static_cast<LzVarintMember*>(stream)->raw); }
int32_t lzVarintSize(lmfSTREAM* stream) { return lmfStreamSize(static_cast<LzVarintMember*>(stream)->raw); }
int32_t lzVarintTell(lmfSTREAM* stream) {
    LzVarintMember* self = static_cast<LzVarintMember*>(stream);
    // The read position is the cursor's offset into the decoded buffer.
    return static_cast<int32_t>(self->cursor - self->output.data());
}
int32_t lzVarintSeek(lmfSTREAM* stream, int32_t position) {
    LzVarintMember* self = static_cast<LzVarintMember*>(stream);
    // Seeks stay inside the decoded bytes. Example: with 10 decoded bytes, seek(20) gives 10.
    const int32_t length = static_cast<int32_t>(self->windowEnd - self->output.data());
    position = std::clamp(position, 0, length);
    self->cursor = self->output.data() + position;
    return position;
}
void lzVarintClose(lmfSTREAM* stream) { lmfStreamRelease(static_cast<LzVarintMember*>(stream)->raw); }

// Here the fill slot is set and the read slot is null, the reverse of RawMember's table.
const lmfSTREAM_OPS LzVarintMember::kOps = {lzVarintFill, nullptr,       lzVarintAtEnd, lzVarintSize, lzVarintTell,
                                            lzVarintSeek, lzVarintClose, nullptr,       nullptr};

// Reads up to `length` bytes, growing the buffer as data actually arrives (no trust in the length).
std::vector<uint8_t> readUpTo(lmfSTREAM* stream, int64_t length, int32_t chunk) {
    // The buffer grows one chunk at a time and stops at the first short read. Example: length 2.5
    // MiB with 1 MiB chunks asks for 1, 1 and 0.5 MiB. If the second read returns only 300 bytes,
    // the result is 1 MiB + 300 bytes. A negative read counts as 0, and a length of 0 or less
    // gives an empty vector.
    std::vector<uint8_t> bytes;
    while (static_cast<int64_t>(bytes.size()) < length) {
        const size_t start = bytes.size();
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(chunk, length - static_cast<int64_t>(start)));
        bytes.resize(start + static_cast<size_t>(want));
        const int32_t got = std::max(0, lmfStreamRead(stream, bytes.data() + start, want));
        bytes.resize(start + static_cast<size_t>(got));
        if (got < want) break;
    }
    return bytes;
}

lmfSTREAM* openLzVarintMember(lmfSTREAM* raw) {
    // `raw` must be a RawMember, as decodeMember passes. The constructor retains it, so the
    // caller's own reference can still be released.
    LzVarintMember* member = new LzVarintMember(raw);
    const RawMember* rawMember = static_cast<RawMember*>(raw);
    const int32_t size = rawMember->size;
    // Decoding happens only when size is positive and at most kMaxLzVarintMember, storedLength is
    // positive, and all storedLength bytes arrive. In every other case output stays empty and the
    // stream reads nothing.
    if (size > 0 && size <= kMaxLzVarintMember && rawMember->storedLength > 0) {
        const std::vector<uint8_t> input = readUpTo(raw, rawMember->storedLength, kDirectoryReadChunk);
        if (static_cast<int32_t>(input.size()) == rawMember->storedLength) {
            // What the stream holds, not the size it states; a broken stream reads empty.
            if (std::optional<std::vector<uint8_t>> decoded = lzVarintDecodeAll(input, size)) member->output = std::move(*decoded);
        }
    }
    // Set even for empty output, which gives an empty window where tell and seek both yield 0.
    member->cursor = member->output.data();
    member->windowEnd = member->output.data() + member->output.size();
    return member;
}

// ---- long-name map --------------------------------------------------------------------------------

bool loadLongNames(lmfARCHIVE* archive) {
    // The long-name map is a member decoded by its own encode mode and then read as LZE on top.
    // Once the LZE stream is open, this function's reference to the member is dropped, just as
    // decodeMember does with its buffered reader.
    lmfSTREAM* member = lmfArchiveOpenMember(archive, kLongNameMember, kStreamWindowSize);
    if (!member) return false;
    lmfSTREAM* map = lmfStreamOpenLze(member);
    lmfStreamRelease(member);
    if (!map) return false;
    // The count and the decoded size are claims: the map is read as its data arrives (one LZE
    // block at a time) and the table is taken only as far as that data holds it.
    const int64_t length = static_cast<uint32_t>(lmfStreamSize(map));
    const std::vector<uint8_t> content = readUpTo(map, length, kLongNameReadChunk);
    lmfStreamRelease(map);
    std::vector<std::pair<uint32_t, uint32_t>> offsets;
    // The layout is a little-endian 32-bit count, then count pairs of 32-bit offsets (short name,
    // long name), then the string pool. Example: count 2 means the table ends at byte 4 + 16 = 20
    // and the pool is everything after. If the content is shorter than the table, there are no
    // entries and the pool stays empty. The count is widened to 64 bits, so 8 * count cannot
    // overflow.
    if (content.size() >= 4) {
        const uint64_t count = readLE32(content.data());
        const uint64_t tableEnd = 4 + 8 * count;
        if (tableEnd <= content.size()) {
            offsets.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t* pair = content.data() + 4 + 8 * i;
                offsets.emplace_back(readLE32(pair), readLE32(pair + 4));
            }
            archive->stringPool.assign(content.begin() + static_cast<ptrdiff_t>(tableEnd), content.end());
        }
    }
    // Entries whose names lie outside the pool or lack their NUL are dropped: they can never match.
    const char* poolStart = archive->stringPool.data();
    const size_t poolSize = archive->stringPool.size();
    // An offset is accepted only if it lies in the pool and a NUL follows it inside the pool. That
    // keeps each name, read as a C string, within stringPool.
    auto terminated = [&](uint32_t offset) {
        return offset < poolSize && std::memchr(poolStart + offset, 0, poolSize - offset) != nullptr;
    };
    for (const auto& [shortOffset, longOffset] : offsets) {
        if (!terminated(shortOffset) || !terminated(longOffset)) continue;
        const char* longName = poolStart + longOffset;
        // Entries point into stringPool, so the pool must not be reassigned or grown while
        // longNames is in use.
        archive->longNames.push_back({poolStart + shortOffset, longNameHash(longName), longName});
    }
    // Two index arrays over the same entries. One is sorted by hash for findLongName, the other by
    // the archive key of the short name for longNameForKey.
    const size_t entries = archive->longNames.size();
    archive->longNamesByHash.resize(entries);
    archive->longNamesByShortKey.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
        archive->longNamesByHash[i] = static_cast<uint32_t>(i);
        archive->longNamesByShortKey[i] = {archiveKey(archive->longNames[i].shortName), static_cast<uint32_t>(i)};
    }
    const std::vector<LongNameEntry>& names = archive->longNames;
    // The stable sorts keep entries that share a hash or a short key in map order, so lookups
    // settle ties in favour of the earliest entry in the map.
    std::stable_sort(archive->longNamesByHash.begin(), archive->longNamesByHash.end(),
                     [&](uint32_t left, uint32_t right) { return names[left].hash < names[right].hash; });
    std::stable_sort(archive->longNamesByShortKey.begin(), archive->longNamesByShortKey.end(),
                     [](const auto& left, const auto& right) { return compareKeys(left.first, right.first) < 0; });
    // Set even when the map held no usable entries. Long names are then folded and looked up, but
    // never found.
    archive->hasLongNames = true;
    return true;
}

}  // namespace

// ---- formats --------------------------------------------------------------------------------------

bool parseArchiveHeader(std::span<const uint8_t> bytes, ArchiveHeader& header) {
    // The header starts with "arc3", followed by big-endian 32-bit fields at bytes 4, 8, 12, 16,
    // 24 and 28. Bytes 20 to 23 are not read. Fewer than kArchiveHeaderReadSize bytes means the
    // header is rejected.
    if (bytes.size() < static_cast<size_t>(kArchiveHeaderReadSize) || std::memcmp(bytes.data(), "arc3", 4) != 0) return false;
    header.version = readBE32(bytes.data() + 4);
    header.blockSize = static_cast<int32_t>(readBE32(bytes.data() + 8));
    header.baseBlock = static_cast<int32_t>(readBE32(bytes.data() + 12));
    header.totalBlocks = static_cast<int32_t>(readBE32(bytes.data() + 16));
    header.directoryBlock = static_cast<int32_t>(readBE32(bytes.data() + 24));
    header.directoryLength = static_cast<int32_t>(readBE32(bytes.data() + 28));
    return true;
}

MemberHeader parseMemberHeader(const uint8_t* bytes) {
    // The caller must supply kMemberHeaderSize bytes. Only the big-endian fields at 4, 8, 12 and
    // 20 are taken.
    MemberHeader header;
    header.storedLength = static_cast<int32_t>(readBE32(bytes + 4));
    header.size = static_cast<int32_t>(readBE32(bytes + 8));
    header.secondLength = static_cast<int32_t>(readBE32(bytes + 12));
    header.encodeMode = static_cast<int32_t>(readBE32(bytes + 20));
    return header;
}

void writeMemberHeader(const MemberHeader& header, uint8_t* bytes) {
    // Zero-filling first leaves every byte that parseMemberHeader ignores at 0. Parsing what this
    // writes gives back the same four fields.
    std::memset(bytes, 0, kMemberHeaderSize);
    writeBE32(bytes + 4, static_cast<uint32_t>(header.storedLength));
    writeBE32(bytes + 8, static_cast<uint32_t>(header.size));
    writeBE32(bytes + 12, static_cast<uint32_t>(header.secondLength));
    writeBE32(bytes + 20, static_cast<uint32_t>(header.encodeMode));
}

std::string archiveKey(std::string_view name) {
    // The key is the extension, cut or padded to 3 characters, followed by the base name taken up
    // to the last dot. Examples: "title.bmp" gives "bmptitle", "ab.c" gives "c  ab", "a.b.c" gives
    // "c  a.b", "x.jpeg" gives "jpex", and "readme" gives "   readme". Keys therefore group and
    // sort by extension first.
    const size_t dot = name.rfind('.');
    std::string key;
    if (dot == std::string_view::npos) {
        key = "   ";
        key.append(name);
        return key;
    }
    const std::string_view extension = name.substr(dot + 1, 3);
    key.append(extension);
    key.append(3 - extension.size(), ' ');
    key.append(name.substr(0, dot));
    return key;
}

int compareKeys(std::string_view left, std::string_view right) {
    // Case-folded comparison in which a proper prefix sorts first. Example: "abc" sorts before
    // "abcd", and "ABC" equals "abc".
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const uint8_t a = foldCase(static_cast<uint8_t>(left[i]));
        const uint8_t b = foldCase(static_cast<uint8_t>(right[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

std::string nameFromKey(std::string_view key) {
    // The reverse of archiveKey. Trailing spaces are stripped from the 3-character extension and a
    // dot is added only if some of it is left. Example: "c  ab" gives "ab.c" and "   readme" gives
    // "readme". An extension cut to 3 characters stays cut.
    std::string_view extension = key.substr(0, std::min<size_t>(3, key.size()));
    while (!extension.empty() && extension.back() == ' ') extension.remove_suffix(1);
    const std::string_view base = key.size() > 3 ? key.substr(3) : std::string_view();
    std::string name(base);
    if (!extension.empty()) {
        name += '.';
        name.append(extension);
    }
    return name;
}

bool DirectoryWalker::next(DirectoryRecord& record) {
    // The walker keeps the current key in key_ and each record edits it. After a failure, every
    // later call returns false.
    if (failed_ || position_ >= directory_.size()) return false;
    const size_t size = directory_.size();
    const uint8_t* bytes = directory_.data();
    const uint8_t tag = bytes[position_];
    const size_t high = tag >> 4;
    const size_t low = tag & 0x0F;
    record.offset = position_;
    record.link = 0;
    auto fail = [&] {
        failed_ = true;
        return false;
    };
    size_t next;
    // 0xFF (successor) and 0xF0 (copy) are 4 bytes: a tag and a 3-byte index. Both reuse the
    // previous key, so they cannot come first.
    if (tag == 0xFF || tag == 0xF0) {
        next = position_ + 4;
        if (next > size || keyLength_ == 0) return fail();
        record.kind = tag == 0xFF ? RecordKind::Successor : RecordKind::Copy;
        // A successor adds one to the key's last character. Example: "bmpa1" becomes "bmpa2". A
        // copy keeps the key and gives another index for the same member.
        if (tag == 0xFF) key_[keyLength_ - 1] = static_cast<char>(key_[keyLength_ - 1] + 1);
        record.indexOffset = position_ + 1;
    } else if (high == 15) {
        next = position_ + 1 + low + 6;
        if (next > size) return fail();
        record.kind = RecordKind::Anchor;
        std::memcpy(key_, bytes + position_ + 1, low);
        keyLength_ = low;
        record.indexOffset = position_ + 1 + low;
        record.link = readBE24(bytes + record.indexOffset + 3);
    } else {
        next = position_ + 1 + low + 3;
        // Any other tag is a prefix record. It keeps the first `high` characters of the previous
        // key and appends `low` new ones. Example: key "bmpfoo" with tag 0x32 and "ar" becomes
        // "bmpar". `high` may not exceed the current key, and the result may not exceed
        // kMaxKeyLength.
        if (next > size || high > keyLength_ || high + low > static_cast<size_t>(kMaxKeyLength)) return fail();
        record.kind = RecordKind::Prefix;
        std::memcpy(key_ + high, bytes + position_ + 1, low);
        keyLength_ = high + low;
        record.indexOffset = position_ + 1 + low;
    }
    record.index = static_cast<int32_t>(readBE24(bytes + record.indexOffset));
    // The key view points into the walker's buffer and is valid only until the next call.
    record.key = std::string_view(key_, keyLength_);
    position_ = next;
    return true;
}

uint32_t longNameHash(std::string_view name) {
    uint32_t hash = 0;
    for (const char character : name) {
        // Each character is sign-extended, so bytes of 0x80 and above enter as large 32-bit
        // values. The update wraps modulo 2^32. An empty name hashes to 0.
        const uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(character)));
        hash = (value + ~hash) * 0x1010844Bu;
    }
    return hash;
}

bool isLongName(std::string_view name) {
    // A name is long when it does not fit 8.3 at its first dot. Examples: "longfilename" (12
    // characters, no dot) and "readme.text" (4-character extension) are long. "a.b.c" is not,
    // since the part after its first dot is 3 characters.
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return name.size() > 8;
    return dot > 8 || name.size() - dot - 1 > 3;
}

// ---- the reader -----------------------------------------------------------------------------------

const LongNameEntry* findLongName(const lmfARCHIVE* archive, std::string_view loweredName) {
    // The name must already be case-folded: the hash and the final comparison are both exact.
    // lower_bound finds the first entry with this hash, and the loop checks the whole run of equal
    // hashes.
    const uint32_t hash = longNameHash(loweredName);
    const std::vector<LongNameEntry>& names = archive->longNames;
    auto at = std::lower_bound(archive->longNamesByHash.begin(), archive->longNamesByHash.end(), hash,
                               [&](uint32_t index, uint32_t wanted) { return names[index].hash < wanted; });
    for (; at != archive->longNamesByHash.end() && names[*at].hash == hash; ++at) {
        if (loweredName == names[*at].longName) return &names[*at];
    }
    return nullptr;
}

const LongNameEntry* longNameForKey(const lmfARCHIVE* archive, std::string_view key) {
    // Binary search on the case-folded short key. Only an exact compareKeys match returns an
    // entry.
    const auto& order = archive->longNamesByShortKey;
    auto at = std::lower_bound(order.begin(), order.end(), key,
                               [](const auto& entry, std::string_view wanted) { return compareKeys(entry.first, wanted) < 0; });
    if (at == order.end() || compareKeys(at->first, key) != 0) return nullptr;
    return &archive->longNames[at->second];
}

lmfARCHIVE* lmfArchiveOpen(lmfSTREAM* file) {
    // The header is read from the stream's current position with no seek first, so the stream must
    // stand at the archive's start. Each failure reports through fatalError and then closes the
    // archive.
    if (!file) return nullptr;
    lmfARCHIVE* archive = new lmfARCHIVE();
    archive->file = lmfStreamRetain(file);
    uint8_t headerBytes[kArchiveHeaderReadSize];
    if (lmfStreamRead(file, headerBytes, kArchiveHeaderReadSize) < kArchiveHeaderReadSize) {
        fatalError("arc3 header read error");
        lmfArchiveClose(archive);
        return nullptr;
    }
    ArchiveHeader header;
    if (!parseArchiveHeader(headerBytes, header)) {
        fatalError("Not an arc3 file");
        lmfArchiveClose(archive);
        return nullptr;
    }
    // Versions up to 2 are read. Only version 2 loads the long-name map.
    if (header.version > 2) {
        fatalError("Arc3 version not supported: %d", static_cast<int>(header.version));
        lmfArchiveClose(archive);
        return nullptr;
    }
    archive->blockSize = header.blockSize;
    archive->baseBlock = header.baseBlock;
    archive->directoryLength = header.directoryLength;
    // The copy choice in lmfArchiveFind prefers blocks near currentBlock, so it starts at the
    // directory.
    archive->currentBlock = header.directoryBlock;
    const int64_t directoryOffset = static_cast<int64_t>(header.directoryBlock) * header.blockSize;
    // The directory offset is computed in 64 bits and must fit the int32 seek. The directory must
    // then be read in full, exactly directoryLength bytes.
    bool directoryRead = header.directoryLength >= 0 && directoryOffset >= 0 && directoryOffset <= INT32_MAX;
    if (directoryRead) {
        lmfStreamSeek(file, static_cast<int32_t>(directoryOffset));
        archive->directory = readUpTo(file, header.directoryLength, kDirectoryReadChunk);
        directoryRead = static_cast<int32_t>(archive->directory.size()) == header.directoryLength;
    }
    if (!directoryRead) {
        fatalError("arc3 directory read error");
        lmfArchiveClose(archive);
        return nullptr;
    }
    if (header.version == 2 && !loadLongNames(archive)) {
        lmfArchiveClose(archive);
        return nullptr;
    }
    return archive;
}

void lmfArchiveClose(lmfARCHIVE* archive) {
    if (!archive) return;
    // Only the release of the last reference frees anything: the file reference goes, the
    // unlockMedia hook runs if one is set, and the archive is deleted.
    if (archive->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    lmfStreamRelease(archive->file);
    if (archive->unlockMedia) archive->unlockMedia();
    delete archive;
}

int32_t lmfArchiveFind(lmfARCHIVE* archive, const char* name) {
    std::string_view lookup(name);
    std::string lowered;
    // With a map loaded, a name beyond 8.3 is case-folded and swapped for its short name. An
    // unknown long name is then looked up as its folded form.
    if (archive->hasLongNames && isLongName(lookup)) {
        lowered.assign(lookup);
        for (char& character : lowered) character = static_cast<char>(foldCase(static_cast<uint8_t>(character)));
        lookup = lowered;
        if (const LongNameEntry* entry = findLongName(archive, lowered)) lookup = entry->shortName;
    }
    const std::string key = archiveKey(lookup);
    const std::vector<uint8_t>& directory = archive->directory;

    // Anchor walk: the scan starts at the last anchor whose characters do not sort after the key.
    size_t start = 0;
    std::string_view characters;
    uint32_t link = 0;
    // The record at offset 0 must be an anchor that does not sort after the key. The chain is
    // followed while links strictly increase, which also ends any loop, and while the next anchor
    // does not sort after the key. Example: anchors "bmpa" at 0, "bmpm" at 120 and "txt" at 300
    // with key "bmpzed" give start = 120.
    if (readAnchor(directory, 0, characters, link) && compareAnchor(characters, key) <= 0) {
        while (link != 0 && link > start) {
            std::string_view nextCharacters;
            uint32_t nextLink = 0;
            if (!readAnchor(directory, link, nextCharacters, nextLink)) break;  // broken chain: scan from here
            if (compareAnchor(nextCharacters, key) > 0) break;
            start = link;
            link = nextLink;
        }
    }

    // The scan runs from the chosen anchor up to the next anchor. The first equal key gives the
    // result. Copy records straight after it offer other indexes for the same member, and the one
    // whose block lies nearest currentBlock wins, with ties keeping the earlier one. Example:
    // current 500, base 10, match 100 (distance 390) and copy 480 (distance 10) give 480.
    DirectoryWalker walker(directory, start);
    DirectoryRecord record;
    int32_t result = -1;
    int64_t resultDistance = 0;
    const int64_t current = archive->currentBlock.load(std::memory_order_relaxed);
    bool first = true;
    while (walker.next(record)) {
        if (result >= 0) {
            // Any non-copy record after a match ends the search.
            if (record.kind != RecordKind::Copy) break;
            const int64_t distance = std::abs(static_cast<int64_t>(archive->baseBlock) + record.index - current);
            if (distance < resultDistance) {
                result = record.index;
                resultDistance = distance;
            }
            continue;
        }
        if (record.kind == RecordKind::Anchor && !first) break;
        first = false;
        if (keysEqual(record.key, key)) {
            result = record.index;
            resultDistance = std::abs(static_cast<int64_t>(archive->baseBlock) + record.index - current);
        }
    }
    return result;
}

bool lmfArchiveReadMemberHeader(lmfARCHIVE* archive, int32_t index, MemberHeader& header) {
    const int64_t offset = memberOffset(archive, index);
    uint8_t bytes[kMemberHeaderSize];
    std::lock_guard<std::mutex> guard(archive->lock);
    // The seek moves the shared file, so cached positions are dropped. currentBlock is set before
    // the read, so even a failed header read steers later copy choices.
    archive->rememberedPosition = -1;
    if (offset < 0 || offset > INT32_MAX) return false;
    lmfStreamSeek(archive->file, static_cast<int32_t>(offset));
    archive->currentBlock = archive->baseBlock + index;
    if (lmfStreamRead(archive->file, bytes, kMemberHeaderSize) != kMemberHeaderSize) return false;
    header = parseMemberHeader(bytes);
    return true;
}

bool lmfArchiveHasMember(lmfARCHIVE* archive, const char* name) {
    const int32_t index = lmfArchiveFind(archive, name);
    if (index < 0) return false;
    MemberHeader header;
    if (!lmfArchiveReadMemberHeader(archive, index, header)) return false;
    // A member found in the directory whose header gives both lengths as 0 counts as absent.
    return header.storedLength != 0 || header.secondLength != 0;
}

lmfSTREAM* lmfArchiveOpenRawMemberAt(lmfARCHIVE* archive, int32_t index) {
    MemberHeader header;
    // The member is returned even when the header cannot be read; it is then an empty stream
    // rather than null.
    const bool headerRead = lmfArchiveReadMemberHeader(archive, index, header);
    RawMember* member = new RawMember(archive);
    member->dataStart = memberOffset(archive, index) + kMemberHeaderSize;
    member->position = member->dataStart;
    member->dataEnd = member->dataStart;  // a member whose header cannot be read is empty
    if (headerRead) {
        member->encodeMode = header.encodeMode;
        member->storedLength = header.storedLength;
        member->size = header.size;
        // Modes 1 and 3 bound the data by storedLength, and every other mode by size. A negative
        // length gives an empty member.
        const bool byStoredLength = header.encodeMode == 1 || header.encodeMode == 3;
        const int32_t length = byStoredLength ? header.storedLength : header.size;
        member->dataEnd = member->dataStart + std::max(length, 0);
    }
    return member;
}

lmfSTREAM* lmfArchiveOpenRawMember(lmfARCHIVE* archive, const char* name) {
    const int32_t index = lmfArchiveFind(archive, name);
    // An unknown name goes to fatalError and returns null.
    if (index < 0) {
        fatalError("%s: file not found", name);
        return nullptr;
    }
    return lmfArchiveOpenRawMemberAt(archive, index);
}

namespace {

// Wraps a raw member in the reader of its encode mode; the raw stream's reference is given up.
lmfSTREAM* decodeMember(lmfSTREAM* raw, int32_t windowSize, const char* name) {
    // Each reader created here retains `raw`, so the reference passed in is released at the end.
    // An unknown mode reports through fatalError and returns null, and `raw` is released then too.
    lmfSTREAM* result = nullptr;
    const int32_t mode = static_cast<RawMember*>(raw)->encodeMode;
    switch (mode) {
        case static_cast<int32_t>(EncodeMode::Stored):
            result = lmfStreamBufferedReader(raw, windowSize);
            break;
        case static_cast<int32_t>(EncodeMode::LzVarint):
            result = openLzVarintMember(raw);
            break;
        case static_cast<int32_t>(EncodeMode::Inverted):
            result = lmfStreamInvertedReader(raw, windowSize);
            break;
        case static_cast<int32_t>(EncodeMode::Lze): {
            // For LZE the raw member is buffered first. The LZE stream keeps the buffered reader,
            // so this function's reference to it is dropped.
            lmfSTREAM* buffered = lmfStreamBufferedReader(raw, windowSize);
            result = lmfStreamOpenLze(buffered);
            lmfStreamRelease(buffered);
            break;
        }
        default:
            fatalError("%s: Unknown member type %d", name, mode);
            break;
    }
    lmfStreamRelease(raw);
    return result;
}

}  // namespace

lmfSTREAM* lmfArchiveOpenMember(lmfARCHIVE* archive, const char* name, int32_t windowSize) {
    lmfSTREAM* raw = lmfArchiveOpenRawMember(archive, name);
    if (!raw) return nullptr;
    return decodeMember(raw, windowSize, name);
}

lmfSTREAM* lmfArchiveOpenMemberAt(lmfARCHIVE* archive, int32_t index, int32_t windowSize, const char* name) {
    // `name` is used only in the unknown-mode message.
    return decodeMember(lmfArchiveOpenRawMemberAt(archive, index), windowSize, name);
}

bool readMemberStrict(lmfARCHIVE* archive, int32_t index, const MemberContentSink& sink, std::string& error) {
    // Unlike the opening functions, which give empty streams for bad members, this checks
    // everything first and sets `error` for each failure. A sink returning false is reported as
    // "write error".
    MemberHeader header;
    if (!lmfArchiveReadMemberHeader(archive, index, header)) {
        error = "its member header lies past the end of the archive";
        return false;
    }
    const int32_t mode = header.encodeMode;
    if (mode < 0 || mode > static_cast<int32_t>(EncodeMode::Lze)) {
        error = "unknown encode mode " + std::to_string(mode);
        return false;
    }
    const bool byStoredLength = mode == static_cast<int32_t>(EncodeMode::LzVarint) || mode == static_cast<int32_t>(EncodeMode::Lze);
    const int32_t stored = byStoredLength ? header.storedLength : header.size;
    if (stored < 0 || header.size < 0) {
        error = "its member header gives a negative length";
        return false;
    }
    const int64_t dataEnd = memberOffset(archive, index) + kMemberHeaderSize + stored;
    int64_t archiveSize;
    {
        // The size is queried under the archive lock and cached positions are dropped. A file
        // without a size operation skips the end check.
        std::lock_guard<std::mutex> guard(archive->lock);
        archiveSize = archive->file->ops->size ? lmfStreamSize(archive->file) : INT64_MAX;
        archive->rememberedPosition = -1;  // size may move the file position
    }
    if (dataEnd > archiveSize) {
        error = "its data lies past the end of the archive (it ends at byte " + std::to_string(dataEnd) + " of " +
                std::to_string(archiveSize) + ")";
        return false;
    }
    StreamRef raw(lmfArchiveOpenRawMemberAt(archive, index));
    const auto shortRead = [&](int64_t got) {
        error = "its data could not be read in full (" + std::to_string(got) + " of " + std::to_string(stored) + " bytes)";
        return false;
    };
    switch (static_cast<EncodeMode>(mode)) {
        case EncodeMode::Stored:
        case EncodeMode::Inverted: {
            // Stored and inverted data are read in 64 KiB chunks. Inverted bytes are complemented,
            // so 0x0F becomes 0xF0. A read of 0 or less before `stored` bytes is a short read.
            std::vector<uint8_t> chunk(65536);
            int64_t done = 0;
            while (done < stored) {
                const int32_t want = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), stored - done));
                const int32_t got = lmfStreamRead(raw.get(), chunk.data(), want);
                if (got <= 0) return shortRead(done);
                if (mode == static_cast<int32_t>(EncodeMode::Inverted)) {
                    for (int32_t i = 0; i < got; ++i) chunk[static_cast<size_t>(i)] = static_cast<uint8_t>(~chunk[static_cast<size_t>(i)]);
                }
                if (!sink(chunk.data(), static_cast<size_t>(got))) {
                    error = "write error";
                    return false;
                }
                done += got;
            }
            return true;
        }
        case EncodeMode::LzVarint: {
            // The size cap is checked before any input is read. Unlike openLzVarintMember, the
            // decoded length must equal the header's size exactly. A size of 0 never calls the
            // sink.
            if (header.size > kMaxLzVarintMember) {
                error = "its lz-varint size of " + std::to_string(header.size) + " bytes is past what the reader decodes";
                return false;
            }
            const std::vector<uint8_t> input = readUpTo(raw.get(), stored, kDirectoryReadChunk);
            if (static_cast<int64_t>(input.size()) != stored) return shortRead(static_cast<int64_t>(input.size()));
            const std::optional<std::vector<uint8_t>> output = lzVarintDecodeAll(input, header.size);
            if (!output || static_cast<int64_t>(output->size()) != header.size) {
                error = "its lz-varint data does not decode to its size of " + std::to_string(header.size) + " bytes";
                return false;
            }
            if (!output->empty() && !sink(output->data(), output->size())) {
                error = "write error";
                return false;
            }
            return true;
        }
        case EncodeMode::Lze: {
            // Decoded blocks go straight to the sink. The Stopped status means the sink refused a
            // block, and any other failure is described by the result.
            const LzeStrictResult result = lzeDecodeStrict(raw.get(), [&](const uint8_t* bytes, int32_t count) {
                return sink(bytes, static_cast<size_t>(count));
            });
            if (result.ok()) return true;
            error = result.status == LzeStrictStatus::Stopped ? "write error" : result.describe();
            return false;
        }
    }
    return false;
}
