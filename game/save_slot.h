// The slot save files "ncsvNN.sav": one LZE stream holding the version (700), the save time, the
// chapter, a 128 x 96 BMP thumbnail, the page text, and the restorable state of the run. Written
// from the live state, read into the pending-restore snapshot, and read in part (the header) by
// the save/load screen for its labels and previews.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "game/game_state.h"

inline constexpr int32_t kSlotFileVersion = 700;
inline constexpr int32_t kSaveSlotCount = 40;
inline constexpr int32_t kThumbnailWidth = 128;
inline constexpr int32_t kThumbnailHeight = 96;
inline constexpr int32_t kThumbnailStride = kThumbnailWidth * 3;
inline constexpr int32_t kThumbnailBmpSize = 54 + kThumbnailStride * kThumbnailHeight;  // 36918
inline constexpr int32_t kThumbnailSizeCap = 1048576;
inline constexpr int32_t kPageTextCapacity = 2048;
inline constexpr int32_t kChapterOutOfRange = 99;

// "ncsv%02d.sav".
std::string slotFileName(int32_t slot);
// The chapter as stored: 1..30 kept, anything else 99.
int32_t storedChapter(int32_t chapter);

// The thumbnail BMP of an 800 x 600 24-bit picture (rows bottom-up, `stride` bytes apart): the
// 6.25 x 6.25 box filter in 16.16 fixed point, across then down, each pass rounding; the last
// thumbnail row in memory takes its source rows one row earlier.
std::vector<uint8_t> makeThumbnailBmp(const uint8_t* pixels, int32_t stride);
// Composes mainScreen with the cursor sprite hidden and keeps its thumbnail until freeThumbnail.
void captureThumbnail();
void freeThumbnail();
const std::vector<uint8_t>& capturedThumbnail();

// The decoded bytes of a slot for the live state (page text and thumbnail as given).
std::vector<uint8_t> encodeSlotData(int64_t saveTime, std::span<const uint8_t> thumbnail, const std::string& pageText);
// Why a slot could not be written.
enum class SaveFailure { None, SavingOff, DiskFull, NotWritable, FolderMissing, NotAFile, WriteError };
// The failure an errno stands for (0: the slot path is not a regular file).
SaveFailure saveFailureFromErrno(int errorNumber);
// Writes the slot file from the live state (the captured thumbnail, the message page on screen)
// through a temporary file renamed over the old one. False (with a line on standard error and the
// reason in `failure`) when it cannot be written; the old file then stays as it was.
bool writeSaveSlot(int32_t slot, SaveFailure* failure = nullptr);

// What the save/load screen shows for a slot.
struct SlotHeader {
    bool exists = false;   // the file is there
    bool used = false;     // version 700 and every field readable: a save that can be loaded
    bool damaged = false;  // the file is there but cannot be loaded (problem says why)
    int64_t saveTime = 0;
    int32_t chapter = 0;
    std::vector<uint8_t> thumbnail;  // at most 1048576 bytes of BMP data
    std::string pageText;
    std::string problem;
};
// The header of decoded slot bytes (version, time, chapter, thumbnail, page text).
SlotHeader readSlotHeader(std::span<const uint8_t> decoded);
// The header of a slot file; a file that is not a whole LZE stream, or whose state cannot be
// restored (a script it names is missing), is marked damaged.
SlotHeader readSlotFileHeader(int32_t slot);

// Reads decoded slot bytes into a snapshot with the reading capacities (names 16, page text
// 2048, thumbnail at most 1048576) and counts bounded by the bytes left. False only for another
// version.
bool decodeSlotData(std::span<const uint8_t> decoded, StateSnapshot& snapshot);
// Reads the slot file into the pending-restore snapshot and marks it pending. False, with a
// message in `problem` (and on standard error) and the snapshot untouched, when the file is
// missing, not an LZE stream, of another version, or names a script the archives lack.
bool loadSaveSlot(int32_t slot, std::string* problem = nullptr);
