// Text images (one line of text as an 8-bit coverage map drawn in one colour) and the game font.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gfx/image.h"
#include "gfx/text_rasteriser.h"

// Pixels are the coverage map (0..255), rows top-down, stride = width. A user of lmfBlendTable.
class lmfIMAGE_TEXT : public lmfIMAGE {
public:
    uint32_t colour = 0xFFFFFF;  // 0x00RRGGBB
    bool invert = false;
    uint8_t* drawCoverage = nullptr;  // the coverage as drawn (inverted when invert is set)

    lmfIMAGE_TEXT();
    ~lmfIMAGE_TEXT() override;
    void Draw(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source, int32_t transparency) override;
    uint32_t SamplePixel(int32_t x, int32_t y, int32_t weight, uint32_t colour) override;
    void DrawTransformed(lmfIMAGE* destination, int32_t x, int32_t y, const lmfRECT& source,
                         const lmfSPRITE* sprite) override;

    // Takes a coverage map of width x height (top-down), then stores the colour (GDI layout
    // 0x00BBGGRR) and the invert flag and builds drawCoverage.
    void setCoverage(std::unique_ptr<uint8_t[]> coverage, int32_t mapWidth, int32_t mapHeight);
    void setColour(uint32_t gdiColour, bool invertCoverage);

private:
    std::unique_ptr<uint8_t[]> drawStorage_;
};

// Number of set samples (0..9) of a 3 x 3 block to coverage: n * 255 / 9 rounded.
inline constexpr uint8_t kCoverageTable[10] = {0, 28, 57, 85, 113, 142, 170, 198, 227, 255};

// The face of every text the game draws, the message window's and the screens': "黑体" in GBK.
inline constexpr const char* kGameFontFace = "\xBA\xDA\xCC\xE5";

// The game's font: a face found by name (GBK bytes), a character height in pixels, italic or not,
// opened by the active text rasteriser. Null when no font can be found at all (or no rasteriser
// is installed). Delete with deleteGameFont.
GameFont* createGameFont(const char* faceGbk, int32_t pixelHeight, bool italic);
void deleteGameFont(GameFont* font);

// One line of GBK text rendered at 3x size and downsampled into a coverage map.
lmfIMAGE_TEXT* lmfImageCreateText(GameFont* font, const char* textGbk, uint32_t gdiColour, bool invert);
// The width of the image lmfImageCreateText would make of the text, without drawing it.
int32_t textImageWidth(GameFont* font, std::string_view textGbk);
// Whether the font has its own glyph for the character.
bool gameFontHasGlyph(GameFont* font, char32_t character);

// Downsamples a 1-bit picture (rows top-down, `rowBytes` apart, most significant bit first) of
// bitsWidth x bitsHeight into coverage of ((bitsWidth + 2) / 3) x ((bitsHeight + 2) / 3).
void downsampleCoverage(const uint8_t* bits, int32_t rowBytes, int32_t bitsWidth, int32_t bitsHeight,
                        uint8_t* coverage);
