// The text rasteriser the text images need from the system: fonts found by face name and
// one-bit rendering of a line. The platform layer implements it over the system's fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A font opened by a rasteriser; only the rasteriser that opened it knows what is inside.
struct GameFont;

// A line of text rendered at some scale: 1-bit pixels, rows top-down `rowBytes` apart, the most
// significant bit first. width is the sum of the advances, height the line height (ascent +
// descent) at that scale.
struct MonoText {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    std::vector<uint8_t> bits;
};

class TextRasteriser {
public:
    virtual ~TextRasteriser() = default;
    // Opens the face named `family` (UTF-8) at a character (em) height in pixels; when no face
    // has that name, the closest one. Null when no font exists at all.
    virtual GameFont* openFont(const std::string& family, int32_t pixelHeight, bool italic) = 0;
    virtual void closeFont(GameFont* font) = 0;
    // The line rendered at `scale` times the font's height.
    virtual MonoText renderMono(GameFont* font, std::u32string_view text, int32_t scale) = 0;
    // The width renderMono would give, without rendering.
    virtual int32_t measureWidth(GameFont* font, std::u32string_view text, int32_t scale) {
        return renderMono(font, text, scale).width;
    }
    // Whether the font has a glyph of its own for the character (else it would draw its
    // missing-glyph box). Rasterisers that cannot tell say yes.
    virtual bool hasGlyph(GameFont* /*font*/, char32_t /*character*/) { return true; }
};

// The rasteriser fonts are opened with; null (the default) opens none. Fonts belong to the
// rasteriser that opened them: install it before opening any.
void setTextRasteriser(TextRasteriser* rasteriser);
TextRasteriser* activeTextRasteriser();
