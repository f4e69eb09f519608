// The demo's buttons and backdrops.
#include "demo/look.h"

#include <algorithm>

#include "demo/output.h"

// Each state paints a pill with corner radius h / 3 and centres the caption with the cached font
// of textHeight. Normal adds a half-transparent 1-pixel frame. Highlight lays a lighter fill inset
// 2 pixels inside a gold one, leaving a 2-pixel gold rim. The other states are a single fill and a
// caption colour.
Canvas button(int32_t w, int32_t h, const std::string& caption, Look look, int32_t textHeight) {
    Canvas c(w, h);
    switch (look) {
    case Look::Normal:
        c.roundRect(0, 0, w, h, h / 3, 0xE0F6F0E4);
        c.roundRect(1, 1, w - 2, h - 2, h / 3, 0x00000000);
        c.frame(0, 0, w, h, 1, 0x808A6A4A);
        c.textCentred(font(textHeight), caption, 0, 0, w, h, kInk);
        break;
    case Look::Highlight:
        c.roundRect(0, 0, w, h, h / 3, 0xF0E8B04A);
        c.roundRect(2, 2, w - 4, h - 4, h / 3, 0xFFFFE2A8);
        c.textCentred(font(textHeight), caption, 0, 0, w, h, 0xFF6A2A10);
        break;
    case Look::Disabled:
        c.roundRect(0, 0, w, h, h / 3, 0xC0B8B8B8);
        c.textCentred(font(textHeight), caption, 0, 0, w, h, 0xFF7A7A7A);
        break;
    case Look::Mark:
        c.roundRect(0, 0, w, h, h / 3, 0xFF3A5A8A);
        c.textCentred(font(textHeight), caption, 0, 0, w, h, kWhite);
        break;
    case Look::Selected:
        c.roundRect(0, 0, w, h, h / 3, 0xFF4A7A4A);
        c.textCentred(font(textHeight), caption, 0, 0, w, h, kWhite);
        break;
    }
    return c;
}

// The gradient overwrites the canvas, then nine faint white circles (alpha 0x14) are blended at
// positions from fixed arithmetic; circle 0 sits at (60, 40 mod h) with radius 24. std::max keeps
// a height of 0 from dividing by zero. A non-empty title goes at (40, 18) in 28-pixel gold.
Canvas backdrop(int32_t w, int32_t h, const std::string& title, uint32_t top, uint32_t bottom) {
    Canvas c(w, h);
    c.verticalGradient(top, bottom);
    for (int32_t i = 0; i < 9; ++i)  // soft lights scattered over the backdrop
        c.ellipse((i * 211 + 60) % w, (i * 137 + 40) % std::max(1, h), 24 + i % 4 * 9, 24 + i % 4 * 9, 0x14FFFFFF);
    if (!title.empty()) c.text(font(28), title, 40, 18, kGold);
    return c;
}
