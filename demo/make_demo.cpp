// make_demo OUTDIR: draws the demo game's pictures, makes its sounds, animations and movie, and
// writes them into OUTDIR with the lists of members for each archive ("system.list",
// "sound2.list", "data.list": one "FILE=MODE" a line, as arctool takes them). The movie "all.mpg"
// goes beside the lists. Everything is made from fixed numbers: the same bytes on every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demo/draw.h"
#include "demo/sound_gen.h"
#include "gfx/text.h"
#include "movie_media.h"
#include "platform/backend.h"
#include "res/archive_writer.h"
#include "res/codepage.h"

namespace {

namespace fs = std::filesystem;

fs::path outDir;
std::map<std::string, std::vector<std::string>> lists;  // archive -> "file=mode"

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(outDir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", (outDir / name).c_str());
        std::exit(1);
    }
}

void member(const std::string& archive, const std::string& file, const std::string& mode, const std::vector<uint8_t>& bytes) {
    writeFile(file, bytes);
    lists[archive].push_back(file + "=" + mode);
}

void png(const std::string& archive, const std::string& name, const Canvas& canvas, const std::string& mode = "stored") {
    bool opaque = std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
    member(archive, name + ".png", mode, encodePngImage(canvas, opaque));
}

// A picture kept as a colour picture and an "@" mask.
void maskedPng(const std::string& archive, const std::string& name, const Canvas& canvas) {
    member(archive, name + ".png", "stored", encodePngImage(opaqueCopy(canvas), true));
    member(archive, name + "@.png", "lze", encodePngImage(alphaMask(canvas), true));
}

std::string setName(const std::string& set, int32_t index) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%02d", set.c_str(), index);
    return buffer;
}

// Fonts of the game's face.
GameFont* font(int32_t height) {
    static std::map<int32_t, GameFont*> fonts;
    GameFont*& f = fonts[height];
    if (!f) {
        std::string face;
        utf8ToGbk("黑体", face);
        f = createGameFont(face.c_str(), height, false);
        if (!f) {
            std::fprintf(stderr, "make_demo: no font for the captions\n");
            std::exit(1);
        }
    }
    return f;
}

// ---- The look: deep blue-grey panels, warm gold highlights, ink text.
constexpr uint32_t kInk = 0xFF522B23;       // the message text colour (red 0x52, green 0x2B, blue 0x23)
constexpr uint32_t kPanel = 0xF0F4EEE2;     // paper
constexpr uint32_t kPanelEdge = 0xFF8A6A4A;
constexpr uint32_t kNight = 0xFF1E2A44;
constexpr uint32_t kGold = 0xFFE8B04A;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGrey = 0xFF9A9A9A;

enum class Look { Normal, Highlight, Disabled, Mark, Selected };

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
    Canvas c(w, h);
    c.verticalGradient(top, bottom);
    for (int32_t i = 0; i < 9; ++i)  // soft lights scattered over the backdrop
        c.ellipse((i * 211 + 60) % w, (i * 137 + 40) % std::max(1, h), 24 + i % 4 * 9, 24 + i % 4 * 9, 0x14FFFFFF);
    if (!title.empty()) c.text(font(28), title, 40, 18, kGold);
    return c;
}

// ---- Story pictures.

Canvas backgroundRoom() {
    Canvas c(800, 600);
    c.verticalGradient(0xFFF2D9B0, 0xFFC89A6A);
    c.rect(0, 430, 800, 170, 0xFF8A5A3A);                      // floor
    for (int32_t x = 0; x < 800; x += 80) c.rect(x, 430, 2, 170, 0x40000000);
    Canvas sky(240, 190);
    sky.verticalGradient(0xFF7AA8E0, 0xFFF0C890);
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
        const int32_t x = i * 105 - 20, h = 140 + (i * 37) % 90;
        c.rect(x, 460 - h, 96, h, 0xFF2A2438);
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
        const int32_t x = (i * 211 + 37) % 800, y = (i * 127 + 11) % 420;
        c.ellipse(x, y, 1.2 + i % 3 * 0.4, 1.2 + i % 3 * 0.4, 0xC0FFFFFF);
    }
    c.ellipse(180, 120, 40, 40, 0xFFF8F0D0);                   // moon
    c.ellipse(196, 110, 36, 36, 0xFF0C1230);
    c.rect(0, 470, 800, 130, 0xFF101820);                      // hill
    c.ellipse(400, 520, 520, 90, 0xFF141E28);
    return c;
}

// A character standing: hair, face, eyes, clothes. `hair` and `dress` colour her.
Canvas character(uint32_t hair, uint32_t dress, bool smile) {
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

// An event picture: the two of them seen from behind under a sky of rising lanterns.
Canvas eventPicture(int32_t number, int32_t variant) {
    Canvas c(800, 600);
    const uint32_t skies[4][2] = {{0xFF0A1030, 0xFF3A2A5A}, {0xFF101838, 0xFF5A3A4A}, {0xFF061028, 0xFF1A4A6A}, {0xFF180A28, 0xFF6A3A3A}};
    c.verticalGradient(skies[number % 4][0], skies[number % 4][1]);
    for (int32_t i = 0; i < 90; ++i)
        c.ellipse((i * 173 + number * 31) % 800, (i * 97) % 380, 1.1, 1.1, 0xA0FFFFFF);
    const int32_t lanterns = 18 + variant * 14;
    for (int32_t i = 0; i < lanterns; ++i) {
        const double x = (i * 137 + number * 59) % 780 + 10, y = 40 + (i * 89 + variant * 41) % 380;
        const double size = 6 + (i * 7 % 9) * (y / 300.0);
        c.ellipse(x, y, size * 2.2, size * 2.2, 0x30FFA040);
        c.roundRect(static_cast<int32_t>(x - size * 0.7), static_cast<int32_t>(y - size), static_cast<int32_t>(size * 1.4),
                    static_cast<int32_t>(size * 2), static_cast<int32_t>(size * 0.5), 0xFFFFB850);
        c.ellipse(x, y + size * 0.6, size * 0.4, size * 0.3, 0xFFFFF0C0);
    }
    c.ellipse(400, 640, 560, 130, 0xFF0A0E18);  // hill
    // Two figures from behind: heads and shoulders.
    for (int32_t who = 0; who < 2; ++who) {
        const double x = 330 + who * 140 + (number == 3 ? who * -30 : 0);
        const uint32_t hair = who ? 0xFF3A1E10 : 0xFF140C08;
        c.roundRect(static_cast<int32_t>(x - 55), 470, 110, 140, 40, who ? 0xFF5A2A3A : 0xFF22324A);
        c.ellipse(x, 430, 42, 48, hair);
    }
    if (number == 2) c.ellipse(400, 505, 14, 10, 0xFFF8DCC8);  // hands held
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
    const char* name;
    int32_t number;
    int32_t variant;
};
// "_ev128" is no scene's: it gives the gallery's last page a row to show.
constexpr EventRow kEvents[] = {{"ev001", 1, 0}, {"ev001_1", 1, 1}, {"ev002", 2, 0}, {"ev003", 3, 0}, {"ev005", 5, 0},
                                {"_ev128", 6, 0}};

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
        if (row.variant == 0) {
            Canvas thumb = scaled(picture, 96, 72);
            thumb.frame(0, 0, 96, 72, 2, 0xFFF6F0E4);
            png("data", std::string(row.name) + "_ta", thumb);
            thumb.frame(0, 0, 96, 72, 3, kGold);
            png("data", std::string(row.name) + "_tb", thumb);
        }
    }
    // The lantern animation's frames: a small lantern swinging and glowing.
    for (int32_t f = 0; f < 6; ++f) {
        Canvas c(120, 160);
        const double angle = std::sin(f * 3.14159265 / 3) * 0.25;
        const double cx = 60 + 50 * std::sin(angle), cy = 20 + 50 * std::cos(angle);
        for (int32_t t = 0; t < 40; ++t) c.ellipse(60 + (cx - 60) * t / 40, 20 + (cy - 20) * t / 40, 1.5, 1.5, 0xFF302018);
        c.ellipse(cx, cy + 45, 40 + f % 3 * 3, 40 + f % 3 * 3, 0x40FFC060);
        c.roundRect(static_cast<int32_t>(cx) - 26, static_cast<int32_t>(cy), 52, 80, 18, 0xFFD04A2A);
        c.roundRect(static_cast<int32_t>(cx) - 18, static_cast<int32_t>(cy) + 10, 36, 60, 12, 0xFFFFC870 - (f % 3) * 0x101000);
        png("data", "lamp" + std::to_string(f), c);
    }
}

// ---- Particles.

void particlePictures() {
    for (int32_t k = 0; k < 3; ++k) {
        Canvas c(800, 600);
        for (int32_t i = 0; i < 9; ++i) {
            const int32_t x = (i * 89 + k * 263 + 40) % 760 + 20, y = (i * 67 + k * 151 + 30) % 560 + 20;
            c.ellipse(x, y, 2.0 + k, 2.0 + k, 0xF0FFFFFF);
            c.ellipse(x, y, 4.0 + 2 * k, 4.0 + 2 * k, 0x30FFFFFF);
        }
        png("system", "snow" + std::to_string(k), c);
    }
    const int32_t sizes[6] = {16, 16, 16, 9, 9, 6};
    for (int32_t s = 0; s < 6; ++s) {
        const int32_t size = sizes[s];
        Canvas c(size * 4, size);
        for (int32_t f = 0; f < 4; ++f) {
            const double turn = 0.35 + 0.3 * std::cos(f * 3.14159265 / 2);
            c.ellipse(f * size + size / 2.0, size / 2.0, size * 0.45, size * 0.45 * turn + 0.8, 0xFFFFB8CC);
            c.ellipse(f * size + size / 2.0, size / 2.0, size * 0.15, size * 0.15 * turn + 0.3, 0xFFFF8AA8);
        }
        png("system", "CherryBlossom" + std::to_string(s), c, "lze");
    }
    Canvas rain(800, 1200);
    for (int32_t i = 0; i < 420; ++i) {
        const int32_t x = (i * 97 + 13) % 800, y = (i * 331 + 7) % 1180;
        for (int32_t t = 0; t < 18; ++t) rain.blend(x - t / 6, y + t, 0x90C8D8F0);
    }
    png("system", "rain_h", rain, "lze");
    for (int32_t k = 1; k <= 3; ++k) {  // drawn additively: black adds nothing
        Canvas c(800, 600, 0xFF000000);
        for (int32_t i = 0; i < 14; ++i) {
            const int32_t x = (i * 157 + k * 211) % 760 + 20, y = (i * 113 + k * 97) % 560 + 20;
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
        Canvas c(800, 185);
        c.roundRect(10, 34, 780, 148, 14, style == 0 ? 0xF4F8F2E6 : 0xF0DCE4F0);  // the text is dark in both styles
        c.roundRect(14, 38, 772, 140, 12, style == 0 ? 0x00000000 : 0x00000000);
        c.frame(16, 40, 768, 136, 2, style == 0 ? 0xFFB89870 : 0xFF6A7A9A);
        c.roundRect(33, 4, 180, 32, 10, style == 0 ? 0xF0E8D0A8 : 0xF0C8D0E0);   // name plate
        c.frame(33, 4, 180, 32, 1, 0xFF8A6A4A);
        png("system", setName("message_", style == 0 ? 0 : 13), c);
    }
    // Auto, skip read text, skip to the choice, back to the previous choice, backlog, hide.
    const char* captions[6] = {"自", "快", "跳", "返", "记", "隐"};
    const int32_t heights[6] = {20, 20, 20, 20, 16, 16};
    for (int32_t b = 0; b < 6; ++b) {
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
    Canvas logo = backdrop(800, 600, "", 0xFF101830, 0xFF3A2A4A);
    logo.text(font(48), "星灯之夜", 260, 220, kGold);
    logo.text(font(20), "一个小小的示范故事", 300, 300, 0xFFE0E0F0);
    png("system", "startmenu_00", logo);
    Canvas second = backgroundNight();
    second.text(font(48), "星灯之夜", 260, 140, kGold);
    png("system", "startmenu_01", second);
    const char* captions[6] = {"开始游戏", "读取进度", "环境设定", "鉴赏模式", "特别剧本", "结束游戏"};
    Canvas menu = backgroundNight();
    menu.text(font(40), "星灯之夜", 110, 178, kGold);  // under the moon, above the buttons
    for (int32_t i = 0; i < 6; ++i) menu.textCentred(font(20), captions[i], 120, 248 + 32 * i, 200, 30, 0xFFF0F0F8);
    png("system", "startmenu_02", menu);
    for (int32_t i = 0; i < 6; ++i) {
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
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x <= y * 2 / 3; ++x) cursor.blend(x + 1, y + 1, x == 0 || x == y * 2 / 3 || y == 19 ? 0xFF202020 : 0xFFFFF4D0);
    png("system", "nctr_cursor", cursor);
}

void menuPictures() {
    const char* items[5] = {"保存进度", "读取进度", "环境设定", "返回标题", "结束游戏"};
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
    Canvas back = backdrop(800, 583, "环境设定");
    back.roundRect(60, 90, 680, 400, 16, 0xE0F8F2E6);
    const char* rows[8] = {"文字速度", "自动速度", "特效", "画面", "语音音量", "音乐音量", "音效音量", "主角语音"};
    // Rows: the controls' top on screen minus the picture's 17-pixel offset. Slider rows centre
    // on their 22-pixel buttons, choice rows on their 30-pixel buttons.
    const int32_t rowY[8] = {117, 157, 191, 231, 277, 317, 357, 391};
    const bool slider[8] = {true, true, false, false, true, true, true, false};
    for (int32_t i = 0; i < 8; ++i) {
        int32_t w = 0, h = 0;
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
        const int32_t text = b < 10 ? 16 : 20;
        png("system", setName("configu_", b + 1), button(at.w, at.h, at.caption, Look::Highlight, text));
        png("system", setName("configu_", b + 25), button(at.w, at.h, at.caption, Look::Normal, text));
        if (b >= 10 && b <= 15) png("system", setName("configu_", b + 9), button(at.w, at.h, at.caption, Look::Selected, text));
    }
    // The knob: a 16 x 26 pill at y 132 + 40 n, centred on the 22-pixel rows at y 134 + 40 n.
    Canvas knob(16, 26);
    knob.roundRect(0, 0, 16, 26, 7, 0xFF6A4A2A);
    knob.roundRect(3, 3, 10, 20, 5, 0xFFF8E0B0);
    png("system", "dragbutton_c_00", knob);
    knob.roundRect(3, 3, 10, 20, 5, kGold);
    png("system", "dragbutton_c_01", knob);
}

void backlogPictures() {
    // 800 x 563 at (0, 37). Twelve rows of ink text between screen y 117 (the top row's rubies)
    // and 499 on an opaque paper panel; the buttons at x 774 (y 96 to 136 and 452 to 512) and the
    // knob (x 770, y 136 to 448) in the column on the right, over a groove.
    Canvas back = backdrop(800, 563, "", 0xF82C3E66, 0xF810182A);
    back.text(font(24), "文字记录", 40, 14, kGold);
    back.roundRect(22, 58, 738, 428, 14, 0xFF8A6A4A);            // screen y 95..523
    back.roundRect(24, 60, 734, 424, 12, 0xFFF6F0E4);
    back.roundRect(764, 52, 36, 474, 10, 0x50FFFFFF);            // the column, screen y 89..526
    back.roundRect(781, 102, 8, 306, 4, 0xFF3A4A6A);             // the groove, screen y 139..445
    png("system", "backlog_00", back);
    const char* captions[5] = {"⇞", "↑", "↓", "⇟", "返"};
    const char* fallback[5] = {"顶", "上", "下", "底", "返"};
    for (int32_t b = 0; b < 5; ++b) {
        std::string gbk;
        const std::string caption = utf8ToGbk(captions[b], gbk) ? captions[b] : fallback[b];
        png("system", setName("backlog_", 1 + b), button(22, 20, caption, Look::Highlight, 14));
        png("system", setName("backlog_", 6 + b), button(22, 20, caption, Look::Normal, 14));
    }
    Canvas knob(30, 20);
    knob.roundRect(0, 0, 30, 20, 6, 0xFF6A4A2A);
    knob.roundRect(2, 2, 26, 16, 5, 0xFFD8C0A0);
    knob.rect(9, 7, 12, 1, 0xFF6A4A2A);
    knob.rect(9, 10, 12, 1, 0xFF6A4A2A);
    png("system", "dragbutton_b_00", knob);
    knob.roundRect(2, 2, 26, 16, 5, kGold);
    knob.rect(9, 7, 12, 1, 0xFF6A4A2A);
    knob.rect(9, 10, 12, 1, 0xFF6A4A2A);
    png("system", "dragbutton_b_01", knob);
}

void dialogPictures() {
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
    Canvas back = backdrop(800, 533, "");
    // A dark panel: the screen writes the slot labels and preview lines in white.
    back.roundRect(90, 90, 490, 380, 14, 0xD0202A40);
    back.roundRect(96, 238, 478, 146, 10, 0x40000000);
    png("system", "save_load_00", back, "lzvarint");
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
    title.roundRect(0, 0, 330, 40, 12, 0xFFF8F2E6);
    title.textCentred(font(24), "保存进度", 0, 0, 330, 40, kInk);
    png("system", "save_load_11", title);
    Canvas cursor(228, 22);
    cursor.roundRect(0, 0, 228, 22, 6, 0x90E8B04A);
    png("system", "save_load_12", cursor);
}

// Draws a picture over the canvas at (x, y), blending by its alpha.
void overlay(Canvas& onto, const Canvas& picture, int32_t x, int32_t y) {
    for (int32_t j = 0; j < picture.height; ++j)
        for (int32_t i = 0; i < picture.width; ++i)
            if (x + i >= 0 && x + i < onto.width && y + j >= 0 && y + j < onto.height)
                onto.blend(x + i, y + j, picture.pixels[static_cast<size_t>(j) * picture.width + i]);
}

// The gallery screens have no pictures for their buttons at rest: the backdrops carry them.
void galleryPictures() {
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
        png("system", setName("omake_cg_", 1 + k), button(120, 32, caption, Look::Highlight));
        png("system", setName("omake_cg_", 10 + k), button(120, 32, caption, Look::Mark));
    }
    png("system", "omake_cg_07", button(140, 36, "音乐鉴赏", Look::Highlight));
    png("system", "omake_cg_08", button(140, 36, "回想模式", Look::Highlight));
    png("system", "omake_cg_09", button(140, 36, "返回", Look::Highlight));
    Canvas locked(96, 72);
    locked.roundRect(0, 0, 96, 72, 6, 0xFF303848);
    locked.textCentred(font(20), "？", 0, 0, 96, 72, kGrey);
    png("system", "omake_cg_16", locked);
    locked.frame(0, 0, 96, 72, 3, kGold);
    png("system", "omake_cg_18", locked);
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
    png("system", "omake_music_06", button(120, 32, "第1页", Look::Mark));
    png("system", "omake_music_07", button(120, 32, "第2页", Look::Mark));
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
    for (int32_t k = 0; k < 15; ++k) {
        const std::string caption = "回想 " + std::to_string(k + 1);
        png("system", setName("omake_remin_", 4 + k), button(200, 44, caption, Look::Normal));
        png("system", setName("omake_remin_", 19 + k), button(200, 44, caption, Look::Highlight));
    }
    png("system", "omake_remin_34", button(200, 44, "未开启", Look::Disabled));
    png("system", "omake_remin_35", button(200, 44, "未开启", Look::Disabled));

    Canvas scenario = backdrop(800, 600, "特别剧本");
    const int32_t hit[5][4] = {{304, 48, 260, 64}, {392, 120, 260, 64}, {448, 192, 292, 64}, {480, 264, 276, 64}, {608, 512, 148, 40}};
    const char* names[5] = {"特别篇一　灯", "特别篇二　雨", "特别篇三　雪", "特别篇四　星", "返回"};
    for (int32_t k = 0; k < 5; ++k) {
        scenario.roundRect(hit[k][0], hit[k][1], hit[k][2], hit[k][3], 14, 0x50FFFFFF);
        scenario.textCentred(font(22), names[k], hit[k][0], hit[k][1], hit[k][2], hit[k][3], kWhite);
    }
    png("system", "omake_scenario_00", scenario, "lze");
    const int32_t highlight[4][2] = {{118, 52}, {238, 126}, {317, 197}, {321, 269}};
    for (int32_t k = 0; k < 4; ++k) {
        // The highlight covers the item's hit rectangle from its own position.
        const int32_t w = hit[k][0] + hit[k][2] - highlight[k][0], h = hit[k][1] + hit[k][3] - highlight[k][1];
        Canvas c(w, h);
        c.roundRect(hit[k][0] - highlight[k][0], hit[k][1] - highlight[k][1], hit[k][2], hit[k][3], 14, 0xF0FFE2A8);
        c.textCentred(font(22), names[k], hit[k][0] - highlight[k][0], hit[k][1] - highlight[k][1], hit[k][2], hit[k][3],
                      0xFF6A2A10);
        png("system", setName("omake_scenario_", 1 + k), c);
        Canvas description(270, 300);
        description.roundRect(0, 0, 270, 300, 12, 0xE0F8F2E6);
        description.text(font(20), names[k], 16, 16, kInk);
        description.text(font(16), "林晓与苏晴的", 16, 60, kInk);
        description.text(font(16), "另一个夜晚。", 16, 84, kInk);
        png("system", setName("omake_scenario_", 5 + k), description);
    }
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
    constexpr int32_t kRate = 22050;
    uint32_t seed = 1;
    for (const char* name : kMusic) {
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower != name && std::find_if(std::begin(kMusic), std::end(kMusic), [&](const char* other) {
                                 return other != name && lower == other;
                             }) != std::end(kMusic))
            continue;  // "BGM02" and "bgm02" are the same member
        int32_t loop = 0;
        if (std::string(name) == "call") {
            // The title's call scene: a voice on the telephone, played once through the music channel.
            ++seed;
            member("sound2", "call.ogg", "stored", encodeVorbis(makeVoice(300, 7, 250, kRate), kRate, -1, 0.0f));
            continue;
        }
        const std::vector<int16_t> samples = makeMusic(seed++, 5, kRate, &loop);
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(samples, kRate, loop, 0.0f));
    }
    // Voices: the heroine "sq", the protagonist "lin", and the configuration samples.
    for (int32_t i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "sq%03d", i);
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(makeVoice(100 + i, 3 + i % 4, 260, kRate), kRate, -1, 0.0f));
    }
    for (int32_t i = 1; i <= 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "lin%03d", i);
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(makeVoice(200 + i, 3 + i % 3, 140, kRate), kRate, -1, 0.0f));
    }
    for (int32_t i = 155; i <= 162; ++i)
        member("sound2", "DEM0" + std::to_string(i) + ".ogg", "stored",
               encodeVorbis(makeVoice(static_cast<uint32_t>(i), 4, i % 2 ? 250 : 150, kRate), kRate, -1, 0.0f));
    for (const char* kind : {"bell", "door", "step", "chime"})
        member("sound2", std::string("se_") + kind + ".ogg", "lze", encodeVorbis(makeEffect(kind, kRate), kRate, -1, 0.0f));
    member("sound2", "se_wind.ogg", "stored", encodeVorbis(makeEffect("wind", kRate), kRate, 0, 0.0f));
    member("system", "sys_cancel.wav", "lzvarint", encodeWave(makeEffect("cancel", kRate), kRate));
    member("system", "sys_click.wav", "lzvarint", encodeWave(makeEffect("click", kRate), kRate));
    member("system", "sys_over.wav", "inverted", encodeWave(makeEffect("over", kRate), kRate));
}

// ---- Animations.

std::vector<uint8_t> anb(const std::string& mode, const std::vector<std::tuple<std::string, int, int, int, std::string>>& frames) {
    std::vector<uint8_t> out(mode.begin(), mode.end());
    out.push_back('\n');
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(static_cast<uint32_t>(frames.size()));
    for (const auto& [image, duration, x, y, sound] : frames) {
        out.insert(out.end(), image.begin(), image.end());
        out.push_back('\n');
        put16(static_cast<uint32_t>(duration));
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
    for (int32_t f = 0; f < 6; ++f) swing.emplace_back("lamp" + std::to_string(f), 480, 0, 0, f == 0 ? "se_bell" : f == 3 ? "se_step" : "");
    member("data", "lamp.anb", "stored", lzeCompress(anb("loop", swing)));
    std::vector<std::tuple<std::string, int, int, int, std::string>> once;
    for (int32_t f = 0; f < 6; ++f) once.emplace_back("lamp" + std::to_string(f), 360, f * 6, 0, f == 5 ? "se_chime" : "");
    member("data", "lamp_go.anb", "stored", lzeCompress(anb("delete", once)));
}

// ---- The movie: five segments at the frame numbers of the movie table, each its own colour
// and tone, over the frame-number picture.
void movie() {
    struct Segment {
        int32_t start, stop;
        uint8_t cb, cr;
        double hz;
    };
    // 0 op 0..3391 (3 logo 0..449, 4 opx 450..3391), 2 yk 3392..4772, 1 ed 4773..8581.
    const Segment segments[] = {{0, 449, 90, 170, 392}, {450, 3391, 170, 100, 440}, {3392, 4772, 110, 110, 523}, {4773, 8581, 150, 160, 330}};
    TestMovieShape shape;
    shape.width = 208;
    shape.height = 96;
    shape.frames = 8582;
    shape.fps = 30;
    shape.sampleRate = 22050;
    shape.channels = 1;
    shape.audioBitRate = 32000;
    shape.quantiser = 31;
    shape.gopSize = 300;
    shape.paint = [&](int32_t frame, uint8_t*, int32_t, uint8_t* cb, uint8_t* cr, int32_t chromaStride) {
        for (const Segment& s : segments)
            if (frame >= s.start && frame <= s.stop)
                for (int32_t y = shape.height / 4; y < shape.height / 2; ++y)  // the lower half, in chroma rows
                    for (int32_t x = 0; x < shape.width / 2; ++x) {
                        cb[y * chromaStride + x] = s.cb;
                        cr[y * chromaStride + x] = s.cr;
                    }
    };
    shape.toneHz = [&](int32_t frame) {
        for (const Segment& s : segments)
            if (frame >= s.start && frame <= s.stop) return (frame / 15) % 2 ? s.hz : s.hz * 1.5;
        return 0.0;
    };
    std::string error;
    if (!writeTestMovie((outDir / "all.mpg").string(), shape, &error)) {
        std::fprintf(stderr, "make_demo: all.mpg: %s\n", error.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_demo OUTDIR [--no-movie]\n");
        return 2;
    }
    outDir = argv[1];
    // The headless back end brings the system's text rasteriser for the captions, without a window.
    platformStart("headless");
    std::error_code error;
    fs::create_directories(outDir, error);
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
    if (argc == 2) movie();
    for (const auto& [archive, files] : lists) {
        std::ofstream out(outDir / (archive + ".list"));
        for (const std::string& line : files) out << line << '\n';
    }
    return 0;
}
