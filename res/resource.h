// The archive table ("system", "sound2", "data") and lookup of data files by member name.
#pragma once

#include <array>
#include <string>

#include "res/archive.h"
#include "res/stream.h"

enum class ArchiveSlot : int { System = 0, Sound = 1, Data = 2 };
inline constexpr int kArchiveCount = 3;
// File names without ".bin", in opening and search order.
inline constexpr std::array<const char*, kArchiveCount> kArchiveNames = {"system", "sound2", "data"};

// Puts an open archive into its slot; the table owns it from then on (a previous one is closed).
void mountArchive(ArchiveSlot slot, lmfARCHIVE* archive);
lmfARCHIVE* mountedArchive(ArchiveSlot slot);
// Closes every mounted archive (which unlocks its media) and clears the table.
void closeArchives();

// True when "system", "sound2" or "data" (in that order) has the member with content.
bool resourceExists(const char* name);
// Opens the member from the first archive that has it, decoded by its encode mode; when none has
// it, fatalError "%s を開く事ができませんでした" and null.
lmfSTREAM* openResource(const char* name);

// Plain words for a fatal note on a member: "while reading "NAME" from data.bin" (the first
// archive whose directory lists it), or "while reading "NAME"" when none does.
std::string resourceNoteText(const char* name);
// Why no archive has the member with content, in plain words (an archive cut short before the
// member, a member listed without content), or empty when no directory lists it.
std::string missingResourceReason(const char* name);
