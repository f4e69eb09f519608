// The game font (through the installed text rasteriser) and text images made from GBK text.
#include <cstring>
#include <string>

#include "gfx/text.h"
#include "text/codepage.h"

namespace {
// The face name is cut to this many bytes less one before it is converted, so a name of 40 bytes
// keeps its first 31.
constexpr size_t kFaceNameCapacity = 32;  // the face name keeps at most 31 bytes and its terminator
constexpr int32_t kSupersample = 3;

TextRasteriser* installedRasteriser = nullptr;
}  // namespace

void setTextRasteriser(TextRasteriser* rasteriser) { installedRasteriser = rasteriser; }
TextRasteriser* activeTextRasteriser() { return installedRasteriser; }

GameFont* createGameFont(const char* faceGbk, int32_t pixelHeight, bool italic) {
    if (!installedRasteriser) return nullptr;
    std::string face(faceGbk ? faceGbk : "");
    if (face.size() >= kFaceNameCapacity) face.resize(kFaceNameCapacity - 1);
    std::string family;
    // When the GBK name does not convert, its raw bytes go to the rasteriser as the family name,
    // which then opens the closest face it has.
    if (!gbkToUtf8(face, family)) family = face;
    return installedRasteriser->openFont(family, pixelHeight, italic);
}

void deleteGameFont(GameFont* font) {
    if (font && installedRasteriser) installedRasteriser->closeFont(font);
}

int32_t textImageWidth(GameFont* font, std::string_view textGbk) {
    if (!font || !installedRasteriser) return 0;
    const int32_t width = installedRasteriser->measureWidth(font, gbkToUtf32(textGbk), kSupersample);
    // The width is measured at 3x and rounded up the way lmfImageCreateText sizes its map, so a 3x
    // width of 100 gives (100 + 2) / 3 = 34.
    return (width + 2) / kSupersample;
}

bool gameFontHasGlyph(GameFont* font, char32_t character) {
    return font && installedRasteriser && installedRasteriser->hasGlyph(font, character);
}

lmfIMAGE_TEXT* lmfImageCreateText(GameFont* font, const char* textGbk, uint32_t gdiColour, bool invert) {
    // An image is returned even without a font or rasteriser: the raster is then empty, the map is
    // 0 x 0, and the extra byte keeps the allocation from being zero-sized.
    auto* image = new lmfIMAGE_TEXT();
    const std::u32string text = gbkToUtf32(textGbk ? textGbk : "");
    const MonoText raster =
        font && installedRasteriser ? installedRasteriser->renderMono(font, text, kSupersample) : MonoText{};
    const int32_t width = (raster.width + 2) / kSupersample, height = (raster.height + 2) / kSupersample;
    std::unique_ptr<uint8_t[]> coverage(new uint8_t[static_cast<size_t>(width) * height + 1]());
    // The raster's sizes must agree with its buffer before any bit is read; when they don't, the
    // map keeps its computed size but stays all zero.
    const bool rasterFits = raster.width >= 0 && raster.height >= 0 && raster.rowBytes * 8 >= raster.width &&
                            raster.bits.size() >= static_cast<size_t>(raster.rowBytes) * raster.height;
    if (!raster.bits.empty() && rasterFits)
        downsampleCoverage(raster.bits.data(), raster.rowBytes, raster.width, raster.height, coverage.get());
    // setCoverage resets the colour to white and no inversion, so setColour has to come after it
    // to apply the caller's colour and invert flag.
    image->setCoverage(std::move(coverage), width, height);
    image->setColour(gdiColour, invert);
    return image;
}
