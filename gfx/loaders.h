// Picture loading: PNG (with an optional mask) and BMP data into images, solid images, and
// loadImage over the archive table.
#pragma once

#include <cstdint>

#include "gfx/image.h"
#include "res/stream.h"

// A PNG picture as an alpha image (count 1); null after a fatal error (in continue mode).
lmfIMAGE_PNG* lmfImageCreatePng(lmfSTREAM* stream);
// The picture with its alpha replaced by the blue channel of the mask picture.
lmfIMAGE_PNG* lmfImageCreatePngMasked(lmfSTREAM* picture, lmfSTREAM* mask);
// A whole BMP file (1, 2, 4, 8, 16 or 24 bits) as a 24-bit image; null when the data does not fit
// its own headers (save files carry BMP thumbnails and can be damaged).
lmfIMAGE_BMP* lmfImageCreateBmp(lmfSTREAM* stream);
// An image of the size filled with a GDI colour (0x00BBGGRR), made through BMP data.
lmfIMAGE_BMP* createSolidImage(int32_t width, int32_t height, uint32_t gdiColour);
// The picture "name.png" (name formatted printf-style, cut at its first '.') with the mask
// "name@.png" when the archives hold one; null when there is no such picture.
lmfIMAGE_PNG* loadImage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Told the name (without ".png") of every picture loadImage is asked for; null: none. For
// probes that follow which screens a run opened.
using PictureLoadObserver = void (*)(const char* name);
void setPictureLoadObserver(PictureLoadObserver observer);

// Fatal texts of the PNG decoder.
inline constexpr const char* kPngErrorText = "error";
