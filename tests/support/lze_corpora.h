// Corpora for LZE: the output test pins the encoder's bytes on them and the benchmark times it
// against zlib on the same kinds of data. Each is deterministic for its size.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lze_corpora {

// GBK words, names and line ends in random order: long hash chains of short repeats.
inline std::vector<uint8_t> scriptText(size_t size) {
    static const char* const words[] = {"\xC4\xE3\xBA\xC3", "\xCE\xD2\xC3\xC7", "\xBD\xF1\xCC\xEC", "\xA1\xA3", "\xA3\xAC",
                                        "text", "voice", "bgm01", "se_door", "\xCB\xFB\xCB\xB5", "\xA1\xB8", "\xA1\xB9", "\r\n"};
    std::mt19937 random(1);
    std::string text;
    while (text.size() < size) text += words[random() % (sizeof words / sizeof *words)];
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// 24-bit gradients with noise: short matches at pixel distances.
inline std::vector<uint8_t> pictureData(size_t size) {
    std::mt19937 random(2);
    std::vector<uint8_t> pixels;
    pixels.reserve(size + 2);
    for (size_t i = 0; pixels.size() < size; ++i) {
        const size_t x = i % 800, y = i / 800;
        pixels.push_back(static_cast<uint8_t>((x + y) / 6 + random() % 3));
        pixels.push_back(static_cast<uint8_t>(y / 3 + random() % 3));
        pixels.push_back(static_cast<uint8_t>(200 - x / 5));
    }
    pixels.resize(size);
    return pixels;
}

// Incompressible bytes.
inline std::vector<uint8_t> randomBytes(size_t size) {
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace lze_corpora
