// make_demo OUTDIR: draws the demo game's pictures, makes its sounds, animations and movie, and
// writes them into OUTDIR with the lists of members for each archive ("system.list",
// "sound2.list", "data.list": one "FILE=MODE" a line, as arctool takes them). The movie "all.mpg"
// goes beside the lists. Everything is made from fixed numbers: the same bytes on every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demo/draw.h"
#include "demo/movie_mark.h"
#include "demo/sound_gen.h"
#include "gfx/text.h"
#include "movie_media.h"
#include "platform/backend.h"
#include "res/archive_writer.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;

// main sets this once from the command line before anything is written. Every member file and the
// movie go directly under it, whatever archive they belong to.
fs::path outDir;
// A std::map, so the .list files come out in archive-name order, while each archive's lines keep
// the order of the member calls that made them.
std::map<std::string, std::vector<std::string>> lists;  // archive -> "file=mode"

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Opening truncates any file of the same name, so a rerun replaces the earlier output.
    std::ofstream out(outDir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked once after the write. A failed open leaves the stream bad as well, so it is caught
    // here too and ends the run with status 1.
    if (!out) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", (outDir / name).c_str());
        std::exit(1);
    }
}

// Writes the file, then records "file=mode" under the archive. Files of all archives share one
// directory, so a name used twice would leave only the later bytes on disk while appearing twice
// in the lists.
void member(const std::string& archive, const std::string& file, const std::string& mode, const std::vector<uint8_t>& bytes) {
    writeFile(file, bytes);
    lists[archive].push_back(file + "=" + mode);
}

void png(const std::string& archive, const std::string& name, const Canvas& canvas, const std::string& mode = "stored") {
    // A picture whose every alpha byte is 0xFF is written as RGB, and any other as RGBA; an empty
    // canvas counts as opaque. The soft edges of roundRect and ellipse leave partial alpha, which
    // makes a picture RGBA.
    bool opaque = std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
    member(archive, name + ".png", mode, encodePngImage(canvas, opaque));
}

// A picture kept as a colour picture and an "@" mask.
void maskedPng(const std::string& archive, const std::string& name, const Canvas& canvas) {
    // The colour half is stored as opaque RGB. The mask follows under the same name plus "@", in
    // lze mode.
    member(archive, name + ".png", "stored", encodePngImage(opaqueCopy(canvas), true));
    member(archive, name + "@.png", "lze", encodePngImage(alphaMask(canvas), true));
}

std::string setName(const std::string& set, int32_t index) {
    char buffer[64];
    // The index is padded to two digits: ("menu_", 3) gives "menu_03" and ("message_", 13) gives
    // "message_13". Results longer than 63 characters are cut.
    std::snprintf(buffer, sizeof buffer, "%s%02d", set.c_str(), index);
    return buffer;
}

// Fonts of the game's face, made on first use and freed by releaseFonts.
std::map<int32_t, GameFont*> fonts;

void releaseFonts() {
    // Deletes every cached font and empties the map, so a later font call would create a fresh
    // one.
    for (auto& [height, f] : fonts) deleteGameFont(f);
    fonts.clear();
}

GameFont* font(int32_t height) {
    // operator[] inserts a null pointer for a new height, and the reference lets the created font
    // land straight in the map.
    GameFont*& f = fonts[height];
    if (!f) {
        std::string face;
        utf8ToGbk("黑体", face);
        f = createGameFont(face.c_str(), height, false);
        // Without a font no caption can be drawn, so the run stops with status 1.
        if (!f) {
            std::fprintf(stderr, "make_demo: no font for the captions\n");
            std::exit(1);
        }
    }
    return f;
}

// ---- The look: deep blue-grey panels, warm gold highlights, ink text.
constexpr uint32_t kInk = 0xFF522B23;       // the message text colour (red 0x52, green 0x2B, blue 0x23)
// Alpha 0xF0 leaves the paper slightly see-through wherever it is drawn.
constexpr uint32_t kPanel = 0xF0F4EEE2;     // paper
constexpr uint32_t kPanelEdge = 0xFF8A6A4A;
constexpr uint32_t kNight = 0xFF1E2A44;
constexpr uint32_t kGold = 0xFFE8B04A;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGrey = 0xFF9A9A9A;

// The five picture states button() can paint, one case each in its switch.
enum class Look { Normal, Highlight, Disabled, Mark, Selected };

// Paints a pill with radius h / 3 for the state and centres the caption with the cached font of
// textHeight. Normal pairs a translucent paper fill with a 1-pixel frame at alpha 0x80. The other
// states differ only in fill and caption colour, plus the inner fill for Highlight.
Canvas button(int32_t w, int32_t h, const std::string& caption, Look look, int32_t textHeight = 20) {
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
        // Inset by 2 pixels over the gold fill, this leaves a 2-pixel gold rim around a light
        // centre.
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

// A backdrop: a night-blue gradient with soft circles, a paper panel and a title.
Canvas backdrop(int32_t w, int32_t h, const std::string& title, uint32_t top = 0xFF2C3E66, uint32_t bottom = 0xFF10182A) {
    // The gradient overwrites the whole canvas. Nine white circles at alpha 0x14 are then blended
    // at positions from fixed arithmetic: circle 0 sits at (60, 40 mod h) with radius 24, and the
    // radius steps by 9 in a cycle of four. std::max keeps a height of 0 from dividing by zero.
    Canvas c(w, h);
    c.verticalGradient(top, bottom);
    for (int32_t i = 0; i < 9; ++i)  // soft lights scattered over the backdrop
        c.ellipse((i * 211 + 60) % w, (i * 137 + 40) % std::max(1, h), 24 + i % 4 * 9, 24 + i % 4 * 9, 0x14FFFFFF);
    // Only a non-empty title is drawn, at (40, 18) in 28-pixel gold.
    if (!title.empty()) c.text(font(28), title, 40, 18, kGold);
    return c;
}

// ---- Story pictures.

Canvas backgroundRoom() {
    // Layers are painted back to front, each later one blended over the earlier ones.
    Canvas c(800, 600);
    c.verticalGradient(0xFFF2D9B0, 0xFFC89A6A);
    c.rect(0, 430, 800, 170, 0xFF8A5A3A);                      // floor
    // Floor boards: 2-pixel seams of black at alpha 0x40 every 80 pixels.
    for (int32_t x = 0; x < 800; x += 80) c.rect(x, 430, 2, 170, 0x40000000);
    // The sky in the window is drawn on its own canvas and then copied pixel by pixel into the
    // room at (475, 95), overwriting rather than blending.
    Canvas sky(240, 190);
    sky.verticalGradient(0xFF7AA8E0, 0xFFF0C890);
    for (int32_t y = 0; y < 190; ++y)
        for (int32_t x = 0; x < 240; ++x) c.at(475 + x, 95 + y) = sky.at(x, y);
    // The frame's outer edge spans x 470..719 and y 90..289 with a 6-pixel border. Its opening is
    // x 476..713 and y 96..283, so it covers the copied sky's outer pixel on every side.
    c.frame(470, 90, 250, 200, 6, 0xFF5A3A22);
    // A 6-pixel upright at x 592 splits the pane in two.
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
        // Houses start 105 pixels apart from x -20, so the first is clipped on the left. Heights
        // are 140 + (37 i mod 90): house 3 is 140 + 21 = 161 tall, with its roof at y 299.
        const int32_t x = i * 105 - 20, h = 140 + (i * 37) % 90;
        c.rect(x, 460 - h, 96, h, 0xFF2A2438);
        // Window rows run every 36 pixels from 20 below the roof to y 440, and columns every 30
        // pixels from 14 inside the wall. A window is lit when (wx + wy) mod 3 is non-zero, which
        // includes the negative remainders of negative wx.
        for (int32_t wy = 480 - h; wy < 440; wy += 36)
            for (int32_t wx = x + 14; wx < x + 80; wx += 30) c.rect(wx, wy, 14, 18, (wx + wy) % 3 ? 0xFFF0C060 : 0xFF3A3448);
    }
    c.rect(0, 460, 800, 140, 0xFF44404A);                      // road
    // Road dashes 60 by 6, every 120 pixels from x 20.
    for (int32_t x = 20; x < 800; x += 120) c.rect(x, 528, 60, 6, 0xFFE0E0D0);
    return c;
}

Canvas backgroundNight() {
    Canvas c(800, 600);
    c.verticalGradient(0xFF060A1E, 0xFF24305A);
    for (int32_t i = 0; i < 140; ++i) {
        // 140 stars spread by fixed multipliers over the top 420 rows, with radii cycling 1.2, 1.6
        // and 2.0.
        const int32_t x = (i * 211 + 37) % 800, y = (i * 127 + 11) % 420;
        c.ellipse(x, y, 1.2 + i % 3 * 0.4, 1.2 + i % 3 * 0.4, 0xC0FFFFFF);
    }
    c.ellipse(180, 120, 40, 40, 0xFFF8F0D0);                   // moon
    // A disc of nearly the sky's colour, shifted 16 right and 10 up, covers most of the moon and
    // leaves a crescent.
    c.ellipse(196, 110, 36, 36, 0xFF0C1230);
    c.rect(0, 470, 800, 130, 0xFF101820);                      // hill
    // A broad dark ellipse centred at y 520 rounds off the top of the hill band.
    c.ellipse(400, 520, 520, 90, 0xFF141E28);
    return c;
}

// A character standing: hair, face, eyes, clothes. `hair` and `dress` colour her.
Canvas character(uint32_t hair, uint32_t dress, bool smile) {
    // The face depends on this layer order: hair behind the face, fringe over its top, then eyes,
    // mouth and cheeks.
    Canvas c(300, 520);
    c.roundRect(70, 190, 160, 330, 60, dress);                 // body
    c.roundRect(110, 170, 80, 40, 16, 0xFFF6D6C0);              // neck
    c.ellipse(150, 110, 78, 86, hair);                          // hair back
    c.ellipse(150, 120, 62, 70, 0xFFF8DCC8);                    // face
    c.ellipse(150, 70, 70, 40, hair);                           // fringe
    c.ellipse(125, 125, 8, 11, 0xFF3A2A4A);                     // eyes
    c.ellipse(175, 125, 8, 11, 0xFF3A2A4A);
    c.ellipse(127, 121, 3, 3, kWhite);
    c.ellipse(177, 121, 3, 3, kWhite);
    if (smile) {
        // A red ellipse whose top is covered by a face-coloured one 4 pixels higher leaves a
        // curved lower lip, which makes the smile.
        c.ellipse(150, 158, 14, 7, 0xFFC0505A);
        c.ellipse(150, 154, 16, 6, 0xFFF8DCC8);
    } else {
        c.rect(140, 158, 20, 3, 0xFFB0505A);
    }
    // At alpha 0x40 the cheeks only tint the face beneath.
    c.ellipse(112, 145, 10, 5, 0x40FF7080);                     // cheeks
    c.ellipse(188, 145, 10, 5, 0x40FF7080);
    c.roundRect(120, 230, 60, 14, 6, 0xFFFFFFFF);               // collar
    return c;
}

// An event picture: the two of them seen from behind under a sky of rising lanterns.
Canvas eventPicture(int32_t number, int32_t variant) {
    // The sky colours are picked by number mod 4, so numbers 1 and 5 share a sky. The stars are
    // shifted by the number.
    Canvas c(800, 600);
    const uint32_t skies[4][2] = {{0xFF0A1030, 0xFF3A2A5A}, {0xFF101838, 0xFF5A3A4A}, {0xFF061028, 0xFF1A4A6A}, {0xFF180A28, 0xFF6A3A3A}};
    c.verticalGradient(skies[number % 4][0], skies[number % 4][1]);
    for (int32_t i = 0; i < 90; ++i)
        c.ellipse((i * 173 + number * 31) % 800, (i * 97) % 380, 1.1, 1.1, 0xA0FFFFFF);
    // Each variant step adds 14 lanterns and shifts their y formula by 41, so ev001 has 18
    // lanterns and ev001_1 has 32.
    const int32_t lanterns = 18 + variant * 14;
    for (int32_t i = 0; i < lanterns; ++i) {
        const double x = (i * 137 + number * 59) % 780 + 10, y = 40 + (i * 89 + variant * 41) % 380;
        // Size grows further down the picture: at y 300, (7 i mod 9) running 0..8 gives sizes 6 to
        // 14.
        const double size = 6 + (i * 7 % 9) * (y / 300.0);
        // Each lantern is a faint halo of radius 2.2 size, then a body pill 1.4 size wide and 2
        // size tall, then a light spot below its centre.
        c.ellipse(x, y, size * 2.2, size * 2.2, 0x30FFA040);
        c.roundRect(static_cast<int32_t>(x - size * 0.7), static_cast<int32_t>(y - size), static_cast<int32_t>(size * 1.4),
                    static_cast<int32_t>(size * 2), static_cast<int32_t>(size * 0.5), 0xFFFFB850);
        c.ellipse(x, y + size * 0.6, size * 0.4, size * 0.3, 0xFFFFF0C0);
    }
    c.ellipse(400, 640, 560, 130, 0xFF0A0E18);  // hill
    // Two figures from behind: heads and shoulders.
    for (int32_t who = 0; who < 2; ++who) {
        // The figures stand at x 330 and 470. In picture 3 the second figure moves 30 pixels
        // closer, to 440.
        const double x = 330 + who * 140 + (number == 3 ? who * -30 : 0);
        const uint32_t hair = who ? 0xFF3A1E10 : 0xFF140C08;
        c.roundRect(static_cast<int32_t>(x - 55), 470, 110, 140, 40, who ? 0xFF5A2A3A : 0xFF22324A);
        c.ellipse(x, 430, 42, 48, hair);
    }
    // Only picture 2 adds the skin-coloured patch between the two.
    if (number == 2) c.ellipse(400, 505, 14, 10, 0xFFF8DCC8);  // hands held
    // A small label at the bottom right, "CG n" or "CG n-v" for a variant, in white at alpha 0x90.
    c.text(font(16), "CG " + std::to_string(number) + (variant ? "-" + std::to_string(variant) : std::string()), 720, 574,
           0x90FFFFFF);
    return c;
}

// Box filter: each output pixel averages the source block from x * sw / w up to (x + 1) * sw / w,
// and likewise in y, for every channel separately, alpha included. Shrinking 800 x 600 to 96 x 72,
// pixel (0, 0) averages columns 0..7 and rows 0..7, and pixel (1, 0) averages columns 8..15.
Canvas scaled(const Canvas& source, int32_t w, int32_t h) {
    Canvas c(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // box filter over the source area
            const int32_t x0 = x * source.width / w, x1 = std::max(x0 + 1, (x + 1) * source.width / w);
            // std::max makes every block at least one pixel wide and tall, which is needed when
            // the output is larger than the source.
            const int32_t y0 = y * source.height / h, y1 = std::max(y0 + 1, (y + 1) * source.height / h);
            uint64_t sum[4] = {};
            int32_t n = 0;
            for (int32_t j = y0; j < y1; ++j)
                for (int32_t i = x0; i < x1; ++i, ++n)
                    for (int k = 0; k < 4; ++k) sum[k] += source.pixels[static_cast<size_t>(j) * source.width + i] >> (8 * k) & 0xFF;
            uint32_t p = 0;
            for (int k = 0; k < 4; ++k) p |= static_cast<uint32_t>(sum[k] / static_cast<uint64_t>(n)) << (8 * k);
            c.at(x, y) = p;
        }
    return c;
}

// The gallery rows the demo's story shows: first cell names and their pictures.
struct EventRow {
    // Base name of the full picture's member; thumbnails add "_ta" and "_tb".
    const char* name;
    // number and variant are passed to eventPicture unchanged.
    int32_t number;
    int32_t variant;
};
// "_ev128" is no scene's: it gives the gallery's last page a row to show.
constexpr EventRow kEvents[] = {{"ev001", 1, 0}, {"ev001_1", 1, 1}, {"ev002", 2, 0}, {"ev003", 3, 0}, {"ev005", 5, 0},
                                {"_ev128", 6, 0}};

void storyPictures() {
    // The three backgrounds go into the data archive in three different modes: stored, lzvarint
    // and inverted.
    png("data", "bg01", backgroundRoom());
    png("data", "bg02", backgroundStreet(), "lzvarint");
    png("data", "bg03", backgroundNight(), "inverted");
    png("data", "ch_a1", character(0xFF3A2418, 0xFF4A6AA8, true));
    png("data", "ch_a2", character(0xFF3A2418, 0xFF4A6AA8, false));
    // The second character is written as a colour picture plus a mask, while the first keeps its
    // alpha in one RGBA picture.
    maskedPng("data", "ch_b1", character(0xFF8A4A2A, 0xFFA84A6A, true));
    maskedPng("data", "ch_b2", character(0xFF8A4A2A, 0xFFA84A6A, false));
    for (const EventRow& row : kEvents) {
        const Canvas picture = eventPicture(row.number, row.variant);
        png("data", row.name, picture, "lze");
        // Only the base pictures, variant 0, get thumbnails.
        if (row.variant == 0) {
            Canvas thumb = scaled(picture, 96, 72);
            thumb.frame(0, 0, 96, 72, 2, 0xFFF6F0E4);
            png("data", std::string(row.name) + "_ta", thumb);
            // The gold frame is opaque and 3 pixels wide, so it hides the 2-pixel paper frame
            // drawn before it. Both thumbnails come from the same scaled copy.
            thumb.frame(0, 0, 96, 72, 3, kGold);
            png("data", std::string(row.name) + "_tb", thumb);
        }
    }
    // The lantern animation's frames: a small lantern swinging and glowing.
    for (int32_t f = 0; f < 6; ++f) {
        Canvas c(120, 160);
        // Swing angle in radians: 0.25 sin(f pi / 3) gives 0, 0.217, 0.217, 0, -0.217, -0.217 for
        // f 0..5, so the six frames swing through one full cycle.
        const double angle = std::sin(f * 3.14159265 / 3) * 0.25;
        // The lantern hangs 50 pixels from the pivot at (60, 20).
        const double cx = 60 + 50 * std::sin(angle), cy = 20 + 50 * std::cos(angle);
        // The cord is 40 small dots stepped from the pivot toward the lantern's top.
        for (int32_t t = 0; t < 40; ++t) c.ellipse(60 + (cx - 60) * t / 40, 20 + (cy - 20) * t / 40, 1.5, 1.5, 0xFF302018);
        // The glow radius cycles 40, 43, 46 with f mod 3.
        c.ellipse(cx, cy + 45, 40 + f % 3 * 3, 40 + f % 3 * 3, 0x40FFC060);
        c.roundRect(static_cast<int32_t>(cx) - 26, static_cast<int32_t>(cy), 52, 80, 18, 0xFFD04A2A);
        // Subtracting 0x101000 per step lowers red and green by 16 each without borrowing across
        // channels. At f mod 3 of 2 the colour is 0xFFDFA870.
        c.roundRect(static_cast<int32_t>(cx) - 18, static_cast<int32_t>(cy) + 10, 36, 60, 12, 0xFFFFC870 - (f % 3) * 0x101000);
        // These frames, lamp0..lamp5, are the picture names the animations list.
        png("data", "lamp" + std::to_string(f), c);
    }
}

// ---- Particles.

void particlePictures() {
    // Three snow layers, snow0..snow2, of nine flakes each. Core and halo radii grow with k (2 + k
    // and 4 + 2k), and every flake stays 20 pixels inside the edges.
    for (int32_t k = 0; k < 3; ++k) {
        Canvas c(800, 600);
        for (int32_t i = 0; i < 9; ++i) {
            const int32_t x = (i * 89 + k * 263 + 40) % 760 + 20, y = (i * 67 + k * 151 + 30) % 560 + 20;
            c.ellipse(x, y, 2.0 + k, 2.0 + k, 0xF0FFFFFF);
            c.ellipse(x, y, 4.0 + 2 * k, 4.0 + 2 * k, 0x30FFFFFF);
        }
        png("system", "snow" + std::to_string(k), c);
    }
    // Each CherryBlossom sheet holds four size x size frames side by side, so the canvas is four
    // sizes wide.
    const int32_t sizes[6] = {16, 16, 16, 9, 9, 6};
    for (int32_t s = 0; s < 6; ++s) {
        const int32_t size = sizes[s];
        Canvas c(size * 4, size);
        for (int32_t f = 0; f < 4; ++f) {
            // turn is 0.65, 0.35, 0.05, 0.35 for frames 0..3, so the petal flattens and widens
            // again as it spins. The added constants keep it visible at 0.05.
            const double turn = 0.35 + 0.3 * std::cos(f * 3.14159265 / 2);
            c.ellipse(f * size + size / 2.0, size / 2.0, size * 0.45, size * 0.45 * turn + 0.8, 0xFFFFB8CC);
            c.ellipse(f * size + size / 2.0, size / 2.0, size * 0.15, size * 0.15 * turn + 0.3, 0xFFFF8AA8);
        }
        png("system", "CherryBlossom" + std::to_string(s), c, "lze");
    }
    // The rain sheet is twice a screen tall: 420 streaks of 18 pixels, each slanting one pixel
    // left every six rows.
    Canvas rain(800, 1200);
    for (int32_t i = 0; i < 420; ++i) {
        const int32_t x = (i * 97 + 13) % 800, y = (i * 331 + 7) % 1180;
        // These are plain blends, so alpha builds up where streaks cross.
        for (int32_t t = 0; t < 18; ++t) rain.blend(x - t / 6, y + t, 0x90C8D8F0);
    }
    png("system", "rain_h", rain, "lze");
    for (int32_t k = 1; k <= 3; ++k) {  // drawn additively: black adds nothing
        // Each kira background is opaque black, and blending over an opaque pixel keeps it opaque,
        // so each kira picture is written as RGB.
        Canvas c(800, 600, 0xFF000000);
        for (int32_t i = 0; i < 14; ++i) {
            const int32_t x = (i * 157 + k * 211) % 760 + 20, y = (i * 113 + k * 97) % 560 + 20;
            // Each sparkle is a dim halo, a bright core and a 25-pixel cross through the centre.
            c.ellipse(x, y, 9, 9, 0x50806830);
            c.ellipse(x, y, 3, 3, 0xFFFFF0C0);
            c.rect(x - 12, y, 25, 1, 0xA0C0A060);
            c.rect(x, y - 12, 1, 25, 0xA0C0A060);
        }
        png("system", "kira" + std::to_string(k), c);
    }
}

// ---- Screens.

void messageWindow() {
    // The window: 800 x 185 at (0, 415); text lines from (45, 57), 32 apart; the name plate
    // centred at x 123, y 10; buttons at x 774.
    for (int32_t style = 0; style < 2; ++style) {
        // Style 0 is written as message_00 and style 1 as message_13.
        Canvas c(800, 185);
        c.roundRect(10, 34, 780, 148, 14, style == 0 ? 0xF4F8F2E6 : 0xF0DCE4F0);  // the text is dark in both styles
        c.roundRect(14, 38, 772, 140, 12, style == 0 ? 0x00000000 : 0x00000000);
        c.frame(16, 40, 768, 136, 2, style == 0 ? 0xFFB89870 : 0xFF6A7A9A);
        // The 180-pixel plate starting at x 33 centres at x 123.
        c.roundRect(33, 4, 180, 32, 10, style == 0 ? 0xF0E8D0A8 : 0xF0C8D0E0);   // name plate
        c.frame(33, 4, 180, 32, 1, 0xFF8A6A4A);
        png("system", setName("message_", style == 0 ? 0 : 13), c);
    }
    // Auto, skip read text, skip to the choice, back to the previous choice, backlog, hide.
    const char* captions[6] = {"自", "快", "跳", "返", "记", "隐"};
    // The last two buttons are 16 pixels tall and the others 20. All are 22 wide with 14-pixel
    // captions.
    const int32_t heights[6] = {20, 20, 20, 20, 16, 16};
    for (int32_t b = 0; b < 6; ++b) {
        // Highlights are message_01..06 and the resting buttons message_07..12, in caption order.
        png("system", setName("message_", 1 + b), button(22, heights[b], captions[b], Look::Highlight, 14));
        png("system", setName("message_", 7 + b), button(22, heights[b], captions[b], Look::Normal, 14));
    }
    // Choice boxes: at x 121, 40 apart.
    Canvas plain(558, 34);
    plain.roundRect(0, 0, 558, 34, 12, 0xE0F8F2E6);
    plain.frame(6, 2, 546, 30, 1, 0x80B89870);
    png("system", "select_01", plain);
    Canvas lit(558, 34);
    lit.roundRect(0, 0, 558, 34, 12, 0xF0FFE2A8);
    lit.frame(6, 2, 546, 30, 2, kGold);
    png("system", "select_02", lit);
}

void titlePictures() {
    // Uses a custom gradient and an empty title, so the name is placed by hand below.
    Canvas logo = backdrop(800, 600, "", 0xFF101830, 0xFF3A2A4A);
    logo.text(font(48), "星灯之夜", 260, 220, kGold);
    logo.text(font(20), "一个小小的示范故事", 300, 300, 0xFFE0E0F0);
    png("system", "startmenu_00", logo);
    // The second title picture reuses the night background with the name set higher.
    Canvas second = backgroundNight();
    second.text(font(48), "星灯之夜", 260, 140, kGold);
    png("system", "startmenu_01", second);
    const char* captions[6] = {"开始游戏", "读取进度", "环境设定", "鉴赏模式", "特别剧本", "结束游戏"};
    Canvas menu = backgroundNight();
    menu.text(font(40), "星灯之夜", 110, 178, kGold);  // under the moon, above the buttons
    // The six captions are baked into startmenu_02, each in a 30-pixel row, 32 pixels apart from y
    // 248; caption 5 is centred in y 408..437.
    for (int32_t i = 0; i < 6; ++i) menu.textCentred(font(20), captions[i], 120, 248 + 32 * i, 200, 30, 0xFFF0F0F8);
    png("system", "startmenu_02", menu);
    for (int32_t i = 0; i < 6; ++i) {
        // Highlights are startmenu_03..08, and the matching dark marks follow as startmenu_09..14
        // at the same 200 x 30 size.
        png("system", setName("startmenu_", 3 + i), button(200, 30, captions[i], Look::Highlight));
        // The disabled mark lies over the backdrop's caption: an opaque dark bar with the caption
        // dimmed, so the bright one underneath does not show through.
        Canvas mark(200, 30);
        mark.roundRect(0, 0, 200, 30, 10, 0xFF1A2242);
        mark.textCentred(font(20), captions[i], 0, 0, 200, 30, 0xFF5C6488);
        png("system", setName("startmenu_", 9 + i), mark);
    }
    // Warning sequence and the call scene.
    Canvas a(800, 600, 0xFFFFFFFF);
    a.textCentred(font(32), "示范游戏", 0, 220, 800, 60, kInk);
    a.textCentred(font(20), "本游戏中的人物与情节均为虚构", 0, 300, 800, 40, kInk);
    png("system", "a", a);
    Canvas b(800, 600, 0xFF101828);
    b.textCentred(font(28), "星灯工作室", 0, 260, 800, 60, kGold);
    png("system", "b", b);
    Canvas warn(800, 600, 0xFF000000);
    warn.textCentred(font(24), "注意", 0, 200, 800, 40, 0xFFFF8060);
    warn.textCentred(font(20), "请在明亮的房间里，保持适当的距离游玩。", 0, 260, 800, 40, kWhite);
    warn.textCentred(font(20), "长时间游玩时，请适当休息。", 0, 300, 800, 40, kWhite);
    png("system", "warn", warn);
    Canvas cb = backgroundRoom();
    cb.roundRect(220, 512, 360, 56, 16, 0xD8F8F2E6);  // a light band: the floor is too dark for ink
    cb.textCentred(font(24), "……喂？听得到吗？", 0, 520, 800, 40, kInk);
    png("system", "cb", cb);
    // The cursor: a small arrow.
    Canvas cursor(24, 24);
    // Row y covers x 0..2y/3. A pixel is dark on the left edge, on the diagonal or in the bottom
    // row, and light inside. The whole arrow is offset by one pixel, leaving a clear border.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x <= y * 2 / 3; ++x) cursor.blend(x + 1, y + 1, x == 0 || x == y * 2 / 3 || y == 19 ? 0xFF202020 : 0xFFFFF4D0);
    png("system", "nctr_cursor", cursor);
}

void menuPictures() {
    // Highlights are menu_01..05 and resting buttons menu_06..10, in item order. menu_11 and
    // menu_12 are the first two items disabled, and menu_13 and menu_14 are one more button at
    // rest and highlighted.
    const char* items[5] = {"保存进度", "读取进度", "环境设定", "返回标题", "结束游戏"};
    // The panel has a 1-pixel edge set 4 pixels in, and a heading centred in its top 30 pixels.
    Canvas frame(188, 224);
    frame.roundRect(0, 0, 188, 224, 14, 0xF0F8F2E6);
    frame.frame(4, 4, 180, 216, 1, kPanelEdge);
    frame.textCentred(font(20), "菜单", 0, 10, 188, 30, kInk);
    png("system", "menu_00", frame);
    for (int32_t i = 0; i < 5; ++i) {
        png("system", setName("menu_", 1 + i), button(188, 32, items[i], Look::Highlight));
        png("system", setName("menu_", 6 + i), button(188, 32, items[i], Look::Normal));
    }
    png("system", "menu_11", button(188, 32, items[0], Look::Disabled));
    png("system", "menu_12", button(188, 32, items[1], Look::Disabled));
    png("system", "menu_13", button(188, 32, "返回鉴赏", Look::Normal));
    png("system", "menu_14", button(188, 32, "返回鉴赏", Look::Highlight));
}

void configurationPictures() {
    // 800 x 583 with the title drawn on it; the rows below sit on a paper panel.
    Canvas back = backdrop(800, 583, "环境设定");
    back.roundRect(60, 90, 680, 400, 16, 0xE0F8F2E6);
    const char* rows[8] = {"文字速度", "自动速度", "特效", "画面", "语音音量", "音乐音量", "音效音量", "主角语音"};
    // Rows: the controls' top on screen minus the picture's 17-pixel offset. Slider rows centre
    // on their 22-pixel buttons, choice rows on their 30-pixel buttons.
    const int32_t rowY[8] = {117, 157, 191, 231, 277, 317, 357, 391};
    const bool slider[8] = {true, true, false, false, true, true, true, false};
    for (int32_t i = 0; i < 8; ++i) {
        int32_t w = 0, h = 0;
        // Each label is centred in its row's button height. With a 20-pixel line, a slider row at
        // 117 puts the text at y 118 and a choice row at 191 puts it at y 196.
        textSize(font(20), rows[i], &w, &h);
        back.text(font(20), rows[i], 110, rowY[i] + ((slider[i] ? 22 : 30) - h) / 2, kInk);
    }
    // The tracks run under the knob's centre (x 404 to 636) between the -/+ buttons.
    for (int32_t y : {117, 157, 277, 317, 357}) back.roundRect(400, y + 7, 244, 8, 4, 0xFFB8A080);
    png("system", "configu_00", back, "lzvarint");
    struct Button {
        int32_t w, h;
        const char* caption;
    };
    // The -/+ buttons are 16 wide: the knob's track starts right after the - button (x 396).
    const Button buttons[18] = {{16, 22, "－"}, {16, 22, "＋"}, {16, 22, "－"}, {16, 22, "＋"}, {16, 22, "－"}, {16, 22, "＋"},
                                {16, 22, "－"}, {16, 22, "＋"}, {16, 22, "－"}, {16, 22, "＋"}, {88, 30, "开启"}, {88, 30, "关闭"},
                                {88, 30, "全屏"}, {88, 30, "窗口"}, {88, 30, "播放"}, {88, 30, "静音"}, {120, 32, "恢复默认"},
                                {120, 32, "返回"}};
    for (int32_t b = 0; b < 18; ++b) {
        const Button& at = buttons[b];
        // The narrow -/+ buttons take 16-pixel captions, the rest 20.
        const int32_t text = b < 10 ? 16 : 20;
        // Numbering: highlights are configu_01..18, resting buttons 25..42, and the selected
        // states of the six choice buttons 19..24, so 1..42 runs unbroken.
        png("system", setName("configu_", b + 1), button(at.w, at.h, at.caption, Look::Highlight, text));
        png("system", setName("configu_", b + 25), button(at.w, at.h, at.caption, Look::Normal, text));
        if (b >= 10 && b <= 15) png("system", setName("configu_", b + 9), button(at.w, at.h, at.caption, Look::Selected, text));
    }
    // The knob: a 16 x 26 pill at y 132 + 40 n, centred on the 22-pixel rows at y 134 + 40 n.
    Canvas knob(16, 26);
    knob.roundRect(0, 0, 16, 26, 7, 0xFF6A4A2A);
    knob.roundRect(3, 3, 10, 20, 5, 0xFFF8E0B0);
    png("system", "dragbutton_c_00", knob);
    // Repainted on the same canvas, the second knob keeps the dark outer pill and only its centre
    // turns gold.
    knob.roundRect(3, 3, 10, 20, 5, kGold);
    png("system", "dragbutton_c_01", knob);
}

void backlogPictures() {
    // 800 x 563 at (0, 37). Twelve rows of ink text between screen y 117 (the top row's rubies)
    // and 499 on an opaque paper panel; the buttons at x 774 (y 96 to 136 and 452 to 512) and the
    // knob (x 770, y 136 to 448) in the column on the right, over a groove.
    Canvas back = backdrop(800, 563, "", 0xF82C3E66, 0xF810182A);
    back.text(font(24), "文字记录", 40, 14, kGold);
    // The edge colour with paper inset 2 pixels over it leaves a 2-pixel border.
    back.roundRect(22, 58, 738, 428, 14, 0xFF8A6A4A);            // screen y 95..523
    back.roundRect(24, 60, 734, 424, 12, 0xFFF6F0E4);
    back.roundRect(764, 52, 36, 474, 10, 0x50FFFFFF);            // the column, screen y 89..526
    back.roundRect(781, 102, 8, 306, 4, 0xFF3A4A6A);             // the groove, screen y 139..445
    png("system", "backlog_00", back);
    const char* captions[5] = {"⇞", "↑", "↓", "⇟", "返"};
    const char* fallback[5] = {"顶", "上", "下", "底", "返"};
    for (int32_t b = 0; b < 5; ++b) {
        std::string gbk;
        // The arrow symbols are used when they convert to GBK, and the plain characters otherwise.
        // Converting here first means renderText never sees text it would end the run on.
        const std::string caption = utf8ToGbk(captions[b], gbk) ? captions[b] : fallback[b];
        // Highlights are backlog_01..05 and resting buttons backlog_06..10.
        png("system", setName("backlog_", 1 + b), button(22, 20, caption, Look::Highlight, 14));
        png("system", setName("backlog_", 6 + b), button(22, 20, caption, Look::Normal, 14));
    }
    Canvas knob(30, 20);
    knob.roundRect(0, 0, 30, 20, 6, 0xFF6A4A2A);
    knob.roundRect(2, 2, 26, 16, 5, 0xFFD8C0A0);
    knob.rect(9, 7, 12, 1, 0xFF6A4A2A);
    knob.rect(9, 10, 12, 1, 0xFF6A4A2A);
    png("system", "dragbutton_b_00", knob);
    // The gold centre covers the two grip lines, so they are drawn again.
    knob.roundRect(2, 2, 26, 16, 5, kGold);
    knob.rect(9, 7, 12, 1, 0xFF6A4A2A);
    knob.rect(9, 10, 12, 1, 0xFF6A4A2A);
    png("system", "dragbutton_b_01", knob);
}

void dialogPictures() {
    // A 422 x 226 paper panel with a 2-pixel edge and a small heading. dialog_01 and 02 are the
    // two answers highlighted, and 03 and 04 the same answers at rest.
    Canvas back(422, 226);
    back.roundRect(0, 0, 422, 226, 16, 0xF8F8F2E6);
    back.frame(6, 6, 410, 214, 2, kPanelEdge);
    back.text(font(16), "确认", 20, 16, kPanelEdge);
    png("system", "dialog_00", back);
    png("system", "dialog_01", button(120, 36, "是", Look::Highlight));
    png("system", "dialog_02", button(120, 36, "否", Look::Highlight));
    png("system", "dialog_03", button(120, 36, "是", Look::Normal));
    png("system", "dialog_04", button(120, 36, "否", Look::Normal));
}

void saveLoadPictures() {
    // 800 x 533 with no title; the dark panel below holds the slot area.
    Canvas back = backdrop(800, 533, "");
    // A dark panel: the screen writes the slot labels and preview lines in white.
    back.roundRect(90, 90, 490, 380, 14, 0xD0202A40);
    back.roundRect(96, 238, 478, 146, 10, 0x40000000);
    png("system", "save_load_00", back, "lzvarint");
    // For pages 1..4: highlights are save_load_01..04, marks 06..09 and resting buttons 13..16.
    // The numbers in between belong to the pictures below.
    for (int32_t k = 0; k < 4; ++k) {
        const std::string caption = "第" + std::to_string(k + 1) + "页";
        png("system", setName("save_load_", 1 + k), button(140, 32, caption, Look::Highlight));
        png("system", setName("save_load_", 6 + k), button(140, 32, caption, Look::Mark));
        png("system", setName("save_load_", 13 + k), button(140, 32, caption, Look::Normal));
    }
    png("system", "save_load_05", button(160, 34, "返回", Look::Highlight));
    png("system", "save_load_17", button(160, 34, "返回", Look::Normal));
    Canvas title(330, 40);
    title.roundRect(0, 0, 330, 40, 12, 0xE0F8F2E6);
    title.textCentred(font(24), "读取进度", 0, 0, 330, 40, kInk);
    png("system", "save_load_10", title);
    // The first plate is translucent (alpha 0xE0). This opaque fill replaces its interior, caption
    // included, before the second caption is drawn.
    title.roundRect(0, 0, 330, 40, 12, 0xFFF8F2E6);
    title.textCentred(font(24), "保存进度", 0, 0, 330, 40, kInk);
    png("system", "save_load_11", title);
    // A translucent gold bar, 228 x 22.
    Canvas cursor(228, 22);
    cursor.roundRect(0, 0, 228, 22, 6, 0x90E8B04A);
    png("system", "save_load_12", cursor);
}

// Draws a picture over the canvas at (x, y), blending by its alpha.
void overlay(Canvas& onto, const Canvas& picture, int32_t x, int32_t y) {
    // Goes through Canvas::blend, so the destination's own alpha is kept and combined, unlike put
    // in the movie code.
    for (int32_t j = 0; j < picture.height; ++j)
        for (int32_t i = 0; i < picture.width; ++i)
            if (x + i >= 0 && x + i < onto.width && y + j >= 0 && y + j < onto.height)
                onto.blend(x + i, y + j, picture.pixels[static_cast<size_t>(j) * picture.width + i]);
}

// The gallery screens have no pictures for their buttons at rest: the backdrops carry them.
void galleryPictures() {
    // The backdrop carries the resting buttons, blended in with overlay: six page buttons at x
    // 616, 40 pixels apart from y 152, and three buttons at y 424.
    Canvas cg = backdrop(800, 600, "CG鉴赏");
    cg.roundRect(70, 140, 530, 250, 12, 0x30FFFFFF);
    for (int32_t k = 0; k < 6; ++k)
        overlay(cg, button(120, 32, "第" + std::to_string(k + 1) + "页", Look::Normal), 616, 152 + 40 * k);
    overlay(cg, button(140, 36, "音乐鉴赏", Look::Normal), 248, 424);
    overlay(cg, button(140, 36, "回想模式", Look::Normal), 400, 424);
    overlay(cg, button(140, 36, "返回", Look::Normal), 552, 424);
    png("system", "omake_cg_00", cg, "lze");
    for (int32_t k = 0; k < 6; ++k) {
        const std::string caption = "第" + std::to_string(k + 1) + "页";
        // Page highlights are omake_cg_01..06 and marks 10..15. Numbers 07..09 are the three
        // bottom buttons highlighted.
        png("system", setName("omake_cg_", 1 + k), button(120, 32, caption, Look::Highlight));
        png("system", setName("omake_cg_", 10 + k), button(120, 32, caption, Look::Mark));
    }
    png("system", "omake_cg_07", button(140, 36, "音乐鉴赏", Look::Highlight));
    png("system", "omake_cg_08", button(140, 36, "回想模式", Look::Highlight));
    png("system", "omake_cg_09", button(140, 36, "返回", Look::Highlight));
    // The same 96 x 72 size as the thumbnails. _16 is the plain plate, and _18 is the same canvas
    // with a 3-pixel gold frame added.
    Canvas locked(96, 72);
    locked.roundRect(0, 0, 96, 72, 6, 0xFF303848);
    locked.textCentred(font(20), "？", 0, 0, 96, 72, kGrey);
    png("system", "omake_cg_16", locked);
    locked.frame(0, 0, 96, 72, 3, kGold);
    png("system", "omake_cg_18", locked);
    // A full-screen opaque card, numbered _17 between the two locked plates.
    Canvas unseen(800, 600, 0xFF101018);
    unseen.textCentred(font(28), "尚未观看", 0, 270, 800, 60, kGrey);
    png("system", "omake_cg_17", unseen);

    // The backdrop shows the fixed captions; the pictures are the highlights and marks.
    Canvas music = backdrop(800, 600, "音乐鉴赏");
    music.roundRect(76, 142, 512, 260, 12, 0x30FFFFFF);
    overlay(music, button(120, 32, "第1页", Look::Normal), 616, 152);
    overlay(music, button(120, 32, "第2页", Look::Normal), 616, 192);
    overlay(music, button(140, 36, "CG鉴赏", Look::Normal), 96, 424);
    overlay(music, button(140, 36, "回想模式", Look::Normal), 400, 424);
    overlay(music, button(140, 36, "返回", Look::Normal), 552, 424);
    png("system", "omake_music_00", music, "lze");
    png("system", "omake_music_01", button(120, 32, "第1页", Look::Highlight));
    png("system", "omake_music_02", button(120, 32, "第2页", Look::Highlight));
    png("system", "omake_music_03", button(140, 36, "CG鉴赏", Look::Highlight));
    png("system", "omake_music_04", button(140, 36, "回想模式", Look::Highlight));
    png("system", "omake_music_05", button(140, 36, "返回", Look::Highlight));
    // The marks for the two pages are omake_music_06 and 07.
    png("system", "omake_music_06", button(120, 32, "第1页", Look::Mark));
    png("system", "omake_music_07", button(120, 32, "第2页", Look::Mark));
    // 21 tracks: resting buttons are omake_music_08..28 and highlights 29..49.
    for (int32_t t = 0; t < 21; ++t) {
        const std::string caption = "第" + std::to_string(t + 1) + "首";
        png("system", setName("omake_music_", 8 + t), button(240, 32, caption, Look::Normal));
        png("system", setName("omake_music_", 29 + t), button(240, 32, caption, Look::Highlight));
    }

    Canvas remin = backdrop(800, 600, "回想模式");
    remin.roundRect(82, 130, 636, 270, 12, 0x30FFFFFF);
    overlay(remin, button(140, 36, "CG鉴赏", Look::Normal), 96, 424);
    overlay(remin, button(140, 36, "音乐鉴赏", Look::Normal), 248, 424);
    overlay(remin, button(140, 36, "返回", Look::Normal), 552, 424);
    png("system", "omake_remin_00", remin, "lze");
    png("system", "omake_remin_01", button(140, 36, "CG鉴赏", Look::Highlight));
    png("system", "omake_remin_02", button(140, 36, "音乐鉴赏", Look::Highlight));
    png("system", "omake_remin_03", button(140, 36, "返回", Look::Highlight));
    // 15 entries: resting buttons are omake_remin_04..18 and highlights 19..33, followed by two
    // disabled buttons as 34 and 35.
    for (int32_t k = 0; k < 15; ++k) {
        const std::string caption = "回想 " + std::to_string(k + 1);
        png("system", setName("omake_remin_", 4 + k), button(200, 44, caption, Look::Normal));
        png("system", setName("omake_remin_", 19 + k), button(200, 44, caption, Look::Highlight));
    }
    png("system", "omake_remin_34", button(200, 44, "未开启", Look::Disabled));
    png("system", "omake_remin_35", button(200, 44, "未开启", Look::Disabled));

    Canvas scenario = backdrop(800, 600, "特别剧本");
    // Each row holds x, y, width and height of an item's rectangle on screen. Rows 0..3 are the
    // four scenarios and row 4 is the way back.
    const int32_t hit[5][4] = {{304, 48, 260, 64}, {392, 120, 260, 64}, {448, 192, 292, 64}, {480, 264, 276, 64}, {608, 512, 148, 40}};
    const char* names[5] = {"特别篇一　灯", "特别篇二　雨", "特别篇三　雪", "特别篇四　星", "返回"};
    for (int32_t k = 0; k < 5; ++k) {
        // The backdrop shows every item at rest as a translucent white plate with its name.
        scenario.roundRect(hit[k][0], hit[k][1], hit[k][2], hit[k][3], 14, 0x50FFFFFF);
        scenario.textCentred(font(22), names[k], hit[k][0], hit[k][1], hit[k][2], hit[k][3], kWhite);
    }
    png("system", "omake_scenario_00", scenario, "lze");
    // The screen positions where the four highlight pictures are placed.
    const int32_t highlight[4][2] = {{118, 52}, {238, 126}, {317, 197}, {321, 269}};
    for (int32_t k = 0; k < 4; ++k) {
        // The highlight covers the item's hit rectangle from its own position.
        const int32_t w = hit[k][0] + hit[k][2] - highlight[k][0], h = hit[k][1] + hit[k][3] - highlight[k][1];
        Canvas c(w, h);
        c.roundRect(hit[k][0] - highlight[k][0], hit[k][1] - highlight[k][1], hit[k][2], hit[k][3], 14, 0xF0FFE2A8);
        c.textCentred(font(22), names[k], hit[k][0] - highlight[k][0], hit[k][1] - highlight[k][1], hit[k][2], hit[k][3],
                      0xFF6A2A10);
        png("system", setName("omake_scenario_", 1 + k), c);
        // Descriptions omake_scenario_05..08: 270 x 300 panels with the name and two lines of
        // text.
        Canvas description(270, 300);
        description.roundRect(0, 0, 270, 300, 12, 0xE0F8F2E6);
        description.text(font(20), names[k], 16, 16, kInk);
        description.text(font(16), "林晓与苏晴的", 16, 60, kInk);
        description.text(font(16), "另一个夜晚。", 16, 84, kInk);
        png("system", setName("omake_scenario_", 5 + k), description);
    }
    // Locked items: a dark plate over the item's place, its name dimmed under a lock.
    for (int32_t k = 0; k < 4; ++k) {
        // Locked plates omake_scenario_10..13 are exactly the item's size, so they can lie over
        // the backdrop's own plate.
        const int32_t w = hit[k][2], h = hit[k][3];
        Canvas c(w, h);
        c.roundRect(0, 0, w, h, 14, 0xFF1A2242);
        c.roundRect(2, 2, w - 4, h - 4, 12, 0xFF232C50);
        // The name is centred in the area right of x 36, leaving room for the lock drawn around x
        // 25.
        c.textCentred(font(22), names[k], 36, 0, w - 36, h, 0xFF5C6488);
        // The inner ellipse in the plate colour hollows out the shackle, and the 2 x 5 bar below
        // is the keyhole.
        c.ellipse(25, h / 2 - 5, 6, 7, 0xFF8A92B4);          // the lock: shackle, body, keyhole
        c.ellipse(25, h / 2 - 5, 3.5, 4.5, 0xFF232C50);
        c.roundRect(16, h / 2 - 3, 18, 14, 3, 0xFF8A92B4);
        c.rect(24, h / 2 + 2, 2, 5, 0xFF232C50);
        png("system", setName("omake_scenario_", 10 + k), c);
    }
    // The canvas is 4 pixels taller than the 40-pixel plate, so its bottom rows stay transparent.
    Canvas back(148, 44);
    back.roundRect(0, 0, 148, 40, 12, 0xF0FFE2A8);
    back.textCentred(font(22), "返回", 0, 0, 148, 40, 0xFF6A2A10);
    png("system", "omake_scenario_09", back);
}

// ---- Sounds.

// Music: the story's pieces and every track the screens name.
const char* const kMusic[] = {"bgm01", "bgm02", "bgm03", "bgm01_inst", "call", "bgm19_inst", "bgm23_inst", "BGM01s",
                              "BGM02", "BGM03", "BGM04", "BGM05", "BGM06", "BGM07", "BGM08", "BGM09", "BGM10", "BGM11",
                              "BGM12", "BGM13", "BGM14", "BGM15", "BGM16", "BGM17", "BGM18", "BGM19_short01", "BGM20",
                              "BGM23_short1"};

void sounds() {
    // 22050 samples a second for every sound here.
    constexpr int32_t kRate = 22050;
    // Counts up once per music piece and once for the call voice, while skipped duplicates take no
    // seed. The order of kMusic therefore decides which seed each piece gets.
    uint32_t seed = 1;
    for (const char* name : kMusic) {
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A name is skipped when its lower-case form differs from it and another entry has exactly
        // that form. "BGM02" is skipped because "bgm02" is listed, while "BGM04" has no lower-case
        // twin and is kept. other != name compares pointers, which leaves the entry itself out.
        if (lower != name && std::find_if(std::begin(kMusic), std::end(kMusic), [&](const char* other) {
                                 return other != name && lower == other;
                             }) != std::end(kMusic))
            continue;  // "BGM02" and "bgm02" are the same member
        int32_t loop = 0;
        if (std::string(name) == "call") {
            // The title's call scene: a voice on the telephone, played once through the music channel.
            ++seed;
            // Passes -1 as the loop value, where music passes the loop value makeMusic reports.
            member("sound2", "call.ogg", "stored", encodeVorbis(makeVoice(300, 7, 250, kRate), kRate, -1, 0.0f));
            continue;
        }
        // makeMusic returns the samples and writes the loop value through the pointer, and both go
        // to the encoder.
        const std::vector<int16_t> samples = makeMusic(seed++, 5, kRate, &loop);
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(samples, kRate, loop, 0.0f));
    }
    // Voices: the heroine "sq", the protagonist "lin", and the configuration samples.
    for (int32_t i = 1; i <= 12; ++i) {
        char name[16];
        // Three-digit numbers give sq001..sq012, and lin001..lin004 below.
        std::snprintf(name, sizeof name, "sq%03d", i);
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(makeVoice(100 + i, 3 + i % 4, 260, kRate), kRate, -1, 0.0f));
    }
    for (int32_t i = 1; i <= 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "lin%03d", i);
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(makeVoice(200 + i, 3 + i % 3, 140, kRate), kRate, -1, 0.0f));
    }
    // DEM0155..DEM0162. Odd numbers pass 250 as the third argument and even ones 150.
    for (int32_t i = 155; i <= 162; ++i)
        member("sound2", "DEM0" + std::to_string(i) + ".ogg", "stored",
               encodeVorbis(makeVoice(static_cast<uint32_t>(i), 4, i % 2 ? 250 : 150, kRate), kRate, -1, 0.0f));
    // Four short effects in lze mode. The wind below is stored with a loop value of 0, and the
    // three system sounds are WAV files in the system archive.
    for (const char* kind : {"bell", "door", "step", "chime"})
        member("sound2", std::string("se_") + kind + ".ogg", "lze", encodeVorbis(makeEffect(kind, kRate), kRate, -1, 0.0f));
    member("sound2", "se_wind.ogg", "stored", encodeVorbis(makeEffect("wind", kRate), kRate, 0, 0.0f));
    member("system", "sys_cancel.wav", "lzvarint", encodeWave(makeEffect("cancel", kRate), kRate));
    member("system", "sys_click.wav", "lzvarint", encodeWave(makeEffect("click", kRate), kRate));
    member("system", "sys_over.wav", "inverted", encodeWave(makeEffect("over", kRate), kRate));
}

// ---- Animations.

std::vector<uint8_t> anb(const std::string& mode, const std::vector<std::tuple<std::string, int, int, int, std::string>>& frames) {
    // The output opens with the mode text and a newline, followed by a little-endian 16-bit frame
    // count.
    std::vector<uint8_t> out(mode.begin(), mode.end());
    out.push_back('\n');
    // Low byte first; any bits above 16 are dropped, so 480 becomes 0xE0 0x01.
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(static_cast<uint32_t>(frames.size()));
    // Each frame is its picture name and a newline, then duration, x and y as 16-bit fields, then
    // its sound name and a newline. An empty sound name leaves only the newline.
    for (const auto& [image, duration, x, y, sound] : frames) {
        out.insert(out.end(), image.begin(), image.end());
        out.push_back('\n');
        put16(static_cast<uint32_t>(duration));
        // A negative offset keeps its two's-complement low half, so -6 becomes 0xFA 0xFF.
        put16(static_cast<uint32_t>(x) & 0xFFFF);
        put16(static_cast<uint32_t>(y) & 0xFFFF);
        out.insert(out.end(), sound.begin(), sound.end());
        out.push_back('\n');
    }
    return out;
}

void animations() {
    // Durations in 1/3600 s: 60 is one frame.
    std::vector<std::tuple<std::string, int, int, int, std::string>> swing;
    // 480 units is eight display frames per picture. The bell sounds with picture 0 and the step
    // with picture 3.
    for (int32_t f = 0; f < 6; ++f) swing.emplace_back("lamp" + std::to_string(f), 480, 0, 0, f == 0 ? "se_bell" : f == 3 ? "se_step" : "");
    // The built bytes are lze-compressed here and the member is listed as stored.
    member("data", "lamp.anb", "stored", lzeCompress(anb("loop", swing)));
    std::vector<std::tuple<std::string, int, int, int, std::string>> once;
    // Each picture lasts six display frames and moves 6 pixels further right, from x 0 to 30. The
    // chime sounds with the last picture.
    for (int32_t f = 0; f < 6; ++f) once.emplace_back("lamp" + std::to_string(f), 360, f * 6, 0, f == 5 ? "se_chime" : "");
    member("data", "lamp_go.anb", "stored", lzeCompress(anb("delete", once)));
}

// ---- The movie: an opening drawn from the story's own pictures, letterboxed 400 x 224 in a
// 400 x 300 MPEG-1 picture, with its music. Its four parts lie at the frame numbers of the movie
// table: the logos 0..449, the opening proper 450..3391 (together the opening), the lanterns
// 3392..4772 and the ending 4773..8581. Every picture carries the segment mark of movie_mark.h.

constexpr int32_t kMovieFps = 30;
// The movie's audio rate, which gives 735 samples per frame at 30 frames a second.
constexpr int32_t kMovieRate = 22050;
// Frames 0..8581, the last part's end plus one: about 286 seconds at 30 frames a second.
constexpr int32_t kMovieFrames = 8582;
// The picture drawn each frame is kViewWidth x kViewHeight, placed inside the taller movie frame
// between black bars.
constexpr int32_t kViewWidth = movie_mark::kMovieWidth;
constexpr int32_t kViewHeight = movie_mark::kPictureHeight;

struct MoviePart {
    // An inclusive frame range and the number painted as the segment mark on each of its frames.
    int32_t first, last, mark;
};
// The ranges are contiguous and cover every frame from 0 to kMovieFrames - 1.
constexpr MoviePart kMovieParts[] = {{0, 449, 3}, {450, 3391, 4}, {3392, 4772, 2}, {4773, 8581, 1}};

// 0..1 as t runs from a to b (clamped), eased at both ends.
double ramp(double t, double a, double b) {
    // Smoothstep: u is the clamped fraction, and u²(3 - 2u) flattens both ends. ramp(75, 30, 120)
    // has u 0.5 and gives 0.5; ramp(52.5, 30, 120) has u 0.25 and gives 0.156.
    const double u = std::clamp((t - a) / (b - a), 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

// Draws the picture onto an opaque canvas at (x, y) with an overall opacity 0..255.
void put(Canvas& onto, const Canvas& picture, int32_t x, int32_t y, int32_t opacity = 255) {
    // Unlike Canvas::blend, this treats the destination as opaque: the result's alpha is always
    // 0xFF, and each channel moves linearly toward the source by a / 255.
    if (opacity <= 0) return;
    // Clipping is worked out once per call: x0..x1 and y0..y1 are the picture columns and rows
    // that land on the canvas, and they are empty when the picture lies wholly outside.
    const int32_t x0 = std::max(0, -x), x1 = std::min(picture.width, onto.width - x);
    const int32_t y0 = std::max(0, -y), y1 = std::min(picture.height, onto.height - y);
    for (int32_t j = y0; j < y1; ++j) {
        const uint32_t* from = &picture.pixels[static_cast<size_t>(j) * picture.width];
        uint32_t* to = &onto.pixels[static_cast<size_t>(y + j) * onto.width + x];
        for (int32_t i = x0; i < x1; ++i) {
            const uint32_t s = from[i];
            // Effective alpha is the pixel's alpha scaled by opacity: alpha 0x80 at opacity 128
            // gives 64. Pixels that reduce to 0 are skipped.
            const uint32_t a = (s >> 24) * static_cast<uint32_t>(opacity) / 255;
            if (a == 0) continue;
            const uint32_t d = to[i];
            uint32_t out = 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t cs = s >> shift & 0xFF, cd = d >> shift & 0xFF;
                out |= static_cast<uint32_t>(cd + (cs - cd) * static_cast<int32_t>(a) / 255) << shift;
            }
            to[i] = out;
        }
    }
}

// Scales every pixel toward black: level 255 leaves it, 0 is black.
void dim(Canvas& c, int32_t level) {
    // A level of 255 or more leaves the canvas as it is. Otherwise each colour channel becomes c *
    // level / 255, so 255 at level 170 becomes 170. Negative levels count as 0, and alpha is set
    // to 0xFF.
    if (level >= 255) return;
    for (uint32_t& p : c.pixels) {
        uint32_t out = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) out |= ((p >> shift & 0xFF) * static_cast<uint32_t>(std::max(level, 0)) / 255) << shift;
        p = out;
    }
}

// Text alone on a transparent canvas just large enough for it.
Canvas caption(int32_t height, const std::string& text, uint32_t colour) {
    // The canvas is the measured line plus 4 pixels on every side, and the text is drawn at (4,
    // 4).
    int32_t w = 0, h = 0;
    textSize(font(height), text, &w, &h);
    Canvas c(w + 8, h + 8);
    c.text(font(height), text, 4, 4, colour);
    return c;
}

// Every picture the movie draws, built once by movieArt and only read while frames are painted.
struct MovieArt {
    Canvas sky;                    // 640 x 224 panorama: gradient, stars, moon, hills
    // lanterns[i] has size 2 + i: twelve sprites of sizes 2..13, indexed 0..11.
    std::vector<Canvas> lanterns;  // lantern of size 2 + i
    Canvas heroine[2], hero;       // the characters at movie scale (heroine: calm, smiling)
    Canvas behind;                 // the two seen from behind, on the hill
    Canvas studio, title, subtitle, heroineName, heroName, thanks;
    // Gaps are 1 x 1 canvases, which drawMovieView skips by their width.
    std::vector<Canvas> credits;   // one line each; an empty canvas is a gap
};

Canvas lanternSprite(int32_t size) {
    // The sprite is a square 6 size wide, so size 11 gives 66 x 66 with its centre at 33.
    const int32_t w = size * 6;
    Canvas c(w, w);
    const double m = w / 2.0;
    c.ellipse(m, m, size * 2.4, size * 2.4, 0x28FFA040);
    c.ellipse(m, m, size * 1.5, size * 1.5, 0x30FFB050);
    // std::max keeps the smallest lanterns drawable: at size 2 the body is 2 wide and 4 tall with
    // radius 1.
    c.roundRect(static_cast<int32_t>(m - size * 0.7), static_cast<int32_t>(m - size), std::max(2, static_cast<int32_t>(size * 1.4)),
                std::max(2, size * 2), std::max(1, size / 2), 0xFFFFB850);
    c.ellipse(m, m + size * 0.3, size * 0.45, size * 0.5, 0xFFFFF0C0);
    return c;
}

MovieArt movieArt() {
    MovieArt art;
    // 640 wide so a 400-wide view can pan across up to 240 pixels of it.
    Canvas& sky = art.sky = Canvas(640, kViewHeight);
    sky.verticalGradient(0xFF050818, 0xFF26325C);
    // 170 fixed stars in the top 170 rows. These stay still, and drawSky adds the twinkling ones.
    for (int32_t i = 0; i < 170; ++i) {
        const double x = (i * 211 + 37) % 640, y = (i * 127 + 11) % 170;
        sky.ellipse(x, y, 0.6 + i % 3 * 0.25, 0.6 + i % 3 * 0.25, 0x90FFFFFF);
    }
    sky.ellipse(520, 58, 40, 40, 0x18FFF0C0);  // the moon, its halo and a few darker seas
    sky.ellipse(520, 58, 28, 28, 0x28FFF0C0);
    sky.ellipse(520, 58, 19, 19, 0xFFF8F0D4);
    sky.ellipse(514, 53, 5, 4, 0x30A09070);
    sky.ellipse(526, 64, 6, 4, 0x28A09070);
    sky.ellipse(523, 50, 3, 2.5, 0x28A09070);
    // Two hills rising to about y 186, and a solid band from y 214 down, which is where
    // drawLanterns starts each lantern.
    sky.ellipse(160, 238, 300, 52, 0xFF121A26);  // hills, the far one lighter
    sky.ellipse(500, 244, 260, 46, 0xFF0E1520);
    sky.rect(0, 214, 640, 10, 0xFF0C121C);
    // Sizes 2..13 fill lanterns[0..11].
    for (int32_t size = 2; size <= 13; ++size) art.lanterns.push_back(lanternSprite(size));
    // The 300 x 520 characters are shrunk by the box filter to 114 x 198, about 0.38 of their
    // size.
    art.heroine[0] = scaled(character(0xFF8A4A2A, 0xFFA84A6A, false), 114, 198);
    art.heroine[1] = scaled(character(0xFF8A4A2A, 0xFFA84A6A, true), 114, 198);
    art.hero = scaled(character(0xFF3A2418, 0xFF4A6AA8, true), 114, 198);
    // A transparent full-view canvas holding only the hill and the two figures, so put can place
    // it at (0, 0) over the sky.
    Canvas& behind = art.behind = Canvas(kViewWidth, kViewHeight);
    behind.ellipse(200, 250, 300, 64, 0xFF0A0E18);
    for (int32_t who = 0; who < 2; ++who) {
        const double x = 176 + who * 52;
        behind.roundRect(static_cast<int32_t>(x - 21), 196, 42, 40, 15, who ? 0xFF5A2A3A : 0xFF22324A);
        behind.ellipse(x, 184, 16, 18, who ? 0xFF3A1E10 : 0xFF140C08);
    }
    behind.ellipse(202, 214, 5, 4, 0xFFF8DCC8);  // hands held
    art.studio = caption(28, "星灯工作室", kGold);
    art.title = caption(40, "星灯之夜", kGold);
    art.subtitle = caption(16, "一个小小的示范故事", 0xFFE0E0F0);
    art.heroineName = caption(20, "苏晴", kWhite);
    art.heroName = caption(20, "林晓", kWhite);
    art.thanks = caption(28, "谢谢观看", kGold);
    const char* lines[] = {"星灯之夜", "", "登场人物", "苏晴", "林晓", "店主", "", "剧本", "星灯工作室", "", "美术",
                           "星灯工作室", "", "音乐", "星灯工作室", "", "程序", "星灯工作室", "", "特别感谢",
                           "每一位读到这里的你"};
    for (const char* line : lines) {
        const bool heading = std::string(line) == "星灯之夜" || std::string(line) == "登场人物" || std::string(line) == "剧本" ||
                             std::string(line) == "美术" || std::string(line) == "音乐" || std::string(line) == "程序" ||
                             std::string(line) == "特别感谢";
        // An empty line becomes a 1 x 1 canvas, so its index still takes up a 34-pixel slot.
        art.credits.push_back(line[0] ? caption(heading ? 16 : 20, line, heading ? 0xFFB0B8D8 : kWhite) : Canvas(1, 1));
    }
    return art;
}

// The sky panorama seen from offset x, with twinkling stars.
void drawSky(Canvas& view, const MovieArt& art, int32_t offset, int32_t frame) {
    // Copies kViewWidth columns of each row starting at offset, so offset must stay within 0..640
    // - kViewWidth. The twinkling stars are then blended on top.
    for (int32_t y = 0; y < kViewHeight; ++y)
        std::copy_n(&art.sky.pixels[static_cast<size_t>(y) * art.sky.width + offset], kViewWidth, &view.pixels[static_cast<size_t>(y) * kViewWidth]);
    for (int32_t i = 0; i < 36; ++i) {
        // Star x is shifted by -offset, so the stars pan with the sky; any pushed off the view are
        // clipped by ellipse.
        const int32_t x = (i * 173 + 61) % 640 - offset, y = (i * 89 + 23) % 150;
        // glow swings between 0 and 1 at a rate set by i mod 5, giving alpha 40..240; glow 0.5
        // means alpha 140.
        const double glow = 0.5 + 0.5 * std::sin(frame * (0.05 + i % 5 * 0.013) + i);
        view.ellipse(x, y, 1.1, 1.1, static_cast<uint32_t>(40 + glow * 200) << 24 | 0xFFFFFF);
    }
}

// Lanterns rising from the hills: `count` of them, the first released at frame `from`, one
// every `every` frames; lantern i drifts on its own path.
void drawLanterns(Canvas& view, const MovieArt& art, int32_t frame, int32_t from, int32_t count, int32_t every, int32_t seed) {
    // Lanterns are released in order, so the first one not yet released ends the loop. Ones that
    // have risen above the view are skipped, but later ones are still drawn.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t released = from + i * every;
        if (frame < released) break;
        // depth sets both speed and sprite, from 0.12 pixels a frame at depth 0 up to 0.435 at
        // depth 9. With seed 3, lantern 0 has depth 3 and speed 0.225, and 100 frames after
        // release it is at y 191.5.
        const int32_t depth = (i * 7 + seed) % 10;  // 0 far .. 9 near
        const double t = frame - released;
        const double speed = 0.12 + depth * 0.035;
        const double y = 214 - t * speed;
        const double x = (i * 137 + seed * 59) % 420 - 10 + 8 * std::sin(t * 0.015 + i);
        // While still low (y > 150), a lantern uses the next larger sprite, with the index capped
        // at 11, the largest. The lantern at y 191.5 therefore uses lanterns[4], size 6.
        const Canvas& sprite = art.lanterns[static_cast<size_t>(std::min<int32_t>(depth + (y > 150 ? 1 : 0), 11))];
        if (y < -sprite.height) continue;
        // Opacity flickers between 175 and 255.
        const int32_t flicker = 215 + static_cast<int32_t>(40 * std::sin(t * 0.3 + i * 1.7));
        put(view, sprite, static_cast<int32_t>(x) - sprite.width / 2, static_cast<int32_t>(y) - sprite.height / 2, flicker);
    }
}

// One picture of the movie (400 x 224, before the letterbox).
void drawMovieView(Canvas& view, const MovieArt& art, int32_t f) {
    // Four branches by frame, matching kMovieParts. Each branch sets level, and the view is dimmed
    // by it at the end, so every part fades in from and out to black.
    view.fill(0xFF000000);
    int32_t level = 255;  // fade to black
    if (f <= 449) {
        // The studio's name under a lantern.
        const int32_t opacity = static_cast<int32_t>(255 * ramp(f, 30, 120) * (1 - ramp(f, 330, 420)));
        view.verticalGradient(0xFF0A1020, 0xFF141C34);
        put(view, art.lanterns[9], kViewWidth / 2 - art.lanterns[9].width / 2, 40, opacity);
        put(view, art.studio, (kViewWidth - art.studio.width) / 2, 120, opacity);
        // Black at frame 0, full brightness by frame 30, and black again by frame 449.
        level = static_cast<int32_t>(255 * ramp(f, 0, 30) * (1 - ramp(f, 420, 449)));
    } else if (f <= 3391) {
        // The sky, the moon, the lanterns, the two of them, the title.
        const int32_t pan = static_cast<int32_t>(240 * ramp(f, 450, 900));
        drawSky(view, art, pan, f);
        // 60 lanterns from frame 900, one every 30 frames, so the last is released at 2670.
        drawLanterns(view, art, f, 900, 60, 30, 3);
        if (f >= 1500 && f < 2560) {
            // She slides in from x 420, off the right edge, to 230 over frames 1500..1590. From
            // frame 1800 the smiling picture is used.
            const int32_t heroineX = static_cast<int32_t>(420 - 190 * ramp(f, 1500, 1590));
            put(view, art.heroine[f >= 1800 ? 1 : 0], heroineX, 34, static_cast<int32_t>(255 * (1 - ramp(f, 2500, 2560))));
            // The name sits just left of the picture at y 170 and shows over frames 1560..2000.
            put(view, art.heroineName, heroineX - art.heroineName.width - 4, 170, static_cast<int32_t>(255 * ramp(f, 1560, 1620) * (1 - ramp(f, 1940, 2000))));
        }
        if (f >= 2000 && f < 2560) {
            // The second character slides from x -120 to 50 over frames 2000..2090, and the name
            // follows 112 pixels to the right.
            const int32_t heroX = static_cast<int32_t>(-120 + 170 * ramp(f, 2000, 2090));
            put(view, art.hero, heroX, 34, static_cast<int32_t>(255 * (1 - ramp(f, 2500, 2560))));
            put(view, art.heroName, heroX + 112, 170, static_cast<int32_t>(255 * ramp(f, 2060, 2120) * (1 - ramp(f, 2440, 2500))));
        }
        // The pair seen from behind fade in over 2500..2560 as both characters fade out, then
        // leave over 2950..3010 as the title arrives.
        if (f >= 2500 && f < 3010) put(view, art.behind, 0, 0, static_cast<int32_t>(255 * ramp(f, 2500, 2560) * (1 - ramp(f, 2950, 3010))));
        if (f >= 2980) {
            // The title appears from frame 2980 and the subtitle from 3060, and both stay until
            // the part fades to black.
            put(view, art.title, (kViewWidth - art.title.width) / 2, 62, static_cast<int32_t>(255 * ramp(f, 2980, 3070)));
            put(view, art.subtitle, (kViewWidth - art.subtitle.width) / 2, 122, static_cast<int32_t>(255 * ramp(f, 3060, 3120)));
        }
        level = static_cast<int32_t>(255 * ramp(f, 450, 540) * (1 - ramp(f, 3330, 3391)));
    } else if (f <= 4772) {
        // One lantern lit on the hill, then the sky fills with them.
        drawSky(view, art, 120, f);
        // The first lantern holds still until frame 3700, then rises 0.16 pixels a frame.
        const double rise = std::max(0.0, (f - 3700) * 0.16);
        // Its sprite grows from lanterns[4] to lanterns[10] as the ramp runs from 0 to 1, while
        // its opacity rises from 120 to 255.
        const Canvas& first = art.lanterns[std::min<size_t>(11, 4 + static_cast<size_t>(ramp(f, 3420, 3640) * 6))];
        put(view, first, 200 - first.width / 2, static_cast<int32_t>(196 - rise) - first.height / 2,
            static_cast<int32_t>(120 + 135 * ramp(f, 3420, 3640)));
        // 44 lanterns from frame 3820, one every 16 frames.
        drawLanterns(view, art, f, 3820, 44, 16, 11);
        put(view, art.behind, 0, 0, static_cast<int32_t>(255 * ramp(f, 4100, 4220)));
        level = static_cast<int32_t>(255 * ramp(f, 3392, 3470) * (1 - ramp(f, 4700, 4772)));
    } else {
        // The ending: the names rise past the characters under a sky of lanterns.
        drawSky(view, art, static_cast<int32_t>(240 - 240 * ramp(f, 4773, 8581)), f);
        // Releases start at frame 4600, before this part begins, so six lanterns are already in
        // the air at frame 4773.
        drawLanterns(view, art, f, 4600, 120, 30, 7);
        // The sky and lanterns are dimmed to 170/255 before the characters and names are drawn, so
        // those keep full brightness.
        dim(view, 170);
        put(view, art.heroine[1], 24, 30, static_cast<int32_t>(255 * ramp(f, 4900, 5000) * (1 - ramp(f, 6300, 6400))));
        put(view, art.hero, 24, 30, static_cast<int32_t>(255 * ramp(f, 6400, 6500) * (1 - ramp(f, 7900, 8000))));
        // Negative before frame 4900, which only keeps the names further below the view.
        const double scroll = (f - 4900) * 0.33;  // pixels the names have risen
        for (size_t i = 0; i < art.credits.size(); ++i) {
            const Canvas& line = art.credits[i];
            // Line i starts 34 i pixels below the view's bottom and is drawn while y is above -40
            // and inside the view. With the 224-row view, the last of the 21 lines starts 680
            // pixels down and passes y -40 once scroll reaches 944, around frame 7761.
            const int32_t y = static_cast<int32_t>(kViewHeight + i * 34 - scroll);
            // Gaps, 1 pixel wide, are skipped. Lines are centred on x 270, to the right of the
            // characters at x 24.
            if (line.width > 1 && y > -40 && y < kViewHeight) put(view, line, 270 - line.width / 2, y);
        }
        // The closing words fade in over frames 8280..8360 and stay to the end.
        put(view, art.thanks, (kViewWidth - art.thanks.width) / 2, 92, static_cast<int32_t>(255 * ramp(f, 8280, 8360)));
        level = static_cast<int32_t>(255 * ramp(f, 4773, 4860) * (1 - ramp(f, 8500, 8581)));
    }
    dim(view, level);
}

// The music under each part: a piece of the part's own, faded in and out at its edges; the
// logos have a bell over a soft chord.
std::vector<int16_t> movieMusic() {
    // Samples for the whole movie: 8582 frames × 735 = 6,307,770.
    const int64_t total = int64_t{kMovieFrames} * kMovieRate / kMovieFps;
    std::vector<double> mix(static_cast<size_t>(total), 0.0);
    // Seeds for parts 1..3. Part 0 builds its own sound, so its entry is not used.
    const uint32_t seeds[] = {0, 41, 43, 47};
    for (size_t part = 0; part < std::size(kMovieParts); ++part) {
        const MoviePart& p = kMovieParts[part];
        // Part bounds in samples, the end exclusive: part 1 runs from 450 × 735 = 330,750 to 3392
        // × 735 = 2,493,120.
        const int64_t first = int64_t{p.first} * kMovieRate / kMovieFps;
        const int64_t last = int64_t{p.last + 1} * kMovieRate / kMovieFps;
        const int64_t length = last - first;
        std::vector<int16_t> piece;
        if (part == 0) {
            piece.assign(static_cast<size_t>(length), 0);
            const std::vector<int16_t> bell = makeEffect("chime", kMovieRate);
            for (int64_t i = 0; i < length; ++i) {
                const double t = static_cast<double>(i) / kMovieRate;
                double v = 0;
                // Three sine tones at equal weight, so their sum stays within -1..1.
                for (double hz : {220.0, 277.18, 329.63}) v += std::sin(2 * 3.14159265358979 * hz * t) / 3;
                // Scaled to 0.18, faded in over 0.5..5 s and out over 11..14.5 s of the 15-second
                // part.
                v *= 0.18 * ramp(t, 0.5, 5) * (1 - ramp(t, 11, 14.5));
                // The bell starts 4/3 s, or 40 frames, into the part, while the studio name fades
                // in over frames 30..120.
                const int64_t b = i - kMovieRate * 4 / 3;  // the bell as the name appears
                if (b >= 0 && b < static_cast<int64_t>(bell.size())) v += bell[static_cast<size_t>(b)] / 32768.0;
                piece[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32767);
            }
        } else {
            int32_t loop = 0;
            // The second argument grows with the part's length: for part 1, 2,162,370 / 35,280
            // gives 61, plus 2 is 63. The loop value is not used.
            piece = makeMusic(seeds[part], static_cast<int32_t>(length / (kMovieRate * 1.6)) + 2, kMovieRate, &loop);
        }
        // Half a second of fade-in (11,025 samples) and two seconds of fade-out (44,100) at the
        // part's end.
        const int64_t fadeIn = kMovieRate / 2, fadeOut = kMovieRate * 2;
        // Stops at the end of the part or of the piece, whichever comes first, so a shorter piece
        // leaves silence after it.
        for (int64_t i = 0; i < length && i < static_cast<int64_t>(piece.size()); ++i) {
            // Gain is the smallest of 1 and the two ramps, so it is 0 at the first sample and
            // close to 0 at the last.
            const double gain = std::min({1.0, static_cast<double>(i) / fadeIn, static_cast<double>(length - i) / fadeOut});
            // The parts' sample ranges do not overlap, so each sample receives at most one piece.
            mix[static_cast<size_t>(first + i)] += gain * piece[static_cast<size_t>(i)] / 32768.0;
        }
    }
    std::vector<int16_t> out(mix.size());
    // Clamped to -1..1 before scaling, so the int16 conversion stays in range.
    for (size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(mix[i], -1.0, 1.0) * 32767);
    return out;
}

void movie() {
    const MovieArt art = movieArt();
    // shape describes the movie for writeTestMovie, and its paint fills the planes for the frame
    // number it is given.
    TestMovieShape shape;
    shape.width = movie_mark::kMovieWidth;
    shape.height = movie_mark::kMovieHeight;
    shape.frames = kMovieFrames;
    shape.fps = kMovieFps;
    shape.sampleRate = kMovieRate;
    shape.channels = 1;
    shape.audioBitRate = 64000;
    shape.quantiser = 8;
    shape.gopSize = 90;
    // The whole soundtrack is rendered before any picture.
    shape.samples = movieMusic();
    // One view canvas, captured by reference and reused for every frame.
    Canvas view(kViewWidth, kViewHeight);
    shape.paint = [&](int32_t frame, uint8_t* luma, int32_t lumaStride, uint8_t* cb, uint8_t* cr, int32_t chromaStride) {
        drawMovieView(view, art, frame);
        // The letterbox is black; the picture goes between its bars as BT.601 video-range YCbCr.
        for (int32_t y = 0; y < shape.height; ++y) std::memset(luma + y * lumaStride, 16, static_cast<size_t>(shape.width));
        for (int32_t y = 0; y < shape.height / 2; ++y) {
            std::memset(cb + y * chromaStride, 128, static_cast<size_t>(shape.width / 2));
            std::memset(cr + y * chromaStride, 128, static_cast<size_t>(shape.width / 2));
        }
        const int32_t top = movie_mark::kPictureTop;
        for (int32_t y = 0; y < kViewHeight; ++y)
            for (int32_t x = 0; x < kViewWidth; ++x) {
                const uint32_t p = view.pixels[static_cast<size_t>(y) * kViewWidth + x];
                const double r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                // Video-range BT.601 luma: the coefficients sum to 219, so white gives 16 + 219 =
                // 235 and black gives 16.
                luma[(top + y) * lumaStride + x] = static_cast<uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
            }
        for (int32_t y = 0; y < kViewHeight / 2; ++y)
            for (int32_t x = 0; x < kViewWidth / 2; ++x) {
                double r = 0, g = 0, b = 0;
                // Each chroma sample averages the 2 x 2 block of view pixels it covers. Each row
                // of coefficients sums to zero, so any grey gives 128 in both planes.
                for (int32_t k = 0; k < 4; ++k) {
                    const uint32_t p = view.pixels[static_cast<size_t>(2 * y + k / 2) * kViewWidth + 2 * x + k % 2];
                    r += (p >> 16 & 0xFF) / 4.0;
                    g += (p >> 8 & 0xFF) / 4.0;
                    b += (p & 0xFF) / 4.0;
                }
                // top / 2 is the picture's first chroma row, matching the halved plane height.
                cb[(top / 2 + y) * chromaStride + x] = static_cast<uint8_t>(std::lround(128 + (-37.797 * r - 74.203 * g + 112 * b) / 255));
                cr[(top / 2 + y) * chromaStride + x] = static_cast<uint8_t>(std::lround(128 + (112 * r - 93.786 * g - 18.214 * b) / 255));
            }
        // The mark of the part that contains the frame, or 0 if none does.
        int32_t mark = 0;
        for (const MoviePart& part : kMovieParts)
            if (frame >= part.first && frame <= part.last) mark = part.mark;
        // Mark bits are laid out most significant first: cell i shows bit kCells - 1 - i, and each
        // set bit paints a square of kCellSize luma samples at level kLumaOn.
        for (int32_t i = 0; i < movie_mark::kCells; ++i)
            if (mark >> (movie_mark::kCells - 1 - i) & 1)
                for (int32_t y = 0; y < movie_mark::kCellSize; ++y)
                    std::memset(luma + (movie_mark::kTop + y) * lumaStride + movie_mark::kLeft + i * movie_mark::kCellStep, movie_mark::kLumaOn,
                                movie_mark::kCellSize);
    };
    std::string error;
    // A failed write ends the run with status 1 and the writer's message.
    if (!writeTestMovie((outDir / "all.mpg").string(), shape, &error)) {
        std::fprintf(stderr, "make_demo: all.mpg: %s\n", error.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument is the output directory. A second argument of any text skips the movie,
    // since only the count is checked.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_demo OUTDIR [--no-movie]\n");
        return 2;
    }
    outDir = argv[1];
    // The headless back end brings the system's text rasteriser for the captions, without a window.
    platformStart("headless");
    std::error_code error;
    // Any error is left in error; if the directory still cannot be made, the first write reports
    // it and stops the run.
    fs::create_directories(outDir, error);
    // The order of these calls sets the order of members in each list.
    storyPictures();
    particlePictures();
    messageWindow();
    titlePictures();
    menuPictures();
    configurationPictures();
    backlogPictures();
    dialogPictures();
    saveLoadPictures();
    galleryPictures();
    animations();
    sounds();
    // movie runs after every list entry has been made and adds no list line of its own.
    if (argc == 2) movie();
    // The movie's captions also use the cached fonts, so the fonts are released only after it.
    releaseFonts();
    // One file per archive, named archive + ".list", with each line "FILE=MODE" in member order.
    for (const auto& [archive, files] : lists) {
        std::ofstream out(outDir / (archive + ".list"));
        for (const std::string& line : files) out << line << '\n';
    }
    return 0;
}
