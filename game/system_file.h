// system.sav: configuration, persistent flags, the gallery's seen table and the read-text record,
// kept in the save folder as one LZE stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int32_t kSystemFileVersion = 22;
inline constexpr const char* kSystemFileName = "system.sav";
inline constexpr const char* kDamagedSystemFileName = "system.sav.damaged";
inline constexpr const char* kReadTextTrailer = "readed_info";

// Where saves go and whether they can be kept; the engine holds it.
struct SaveFolder {
    std::string directory = ".";
    bool savingOn = true;
    bool systemFileFailureReported = false;  // said once until a write succeeds again
};

// The folder saves live in (created when missing by the first write).
void setSaveDirectory(const std::string& directory);
const std::string& saveDirectory();
std::string savePath(const char* fileName);

// Whether saves can be kept: creates the save folder when missing, then creates and removes a
// trial file in it. False with the reason in plain words in `problem`.
bool checkSaveDirectory(std::string& problem);
// Writes the decoded bytes as one LZE stream to the save file at `path`, creating the save folder
// and replacing the old file only once the new one is whole. False with the reason in `error`
// (and the errno in `errorNumber`, when given).
bool writeSaveFile(const std::string& path, std::span<const uint8_t> decoded, std::string& error,
                   int* errorNumber = nullptr);
// Told every save file writeSaveFile has written whole (its path and the decoded bytes it holds);
// null: none. For checks that read each write back.
using SaveWriteObserver = void (*)(const std::string& path, std::span<const uint8_t> decoded);
void setSaveWriteObserver(SaveWriteObserver observer);
// With saving off nothing is written to the save folder: system.sav writes do nothing and slot
// writes fail. On until the start-up check turns it off.
void setSavingEnabled(bool enabled);
bool savingEnabled();
// Tells the player about a save problem: a line on standard error and, when a person watches, a
// message box.
void reportSaveProblem(const std::string& text);

// Loads system.sav into the persistent data and the read-text record: defaults when the file is
// missing or of another version; a file that is not a whole LZE stream or cannot be read (an I/O
// error, a folder of that name) is moved aside as system.sav.damaged (one line on standard error)
// and the defaults stand.
void readSystemFile();
// Writes system.sav to a temporary file and renames it over the old one. A failure never ends the
// game: it is reported once (until a write succeeds again) and the next write tries again. False
// when nothing was written.
bool writeSystemFile();

// The decoded bytes of system.sav for the current state, and the parse of such bytes into the
// persistent data and the read-text record (defaults first, as readSystemFile).
std::vector<uint8_t> encodeSystemData();
void decodeSystemData(std::span<const uint8_t> data);
