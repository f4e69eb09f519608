// The utility library: files on UTF-16 paths and conversion between code pages and UTF-16.
#pragma once

#include <cstdint>

#define UTILITY_EXPORT __attribute__((visibility("default")))

extern "C" {

// A file handle; kUtilityInvalidHandle on failure.
typedef void* UtilityHandle;

// Code pages: 0 is the system's (UTF-8 here), 932 Shift-JIS, 936 GBK. Lengths of -1 mean a
// NUL-terminated source; the result then includes the NUL. Both return the number of units
// written to the destination, or 0 when the text cannot be converted or does not fit capacity.
UTILITY_EXPORT int ansi2unicode(int codePage, const char* source, int sourceLength, char16_t* destination,
                                int capacity);
UTILITY_EXPORT int unicode2ansi(int codePage, char* destination, int capacity, const char16_t* source,
                                int sourceLength);

// Opens an existing file for reading.
UTILITY_EXPORT UtilityHandle MyOpenFile(const char16_t* path);
// Opens an existing file for reading and writing (the patch's archive).
UTILITY_EXPORT UtilityHandle MyOpenFileReadWrite(const char16_t* path);
// Both return 0 when exactly count bytes were transferred, non-zero otherwise.
UTILITY_EXPORT int MyReadFile(UtilityHandle handle, void* buffer, uint32_t count);
UTILITY_EXPORT int MyWriteFile(UtilityHandle handle, const void* buffer, uint32_t count);
// Sets the position (high part optional, method 0 from the start, 1 from the current position,
// 2 from the end); 0 on success.
UTILITY_EXPORT int MySetFilePosition(UtilityHandle handle, int32_t position, int32_t* high, uint32_t method);
// Stores the file's length (its low 32 bits); 0 on success, non-zero also for files of 4 GiB or more.
UTILITY_EXPORT int MyGetFileSize(UtilityHandle handle, uint32_t* size);
UTILITY_EXPORT void MyCloseFile(UtilityHandle handle);
// Takes an exclusive lock on the whole file, held until the handle is closed; other programs that
// lock the file wait meanwhile. With wait 0 it returns 1 at once when another holds the lock.
// 0 once locked, -1 on failure.
UTILITY_EXPORT int MyLockFile(UtilityHandle handle, int wait);
// Puts what was written through the handle on the disk before returning; 0 on success.
UTILITY_EXPORT int MyFlushFile(UtilityHandle handle);

}  // extern "C"

inline const UtilityHandle kUtilityInvalidHandle = reinterpret_cast<UtilityHandle>(static_cast<intptr_t>(-1));
