// arc3 archives: keys, the front-coded directory, member headers, and the reader lmfARCHIVE.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/stream.h"

inline constexpr int32_t kArchiveHeaderSize = 48;
inline constexpr int32_t kArchiveHeaderReadSize = 46;  // what the game reads of it
inline constexpr int32_t kMemberHeaderSize = 32;
inline constexpr int32_t kMaxKeyLength = 15;
inline constexpr const char* kLongNameMember = "longinfo.$$$";
// LZ-varint members are decoded whole at open; larger decoded sizes are taken as corrupt.
inline constexpr int32_t kMaxLzVarintMember = 256 << 20;

enum class EncodeMode : int32_t { Stored = 0, LzVarint = 1, Inverted = 2, Lze = 3 };

// The 48-byte archive header, big-endian on disk.
struct ArchiveHeader {
    uint32_t version = 0;
    int32_t blockSize = 0;
    int32_t baseBlock = 0;
    int32_t totalBlocks = 0;
    int32_t directoryBlock = 0;
    int32_t directoryLength = 0;
};
bool parseArchiveHeader(std::span<const uint8_t> bytes, ArchiveHeader& header);  // false: not "arc3" or short

// The 32-byte member header.
struct MemberHeader {
    int32_t storedLength = 0;  // offset 4
    int32_t size = 0;          // offset 8
    int32_t secondLength = 0;  // offset 12
    int32_t encodeMode = 0;    // offset 20
};
MemberHeader parseMemberHeader(const uint8_t* bytes);
void writeMemberHeader(const MemberHeader& header, uint8_t* bytes);  // zeros where nothing is defined

// The directory key of a file name: the first three characters of the text after the last dot,
// space-padded, then the base. May exceed 15 characters (such a key is simply never found).
std::string archiveKey(std::string_view name);
// Case-insensitive (A-Z folded), unsigned byte order; shorter keys sort first on a tie.
int compareKeys(std::string_view left, std::string_view right);
// The file name a key stands for when nothing better is known: base, ".", extension (trimmed).
std::string nameFromKey(std::string_view key);

// One directory record as the game reads it.
enum class RecordKind { Prefix, Anchor, Successor, Copy };
struct DirectoryRecord {
    RecordKind kind = RecordKind::Prefix;
    size_t offset = 0;      // offset of the tag byte in the directory
    size_t indexOffset = 0; // offset of the 3-byte index
    int32_t index = 0;      // member index relative to the base block
    uint32_t link = 0;      // anchors only: offset of the next anchor, 0 in the last
    std::string_view key;   // the rebuilt key (valid until the next call)
};

// Walks the directory from a record offset, rebuilding keys. Stops (failed() true) at a
// malformed record: one running past the end, a prefix longer than the previous key, a key past
// 15 characters, a successor or copy with no previous key.
class DirectoryWalker {
public:
    explicit DirectoryWalker(std::span<const uint8_t> directory, size_t start = 0)
        : directory_(directory), position_(start) {}
    bool next(DirectoryRecord& record);
    bool failed() const { return failed_; }
    size_t position() const { return position_; }

private:
    std::span<const uint8_t> directory_;
    size_t position_;
    char key_[kMaxKeyLength] = {};
    size_t keyLength_ = 0;
    bool failed_ = false;
};

// One entry of a version 2 archive's long-name map.
struct LongNameEntry {
    const char* shortName;
    uint32_t hash;
    const char* longName;
};
uint32_t longNameHash(std::string_view name);
// True for names whose base (before the first dot) is over 8 characters or whose text after the
// first dot is over 3.
bool isLongName(std::string_view name);

// Counted: lmfArchiveClose gives up the opener's reference and every member stream holds one, so
// an archive closed while members are open stays usable by them and goes with the last of them.
struct lmfARCHIVE {
    std::atomic<int32_t> references{1};
    lmfSTREAM* file = nullptr;
    int32_t blockSize = 0;
    int32_t baseBlock = 0;
    std::atomic<int32_t> currentBlock{0};
    std::vector<uint8_t> directory;
    int32_t directoryLength = 0;
    int64_t rememberedPosition = -1;  // -1: none
    bool hasLongNames = false;
    std::vector<LongNameEntry> longNames;
    std::vector<char> stringPool;
    // Lookup orders over longNames, each sorted stably (equal keys keep map order): by hash, and
    // by the directory key of the short name (with that key).
    std::vector<uint32_t> longNamesByHash;
    std::vector<std::pair<std::string, uint32_t>> longNamesByShortKey;
    std::mutex lock;
    // Set by the data-location layer for archives on lockable media; run once when the archive goes.
    std::function<void()> unlockMedia;
};

// The first map entry (in map order) whose long name is exactly loweredName, or null.
const LongNameEntry* findLongName(const lmfARCHIVE* archive, std::string_view loweredName);
// The first map entry whose short name has this directory key (compared as keys are), or null:
// what tools show for a directory record.
const LongNameEntry* longNameForKey(const lmfARCHIVE* archive, std::string_view key);

lmfARCHIVE* lmfArchiveOpen(lmfSTREAM* file);
// Gives up the opener's reference; the archive goes once no member stream holds it either.
void lmfArchiveClose(lmfARCHIVE* archive);
int32_t lmfArchiveFind(lmfARCHIVE* archive, const char* name);
bool lmfArchiveHasMember(lmfARCHIVE* archive, const char* name);
lmfSTREAM* lmfArchiveOpenRawMember(lmfARCHIVE* archive, const char* name);
lmfSTREAM* lmfArchiveOpenMember(lmfARCHIVE* archive, const char* name, int32_t windowSize);
// The same opens by directory index (as the tools walk the directory); `name` only labels messages.
lmfSTREAM* lmfArchiveOpenRawMemberAt(lmfARCHIVE* archive, int32_t index);
lmfSTREAM* lmfArchiveOpenMemberAt(lmfARCHIVE* archive, int32_t index, int32_t windowSize, const char* name);
// Reads the member header of a directory index under the archive lock; false on a short read.
bool lmfArchiveReadMemberHeader(lmfARCHIVE* archive, int32_t index, MemberHeader& header);

// Reads the decoded content of the member at a directory index for tools, strictly: a member
// whose header or data lies past the end of the archive, LZ-varint data that does not decode to
// the member's size, a truncated or damaged LZE stream and an unknown encode mode fail with a
// reason in error (the game's reader reads such members short instead). sink receives the
// bytes in order, so on failure it has seen a correct prefix; a sink returning false stops the
// read with error "write error".
using MemberContentSink = std::function<bool(const uint8_t* bytes, size_t count)>;
bool readMemberStrict(lmfARCHIVE* archive, int32_t index, const MemberContentSink& sink, std::string& error);

// LZ-varint: base-128 numbers, 8192-byte window. Decodes into output (at most output.size()
// bytes); returns the bytes produced, or -1 on any malformed or overrunning input.
int32_t lzVarintDecode(std::span<const uint8_t> input, std::span<uint8_t> output);
// The bytes lzVarintDecode would produce into at most limit bytes (or -1), found without writing
// any: a member's stated size is only a claim, and a few bytes of stream can claim 256 MiB.
int32_t lzVarintDecodedSize(std::span<const uint8_t> input, int32_t limit);
// A whole stream decoded into exactly the bytes it holds (at most limit), counted before any
// memory is taken; nothing when the stream is malformed.
std::optional<std::vector<uint8_t>> lzVarintDecodeAll(std::span<const uint8_t> input, int32_t limit);
// Encodes data so that lzVarintDecode gives it back.
std::vector<uint8_t> lzVarintEncode(std::span<const uint8_t> data);
