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

// The folder saves live in (created when missing by the first write).
void setSaveDirectory(const std::string& directory);
const std::string& saveDirectory();
std::string savePath(const char* fileName);

// Loads system.sav into the persistent data and the read-text record: defaults when the file is
// missing or of another version; a file that is not a whole LZE stream is moved aside as
// system.sav.damaged (one line on standard error) and the defaults stand.
void readSystemFile();
// Writes system.sav to a temporary file and renames it over the old one.
void writeSystemFile();

// The decoded bytes of system.sav for the current state, and the parse of such bytes into the
// persistent data and the read-text record (defaults first, as readSystemFile).
std::vector<uint8_t> encodeSystemData();
void decodeSystemData(std::span<const uint8_t> data);
// Decodes a whole LZE stream held in memory; false when it is not one or is damaged.
bool decodeLzeBytes(std::span<const uint8_t> file, std::vector<uint8_t>& decoded);
