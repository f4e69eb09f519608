// packer: reading the index, laying the members out block by block, and replacing the archive.
#include "tools/packer/packer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <vector>

#include "res/archive.h"
#include "res/endian.h"
#include "res/member_name.h"
#include "res/replace_file.h"
#include "tools/unpacker/unpacker.h"

namespace {

constexpr uint64_t kMaxMemberIndex = 0xFFFFFF;


// Reads a whole file with the packer's messages.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, bool isIndex) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "%s: Can't open file.\n", path);
        return false;
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > 0xFFFFFFFFu) {
        std::fclose(file);
        std::fprintf(stderr, "Can't get file size.\n");
        return false;
    }
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        if (isIndex) std::fprintf(stderr, "%s: Out of memory for allocate pidx file buffer.\n", path);
        else std::fprintf(stderr, "%s: Out of memory for allocate file buffer.\n", path);
        return false;
    }
    const size_t done = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "Read file error occured.\n");
        return false;
    }
    if (done != bytes.size()) {
        std::fprintf(stderr, "Short of read file.\n");
        return false;
    }
    return true;
}

// Creates the folders of the archive path that do not exist yet, each prefix ending at a '/'.
void createArchiveFolders(const std::string& archivePath) {
    for (size_t slash = archivePath.find('/', 1); slash != std::string::npos; slash = archivePath.find('/', slash + 1)) {
        const std::string folder = archivePath.substr(0, slash);
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) continue;
        if (!std::filesystem::create_directory(folder, error) || error)
            std::fprintf(stderr, "Can't create directory %s.\n", folder.c_str());
    }
}

// The archive being written: a temporary file beside the file the path names (through a link),
// renamed over it, with that file's mode, only when complete and on disk.
class ArchiveOutput {
public:
    explicit ArchiveOutput(std::string path) : path_(std::move(path)) {}
    bool create() {
        std::string error;
        if (replacement_.open(path_, error)) return true;
        std::fprintf(stderr, "%s: Can't create file.\n", path_.c_str());
        return false;
    }
    bool seek(uint64_t position) {
        if (fseeko(replacement_.file(), static_cast<off_t>(position), SEEK_SET) == 0) return true;
        std::fprintf(stderr, "Can't set file pos.\n");
        return false;
    }
    bool write(const void* data, size_t count) {
        if (count == 0) return true;
        const size_t done = std::fwrite(data, 1, count, replacement_.file());
        if (done == count) return true;
        std::fprintf(stderr, std::ferror(replacement_.file()) ? "1Can't write file.\n" : "Short of write file.\n");
        return false;
    }
    bool commit() {
        std::string error;
        if (replacement_.commit(error)) return true;
        std::fprintf(stderr, "1Can't write file.\n%s\n", error.c_str());
        return false;
    }

private:
    std::string path_;
    ReplacementFile replacement_;
};

// The index's header, members and directory must not share bytes: false with the reason printed.
// Members start at the base block; a directory before them must end by then.
bool checkIndexLayout(const char* indexPath, uint64_t blockSize, uint64_t baseBlock, uint64_t directoryBlock,
                      uint64_t directoryLength) {
    const uint64_t membersStart = baseBlock * blockSize;
    const uint64_t directoryStart = directoryBlock * blockSize;
    const auto refuse = [&](const char* what) {
        std::fprintf(stderr, "%s: refused: the index's blocks overlap: %s.\n", indexPath, what);
        return false;
    };
    if (membersStart < static_cast<uint64_t>(kArchiveHeaderSize))
        return refuse("the members from the base block would overwrite the archive header");
    if (directoryLength == 0) return true;
    if (directoryStart < static_cast<uint64_t>(kArchiveHeaderSize))
        return refuse("the directory would overwrite the archive header");
    if (directoryStart < membersStart && directoryStart + directoryLength > membersStart)
        return refuse("the directory runs into the members' first block");
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

int pack(const char* archivePath, const char* indexPath) {
    std::vector<uint8_t> index;
    if (!readWholeFile(indexPath, index, true)) return -1;
    if (index.size() < 4 || std::memcmp(index.data(), "arc3", 4) != 0) {
        std::fprintf(stderr, "%s: Invalid bin magic\n", archivePath);
        return -1;
    }
    if (index.size() < static_cast<size_t>(kArchiveHeaderSize)) {
        std::fprintf(stderr, "%s: index file is shorter than its header.\n", indexPath);
        return -1;
    }
    const uint64_t blockSize = readBE32(index.data() + 8);
    const uint64_t baseBlock = readBE32(index.data() + 12);
    const uint64_t directoryBlock = readBE32(index.data() + 24);
    const uint64_t directoryLength = readBE32(index.data() + 28);
    if (directoryLength > index.size() - kArchiveHeaderSize) {
        std::fprintf(stderr, "%s: index file is shorter than its directory.\n", indexPath);
        return -1;
    }
    if (blockSize == 0 || (blockSize & (blockSize - 1)) != 0) {
        std::fprintf(stderr, "%s: block size %llu is not a power of two.\n", indexPath,
                     static_cast<unsigned long long>(blockSize));
        return -1;
    }
    if (!checkIndexLayout(indexPath, blockSize, baseBlock, directoryBlock, directoryLength)) return -1;
    // A directory among or after the members keeps its place unless the members reach it.
    const bool directoryInDataArea = directoryLength > 0 && directoryBlock >= baseBlock;
    const std::span<uint8_t> directory(index.data() + kArchiveHeaderSize, static_cast<size_t>(directoryLength));

    createArchiveFolders(archivePath);
    ArchiveOutput output(archivePath);
    if (!output.create()) return -1;

    uint64_t nextIndex = 0;      // T: blocks from the base block
    uint64_t previousIndex = 0;  // where the last member went, for its copies
    DirectoryWalker walker(directory);
    DirectoryRecord record;
    std::vector<uint8_t> data;
    ContentTypedFiles folder;  // listed at the first "$$$" key
    while (walker.next(record)) {
        if (record.kind == RecordKind::Copy) {
            // A copy repeats the member before it: point it at the same data.
            writeBE24(directory.data() + record.indexOffset, static_cast<uint32_t>(previousIndex));
            std::printf(".");
            continue;
        }
        std::string fileName = memberFileName(record.key);
        if (isContentTypedKey(record.key) && !findContentTypedFile(record.key, folder, fileName)) return -1;
        // The unpacker never writes such names; reading them would pull in files from elsewhere.
        if (!isSafeMemberFileName(fileName)) {
            std::fprintf(stderr, "%s: refused: the member name would read outside the current directory.\n",
                         fileName.c_str());
            return -1;
        }
        if (!readWholeFile(fileName.c_str(), data, false)) return -1;
        // The game reads these only as LZE streams: a decoded copy would stop it at once.
        if (gameReadsAsLzeStream(record.key) && (data.size() < 2 || data[0] != 'l' || data[1] != 'z')) {
            std::fprintf(stderr,
                         "\n%s: refused: not an lze stream, and the game reads this member only as one (extract it "
                         "again; unpacker -d keeps it as it is).\n",
                         fileName.c_str());
            return -1;
        }
        if (nextIndex > kMaxMemberIndex) {
            std::fprintf(stderr, "%s: too many blocks for a 24-bit member index.\n", archivePath);
            return -1;
        }
        writeBE24(directory.data() + record.indexOffset, static_cast<uint32_t>(nextIndex));
        previousIndex = nextIndex;
        if (!output.seek((nextIndex + baseBlock) * blockSize)) return -1;
        nextIndex += ((data.size() + blockSize + 31) & ~(blockSize - 1)) / blockSize;

        MemberHeader header;
        header.storedLength = static_cast<int32_t>(data.size());
        header.size = static_cast<int32_t>(data.size());
        header.encodeMode = static_cast<int32_t>(EncodeMode::Stored);
        uint8_t headerBytes[kMemberHeaderSize];
        writeMemberHeader(header, headerBytes);
        if (!output.write(headerBytes, sizeof headerBytes) || !output.write(data.data(), data.size())) return -1;
        std::printf(".");
    }
    if (walker.failed()) {
        std::fprintf(stderr, "\n%s: broken directory record at offset %zu\n", indexPath, walker.position());
        return -1;
    }
    uint64_t directoryBlockOut = directoryBlock;
    if (directoryInDataArea && directoryBlock < baseBlock + nextIndex) {
        // Members that grew would be overwritten: the directory moves past the last one.
        directoryBlockOut = baseBlock + nextIndex;
        writeBE32(index.data() + 24, static_cast<uint32_t>(directoryBlockOut));
    }
    writeBE32(index.data() + 16, static_cast<uint32_t>(nextIndex + baseBlock));
    if (!output.seek(0) || !output.write(index.data(), kArchiveHeaderSize)) return -1;
    if (!output.seek(directoryBlockOut * blockSize) || !output.write(directory.data(), directory.size())) return -1;
    if (!output.commit()) return -1;
    std::printf("\n补丁安装完毕\n");
    return 0;
}

}  // namespace

void ContentTypedFiles::list() {
    listed_ = true;
    std::error_code error;
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Every base a "$$$" key can have holds "$$$".
        if (name.find("$$$") == std::string::npos) continue;
        // The name matches the base that is the whole name and each base that a dot follows.
        for (size_t dot = name.find('.'); ; dot = name.find('.', dot + 1)) {
            const std::string base = name.substr(0, dot);
            auto [entry, added] = first_.try_emplace(base, name);
            if (!added && name < entry->second) entry->second = name;
            if (dot == std::string::npos) break;
        }
    }
}

const std::string* ContentTypedFiles::find(const std::string& base) {
    if (!listed_) list();
    const auto entry = first_.find(base);
    return entry == first_.end() ? nullptr : &entry->second;
}

bool findContentTypedFile(std::string_view key, ContentTypedFiles& folder, std::string& fileName) {
    std::string base(key);
    if (base.size() > 3 && base[3] == '*') base[3] = '_';
    // The first in name order, so the choice does not depend on the file system.
    const std::string* found = folder.find(base);
    if (!found) {
        std::fprintf(stderr, "%s: find file error occured.\n", ("./" + base + ".*").c_str());
        return false;
    }
    if (found->size() == base.size()) {
        std::fprintf(stderr, "%s: find suf error occured.\n", base.c_str());
        return false;
    }
    const std::string_view suffix = std::string_view(*found).substr(base.size());
    if (startsWith(suffix, ".png") || startsWith(suffix, ".wav") || startsWith(suffix, ".ogg"))
        fileName = base + std::string(suffix.substr(0, 4));
    else
        fileName = base + "." + std::string(key.substr(0, 3));
    return true;
}

bool findContentTypedFile(std::string_view key, std::string& fileName) {
    ContentTypedFiles folder;
    return findContentTypedFile(key, folder, fileName);
}

int runPacker(int argc, char** argv) {
    if (argc != 3) return -1;
    // Paths may use either separator.
    std::string archivePath = argv[1], indexPath = argv[2];
    std::replace(archivePath.begin(), archivePath.end(), '\\', '/');
    std::replace(indexPath.begin(), indexPath.end(), '\\', '/');
    const int result = pack(archivePath.c_str(), indexPath.c_str());
    std::fflush(stdout);
    return result;
}
