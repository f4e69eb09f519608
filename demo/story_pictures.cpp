// The story's pictures: backgrounds, characters, event pictures with their gallery thumbnails,
// and the lantern animation's frames.
#include "demo/story_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "demo/asset_families.h"
#include "demo/look.h"
#include "demo/output.h"

namespace {

// The gallery rows the demo's story shows: first cell names and their pictures.
struct EventRow {
    // Member name of the full picture, also the prefix of its "_ta" and "_tb" thumbnails.
    const char* name;
    // Passed to eventPicture: picks the sky pair (number % 4), the star and lantern positions, and
    // the figures' spacing for 3.
    int32_t number;
    // Nonzero adds 14 lanterns per step and a "-variant" label; only rows with 0 get thumbnails.
    int32_t variant;
};
// "_ev128" is no scene's: it gives the gallery's last page a row to show.
constexpr EventRow kEvents[] = {{"ev001", 1, 0}, {"ev001_1", 1, 1}, {"ev002", 2, 0}, {"ev003", 3, 0}, {"ev005", 5, 0},
                                {"_ev128", 6, 0}};

}  // namespace

Canvas backgroundRoom() {
    Canvas c(800, 600);
    c.verticalGradient(0xFFF2D9B0, 0xFFC89A6A);
    c.rect(0, 430, 800, 170, 0xFF8A5A3A);                      // floor
    // Floorboard seams: 2-pixel strips every 80 pixels across the floor, x = 0, 80, ..., 720.
    for (int32_t x = 0; x < 800; x += 80) c.rect(x, 430, 2, 170, 0x40000000);
    Canvas sky(240, 190);
    sky.verticalGradient(0xFF7AA8E0, 0xFFF0C890);
    // The sky is copied pixel for pixel into the window opening; the frame and the crossbar at x
    // 592 are drawn over its edges afterwards.
    for (int32_t y = 0; y < 190; ++y)
        for (int32_t x = 0; x < 240; ++x) c.at(475 + x, 95 + y) = sky.at(x, y);
    c.frame(470, 90, 250, 200, 6, 0xFF5A3A22);
    c.rect(592, 90, 6, 200, 0xFF5A3A22);
    c.rect(80, 300, 260, 140, 0xFF6A4028);                     // desk
    c.rect(100, 250, 90, 60, 0xFF3A4A5A);                      // books
    c.rect(200, 262, 40, 48, 0xFFB04A3A);
    c.ellipse(300, 280, 24, 30, 0xFF4A8A5A);                   // plant
    return c;
}

Canvas backgroundStreet() {
    Canvas c(800, 600);
    c.verticalGradient(0xFF3A3A78, 0xFFE89A6A);
    c.ellipse(640, 160, 46, 46, 0xFFFFE0A0);                   // low sun
    for (int32_t i = 0; i < 8; ++i) {                          // houses
        // Houses start at x -20 so the first one is cut by the left edge. Height 140 + (i·37) % 90
        // gives 140, 177, 214, 161 for i = 0..3, always below 230, with the roof at 460 − h.
        const int32_t x = i * 105 - 20, h = 140 + (i * 37) % 90;
        c.rect(x, 460 - h, 96, h, 0xFF2A2438);
        // Windows start 20 pixels under the roof and stop above y 440. Columns are at x+14, x+44
        // and x+74. (wx + wy) % 3 picks lit or dark, and a negative sum for the first house still
        // counts as nonzero, so it is lit.
        for (int32_t wy = 480 - h; wy < 440; wy += 36)
            for (int32_t wx = x + 14; wx < x + 80; wx += 30) c.rect(wx, wy, 14, 18, (wx + wy) % 3 ? 0xFFF0C060 : 0xFF3A3448);
    }
    c.rect(0, 460, 800, 140, 0xFF44404A);                      // road
    for (int32_t x = 20; x < 800; x += 120) c.rect(x, 528, 60, 6, 0xFFE0E0D0);
    return c;
}

Canvas backgroundNight() {
    Canvas c(800, 600);
    c.verticalGradient(0xFF060A1E, 0xFF24305A);
    for (int32_t i = 0; i < 140; ++i) {
        // The fixed multipliers scatter 140 stars with no random source, so the picture is the
        // same each run; y stays under 420, above the hill at 470.
        const int32_t x = (i * 211 + 37) % 800, y = (i * 127 + 11) % 420;
        // Star radius cycles 1.2, 1.6, 2.0 with i % 3.
        c.ellipse(x, y, 1.2 + i % 3 * 0.4, 1.2 + i % 3 * 0.4, 0xC0FFFFFF);
    }
    c.ellipse(180, 120, 40, 40, 0xFFF8F0D0);                   // moon
    // A disc near the sky's top colour, shifted 16 right and 10 up, covers most of the moon and
    // leaves a crescent.
    c.ellipse(196, 110, 36, 36, 0xFF0C1230);
    c.rect(0, 470, 800, 130, 0xFF101820);                      // hill
    c.ellipse(400, 520, 520, 90, 0xFF141E28);
    return c;
}

Canvas character(uint32_t hair, uint32_t dress, bool smile) {
    Canvas c(300, 520);
    c.roundRect(70, 190, 160, 330, 60, dress);                 // body
    c.roundRect(110, 170, 80, 40, 16, 0xFFF6D6C0);              // neck
    // Order matters: the back hair goes under the face, and the fringe is drawn after it so it
    // overlaps the forehead.
    c.ellipse(150, 110, 78, 86, hair);                          // hair back
    c.ellipse(150, 120, 62, 70, 0xFFF8DCC8);                    // face
    c.ellipse(150, 70, 70, 40, hair);                           // fringe
    c.ellipse(125, 125, 8, 11, 0xFF3A2A4A);                     // eyes
    c.ellipse(175, 125, 8, 11, 0xFF3A2A4A);
    c.ellipse(127, 121, 3, 3, kWhite);
    c.ellipse(177, 121, 3, 3, kWhite);
    if (smile) {
        // Smile: a red ellipse whose top is then covered by a skin-coloured ellipse 4 pixels
        // higher, leaving only a curved lower rim.
        c.ellipse(150, 158, 14, 7, 0xFFC0505A);
        c.ellipse(150, 154, 16, 6, 0xFFF8DCC8);
    } else {
        c.rect(140, 158, 20, 3, 0xFFB0505A);
    }
    c.ellipse(112, 145, 10, 5, 0x40FF7080);                     // cheeks
    c.ellipse(188, 145, 10, 5, 0x40FF7080);
    c.roundRect(120, 230, 60, 14, 6, 0xFFFFFFFF);               // collar
    return c;
}

Canvas eventPicture(int32_t number, int32_t variant) {
    Canvas c(800, 600);
    const uint32_t skies[4][2] = {{0xFF0A1030, 0xFF3A2A5A}, {0xFF101838, 0xFF5A3A4A}, {0xFF061028, 0xFF1A4A6A}, {0xFF180A28, 0xFF6A3A3A}};
    // number % 4 picks the sky: event 5 uses the same pair as event 1.
    c.verticalGradient(skies[number % 4][0], skies[number % 4][1]);
    for (int32_t i = 0; i < 90; ++i)
        c.ellipse((i * 173 + number * 31) % 800, (i * 97) % 380, 1.1, 1.1, 0xA0FFFFFF);
    // 18 lanterns for variant 0 and 32 for variant 1.
    const int32_t lanterns = 18 + variant * 14;
    for (int32_t i = 0; i < lanterns; ++i) {
        // x falls in 10..789 and y in 40..419.
        const double x = (i * 137 + number * 59) % 780 + 10, y = 40 + (i * 89 + variant * 41) % 380;
        // Lanterns lower in the picture are larger: with i = 1 at y = 300, size is 6 + 7 × 1 = 13.
        const double size = 6 + (i * 7 % 9) * (y / 300.0);
        // The glow, 2.2 × size in radius, is drawn first so the lantern body and light sit on top
        // of it.
        c.ellipse(x, y, size * 2.2, size * 2.2, 0x30FFA040);
        c.roundRect(static_cast<int32_t>(x - size * 0.7), static_cast<int32_t>(y - size), static_cast<int32_t>(size * 1.4),
                    static_cast<int32_t>(size * 2), static_cast<int32_t>(size * 0.5), 0xFFFFB850);
        c.ellipse(x, y + size * 0.6, size * 0.4, size * 0.3, 0xFFFFF0C0);
    }
    c.ellipse(400, 640, 560, 130, 0xFF0A0E18);  // hill
    // Two figures from behind: heads and shoulders.
    for (int32_t who = 0; who < 2; ++who) {
        // The figures stand at x 330 and 470; for event 3 the second moves 30 to the left, to 440.
        const double x = 330 + who * 140 + (number == 3 ? who * -30 : 0);
        const uint32_t hair = who ? 0xFF3A1E10 : 0xFF140C08;
        c.roundRect(static_cast<int32_t>(x - 55), 470, 110, 140, 40, who ? 0xFF5A2A3A : 0xFF22324A);
        c.ellipse(x, 430, 42, 48, hair);
    }
    if (number == 2) c.ellipse(400, 505, 14, 10, 0xFFF8DCC8);  // hands held
    // The label reads "CG 3" for variant 0 and "CG 1-1" for variant 1, at the bottom right.
    c.text(font(16), "CG " + std::to_string(number) + (variant ? "-" + std::to_string(variant) : std::string()), 720, 574,
           0x90FFFFFF);
    return c;
}

Canvas scaled(const Canvas& source, int32_t w, int32_t h) {
    Canvas c(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // box filter over the source area
            const int32_t x0 = x * source.width / w, x1 = std::max(x0 + 1, (x + 1) * source.width / w);
            const int32_t y0 = y * source.height / h, y1 = std::max(y0 + 1, (y + 1) * source.height / h);
            // Each of the four 8-bit channels is summed on its own in 64 bits; n counts the pixels
            // in the box.
            uint64_t sum[4] = {};
            int32_t n = 0;
            for (int32_t j = y0; j < y1; ++j)
                for (int32_t i = x0; i < x1; ++i, ++n)
                    for (int k = 0; k < 4; ++k) sum[k] += source.pixels[static_cast<size_t>(j) * source.width + i] >> (8 * k) & 0xFF;
            uint32_t p = 0;
            // Integer division truncates each channel's average before the bytes are packed back
            // together.
            for (int k = 0; k < 4; ++k) p |= static_cast<uint32_t>(sum[k] / static_cast<uint64_t>(n)) << (8 * k);
            c.at(x, y) = p;
        }
    return c;
}

void storyPictures() {
    png("data", "bg01", backgroundRoom());
    png("data", "bg02", backgroundStreet(), "lzvarint");
    png("data", "bg03", backgroundNight(), "inverted");
    png("data", "ch_a1", character(0xFF3A2418, 0xFF4A6AA8, true));
    png("data", "ch_a2", character(0xFF3A2418, 0xFF4A6AA8, false));
    maskedPng("data", "ch_b1", character(0xFF8A4A2A, 0xFFA84A6A, true));
    maskedPng("data", "ch_b2", character(0xFF8A4A2A, 0xFFA84A6A, false));
    for (const EventRow& row : kEvents) {
        const Canvas picture = eventPicture(row.number, row.variant);
        png("data", row.name, picture, "lze");
        // Only variant 0 rows get thumbnails, so "ev001_1" has none.
        if (row.variant == 0) {
            Canvas thumb = scaled(picture, 96, 72);
            thumb.frame(0, 0, 96, 72, 2, 0xFFF6F0E4);
            png("data", std::string(row.name) + "_ta", thumb);
            // The gold frame is drawn on the same canvas that was just written as "_ta", so "_tb"
            // is that thumbnail with a thicker gold border.
            thumb.frame(0, 0, 96, 72, 3, kGold);
            png("data", std::string(row.name) + "_tb", thumb);
        }
    }
    // The lantern animation's frames: a small lantern swinging and glowing.
    for (int32_t f = 0; f < 6; ++f) {
        Canvas c(120, 160);
        // The swing angle in radians over six frames is 0, 0.217, 0.217, 0, −0.217, −0.217, so
        // frame 5 leads smoothly back to frame 0.
        const double angle = std::sin(f * 3.14159265 / 3) * 0.25;
        // The cord's end hangs 50 pixels from the pivot at (60, 20) at that angle.
        const double cx = 60 + 50 * std::sin(angle), cy = 20 + 50 * std::cos(angle);
        // Forty dots along the line from the pivot to the cord's end draw the cord.
        for (int32_t t = 0; t < 40; ++t) c.ellipse(60 + (cx - 60) * t / 40, 20 + (cy - 20) * t / 40, 1.5, 1.5, 0xFF302018);
        // The glow radius steps 40, 43, 46 with f % 3.
        c.ellipse(cx, cy + 45, 40 + f % 3 * 3, 40 + f % 3 * 3, 0x40FFC060);
        c.roundRect(static_cast<int32_t>(cx) - 26, static_cast<int32_t>(cy), 52, 80, 18, 0xFFD04A2A);
        // Subtracting 0x101000 per step lowers the two middle bytes by 0x10 each: f % 3 = 2 gives
        // 0xFFDFA870.
        c.roundRect(static_cast<int32_t>(cx) - 18, static_cast<int32_t>(cy) + 10, 36, 60, 12, 0xFFFFC870 - (f % 3) * 0x101000);
        png("data", "lamp" + std::to_string(f), c);
    }
}
