// Movie playback: five segments of one MPEG file, shown over the game picture until the segment
// or the file ends, playback fails, or the player confirms.
#pragma once

#include <cstdint>

struct MovieSegment {
    const char* name;
    const char16_t* wideName;
    int64_t startFrame;
    int64_t stopFrame;  // the segment's last frame
};
inline constexpr int32_t kMovieCount = 5;
extern const MovieSegment kMovieTable[kMovieCount];

// The movie file, looked up in the current directory (the install folder after start-up), and
// the name used when it is missing.
inline constexpr const char* kMovieFile = "all.mpg";
inline constexpr const char* kMovieFallbackFile = "system.bin";

// Depth of the movie picture on mainScreen: over everything, as a window over the game would be.
inline constexpr int32_t kMovieZ = 0x7FFFFFF0;

// The movie's volume in hundredths of a decibel from the music volume (percent, 0 mutes) and
// the voice volume (percent): 48 x voice - 4000, kept within the device's -10000..0.
int32_t movieVolume(int32_t musicVolume, int32_t voiceVolume);

// Plays segment `number` (0..4; anything else does nothing) and returns when it is over, then
// refreshes the screen.
void playMovie(int32_t number);
