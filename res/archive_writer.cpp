// The arc3 writer: directory encoding, member encoding, long-name map and layout.
#include "res/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "res/endian.h"
#include "res/lze.h"
#include "res/stream.h"

namespace {

constexpr int32_t kMaxAnchorKey = 14;
constexpr int32_t kMaxIndex = 0xFFFFFF;
constexpr int32_t kMinBlockSize = 64;

std::string lowerCase(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character + 32);
    }
    return result;
}

bool isSuccessor(std::string_view previous, std::string_view key) {
    if (previous.empty() || previous.size() != key.size()) return false;
    if (previous.substr(0, previous.size() - 1) != key.substr(0, key.size() - 1)) return false;
    return static_cast<uint8_t>(previous.back() + 1) == static_cast<uint8_t>(key.back());
}

std::vector<uint8_t> encodeMember(const ArchiveMemberInput& member, MemberHeader& header) {
    const int32_t length = static_cast<int32_t>(member.data.size());
    header = MemberHeader{};
    header.encodeMode = static_cast<int32_t>(member.mode);
    header.size = length;
    switch (member.mode) {
        case EncodeMode::Stored:
            header.storedLength = length;
            return member.data;
        case EncodeMode::Inverted: {
            header.storedLength = length;
            std::vector<uint8_t> inverted(member.data);
            for (uint8_t& byte : inverted) byte = static_cast<uint8_t>(~byte);
            return inverted;
        }
        case EncodeMode::LzVarint: {
            std::vector<uint8_t> encoded = lzVarintEncode(member.data);
            header.storedLength = static_cast<int32_t>(encoded.size());
            return encoded;
        }
        case EncodeMode::Lze: {
            std::vector<uint8_t> encoded = lzeCompress(member.data);
            header.storedLength = static_cast<int32_t>(encoded.size());
            return encoded;
        }
    }
    return {};
}

}  // namespace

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

bool encodeDirectory(std::span<const DirectoryEntry> entries, int32_t anchorInterval, std::vector<uint8_t>& directory,
                     std::string& error) {
    directory.clear();
    if (entries.empty()) {
        error = "an archive needs at least one member";
        return false;
    }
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
        if (i > 0 && compareKeys(previous, key) >= 0) {
            error = compareKeys(previous, key) == 0 ? "two names share the key \"" + key + "\""
                                                    : "keys are not in order at \"" + key + "\"";
            return false;
        }
        if (entries[i].index < 0 || entries[i].index > kMaxIndex) {
            error = "member index out of range for \"" + key + "\"";
            return false;
        }
        const bool wantAnchor = !haveAnchor || sinceAnchor >= anchorInterval;
        if (wantAnchor && key.size() <= static_cast<size_t>(kMaxAnchorKey)) {
            const size_t offset = directory.size();
            if (haveAnchor) {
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
            size_t shared = 0;
            while (shared < previous.size() && shared < key.size() && previous[shared] == key[shared]) ++shared;
            shared = std::min<size_t>(shared, 14);
            const size_t rest = key.size() - shared;
            directory.push_back(static_cast<uint8_t>((shared << 4) | rest));
            directory.insert(directory.end(), key.begin() + static_cast<ptrdiff_t>(shared), key.end());
            appendBE24(directory, static_cast<uint32_t>(entries[i].index));
            ++sinceAnchor;
        }
        if (directory.size() > static_cast<size_t>(kMaxIndex)) {
            error = "the directory grew past 16 MiB";
            return false;
        }
        previous = key;
    }
    return true;
}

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

bool buildArchive(std::vector<ArchiveMemberInput> members, const ArchiveBuildOptions& options,
                  std::vector<uint8_t>& archive, std::string& error) {
    archive.clear();
    const int32_t blockSize = options.blockSize;
    if (blockSize < kMinBlockSize || (blockSize & (blockSize - 1)) != 0) {
        error = "block size must be a power of two of at least " + std::to_string(kMinBlockSize);
        return false;
    }
    if (options.version > 2) {
        error = "version must be 0, 1 or 2";
        return false;
    }
    for (const ArchiveMemberInput& member : members) {
        if (member.name.empty() || member.name.find('\0') != std::string::npos) {
            error = "a member needs a name";
            return false;
        }
        if (member.data.size() > static_cast<size_t>(INT32_MAX - 64)) {
            error = member.name + ": too large for an archive member";
            return false;
        }
    }

    // Version 2: long names get short names in the directory and an entry in the map.
    if (options.version == 2) {
        std::set<std::string> taken;
        for (const ArchiveMemberInput& member : members) {
            if (!isLongName(member.name)) taken.insert(lowerCase(archiveKey(member.name)));
        }
        std::vector<uint8_t> pool;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        int next = 1;
        for (ArchiveMemberInput& member : members) {
            if (!isLongName(member.name)) continue;
            std::string shortName;
            do {
                shortName = shortNameFor(member.name, next++);
            } while (taken.count(lowerCase(archiveKey(shortName))) != 0);
            taken.insert(lowerCase(archiveKey(shortName)));
            const std::string longName = lowerCase(member.name);
            pairs.emplace_back(static_cast<uint32_t>(pool.size()), 0);
            pool.insert(pool.end(), shortName.begin(), shortName.end());
            pool.push_back(0);
            pairs.back().second = static_cast<uint32_t>(pool.size());
            pool.insert(pool.end(), longName.begin(), longName.end());
            pool.push_back(0);
            member.name = shortName;
        }
        std::vector<uint8_t> map;
        appendLE32(map, static_cast<uint32_t>(pairs.size()));
        for (const auto& [shortOffset, longOffset] : pairs) {
            appendLE32(map, shortOffset);
            appendLE32(map, longOffset);
        }
        map.insert(map.end(), pool.begin(), pool.end());
        members.push_back({kLongNameMember, lzeCompress(map), EncodeMode::Stored});
    }

    std::sort(members.begin(), members.end(), [](const ArchiveMemberInput& left, const ArchiveMemberInput& right) {
        return compareKeys(archiveKey(left.name), archiveKey(right.name)) < 0;
    });

    // Encode every member and lay them out from index 0.
    std::vector<std::vector<uint8_t>> stored(members.size());
    std::vector<MemberHeader> headers(members.size());
    std::vector<DirectoryEntry> entries(members.size());
    int64_t blocks = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        stored[i] = encodeMember(members[i], headers[i]);
        entries[i].key = archiveKey(members[i].name);
        if (blocks > kMaxIndex) {
            error = "too many blocks for 24-bit member indexes; use a larger block size";
            return false;
        }
        entries[i].index = static_cast<int32_t>(blocks);
        blocks += (static_cast<int64_t>(stored[i].size()) + kMemberHeaderSize + blockSize - 1) / blockSize;
    }
    std::vector<uint8_t> directory;
    if (!encodeDirectory(entries, options.anchorInterval, directory, error)) return false;

    const int64_t directoryBlock = 1;
    const int64_t baseBlock = directoryBlock + (static_cast<int64_t>(directory.size()) + blockSize - 1) / blockSize;
    const int64_t totalBlocks = baseBlock + blocks;
    const int64_t lastEnd = members.empty() ? 0
                                            : (baseBlock + entries.back().index) * blockSize + kMemberHeaderSize +
                                                  static_cast<int64_t>(stored.back().size());
    if (lastEnd > INT32_MAX || totalBlocks > INT32_MAX) {
        error = "the archive would exceed 2 GiB";
        return false;
    }
    archive.assign(static_cast<size_t>(lastEnd), 0);
    std::memcpy(archive.data(), "arc3", 4);
    writeBE32(archive.data() + 4, options.version);
    writeBE32(archive.data() + 8, static_cast<uint32_t>(blockSize));
    writeBE32(archive.data() + 12, static_cast<uint32_t>(baseBlock));
    writeBE32(archive.data() + 16, static_cast<uint32_t>(totalBlocks));
    writeBE32(archive.data() + 24, static_cast<uint32_t>(directoryBlock));
    writeBE32(archive.data() + 28, static_cast<uint32_t>(directory.size()));
    std::memcpy(archive.data() + directoryBlock * blockSize, directory.data(), directory.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const size_t offset = static_cast<size_t>((baseBlock + entries[i].index) * blockSize);
        writeMemberHeader(headers[i], archive.data() + offset);
        if (!stored[i].empty()) std::memcpy(archive.data() + offset + kMemberHeaderSize, stored[i].data(), stored[i].size());
    }
    return true;
}
