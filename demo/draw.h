// Drawing for the demo game's pictures: an RGBA canvas with fills, gradients, shapes and text in
// the game's own font, written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameFont;

// Colours are 0xAARRGGBB.
struct Canvas {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // rows top-down

    Canvas() = default;
    Canvas(int32_t w, int32_t h, uint32_t colour = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, colour) {}
    uint32_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }

    // Blends colour over the pixel with the given coverage 0..255 (times the colour's alpha).
    void blend(int32_t x, int32_t y, uint32_t colour, int32_t coverage = 255);
    void fill(uint32_t colour);
    void verticalGradient(uint32_t top, uint32_t bottom);
    void rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
    void frame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness, uint32_t colour);
    // Rounded rectangle with soft edges.
    void roundRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius, uint32_t colour);
    // Ellipse with soft edges.
    void ellipse(double cx, double cy, double rx, double ry, uint32_t colour);
    // Draws one line of UTF-8 text with the font, the top-left of its box at (x, y). Returns the
    // text's width.
    int32_t text(GameFont* font, const std::string& utf8, int32_t x, int32_t y, uint32_t colour);
    // Text centred horizontally in [x, x + w) and vertically in [y, y + h).
    void textCentred(GameFont* font, const std::string& utf8, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
};

// Width and height of a line of text.
void textSize(GameFont* font, const std::string& utf8, int32_t* width, int32_t* height);

// RGBA PNG (colour type 6) or, when opaque is set, RGB (colour type 2); no time stamp, so the
// bytes depend on the pixels only.
std::vector<uint8_t> encodePngImage(const Canvas& canvas, bool opaque);
// The mask of a picture: its alpha as a grey RGB picture (the loader takes the blue channel).
Canvas alphaMask(const Canvas& canvas);
// The picture with its alpha set opaque (the colour half of a picture with a separate mask).
Canvas opaqueCopy(const Canvas& canvas);
