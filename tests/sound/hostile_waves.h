// WAVE files whose format claims absurd channel and bit counts, written byte by byte. Shared by the
// decoder tests and the sound fuzz seed writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

// A PCM RIFF/WAVE file with the given channel and bit counts and dataBytes bytes of 0x11.
inline std::vector<uint8_t> waveWithFormat(uint16_t channels, uint16_t bits, uint32_t dataBytes) {
    std::vector<uint8_t> out;
    auto text = [&](const char* four) { out.insert(out.end(), four, four + 4); };
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    text("RIFF");
    le(4 + 8 + 16 + 8 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);  // PCM
    le(channels, 2);
    le(44100, 4);
    le(44100u * channels * (bits / 8u), 4);  // byte rate (not read)
    le(static_cast<uint16_t>(channels * (bits / 8u)), 2);  // block align (not read)
    le(bits, 2);
    text("data");
    le(dataBytes, 4);
    out.insert(out.end(), dataBytes, 0x11);
    return out;
}

struct WaveSample {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Channel x bit products past 32 bits signed, and frames larger than a 16-bit block align holds.
inline std::vector<WaveSample> absurdWaves() {
    return {
        {"wave_product_overflows", waveWithFormat(65535, 65535, 64)},
        {"wave_product_just_overflows", waveWithFormat(65535, 32770, 64)},
        {"wave_frame_past_block_align", waveWithFormat(65535, 32768, 64)},
        {"wave_frame_past_block_align_9_channels", waveWithFormat(9, 65535, 64)},
    };
}

}  // namespace hostile
