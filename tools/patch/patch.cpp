// The in-place member replacement behind the Lumenfold_patch export.
#include "tools/patch/patch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "res/archive.h"
#include "res/endian.h"
#include "text/codepage.h"

namespace {

constexpr int kPathCapacity = 260;
constexpr int kHeaderReadSize = 46;
constexpr uint64_t kMaxMemberIndex = 0xFFFFFF;
constexpr uint64_t kAddressableLimit = uint64_t{1} << 31;


// The text after the last path separator ('/' or '\').
const char* fileNamePart(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

int seekTo(const PatchServices& services, UtilityHandle handle, uint64_t position) {
    int32_t high = static_cast<int32_t>(position >> 32);
    return services.setFilePosition(handle, static_cast<int32_t>(static_cast<uint32_t>(position)), &high, 0);
}

// Memory from the services, released when it goes.
class Allocation {
public:
    Allocation(const PatchServices& services, size_t size) : services_(services), memory_(services.allocate(size)) {}
    ~Allocation() {
        if (memory_) services_.release(memory_);
    }
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;
    uint8_t* bytes() const { return static_cast<uint8_t*>(memory_); }

private:
    const PatchServices& services_;
    void* memory_;
};

// The steps after the archive is open; the caller closes it and reports the result.
int32_t patchOpenArchive(UtilityHandle archive, const char* filePath, const std::string& key,
                         const std::string& unpackerKey, bool& byUnpackerName, const PatchServices& services) {
    uint8_t header[kHeaderReadSize];
    if (services.readFile(archive, header, sizeof header) != 0) return kPatchCannotReadHeader;
    if (std::memcmp(header, "arc3", 4) != 0 || readBE32(header + 4) > 2) return kPatchNotAnArchive;
    const uint64_t blockSize = readBE32(header + 8);
    const uint64_t baseBlock = readBE32(header + 12);
    const uint64_t directoryBlock = readBE32(header + 24);
    const uint64_t directoryLength = readBE32(header + 28);
    // Block arithmetic needs a power of two.
    if (blockSize == 0 || (blockSize & (blockSize - 1)) != 0) return kPatchNotAnArchive;
    uint32_t archiveLength = 0;
    if (services.getFileSize(archive, &archiveLength) != 0) return kPatchCannotGetArchiveLength;

    const uint64_t directoryStart = directoryBlock * blockSize;
    // A directory that cannot lie inside the file cannot be read; do not allocate for it.
    if (directoryStart + directoryLength > archiveLength) return kPatchCannotReadDirectory;
    Allocation directory(services, directoryLength ? directoryLength : 1);
    if (!directory.bytes()) return kPatchNoMemoryForDirectory;
    if (seekTo(services, archive, directoryStart) != 0) return kPatchCannotSeekDirectory;
    if (directoryLength && services.readFile(archive, directory.bytes(), static_cast<uint32_t>(directoryLength)) != 0)
        return kPatchCannotReadDirectory;

    // Find the record: keys rebuilt as the game does, compared without regard to case.
    const std::span<const uint8_t> records(directory.bytes(), directoryLength);
    DirectoryWalker walker(records);
    DirectoryRecord record;
    size_t indexOffset = 0;
    int64_t index = -1;
    // The name the game uses first; then the file name unpacker gave the member.
    size_t unpackerIndexOffset = 0;
    int64_t unpackerIndex = -1;
    while (walker.next(record)) {
        if (compareKeys(record.key, key) == 0) {
            indexOffset = record.indexOffset;
            index = record.index;
            break;
        }
        if (unpackerIndex < 0 && !unpackerKey.empty() && compareKeys(record.key, unpackerKey) == 0) {
            unpackerIndexOffset = record.indexOffset;
            unpackerIndex = record.index;
        }
    }
    if (index < 0 && unpackerIndex >= 0) {
        indexOffset = unpackerIndexOffset;
        index = unpackerIndex;
        byUnpackerName = true;
    }
    if (index < 0) return kPatchMemberNotFound;

    uint8_t memberHeader[kMemberHeaderSize];
    if (seekTo(services, archive, (baseBlock + static_cast<uint64_t>(index)) * blockSize) != 0)
        return kPatchCannotSeekMemberHeader;
    if (services.readFile(archive, memberHeader, sizeof memberHeader) != 0) return kPatchCannotReadMemberHeader;

    // The loose file, converted with the system code page (its path arrives as UTF-8 here).
    char16_t widePath[kPathCapacity];
    UtilityHandle file = kUtilityInvalidHandle;
    if (services.ansiToUnicode(kCodePageUtf8, filePath, -1, widePath, kPathCapacity) > 0)
        file = services.openFile(widePath);
    if (file == kUtilityInvalidHandle) return kPatchCannotOpenFile;
    uint32_t fileLength = 0;
    if (services.getFileSize(file, &fileLength) != 0) {
        services.closeFile(file);
        return kPatchCannotGetFileLength;
    }
    // The new member goes to the first block boundary at or after the end. Its index must fit the
    // record's 24 bits and its data must lie within the reader's 32-bit offsets.
    const uint64_t newStart = (static_cast<uint64_t>(archiveLength) + blockSize - 1) & ~(blockSize - 1);
    const uint64_t newIndex = newStart / blockSize - baseBlock;
    if (newStart / blockSize < baseBlock || newIndex > kMaxMemberIndex) {
        services.closeFile(file);
        return kPatchMemberIndexTooLarge;
    }
    if (newStart + kMemberHeaderSize + fileLength > kAddressableLimit) {
        services.closeFile(file);
        return kPatchBeyondAddressableData;
    }
    // Header plus data, rounded up to whole blocks.
    const uint64_t rounded = (static_cast<uint64_t>(fileLength) + blockSize + 31) & ~(blockSize - 1);
    Allocation member(services, rounded);
    if (!member.bytes()) {
        services.closeFile(file);
        return kPatchNoMemoryForMember;
    }
    const bool readOk = fileLength == 0 || services.readFile(file, member.bytes(), fileLength) == 0;
    services.closeFile(file);
    if (!readOk) return kPatchCannotReadFile;
    std::memset(member.bytes() + fileLength, 0, rounded - 32 - fileLength);

    // The order keeps the archive whole whenever the program or the machine stops: the new member
    // goes past the end, where nothing points, and reaches the disk before the record's three index
    // bytes are written over the old index in one write; the rest of the directory is not
    // rewritten. Until that write lands the archive reads as before, afterwards as patched.
    if (seekTo(services, archive, newStart) != 0) return kPatchCannotSeekEnd;
    writeBE32(memberHeader + 4, fileLength);
    writeBE32(memberHeader + 8, fileLength);
    writeBE32(memberHeader + 20, static_cast<uint32_t>(EncodeMode::Stored));
    if (services.writeFile(archive, memberHeader, sizeof memberHeader) != 0) return kPatchCannotWriteMemberHeader;
    if (services.writeFile(archive, member.bytes(), static_cast<uint32_t>(rounded - 32)) != 0)
        return kPatchCannotWriteMemberData;
    if (services.flushFile(archive) != 0) return kPatchCannotWriteMemberData;

    uint8_t* const entry = directory.bytes() + indexOffset;
    entry[0] = static_cast<uint8_t>(newIndex >> 16);
    entry[1] = static_cast<uint8_t>(newIndex >> 8);
    entry[2] = static_cast<uint8_t>(newIndex);
    if (seekTo(services, archive, directoryStart + indexOffset) != 0) return kPatchCannotSeekDirectoryBack;
    if (services.writeFile(archive, entry, 3) != 0 || services.flushFile(archive) != 0)
        return kPatchCannotWriteDirectory;
    return kPatchOk;
}

}  // namespace

const PatchServices& utilityPatchServices() {
    static const PatchServices services = {
        ansi2unicode, unicode2ansi,      MyOpenFile,    MyOpenFileReadWrite, MyReadFile, MyWriteFile,
        MySetFilePosition, MyGetFileSize, MyCloseFile, MyLockFile,          MyFlushFile, std::malloc, std::free,
    };
    return services;
}

std::string patchMemberKey(const char* filePath) {
    std::string key = archiveKey(fileNamePart(filePath));
    if (key.size() > 3 && key[3] == 'X') key[3] = '*';
    return key;
}

std::string unpackerMemberKey(const char* filePath) {
    const std::string name = fileNamePart(filePath);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string base = name.substr(0, dot);
    const std::string extension = name.substr(dot + 1);
    if (base.find("$$$") != std::string::npos) {
        if (base.size() > 3 && base[3] == '_') base[3] = '*';
        return base;
    }
    if (extension.size() == 3 && base.size() > 3 && base.starts_with(extension)) return base;
    return {};
}

int32_t patchArchiveMember(const char* archivePath, const char* filePath, const PatchServices& services) {
    if (!archivePath) return kPatchNoArchivePath;
    if (!filePath) return kPatchNoFilePath;
    const std::string key = patchMemberKey(filePath);

    char16_t wideArchive[kPathCapacity];
    char shownArchive[kPathCapacity * 4] = "";
    const bool converted = services.ansiToUnicode(kCodePageUtf8, archivePath, -1, wideArchive, kPathCapacity) > 0;
    if (converted) services.unicodeToAnsi(kCodePageUtf8, shownArchive, sizeof shownArchive, wideArchive, -1);
    std::printf("%s: patching %s ... ", fileNamePart(shownArchive), key.c_str());
    std::fflush(stdout);

    const UtilityHandle archive = converted ? services.openFileReadWrite(wideArchive) : kUtilityInvalidHandle;
    if (archive == kUtilityInvalidHandle) return kPatchCannotOpenArchive;
    // Held to the end, so that two patches of one archive do not append over each other.
    int locked = services.lockFile(archive, 0);
    if (locked == 1) {
        std::fprintf(stderr, "%s: waiting for another program to finish with the archive ...\n",
                     fileNamePart(shownArchive));
        std::fflush(stderr);
        locked = services.lockFile(archive, 1);
    }
    const std::string unpackerKey = unpackerMemberKey(filePath);
    bool byUnpackerName = false;
    const int32_t result = locked == 0
                               ? patchOpenArchive(archive, filePath, key, unpackerKey, byUnpackerName, services)
                               : kPatchCannotLockArchive;
    services.closeFile(archive);
    if (byUnpackerName) std::printf("(%s, as unpacker names it) ", unpackerKey.c_str());
    if (result != kPatchOk)
        std::printf("Failed(%d)\n", result);
    else
        std::printf("OK\n");
    std::fflush(stdout);
    return result;
}
