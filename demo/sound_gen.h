// Sounds of the demo game made in code: Ogg Vorbis music, voices and effects, and the WAVE
// system sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Mono 16-bit samples at `rate` as an Ogg Vorbis file. A loop start (in sample frames) of 0 or more
// writes the "COMMENT=loop=" comment first. Fixed stream serial number, so the bytes depend on
// the samples only.
std::vector<uint8_t> encodeVorbis(const std::vector<int16_t>& samples, int32_t rate, int32_t loopStart, float quality);
// Mono 16-bit PCM RIFF/WAVE.
std::vector<uint8_t> encodeWave(const std::vector<int16_t>& samples, int32_t rate);

// A music piece: a melody over a bass line made from the seed, `bars` bars of four beats. Its
// loop point is the start of the second bar (the first is an introduction).
std::vector<int16_t> makeMusic(uint32_t seed, int32_t bars, int32_t rate, int32_t* loopStart);
// A voice: a sung-spoken contour of `syllables` syllables at a base pitch.
std::vector<int16_t> makeVoice(uint32_t seed, int32_t syllables, double pitch, int32_t rate);
// Effects by kind: "bell", "door", "step", "wind", "click", "cancel", "over", "chime".
std::vector<int16_t> makeEffect(const std::string& kind, int32_t rate);
