// Internal helpers of the drawing code: clipping a copy to both images and row addressing.
#pragma once

#include <cstdint>

#include "gfx/image.h"

// Cuts a copy of `source` (a rectangle of an image of sourceWidth x sourceHeight) placed with its
// top-left corner at (x, y) of a destination of destinationWidth x destinationHeight, so that both
// sides lie inside their images. False when nothing remains.
inline bool clipBlit(int32_t& x, int32_t& y, lmfRECT& source, int32_t sourceWidth, int32_t sourceHeight,
                     int32_t destinationWidth, int32_t destinationHeight) {
    int64_t left = source.left, top = source.top, right = source.right, bottom = source.bottom;
    int64_t dx = x, dy = y;
    if (left < 0) { dx -= left; left = 0; }
    if (top < 0) { dy -= top; top = 0; }
    if (right > sourceWidth) right = sourceWidth;
    if (bottom > sourceHeight) bottom = sourceHeight;
    if (dx < 0) { left -= dx; dx = 0; }
    if (dy < 0) { top -= dy; dy = 0; }
    if (dx + (right - left) > destinationWidth) right = left + (destinationWidth - dx);
    if (dy + (bottom - top) > destinationHeight) bottom = top + (destinationHeight - dy);
    if (right <= left || bottom <= top) return false;
    source = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
              static_cast<int32_t>(bottom)};
    x = static_cast<int32_t>(dx);
    y = static_cast<int32_t>(dy);
    return true;
}

// The memory row of line `line` (counted from the top) of a bottom-up image.
inline uint8_t* bottomUpRow(const lmfIMAGE* image, int32_t line) {
    return image->pixels + static_cast<int64_t>(image->height - 1 - line) * image->stride;
}

// True when the image has 24-bit pixel memory to draw into.
inline bool drawable24(const lmfIMAGE* destination) {
    return destination && destination->pixels && destination->stride >= destination->width * 3;
}
