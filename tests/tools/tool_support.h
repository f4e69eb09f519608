// Test helpers for the tools: scratch folders, running the built programs, files, archives and
// scripts made in code, and reading members back through the archive reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "res/archive.h"
#include "res/archive_writer.h"
#include "res/endian.h"
#include "res/scb.h"
#include "res/stream.h"
#include "support/run_program.h"

namespace tooltest {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void writeFile(const fs::path& path, std::string_view text) { writeFile(path, bytesOf(text)); }

using ::ScratchDir;
using RunResult = ProgramResult;

// Runs a program (a name in the bin folder, or a path) in a folder, capturing its output.
inline RunResult runIn(const fs::path& folder, const std::string& program, const std::vector<std::string>& args) {
    return runProgram(program, args, folder);
}

// An archive built by the project's archive writer.
inline Bytes makeArchive(std::vector<ArchiveMemberInput> members, uint32_t version = 0, int32_t blockSize = 2048,
                         int32_t anchorInterval = 16) {
    ArchiveBuildOptions options;
    options.version = version;
    options.blockSize = blockSize;
    options.anchorInterval = anchorInterval;
    Bytes archive;
    std::string error;
    EXPECT_TRUE(buildArchive(std::move(members), options, archive, error)) << error;
    return archive;
}


// An archive with a directory written by hand (for copy records and odd keys): the directory at
// block 1, members stored (mode 0) from the base block in the given order, member i at the index
// the directory gives it (memberIndexes[i]).
inline Bytes makeRawArchive(const Bytes& directory, const std::vector<Bytes>& members,
                            const std::vector<uint32_t>& memberIndexes, uint32_t blockSize = 64) {
    const uint32_t baseBlock = 1 + static_cast<uint32_t>((directory.size() + blockSize - 1) / blockSize);
    uint32_t endBlock = baseBlock;
    Bytes archive(static_cast<size_t>(baseBlock) * blockSize, 0);
    for (size_t i = 0; i < members.size(); ++i) {
        const size_t start = static_cast<size_t>(baseBlock + memberIndexes[i]) * blockSize;
        if (archive.size() < start + 32 + members[i].size()) archive.resize(start + 32 + members[i].size(), 0);
        MemberHeader header;
        header.storedLength = header.size = static_cast<int32_t>(members[i].size());
        writeMemberHeader(header, archive.data() + start);
        std::copy(members[i].begin(), members[i].end(), archive.begin() + static_cast<std::ptrdiff_t>(start + 32));
        endBlock = std::max<uint32_t>(endBlock, baseBlock + memberIndexes[i] +
                                                    static_cast<uint32_t>((members[i].size() + 32 + blockSize - 1) / blockSize));
    }
    const std::string_view magic = "arc3";
    std::copy(magic.begin(), magic.end(), archive.begin());
    writeBE32(archive.data() + 8, blockSize);
    writeBE32(archive.data() + 12, baseBlock);
    writeBE32(archive.data() + 16, endBlock);
    writeBE32(archive.data() + 24, 1);
    writeBE32(archive.data() + 28, static_cast<uint32_t>(directory.size()));
    std::copy(directory.begin(), directory.end(), archive.begin() + blockSize);
    return archive;
}

// Directory records by hand.
inline void anchorRecord(Bytes& directory, std::string_view key, uint32_t index, uint32_t link = 0) {
    directory.push_back(static_cast<uint8_t>(0xF0 | key.size()));
    directory.insert(directory.end(), key.begin(), key.end());
    appendBE24(directory, index);
    appendBE24(directory, link);
}
inline void prefixRecord(Bytes& directory, size_t shared, std::string_view rest, uint32_t index) {
    directory.push_back(static_cast<uint8_t>((shared << 4) | rest.size()));
    directory.insert(directory.end(), rest.begin(), rest.end());
    appendBE24(directory, index);
}
inline void successorRecord(Bytes& directory, uint32_t index) {
    directory.push_back(0xFF);
    appendBE24(directory, index);
}
inline void copyRecord(Bytes& directory, uint32_t index) {
    directory.push_back(0xF0);
    appendBE24(directory, index);
}

// An open archive over a file, closed at the end.
class OpenArchive {
public:
    explicit OpenArchive(const fs::path& path) {
        lmfSTREAM* file = lmfStreamOpenFile(path.c_str());
        if (file) {
            archive_ = lmfArchiveOpen(file);
            lmfStreamRelease(file);
        }
    }
    ~OpenArchive() {
        if (archive_) lmfArchiveClose(archive_);
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;
    lmfARCHIVE* get() const { return archive_; }

    // The member's content as the game reads it (decoded by its encode mode).
    Bytes member(const std::string& name) const {
        Bytes content;
        StreamRef stream(lmfArchiveOpenMember(archive_, name.c_str(), kStreamWindowSize));
        if (!stream) return content;
        uint8_t chunk[4096];
        for (;;) {
            const int32_t done = lmfStreamRead(stream.get(), chunk, sizeof chunk);
            if (done <= 0) break;
            content.insert(content.end(), chunk, chunk + done);
        }
        return content;
    }
    MemberHeader header(const std::string& name) const {
        MemberHeader header;
        EXPECT_TRUE(lmfArchiveReadMemberHeader(archive_, lmfArchiveFind(archive_, name.c_str()), header)) << name;
        return header;
    }

private:
    lmfARCHIVE* archive_ = nullptr;
};

// A script in the tool layout.
inline Bytes makeScript(const Bytes& code, const std::vector<std::string>& strings, uint16_t locals = 2) {
    ScbBuildStamp stamp{};
    for (size_t i = 0; i < stamp.size(); ++i) stamp[i] = static_cast<uint8_t>(0xA0 + i);
    Bytes file;
    std::string error;
    EXPECT_TRUE(buildScb(locals, stamp, code, strings, file, &error)) << error;
    return file;
}

// Deterministic filler bytes.
inline Bytes patternBytes(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

}  // namespace tooltest
