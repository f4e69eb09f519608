// The particle systems' pictures: snow, cherry blossom, rain and sparkle.
#include <cmath>
#include <string>

#include "demo/asset_families.h"
#include "demo/draw.h"
#include "demo/output.h"

void particlePictures() {
    // Three snow layers: k grows each flake's core radius from 2 to 4 and its faint halo from 4 to
    // 8. Positions come from fixed modular steps, keeping x in 20..779 and y in 20..579; for i 0
    // and k 0 the flake sits at (60, 50).
    for (int32_t k = 0; k < 3; ++k) {
        Canvas c(800, 600);
        for (int32_t i = 0; i < 9; ++i) {
            const int32_t x = (i * 89 + k * 263 + 40) % 760 + 20, y = (i * 67 + k * 151 + 30) % 560 + 20;
            c.ellipse(x, y, 2.0 + k, 2.0 + k, 0xF0FFFFFF);
            c.ellipse(x, y, 4.0 + 2 * k, 4.0 + 2 * k, 0x30FFFFFF);
        }
        png("system", "snow" + std::to_string(k), c);
    }
    // Six blossom pictures: three of 16 pixels, two of 9 and one of 6.
    const int32_t sizes[6] = {16, 16, 16, 9, 9, 6};
    for (int32_t s = 0; s < 6; ++s) {
        const int32_t size = sizes[s];
        // A strip of four square frames side by side, one per turning step.
        Canvas c(size * 4, size);
        for (int32_t f = 0; f < 4; ++f) {
            // The petal's height factor over the four frames is 0.65, 0.35, 0.05 and 0.35, so it
            // flattens and widens again as if spinning.
            const double turn = 0.35 + 0.3 * std::cos(f * 3.14159265 / 2);
            c.ellipse(f * size + size / 2.0, size / 2.0, size * 0.45, size * 0.45 * turn + 0.8, 0xFFFFB8CC);
            c.ellipse(f * size + size / 2.0, size / 2.0, size * 0.15, size * 0.15 * turn + 0.3, 0xFFFF8AA8);
        }
        png("system", "CherryBlossom" + std::to_string(s), c, "lze");
    }
    // y wraps at 1180, so an 18-pixel streak ends by row 1197, inside the 1200-row canvas.
    Canvas rain(800, 1200);
    for (int32_t i = 0; i < 420; ++i) {
        const int32_t x = (i * 97 + 13) % 800, y = (i * 331 + 7) % 1180;
        // Each streak runs 18 pixels down and slides one pixel left every six rows, so its slant
        // moves it two pixels in all.
        for (int32_t t = 0; t < 18; ++t) rain.blend(x - t / 6, y + t, 0x90C8D8F0);
    }
    png("system", "rain_h", rain, "lze");
    for (int32_t k = 1; k <= 3; ++k) {  // drawn additively: black adds nothing
        Canvas c(800, 600, 0xFF000000);
        for (int32_t i = 0; i < 14; ++i) {
            const int32_t x = (i * 157 + k * 211) % 760 + 20, y = (i * 113 + k * 97) % 560 + 20;
            c.ellipse(x, y, 9, 9, 0x50806830);
            c.ellipse(x, y, 3, 3, 0xFFFFF0C0);
            // Two 25-pixel bars, one across and one down, cross at the flake's centre.
            c.rect(x - 12, y, 25, 1, 0xA0C0A060);
            c.rect(x, y - 12, 1, 25, 0xA0C0A060);
        }
        png("system", "kira" + std::to_string(k), c);
    }
}
