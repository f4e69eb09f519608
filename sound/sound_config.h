// The configuration words the channels read: the voice, music and effect volumes in percent.
// The words belong to the game state above this folder: the program hands the channels the
// game's settings; until then (and in tests and tools) the defaults stand.
#pragma once

#include <cstdint>

inline constexpr int32_t kConfigVoiceVolume = 4;
inline constexpr int32_t kConfigBgmVolume = 5;
inline constexpr int32_t kConfigSeVolume = 6;

// Where the channels read configuration words 0..7.
class SoundSettings {
public:
    virtual ~SoundSettings() = default;
    virtual int32_t configWord(int32_t word) const = 0;
};

// The defaults (50, 50, 0, 1, 85, 65, 80, 0).
class DefaultSoundSettings : public SoundSettings {
public:
    int32_t configWord(int32_t word) const override;
};

// Installs the settings the channels read (null: back to the defaults). They must outlive their
// use; the sound threads read them.
void setSoundSettings(const SoundSettings* settings);
// Configuration word 0..7 as the installed settings give it; 0 for another word.
int32_t soundConfigWord(int32_t word);
