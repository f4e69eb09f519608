// Test media made in code: Ogg Vorbis through libvorbisenc, RIFF/WAVE files by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A deterministic test signal: a gliding tone plus a little noise, peak below 0.45 of full scale so
// that decoders rounding differently stay within one step of each other. Interleaved.
std::vector<float> testSignal(int32_t frames, int32_t channels, int32_t rate, uint32_t seed = 1);

struct OggOptions {
    int32_t channels = 2;
    int32_t rate = 44100;
    float quality = 0.4f;
    std::vector<std::string> comments;  // "TAG=value" user comments in order
    bool endOfStream = true;            // false: the last page (with the end-of-stream flag) is left out
};
// Encodes interleaved float samples (-1..1) as Ogg Vorbis.
std::vector<uint8_t> encodeOgg(const std::vector<float>& samples, const OggOptions& options);

// Decodes a whole Ogg Vorbis file with libvorbisfile into interleaved floats (the reference).
std::vector<float> decodeWithVorbisfile(const std::vector<uint8_t>& file, int32_t* channels = nullptr,
                                        int32_t* rate = nullptr);
// The decoders' conversion of a float sample: x 32767 truncated toward zero, clamped.
int16_t referenceSample(float value);

struct WaveChunk {
    std::string id;  // four characters
    std::vector<uint8_t> body;
};
// A RIFF/WAVE file from its chunks, in the order given (each size as written, no pad bytes).
std::vector<uint8_t> makeWave(const std::vector<WaveChunk>& chunks);
// The body of a "fmt " chunk.
std::vector<uint8_t> waveFormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
// A plain PCM WAVE file of 16-bit samples.
std::vector<uint8_t> makePcmWave(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);

// Reads a 16-bit PCM WAVE file (as written by the capture or by oggdec); false when it is not one.
bool readPcmWave(const std::string& path, std::vector<int16_t>& samples, int32_t& channels, int32_t& rate);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A fresh empty folder under the temporary directory.
std::string makeTempDir(const std::string& stem);
