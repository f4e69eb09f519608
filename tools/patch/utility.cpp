// The utility library over POSIX files and iconv.
#include "tools/patch/utility.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "text/codepage.h"

namespace {

constexpr const char* kUtf16 = "UTF-16LE";

// Handles are file descriptors carried in the pointer's value, not pointers to memory. toHandle(3)
// gives the pointer whose value is 3, and kUtilityInvalidHandle (-1) matches what open returns on
// failure.
int toDescriptor(UtilityHandle handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
UtilityHandle toHandle(int descriptor) { return reinterpret_cast<UtilityHandle>(static_cast<intptr_t>(descriptor)); }

// Counts UTF-16 units up to the first zero unit, as strlen does for bytes, so the text must be
// terminated; u"ab" gives 2.
size_t unitsOf(const char16_t* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

// UTF-16 path to the UTF-8 bytes the file system takes.
bool pathToUtf8(const char16_t* path, std::string& utf8) {
    // A null path fails here, so openPath returns the invalid handle without calling open.
    if (!path) return false;
    // The converter takes bytes, two per unit, so a 5-unit path becomes a 10-byte view.
    const std::string_view units(reinterpret_cast<const char*>(path), unitsOf(path) * 2);
    return convertText(units, kUtf16, "UTF-8", utf8);
}

// Opens by the converted path and refuses directories, so a valid handle is never a directory.
// O_CLOEXEC keeps the descriptor out of any program this process starts.
UtilityHandle openPath(const char16_t* path, int flags) {
    std::string utf8;
    if (!pathToUtf8(path, utf8)) return kUtilityInvalidHandle;
    int descriptor;
    // open is retried only while a signal interrupts it; any other failure gives the invalid
    // handle.
    do {
        descriptor = ::open(utf8.c_str(), flags | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return kUtilityInvalidHandle;
    struct stat info;
    // A directory can be opened read-only on POSIX, so fstat catches it and its descriptor is
    // closed before failing.
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        return kUtilityInvalidHandle;
    }
    return toHandle(descriptor);
}

}  // namespace

extern "C" {

// Returns the number of UTF-16 units stored, or 0 on failure, so an empty unterminated source also
// gives 0. With sourceLength -1, "ab" needs capacity 3 and returns 3, the NUL included.
int ansi2unicode(int codePage, const char* source, int sourceLength, char16_t* destination, int capacity) {
    const char* encoding = codePageEncoding(codePage);
    if (!encoding || !source || !destination || capacity <= 0) return 0;
    const bool terminated = sourceLength < 0;
    const std::string_view input(source, terminated ? std::strlen(source) : static_cast<size_t>(sourceLength));
    std::string units;
    if (!convertText(input, encoding, kUtf16, units)) return 0;
    // units holds bytes, two for each char16_t.
    size_t count = units.size() / 2;
    // Nothing is copied when the result would not fit, so destination stays as it was.
    if (count + (terminated ? 1 : 0) > static_cast<size_t>(capacity)) return 0;
    std::memcpy(destination, units.data(), count * 2);
    if (terminated) destination[count++] = 0;
    return static_cast<int>(count);
}

// Mirrors ansi2unicode but counts bytes. With a negative sourceLength, the length comes from the
// first zero unit.
int unicode2ansi(int codePage, char* destination, int capacity, const char16_t* source, int sourceLength) {
    const char* encoding = codePageEncoding(codePage);
    if (!encoding || !source || !destination || capacity <= 0) return 0;
    const bool terminated = sourceLength < 0;
    const size_t units = terminated ? unitsOf(source) : static_cast<size_t>(sourceLength);
    std::string bytes;
    if (!convertText(std::string_view(reinterpret_cast<const char*>(source), units * 2), kUtf16, encoding, bytes))
        return 0;
    size_t count = bytes.size();
    if (count + (terminated ? 1 : 0) > static_cast<size_t>(capacity)) return 0;
    std::memcpy(destination, bytes.data(), count);
    if (terminated) destination[count++] = 0;
    return static_cast<int>(count);
}

UtilityHandle MyOpenFile(const char16_t* path) { return openPath(path, O_RDONLY); }

UtilityHandle MyOpenFileReadWrite(const char16_t* path) { return openPath(path, O_RDWR); }

// Loops because read may return fewer bytes than asked. End of file before count bytes, or an
// error, gives 1, and the bytes already read stay consumed.
int MyReadFile(UtilityHandle handle, void* buffer, uint32_t count) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t done = ::read(toDescriptor(handle), bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return 1;
        bytes += done;
        count -= static_cast<uint32_t>(done);
    }
    return 0;
}

// write may store fewer bytes than asked, so it loops until all count bytes are out; an error
// gives 1.
int MyWriteFile(UtilityHandle handle, const void* buffer, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t done = ::write(toDescriptor(handle), bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return 1;
        bytes += done;
        count -= static_cast<uint32_t>(done);
    }
    return 0;
}

// Joins position (low 32 bits) and *high into one 64-bit offset. Without high, position is
// sign-extended, so -4 with method 2 means 4 bytes before the end. The new position's upper 32
// bits go back into *high.
int MySetFilePosition(UtilityHandle handle, int32_t position, int32_t* high, uint32_t method) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // method indexes kWhence, so values above 2 are refused before the lookup.
    if (method > 2) return 1;
    // For example, *high 1 and position 0 give offset 0x100000000, the 4 GiB mark.
    const int64_t offset = high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                                       static_cast<uint32_t>(position))
                                : static_cast<int64_t>(position);
    const off_t result = ::lseek(toDescriptor(handle), static_cast<off_t>(offset), kWhence[method]);
    if (result < 0) return 1;
    if (high) *high = static_cast<int32_t>(static_cast<uint64_t>(result) >> 32);
    return 0;
}

int MyGetFileSize(UtilityHandle handle, uint32_t* size) {
    struct stat info;
    if (!size || ::fstat(toDescriptor(handle), &info) != 0) return 1;
    // Sizes that do not fit the 32-bit result fail and leave *size untouched.
    if (static_cast<uint64_t>(info.st_size) > 0xFFFFFFFFull) return 1;
    *size = static_cast<uint32_t>(info.st_size);
    return 0;
}

void MyCloseFile(UtilityHandle handle) {
    // The invalid handle carries descriptor -1, which is skipped rather than closed.
    if (handle != kUtilityInvalidHandle) ::close(toDescriptor(handle));
}

int MyLockFile(UtilityHandle handle, int wait) {
    int result;
    do {
        // With wait 0, LOCK_NB makes flock fail with EWOULDBLOCK instead of blocking.
        result = ::flock(toDescriptor(handle), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return 0;
    // EWOULDBLOCK, the lock held elsewhere, gives 1; any other error gives -1.
    return errno == EWOULDBLOCK ? 1 : -1;
}

int MyFlushFile(UtilityHandle handle) {
    int result;
    do {
        // fdatasync flushes the data and the metadata needed to read it back, not every attribute
        // such as times.
        result = ::fdatasync(toDescriptor(handle));
    } while (result != 0 && errno == EINTR);
    // A file system without syncing (a pipe, some FUSE mounts) has nothing more to wait for.
    return result == 0 || errno == EINVAL ? 0 : 1;
}

}  // extern "C"
