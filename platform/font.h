// The text rasteriser: fonts found by face name through the system's font catalogue, text
// extents and 1-bit rendering. Callers see no font-library types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GameFont;

// Opens the face named `family` (UTF-8) at a character (em) height in pixels. When no installed
// family has that name, the closest face for Simplified Chinese is taken, fixed pitch first.
// Italic uses the face's italic style, else a slanted rendering. Null when no font exists at all.
GameFont* fontOpen(const std::string& family, int32_t pixelHeight, bool italic);
void fontClose(GameFont* font);

// What was chosen, for diagnostics and tests.
std::string fontFamily(const GameFont* font);
bool fontIsMonospaced(const GameFont* font);
bool fontSlantIsSynthetic(const GameFont* font);
int32_t fontPixelHeight(const GameFont* font);

// A line of text rendered at `scale` times the font's height: 1-bit pixels, rows top-down
// `rowBytes` apart, the most significant bit first. width is the sum of the advances, height
// the line height (ascent + descent) at that scale.
struct MonoText {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    std::vector<uint8_t> bits;
};
// Only measures (bits stays empty).
MonoText fontMeasure(GameFont* font, std::u32string_view text, int32_t scale);
MonoText fontRenderMono(GameFont* font, std::u32string_view text, int32_t scale);
