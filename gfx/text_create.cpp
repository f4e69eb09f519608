// The game font and text images made from GBK text.
#include <cstring>
#include <string>

#include "gfx/text.h"
#include "platform/font.h"
#include "res/codepage.h"

namespace {
constexpr size_t kFaceNameCapacity = 32;  // the face name keeps at most 31 bytes and its terminator
constexpr int32_t kSupersample = 3;
}  // namespace

GameFont* createGameFont(const char* faceGbk, int32_t pixelHeight, bool italic) {
    std::string face(faceGbk ? faceGbk : "");
    if (face.size() >= kFaceNameCapacity) face.resize(kFaceNameCapacity - 1);
    std::string family;
    if (!gbkToUtf8(face, family)) family = face;
    return fontOpen(family, pixelHeight, italic);
}

void deleteGameFont(GameFont* font) { fontClose(font); }

lmfIMAGE_TEXT* lmfImageCreateText(GameFont* font, const char* textGbk, uint32_t gdiColour, bool invert) {
    auto* image = new lmfIMAGE_TEXT();
    const std::u32string text = gbkToUtf32(textGbk ? textGbk : "");
    const MonoText raster = fontRenderMono(font, text, kSupersample);
    const int32_t width = (raster.width + 2) / kSupersample, height = (raster.height + 2) / kSupersample;
    std::unique_ptr<uint8_t[]> coverage(new uint8_t[static_cast<size_t>(width) * height + 1]());
    if (!raster.bits.empty())
        downsampleCoverage(raster.bits.data(), raster.rowBytes, raster.width, raster.height, coverage.get());
    image->setCoverage(std::move(coverage), width, height);
    image->setColour(gdiColour, invert);
    return image;
}
