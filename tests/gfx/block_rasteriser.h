// A text rasteriser for the graphics tests: every character a solid block (half as wide as high
// below U+0080, square above; a space stays empty), so text images are predictable without fonts.
#pragma once

#include <string>
#include <vector>

#include "gfx/text_rasteriser.h"

// Only the test programs that link no platform rasteriser define the font this way.
struct GameFont {
    std::string family;
    int32_t pixelHeight = 0;
    bool italic = false;
};

class BlockRasteriser : public TextRasteriser {
public:
    // What the last calls received.
    std::string lastFamily;
    std::u32string lastText;
    int32_t lastScale = 0;
    int32_t openFonts = 0;
    // Claim more rows than the bits hold (a faulty rasteriser).
    bool shortBits = false;

    GameFont* openFont(const std::string& family, int32_t pixelHeight, bool italic) override {
        lastFamily = family;
        ++openFonts;
        return new GameFont{family, pixelHeight, italic};
    }
    void closeFont(GameFont* font) override {
        --openFonts;
        delete font;
    }
    MonoText renderMono(GameFont* font, std::u32string_view text, int32_t scale) override {
        lastText = text;
        lastScale = scale;
        const int32_t height = font->pixelHeight * scale;
        MonoText out;
        out.height = height;
        for (char32_t c : text) out.width += c < 0x80 ? height / 2 : height;
        out.rowBytes = (out.width + 7) / 8;
        out.bits.assign(static_cast<size_t>(out.rowBytes) * height, 0);
        int32_t pen = 0;
        for (char32_t c : text) {
            const int32_t advance = c < 0x80 ? height / 2 : height;
            if (c != U' ')
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = pen; x < pen + advance; ++x)
                        out.bits[static_cast<size_t>(y) * out.rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            pen += advance;
        }
        if (shortBits) out.bits.resize(out.bits.size() / 2);
        return out;
    }
};
