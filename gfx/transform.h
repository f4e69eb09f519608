// The sine table, MulDiv, and the rotation and zoom mapping behind DrawTransformed.
#pragma once

#include <cstdint>

#include "res/arith.h"
#include "res/rect.h"

inline constexpr int32_t kFixedOne = 65536;  // 1.0 in 16.16

// floor(65536 * sin(i degrees)) for i = 0..89, exactly (entry 30 is 32768: sin 30 degrees is 1/2).
extern const uint16_t kSineTable[90];
// Sine and cosine of whole degrees as signed 16.16 values.
int32_t sineFixed(int32_t degrees);
int32_t cosineFixed(int32_t degrees);

// Walks the destination pixels of a transformed draw. For each destination pixel it calls
// visit(destinationColumn, destinationLine, sourceColumn, sourceRow) when the sampled source
// point lies inside (0, 0, spriteWidth, spriteHeight). bottomUp selects the row convention of
// the source: memory rows from the bottom (24- and 32-bit images) or lines from the top (text).
struct TransformWalk {
    int32_t spriteWidth;
    int32_t spriteHeight;
    int32_t imageHeight;
    int32_t rotation;
    int32_t zoom;
    bool bottomUp;
};

template <typename Visit>
void walkTransformed(const TransformWalk& walk, int32_t x, int32_t y, const lmfRECT& source, Visit&& visit) {
    const int32_t cx = walk.spriteWidth / 2, cy = walk.spriteHeight / 2;
    const int32_t angle = walk.bottomUp ? walk.rotation : -walk.rotation;
    int32_t cs = cosineFixed(angle), sn = sineFixed(angle);
    if (walk.zoom > 0) {
        cs = mulDiv(cs, kFixedOne, kFixedOne + walk.zoom);
        sn = mulDiv(sn, kFixedOne, kFixedOne + walk.zoom);
    } else if (walk.zoom < 0) {
        cs = mulDiv(cs, kFixedOne - walk.zoom, kFixedOne);
        sn = mulDiv(sn, kFixedOne - walk.zoom, kFixedOne);
    }
    // 16.16 start offsets wrap like the 32-bit arithmetic they stand for (no overflow trap).
    const int64_t startRow = walk.bottomUp ? int64_t{walk.imageHeight} - source.top - cy - 1 : int64_t{source.top} - cy;
    const auto x0 = static_cast<int32_t>(static_cast<uint32_t>((int64_t{source.left} - cx) * kFixedOne));
    const auto y0 = static_cast<int32_t>(static_cast<uint32_t>(startRow * kFixedOne));
    auto rowU = static_cast<int32_t>(static_cast<uint32_t>(mulDiv(x0, cs, kFixedOne)) - static_cast<uint32_t>(mulDiv(y0, sn, kFixedOne)));
    auto rowV = static_cast<int32_t>(static_cast<uint32_t>(mulDiv(x0, sn, kFixedOne)) + static_cast<uint32_t>(mulDiv(y0, cs, kFixedOne)));
    const int32_t rows = source.bottom - source.top, columns = source.right - source.left;
    for (int32_t row = 0; row < rows; ++row) {
        uint32_t u = static_cast<uint32_t>(rowU), v = static_cast<uint32_t>(rowV);
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t sx = cx + (static_cast<int32_t>(u) >> 16);
            const int32_t sy = cy + (static_cast<int32_t>(v) >> 16);
            if (sx >= 0 && sy >= 0 && sx < walk.spriteWidth && sy < walk.spriteHeight) visit(x + column, y + row, sx, sy);
            u += static_cast<uint32_t>(cs);
            v += static_cast<uint32_t>(sn);
        }
        if (walk.bottomUp) {
            rowU = static_cast<int32_t>(static_cast<uint32_t>(rowU) + static_cast<uint32_t>(sn));
            rowV = static_cast<int32_t>(static_cast<uint32_t>(rowV) - static_cast<uint32_t>(cs));
        } else {
            rowU = static_cast<int32_t>(static_cast<uint32_t>(rowU) - static_cast<uint32_t>(sn));
            rowV = static_cast<int32_t>(static_cast<uint32_t>(rowV) + static_cast<uint32_t>(cs));
        }
    }
}
