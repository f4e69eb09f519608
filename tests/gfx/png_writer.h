// Test helper: PNG files made in memory with libpng, in any colour type, depth and interlace.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

// Describes one PNG to write; the defaults are a 1 x 1, 8-bit RGBA picture without interlacing.
struct PngPicture {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    // Must hold height rows of png_get_rowbytes bytes each, row y starting at y times that length.
    std::vector<uint8_t> rows;             // file order, packed as PNG stores them (RGB order)
    std::vector<png_color> palette;        // palette pictures
    std::vector<uint8_t> paletteAlpha;     // tRNS of a palette picture
    bool hasTransparentColour = false;     // tRNS of an RGB picture
    png_color_16 transparentColour{};
};

inline std::vector<uint8_t> encodePng(const PngPicture& picture) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the structs are freed and an empty vector is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Every chunk libpng writes is appended to out; no flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            sink->insert(sink->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    if (!picture.paletteAlpha.empty())
        png_set_tRNS(png, info, picture.paletteAlpha.data(), static_cast<int>(picture.paletteAlpha.size()), nullptr);
    // An RGB transparent colour goes in as tRNS with no palette alphas.
    if (picture.hasTransparentColour) png_set_tRNS(png, info, nullptr, 0, &picture.transparentColour);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // For Adam7, libpng gives the pass count and the same full rows are passed once per pass;
    // libpng takes each pass's pixels from them.
    const int passes = picture.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < picture.height; ++y)
            png_write_row(png, const_cast<uint8_t*>(picture.rows.data()) + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA picture from a function giving 0xAARRGGBB at (x, y), lines from the top.
template <typename ColourAt>
std::vector<uint8_t> rgbaPng(int width, int height, ColourAt colourAt) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colourAt(x, y);
            // Each 0xAARRGGBB value goes out as R, G, B, A: 0x80FF0000 becomes FF 00 00 80.
            picture.rows.insert(picture.rows.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                               static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)});
        }
    return encodePng(picture);
}
