// Replacing one member of an arc3 archive in place: append the new data, re-point the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/patch/utility.h"

// Result codes of the patch export (0 is success). -23 to -26 fail while writing; every other
// failure leaves the archive as it was.
enum PatchResult : int32_t {
    kPatchOk = 0,
    kPatchNoArchivePath = -1,
    kPatchNoFilePath = -2,
    kPatchCannotOpenArchive = -10,
    kPatchCannotReadHeader = -11,
    kPatchCannotGetArchiveLength = -12,
    kPatchNoMemoryForDirectory = -13,
    kPatchCannotSeekDirectory = -14,
    kPatchCannotReadDirectory = -15,
    kPatchCannotSeekMemberHeader = -16,
    kPatchCannotReadMemberHeader = -17,
    kPatchCannotOpenFile = -18,
    kPatchCannotGetFileLength = -19,
    kPatchNoMemoryForMember = -20,
    kPatchCannotReadFile = -21,
    kPatchCannotSeekEnd = -22,
    kPatchCannotWriteMemberHeader = -23,
    kPatchCannotWriteMemberData = -24,
    kPatchCannotSeekDirectoryBack = -25,
    kPatchCannotWriteDirectory = -26,
    kPatchCannotLockArchive = -27,      // the exclusive lock on the archive cannot be taken
    kPatchMemberIndexTooLarge = -28,    // the new member's index would not fit the record's 24 bits
    kPatchBeyondAddressableData = -29,  // the new member would end past 2 GiB, beyond 32-bit offsets
    kPatchNotAnArchive = -98,
    kPatchMemberNotFound = -99,
};

// The services the patch takes its file access, conversions and memory from: the utility
// library in the shipped export; tests substitute failing ones.
struct PatchServices {
    decltype(&ansi2unicode) ansiToUnicode;
    decltype(&unicode2ansi) unicodeToAnsi;
    decltype(&MyOpenFile) openFile;
    decltype(&MyOpenFileReadWrite) openFileReadWrite;
    decltype(&MyReadFile) readFile;
    decltype(&MyWriteFile) writeFile;
    decltype(&MySetFilePosition) setFilePosition;
    decltype(&MyGetFileSize) getFileSize;
    decltype(&MyCloseFile) closeFile;
    decltype(&MyLockFile) lockFile;
    decltype(&MyFlushFile) flushFile;
    void* (*allocate)(size_t size);  // null on failure
    void (*release)(void* memory);
};
const PatchServices& utilityPatchServices();

// The member key a loose file stands for: the game's key of its file name (the text after the
// last separator), with a leading "X" of the base name standing for "*".
std::string patchMemberKey(const char* filePath);

// The key of a file named as unpacker writes members ("scb1n.scb" for the key scb1n, "$$$_0001.ogg"
// for $$$*0001), or empty when the name has not that form. A member the game's key does not find
// is looked for under this key.
std::string unpackerMemberKey(const char* filePath);

// Replaces the member named by filePath's key in the archive with the file's contents, printing
// the progress line; returns a PatchResult.
int32_t patchArchiveMember(const char* archivePath, const char* filePath, const PatchServices& services);
