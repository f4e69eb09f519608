// Drawing for the demo game's pictures.
#include "demo/draw.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gfx/text.h"
#include "text/codepage.h"

namespace {

// Takes the 8-bit channel at a bit shift: 24 is alpha, 16 red, 8 green and 0 blue.
uint32_t channel(uint32_t colour, int shift) { return colour >> shift & 0xFF; }

// Interpolates all four channels, alpha included, separately with integer arithmetic. std::max
// keeps a range of 0 from dividing by zero, so t 0 over range 0 gives a. For a channel running 0
// to 255, t 1 over range 2 gives 127.
uint32_t lerp(uint32_t a, uint32_t b, int32_t t, int32_t range) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = static_cast<int32_t>(channel(a, shift)), cb = static_cast<int32_t>(channel(b, shift));
        out |= static_cast<uint32_t>(ca + (cb - ca) * t / std::max(1, range)) << shift;
    }
    return out;
}

// Renders text through the project's text images: a coverage map at the font's size.
lmfIMAGE_TEXT* renderText(GameFont* font, const std::string& utf8) {
    // Text that does not convert to GBK ends the process with status 1. The caller owns the
    // returned image and must hand it to lmfImageRelease.
    std::string gbk;
    if (!utf8ToGbk(utf8, gbk)) {
        std::fprintf(stderr, "make_demo: text not representable in GBK: %s\n", utf8.c_str());
        std::exit(1);
    }
    return lmfImageCreateText(font, gbk.c_str(), 0xFFFFFF, false);
}

}  // namespace

// Source-over with straight alpha. The effective alpha is the colour's alpha times the coverage
// (capped at 255) over 255, and each colour channel is the alpha-weighted mix of source and
// destination. White at coverage 128 over a transparent pixel gives a 128, outA 128 and channels
// 255, so 0x80FFFFFF. Pixels off the canvas are skipped.
void Canvas::blend(int32_t x, int32_t y, uint32_t colour, int32_t coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    const int32_t a = static_cast<int32_t>(channel(colour, 24)) * std::min(coverage, 255) / 255;
    // An effective alpha of zero leaves the pixel untouched, so a colour with alpha 0 draws
    // nothing here.
    if (a == 0) return;
    uint32_t& d = at(x, y);
    const int32_t da = static_cast<int32_t>(channel(d, 24));
    const int32_t outA = a + da * (255 - a) / 255;
    uint32_t out = static_cast<uint32_t>(outA) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t cs = static_cast<int32_t>(channel(colour, shift)), cd = static_cast<int32_t>(channel(d, shift));
        const int32_t value = outA == 0 ? 0 : (cs * a + cd * da * (255 - a) / 255) / outA;
        out |= static_cast<uint32_t>(std::clamp(value, 0, 255)) << shift;
    }
    d = out;
}

// Overwrites every pixel, alpha included, without blending.
void Canvas::fill(uint32_t colour) { std::fill(pixels.begin(), pixels.end(), colour); }

// Overwrites each row with one interpolated colour: row 0 gets top and the last row gets bottom.
// With a height of 1 the range is 0, so the single row gets top.
void Canvas::verticalGradient(uint32_t top, uint32_t bottom) {
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t c = lerp(top, bottom, y, height - 1);
        std::fill(pixels.begin() + static_cast<ptrdiff_t>(y) * width, pixels.begin() + static_cast<ptrdiff_t>(y + 1) * width, c);
    }
}

// Clipped to the canvas and blended pixel by pixel. A zero or negative width or height draws
// nothing.
void Canvas::rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    for (int32_t j = std::max(0, y); j < std::min(height, y + h); ++j)
        for (int32_t i = std::max(0, x); i < std::min(width, x + w); ++i) blend(i, j, colour);
}

// The top and bottom bars take the full width, and the side bars span only between them, so no
// corner pixel is blended twice. For (0, 0, 96, 72) with t 2, the sides cover rows 2 to 69.
void Canvas::frame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t t, uint32_t colour) {
    rect(x, y, w, t, colour);
    rect(x, y + h - t, w, t, colour);
    rect(x, y + t, t, h - 2 * t, colour);
    rect(x + w - t, y + t, t, h - 2 * t, colour);
}

// Coverage comes from a signed distance. Each pixel centre is clamped into the rectangle shrunk by
// the radius, and d is the distance to that point minus the radius. Coverage is 0.5 - d clamped to
// 0..1, giving a soft edge about one pixel wide: a centre exactly on the rounded outline has d 0
// and coverage 128.
void Canvas::roundRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius, uint32_t colour) {
    const double r = radius;
    for (int32_t j = std::max(0, y); j < std::min(height, y + h); ++j)
        for (int32_t i = std::max(0, x); i < std::min(width, x + w); ++i) {
            const double px = i + 0.5, py = j + 0.5;
            const double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
            const double d = std::hypot(px - cx, py - cy) - r;
            const int32_t coverage = static_cast<int32_t>(std::lround(std::clamp(0.5 - d, 0.0, 1.0) * 255));
            blend(i, j, colour, coverage);
        }
}

// The bounding box is padded by one pixel so the soft edge is kept. Distance is measured in radii
// and scaled by the smaller radius into approximate pixels. The centre therefore gets full
// coverage and a pixel on the outline gets 128, as in roundRect.
void Canvas::ellipse(double cx, double cy, double rx, double ry, uint32_t colour) {
    const int32_t x0 = static_cast<int32_t>(std::floor(cx - rx - 1)), x1 = static_cast<int32_t>(std::ceil(cx + rx + 1));
    const int32_t y0 = static_cast<int32_t>(std::floor(cy - ry - 1)), y1 = static_cast<int32_t>(std::ceil(cy + ry + 1));
    const double scale = std::min(rx, ry);
    for (int32_t j = std::max(0, y0); j < std::min(height, y1); ++j)
        for (int32_t i = std::max(0, x0); i < std::min(width, x1); ++i) {
            const double u = (i + 0.5 - cx) / rx, v = (j + 0.5 - cy) / ry;
            const double d = (std::sqrt(u * u + v * v) - 1.0) * scale;
            blend(i, j, colour, static_cast<int32_t>(std::lround(std::clamp(0.5 - d, 0.0, 1.0) * 255)));
        }
}

// Each coverage byte of the rendered text becomes the coverage of one blend of colour, with rows
// addressed through the image's stride. The width is read before the image is released.
int32_t Canvas::text(GameFont* font, const std::string& utf8, int32_t x, int32_t y, uint32_t colour) {
    lmfIMAGE_TEXT* image = renderText(font, utf8);
    for (int32_t j = 0; j < image->height; ++j)
        for (int32_t i = 0; i < image->width; ++i)
            blend(x + i, y + j, colour, image->pixels[static_cast<size_t>(j) * image->stride + i]);
    const int32_t w = image->width;
    lmfImageRelease(image);
    return w;
}

// Renders the text once to measure it and again to draw it. Integer halving puts any odd leftover
// pixel to the right and below. Text larger than the box starts before x or y, and blend clips it.
void Canvas::textCentred(GameFont* font, const std::string& utf8, int32_t x, int32_t y, int32_t w, int32_t h,
                         uint32_t colour) {
    int32_t tw = 0, th = 0;
    textSize(font, utf8, &tw, &th);
    text(font, utf8, x + (w - tw) / 2, y + (h - th) / 2, colour);
}

void textSize(GameFont* font, const std::string& utf8, int32_t* width, int32_t* height) {
    // Measures by rendering the whole line, so it costs as much as drawing it.
    lmfIMAGE_TEXT* image = renderText(font, utf8);
    *width = image->width;
    *height = image->height;
    lmfImageRelease(image);
}

// libpng reports errors by longjmp to the setjmp below, which prints a message and exits. The
// encoded bytes are gathered into out through the write callback, and a fixed compression level
// keeps them the same from run to run.
std::vector<uint8_t> encodePngImage(const Canvas& canvas, bool opaque) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp has to be armed before the first libpng call that can fail, because libpng jumps back
    // here on an error.
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "make_demo: PNG encoding failed\n");
        std::exit(1);
    }
    // The io pointer is out itself, and no flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            sink->insert(sink->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width), static_cast<png_uint_32>(canvas.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    const int32_t bytes = opaque ? 3 : 4;
    std::vector<uint8_t> row(static_cast<size_t>(canvas.width) * bytes);
    for (int32_t y = 0; y < canvas.height; ++y) {
        for (int32_t x = 0; x < canvas.width; ++x) {
            // Canvas pixels are 0xAARRGGBB words, while PNG rows want the bytes R, G, B and, for
            // RGBA, A; the shifts below pick them out in that order.
            const uint32_t c = canvas.pixels[static_cast<size_t>(y) * canvas.width + x];
            uint8_t* p = row.data() + static_cast<size_t>(x) * bytes;
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
            if (!opaque) p[3] = static_cast<uint8_t>(c >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Each pixel becomes opaque grey with red, green and blue all equal to the source alpha, so alpha
// 0x80 becomes 0xFF808080.
Canvas alphaMask(const Canvas& canvas) {
    Canvas mask(canvas.width, canvas.height);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const uint32_t a = canvas.pixels[i] >> 24;
        mask.pixels[i] = 0xFF000000u | a << 16 | a << 8 | a;
    }
    return mask;
}

// Only the alpha byte changes and the colour stays as stored. Pixels a fresh canvas left at 0
// therefore turn opaque black.
Canvas opaqueCopy(const Canvas& canvas) {
    Canvas out = canvas;
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    return out;
}
