// The configuration words the channels read: the voice, music and effect volumes in percent.
// The words belong to the game state; until it installs its reader, the defaults stand.
#pragma once

#include <cstdint>

inline constexpr int32_t kConfigVoiceVolume = 4;
inline constexpr int32_t kConfigBgmVolume = 5;
inline constexpr int32_t kConfigSeVolume = 6;

// Returns configuration word 0..7.
using ConfigWordReader = int32_t (*)(int32_t word);
// Installs the reader (null: back to the defaults).
void setSoundConfigReader(ConfigWordReader reader);
// Configuration word 0..7 as the reader gives it, else its default (50, 50, 0, 1, 85, 65, 80, 0).
int32_t soundConfigWord(int32_t word);
