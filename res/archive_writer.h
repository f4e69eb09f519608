// Builds arc3 archives from scratch: keys, the front-coded directory with anchors, members in any
// encode mode, and the long-name map of version 2 archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/archive.h"

struct ArchiveMemberInput {
    std::string name;
    std::vector<uint8_t> data;
    EncodeMode mode = EncodeMode::Stored;
};

struct ArchiveBuildOptions {
    uint32_t version = 0;       // 0: keys must fit 15 characters; 2: long names go through the map
    int32_t blockSize = 2048;   // a power of two, at least 64
    int32_t anchorInterval = 16;  // records between anchors
};

// One directory entry to encode: its key and member index.
struct DirectoryEntry {
    std::string key;
    int32_t index = 0;
};

// Front-codes keys already sorted with compareKeys into directory records: an anchor every
// anchorInterval records (the first record is always one), successor records where a key is the
// previous one with its last character increased by one, prefix records otherwise. False (with
// a reason) for an empty list, unsorted or duplicate keys, or keys that cannot be stored.
bool encodeDirectory(std::span<const DirectoryEntry> entries, int32_t anchorInterval, std::vector<uint8_t>& directory,
                     std::string& error);

// LZE-compresses data into a complete stream.
std::vector<uint8_t> lzeCompress(std::span<const uint8_t> data);

// The short name given to the index-th long name, in the 8.3 form.
std::string shortNameFor(std::string_view longName, int index);

// Where writeArchive puts an archive: positioned writes; bytes never written read as zeros.
class ArchiveOutput {
public:
    virtual ~ArchiveOutput() = default;
    // Writes count bytes at offset; false with a reason in error.
    virtual bool writeAt(int64_t offset, const uint8_t* bytes, size_t count, std::string& error) = 0;
};

// One member to write: its bytes come from the file at path when path is set, else from bytes.
// A file is opened only when the writer reaches it and read once, in order.
struct ArchiveMemberSource {
    std::string name;
    EncodeMode mode = EncodeMode::Stored;
    std::string path;
    std::vector<uint8_t> bytes;
};

// Writes an archive one member at a time: each member's bytes pass through one chunk (and the
// LZE writer's block) on their way to output, so memory stays near one block plus the directory
// and the long-name map. LZ-varint members, which the reader decodes whole, are encoded whole
// and refused above kMaxLzVarintMember. Members are laid out in directory order from the base
// block, each on a block boundary, the last one unpadded. False with a reason on bad input or a
// failed read or write (output then holds an unfinished archive).
bool writeArchive(std::vector<ArchiveMemberSource> members, const ArchiveBuildOptions& options, ArchiveOutput& output,
                  std::string& error);

// Builds a whole archive in memory (writeArchive into a byte vector).
bool buildArchive(std::vector<ArchiveMemberInput> members, const ArchiveBuildOptions& options,
                  std::vector<uint8_t>& archive, std::string& error);
