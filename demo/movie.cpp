// The movie "all.mpg": an opening drawn from the story's own pictures, letterboxed 400 x 224 in a
// 400 x 300 MPEG-1 picture, with its music. Its four parts lie at the frame numbers of the movie
// table: the logos 0..449, the opening proper 450..3391 (together the opening), the lanterns
// 3392..4772 and the ending 4773..8581. Every picture carries the segment mark of movie_mark.h.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "demo/asset_families.h"
#include "demo/look.h"
#include "demo/movie_mark.h"
#include "demo/output.h"
#include "demo/sound_gen.h"
#include "demo/story_pictures.h"
#include "movie_media.h"

namespace {

// With kMovieRate, each frame spans 22050 / 30 = 735 audio samples, the scale movieMusic uses to
// place each part's sound under its frames.
constexpr int32_t kMovieFps = 30;
constexpr int32_t kMovieRate = 22050;
// The last frame, 8581, is the last frame of the ending in kMovieParts.
constexpr int32_t kMovieFrames = 8582;
constexpr int32_t kViewWidth = movie_mark::kMovieWidth;
// The view is drawn at the full movie width but only the picture height; the letterbox bars are
// filled separately in the paint callback.
constexpr int32_t kViewHeight = movie_mark::kPictureHeight;

// An inclusive frame range and the segment number written into the mark of every frame in it.
struct MoviePart {
    int32_t first, last, mark;
};
// The ranges follow one another without gaps and cover frames 0..kMovieFrames-1, so every frame
// finds a mark. Their order also indexes the seeds in movieMusic, where part 0 gets a chord and a
// bell instead of generated music.
constexpr MoviePart kMovieParts[] = {{0, 449, 3}, {450, 3391, 4}, {3392, 4772, 2}, {4773, 8581, 1}};

// 0..1 as t runs from a to b (clamped), eased at both ends.
double ramp(double t, double a, double b) {
    // u is clamped to 0..1 and passed through 3u² − 2u³. For example, a quarter of the way from a
    // to b gives 0.15625, and halfway gives 0.5.
    const double u = std::clamp((t - a) / (b - a), 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

// Draws the picture onto an opaque canvas at (x, y) with an overall opacity 0..255.
void put(Canvas& onto, const Canvas& picture, int32_t x, int32_t y, int32_t opacity = 255) {
    if (opacity <= 0) return;
    // x0..x1 and y0..y1 keep only the picture columns and rows that land on the canvas. For
    // example, x = -10 with a 50-wide picture on a 400-wide canvas gives columns 10..49. A picture
    // lying fully off the canvas leaves the range empty.
    const int32_t x0 = std::max(0, -x), x1 = std::min(picture.width, onto.width - x);
    const int32_t y0 = std::max(0, -y), y1 = std::min(picture.height, onto.height - y);
    for (int32_t j = y0; j < y1; ++j) {
        const uint32_t* from = &picture.pixels[static_cast<size_t>(j) * picture.width];
        // Indexing with the picture column i reaches destination column x + i.
        uint32_t* to = &onto.pixels[static_cast<size_t>(y + j) * onto.width + x];
        for (int32_t i = x0; i < x1; ++i) {
            const uint32_t s = from[i];
            // The picture's own alpha is scaled by opacity. For example, alpha 128 at opacity 128
            // gives 64, and pixels whose result is 0 are skipped.
            const uint32_t a = (s >> 24) * static_cast<uint32_t>(opacity) / 255;
            if (a == 0) continue;
            const uint32_t d = to[i];
            // The result is always opaque, because the canvas being drawn onto is opaque.
            uint32_t out = 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t cs = s >> shift & 0xFF, cd = d >> shift & 0xFF;
                // Each channel moves linearly from the canvas colour toward the picture colour;
                // signed arithmetic lets it move down as well. For example, cs 255 over cd 0 at a
                // = 64 gives 64.
                out |= static_cast<uint32_t>(cd + (cs - cd) * static_cast<int32_t>(a) / 255) << shift;
            }
            to[i] = out;
        }
    }
}

// Scales every pixel toward black: level 255 leaves it, 0 is black.
void dim(Canvas& c, int32_t level) {
    // A level of 255 or more changes nothing, so the whole pass is skipped; negative levels are
    // treated as 0 and give black.
    if (level >= 255) return;
    for (uint32_t& p : c.pixels) {
        uint32_t out = 0xFF000000;
        // Each RGB channel is multiplied by level / 255, so 200 at level 170 becomes 133; alpha is
        // forced opaque.
        for (int shift = 0; shift < 24; shift += 8) out |= ((p >> shift & 0xFF) * static_cast<uint32_t>(std::max(level, 0)) / 255) << shift;
        p = out;
    }
}

// Text alone on a transparent canvas just large enough for it.
Canvas caption(int32_t height, const std::string& text, uint32_t colour) {
    int32_t w = 0, h = 0;
    textSize(font(height), text, &w, &h);
    // The canvas has a 4-pixel margin on each side around the measured text.
    Canvas c(w + 8, h + 8);
    c.text(font(height), text, 4, 4, colour);
    return c;
}

// Built once by movieArt, then only read by drawMovieView for every frame.
struct MovieArt {
    Canvas sky;                    // 640 x 224 panorama: gradient, stars, moon, hills
    std::vector<Canvas> lanterns;  // lantern of size 2 + i
    Canvas heroine[2], hero;       // the characters at movie scale (heroine: calm, smiling)
    Canvas behind;                 // the two seen from behind, on the hill
    Canvas studio, title, subtitle, heroineName, heroName, thanks;
    std::vector<Canvas> credits;   // one line each; an empty canvas is a gap
};

// The sprite is a 6·size square holding two translucent glows, a lantern body and a bright core.
// For example, size 10 gives 60 × 60 with the outer glow's radius 24 inside the half-width 30.
Canvas lanternSprite(int32_t size) {
    const int32_t w = size * 6;
    Canvas c(w, w);
    const double m = w / 2.0;
    c.ellipse(m, m, size * 2.4, size * 2.4, 0x28FFA040);
    c.ellipse(m, m, size * 1.5, size * 1.5, 0x30FFB050);
    // The max calls keep the smallest lanterns visible: size 2 gives a body 2 wide and 4 high with
    // corner radius 1.
    c.roundRect(static_cast<int32_t>(m - size * 0.7), static_cast<int32_t>(m - size), std::max(2, static_cast<int32_t>(size * 1.4)),
                std::max(2, size * 2), std::max(1, size / 2), 0xFFFFB850);
    c.ellipse(m, m + size * 0.3, size * 0.45, size * 0.5, 0xFFFFF0C0);
    return c;
}

MovieArt movieArt() {
    MovieArt art;
    // The sky is 640 wide, 240 more than the view, which is the slack drawSky pans across.
    Canvas& sky = art.sky = Canvas(640, kViewHeight);
    sky.verticalGradient(0xFF050818, 0xFF26325C);
    for (int32_t i = 0; i < 170; ++i) {
        // The fixed multipliers modulo 640 and 170 place 170 stars identically on every run, all
        // in the top 170 rows; their radius cycles through 0.6, 0.85 and 1.1.
        const double x = (i * 211 + 37) % 640, y = (i * 127 + 11) % 170;
        sky.ellipse(x, y, 0.6 + i % 3 * 0.25, 0.6 + i % 3 * 0.25, 0x90FFFFFF);
    }
    sky.ellipse(520, 58, 40, 40, 0x18FFF0C0);  // the moon, its halo and a few darker seas
    sky.ellipse(520, 58, 28, 28, 0x28FFF0C0);
    sky.ellipse(520, 58, 19, 19, 0xFFF8F0D4);
    sky.ellipse(514, 53, 5, 4, 0x30A09070);
    sky.ellipse(526, 64, 6, 4, 0x28A09070);
    sky.ellipse(523, 50, 3, 2.5, 0x28A09070);
    // The hill centres lie below the bottom edge (238 and 244 against a height of 224), so only
    // their tops show; the rect covers the last 10 rows.
    sky.ellipse(160, 238, 300, 52, 0xFF121A26);  // hills, the far one lighter
    sky.ellipse(500, 244, 260, 46, 0xFF0E1520);
    sky.rect(0, 214, 640, 10, 0xFF0C121C);
    // Sizes 2..13 make 12 sprites, at indices 0..11.
    for (int32_t size = 2; size <= 13; ++size) art.lanterns.push_back(lanternSprite(size));
    // The two heroine pictures differ only in character's last argument; drawMovieView switches to
    // index 1 from frame 1800 on and uses it in the ending.
    art.heroine[0] = scaled(character(0xFF8A4A2A, 0xFFA84A6A, false), 114, 198);
    art.heroine[1] = scaled(character(0xFF8A4A2A, 0xFFA84A6A, true), 114, 198);
    art.hero = scaled(character(0xFF3A2418, 0xFF4A6AA8, true), 114, 198);
    // It is view-sized, so it is drawn at (0, 0) as a full-frame layer.
    Canvas& behind = art.behind = Canvas(kViewWidth, kViewHeight);
    behind.ellipse(200, 250, 300, 64, 0xFF0A0E18);
    for (int32_t who = 0; who < 2; ++who) {
        // The two figures stand 52 pixels apart, at x 176 and 228; who picks each one's colours.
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
        // Headings get the smaller size and a tint. An empty line becomes a 1 × 1 canvas, which
        // drawMovieView skips by its width while still counting its 34-pixel slot, leaving a gap.
        art.credits.push_back(line[0] ? caption(heading ? 16 : 20, line, heading ? 0xFFB0B8D8 : kWhite) : Canvas(1, 1));
    }
    return art;
}

// The sky panorama seen from offset x, with twinkling stars.
void drawSky(Canvas& view, const MovieArt& art, int32_t offset, int32_t frame) {
    // Each row copies a 400-pixel window starting at column offset. offset must stay within 0..240
    // for the window to fit the 640-wide sky; every caller passes a value in that range.
    for (int32_t y = 0; y < kViewHeight; ++y)
        std::copy_n(&art.sky.pixels[static_cast<size_t>(y) * art.sky.width + offset], kViewWidth, &view.pixels[static_cast<size_t>(y) * kViewWidth]);
    for (int32_t i = 0; i < 36; ++i) {
        // Subtracting offset makes these 36 extra stars pan with the sky.
        const int32_t x = (i * 173 + 61) % 640 - offset, y = (i * 89 + 23) % 150;
        // glow runs 0..1 at a rate set by i % 5 and a phase set by i, so alpha runs 40..240 with
        // the stars out of step.
        const double glow = 0.5 + 0.5 * std::sin(frame * (0.05 + i % 5 * 0.013) + i);
        view.ellipse(x, y, 1.1, 1.1, static_cast<uint32_t>(40 + glow * 200) << 24 | 0xFFFFFF);
    }
}

// Lanterns rising from the hills: `count` of them, the first released at frame `from`, one
// every `every` frames; lantern i drifts on its own path.
void drawLanterns(Canvas& view, const MovieArt& art, int32_t frame, int32_t from, int32_t count, int32_t every, int32_t seed) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t released = from + i * every;
        // Releases happen in index order, so once one is still in the future all later ones are
        // too.
        if (frame < released) break;
        // For example, seed 3 and i = 1 give depth 0, the farthest and slowest.
        const int32_t depth = (i * 7 + seed) % 10;  // 0 far .. 9 near
        const double t = frame - released;
        const double speed = 0.12 + depth * 0.035;
        // Every lantern starts at y 214, the top of the hill strip, and rises speed pixels per
        // frame: 0.12 at depth 0 up to 0.435 at depth 9.
        const double y = 214 - t * speed;
        // x spreads over -10..409 with an 8-pixel sine sway.
        const double x = (i * 137 + seed * 59) % 420 - 10 + 8 * std::sin(t * 0.015 + i);
        // While still low (y > 150) a lantern is drawn one size larger; the index is capped at 11,
        // the last sprite.
        const Canvas& sprite = art.lanterns[static_cast<size_t>(std::min<int32_t>(depth + (y > 150 ? 1 : 0), 11))];
        // Once a lantern is fully above the top it is skipped, not treated as the end, because
        // later lanterns may still be visible.
        if (y < -sprite.height) continue;
        // Opacity flickers between 175 and 255.
        const int32_t flicker = 215 + static_cast<int32_t>(40 * std::sin(t * 0.3 + i * 1.7));
        put(view, sprite, static_cast<int32_t>(x) - sprite.width / 2, static_cast<int32_t>(y) - sprite.height / 2, flicker);
    }
}

// One picture of the movie (400 x 224, before the letterbox).
void drawMovieView(Canvas& view, const MovieArt& art, int32_t f) {
    view.fill(0xFF000000);
    // Each branch replaces level with its own fade-in and fade-out, and dim at the end applies it
    // to everything drawn in the frame.
    int32_t level = 255;  // fade to black
    // The branch bounds match the ranges in kMovieParts.
    if (f <= 449) {
        // The studio's name under a lantern.
        const int32_t opacity = static_cast<int32_t>(255 * ramp(f, 30, 120) * (1 - ramp(f, 330, 420)));
        view.verticalGradient(0xFF0A1020, 0xFF141C34);
        put(view, art.lanterns[9], kViewWidth / 2 - art.lanterns[9].width / 2, 40, opacity);
        put(view, art.studio, (kViewWidth - art.studio.width) / 2, 120, opacity);
        // The fade-out ends at 449, so the logos end in black and the next part fades up from
        // black at 450.
        level = static_cast<int32_t>(255 * ramp(f, 0, 30) * (1 - ramp(f, 420, 449)));
    } else if (f <= 3391) {
        // The sky, the moon, the lanterns, the two of them, the title.
        const int32_t pan = static_cast<int32_t>(240 * ramp(f, 450, 900));
        drawSky(view, art, pan, f);
        // 60 lanterns are released every 30 frames from frame 900; the last goes up at 2670.
        drawLanterns(view, art, f, 900, 60, 30, 3);
        if (f >= 1500 && f < 2560) {
            // The heroine slides from x 420, just past the right edge, to 230 over 90 frames, and
            // her name sits to her left.
            const int32_t heroineX = static_cast<int32_t>(420 - 190 * ramp(f, 1500, 1590));
            put(view, art.heroine[f >= 1800 ? 1 : 0], heroineX, 34, static_cast<int32_t>(255 * (1 - ramp(f, 2500, 2560))));
            put(view, art.heroineName, heroineX - art.heroineName.width - 4, 170, static_cast<int32_t>(255 * ramp(f, 1560, 1620) * (1 - ramp(f, 1940, 2000))));
        }
        if (f >= 2000 && f < 2560) {
            // The hero slides from x -120, fully off the left edge, to 50.
            const int32_t heroX = static_cast<int32_t>(-120 + 170 * ramp(f, 2000, 2090));
            put(view, art.hero, heroX, 34, static_cast<int32_t>(255 * (1 - ramp(f, 2500, 2560))));
            put(view, art.heroName, heroX + 112, 170, static_cast<int32_t>(255 * ramp(f, 2060, 2120) * (1 - ramp(f, 2440, 2500))));
        }
        // The pair seen from behind fades in over 2500..2560, the same frames in which both
        // characters fade out, so one image crosses into the other.
        if (f >= 2500 && f < 3010) put(view, art.behind, 0, 0, static_cast<int32_t>(255 * ramp(f, 2500, 2560) * (1 - ramp(f, 2950, 3010))));
        if (f >= 2980) {
            put(view, art.title, (kViewWidth - art.title.width) / 2, 62, static_cast<int32_t>(255 * ramp(f, 2980, 3070)));
            put(view, art.subtitle, (kViewWidth - art.subtitle.width) / 2, 122, static_cast<int32_t>(255 * ramp(f, 3060, 3120)));
        }
        // Frame 3391 is black, matching the fade-up of the lanterns part.
        level = static_cast<int32_t>(255 * ramp(f, 450, 540) * (1 - ramp(f, 3330, 3391)));
    } else if (f <= 4772) {
        // One lantern lit on the hill, then the sky fills with them.
        drawSky(view, art, 120, f);
        // The first lantern holds still until frame 3700 and then rises 0.16 pixels per frame, so
        // it is 48 pixels higher at frame 4000.
        const double rise = std::max(0.0, (f - 3700) * 0.16);
        // As it lights up, the lantern grows from index 4 (size 6) to index 10 (size 12).
        const Canvas& first = art.lanterns[std::min<size_t>(11, 4 + static_cast<size_t>(ramp(f, 3420, 3640) * 6))];
        put(view, first, 200 - first.width / 2, static_cast<int32_t>(196 - rise) - first.height / 2,
            static_cast<int32_t>(120 + 135 * ramp(f, 3420, 3640)));
        // 44 lanterns are released every 16 frames from 3820; the last goes up at 4508.
        drawLanterns(view, art, f, 3820, 44, 16, 11);
        put(view, art.behind, 0, 0, static_cast<int32_t>(255 * ramp(f, 4100, 4220)));
        level = static_cast<int32_t>(255 * ramp(f, 3392, 3470) * (1 - ramp(f, 4700, 4772)));
    } else {
        // The ending: the names rise past the characters under a sky of lanterns.
        drawSky(view, art, static_cast<int32_t>(240 - 240 * ramp(f, 4773, 8581)), f);
        // Releases start at 4600, before this part begins at 4773, so six lanterns are already
        // aloft on its first frame.
        drawLanterns(view, art, f, 4600, 120, 30, 7);
        // The sky and lanterns are dimmed to 170/255 before the characters and names are drawn
        // over them.
        dim(view, 170);
        put(view, art.heroine[1], 24, 30, static_cast<int32_t>(255 * ramp(f, 4900, 5000) * (1 - ramp(f, 6300, 6400))));
        put(view, art.hero, 24, 30, static_cast<int32_t>(255 * ramp(f, 6400, 6500) * (1 - ramp(f, 7900, 8000))));
        // scroll is negative before frame 4900, when every line is still below the view.
        const double scroll = (f - 4900) * 0.33;  // pixels the names have risen
        for (size_t i = 0; i < art.credits.size(); ++i) {
            const Canvas& line = art.credits[i];
            const int32_t y = static_cast<int32_t>(kViewHeight + i * 34 - scroll);
            // Gaps are skipped and only lines near the view are drawn. They are centred at x 270,
            // right of the characters at x 24.
            if (line.width > 1 && y > -40 && y < kViewHeight) put(view, line, 270 - line.width / 2, y);
        }
        put(view, art.thanks, (kViewWidth - art.thanks.width) / 2, 92, static_cast<int32_t>(255 * ramp(f, 8280, 8360)));
        level = static_cast<int32_t>(255 * ramp(f, 4773, 4860) * (1 - ramp(f, 8500, 8581)));
    }
    dim(view, level);
}

// The music under each part: a piece of the part's own, faded in and out at its edges; the
// logos have a bell over a soft chord.
std::vector<int16_t> movieMusic() {
    // The total is 8582 × 22050 / 30 = 6,307,770 samples.
    const int64_t total = int64_t{kMovieFrames} * kMovieRate / kMovieFps;
    std::vector<double> mix(static_cast<size_t>(total), 0.0);
    // Seed 0 is unused, because part 0 builds its own piece.
    const uint32_t seeds[] = {0, 41, 43, 47};
    for (size_t part = 0; part < std::size(kMovieParts); ++part) {
        const MoviePart& p = kMovieParts[part];
        const int64_t first = int64_t{p.first} * kMovieRate / kMovieFps;
        // last is exclusive (p.last + 1), so consecutive parts abut without overlapping; the logos
        // take samples 0..330749, 15 seconds.
        const int64_t last = int64_t{p.last + 1} * kMovieRate / kMovieFps;
        const int64_t length = last - first;
        std::vector<int16_t> piece;
        if (part == 0) {
            piece.assign(static_cast<size_t>(length), 0);
            const std::vector<int16_t> bell = makeEffect("chime", kMovieRate);
            for (int64_t i = 0; i < length; ++i) {
                const double t = static_cast<double>(i) / kMovieRate;
                double v = 0;
                // The three tones are each divided by 3, so their sum stays within ±1.
                for (double hz : {220.0, 277.18, 329.63}) v += std::sin(2 * 3.14159265358979 * hz * t) / 3;
                // The chord fades in over 0.5..5 s and out over 11..14.5 s, ending before the
                // 15-second part does.
                v *= 0.18 * ramp(t, 0.5, 5) * (1 - ramp(t, 11, 14.5));
                // The offset is 29,400 samples (1.33 s, frame 40), shortly after the studio's name
                // starts to fade in at frame 30.
                const int64_t b = i - kMovieRate * 4 / 3;  // the bell as the name appears
                if (b >= 0 && b < static_cast<int64_t>(bell.size())) v += bell[static_cast<size_t>(b)] / 32768.0;
                piece[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32767);
            }
        } else {
            int32_t loop = 0;
            // The count passed grows with the part: one per 1.6 seconds plus 2. The opening
            // proper's 2,162,370 samples give 63. The loop point returned is not used.
            piece = makeMusic(seeds[part], static_cast<int32_t>(length / (kMovieRate * 1.6)) + 2, kMovieRate, &loop);
        }
        // A half-second fade-in and a two-second fade-out.
        const int64_t fadeIn = kMovieRate / 2, fadeOut = kMovieRate * 2;
        // Copying stops at the shorter of part and piece, so a longer piece is cut and a shorter
        // one leaves silence.
        for (int64_t i = 0; i < length && i < static_cast<int64_t>(piece.size()); ++i) {
            // For example, i = 2756 gives gain 0.25 during the fade-in.
            const double gain = std::min({1.0, static_cast<double>(i) / fadeIn, static_cast<double>(length - i) / fadeOut});
            mix[static_cast<size_t>(first + i)] += gain * piece[static_cast<size_t>(i)] / 32768.0;
        }
    }
    std::vector<int16_t> out(mix.size());
    // The mix is clamped to ±1 and scaled to 16-bit samples.
    for (size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(mix[i], -1.0, 1.0) * 32767);
    return out;
}

}  // namespace

void movie() {
    // The art is built once; the paint lambda reaches it and view by reference, and both outlive
    // writeTestMovie.
    const MovieArt art = movieArt();
    TestMovieShape shape;
    shape.width = movie_mark::kMovieWidth;
    shape.height = movie_mark::kMovieHeight;
    shape.frames = kMovieFrames;
    shape.fps = kMovieFps;
    shape.sampleRate = kMovieRate;
    shape.channels = 1;
    shape.audioBitRate = 64000;
    shape.quantiser = 8;
    // One group of pictures every 90 frames, which is 3 seconds at 30 fps.
    shape.gopSize = 90;
    // The sound is computed in full before writing, with exactly frames × rate / fps samples.
    shape.samples = movieMusic();
    Canvas view(kViewWidth, kViewHeight);
    shape.paint = [&](int32_t frame, uint8_t* luma, int32_t lumaStride, uint8_t* cb, uint8_t* cr, int32_t chromaStride) {
        drawMovieView(view, art, frame);
        // The letterbox is black; the picture goes between its bars as BT.601 video-range YCbCr.
        for (int32_t y = 0; y < shape.height; ++y) std::memset(luma + y * lumaStride, 16, static_cast<size_t>(shape.width));
        for (int32_t y = 0; y < shape.height / 2; ++y) {
            std::memset(cb + y * chromaStride, 128, static_cast<size_t>(shape.width / 2));
            std::memset(cr + y * chromaStride, 128, static_cast<size_t>(shape.width / 2));
        }
        // The picture fills rows 38..261, leaving bars of 38 rows above and below.
        const int32_t top = movie_mark::kPictureTop;
        for (int32_t y = 0; y < kViewHeight; ++y)
            for (int32_t x = 0; x < kViewWidth; ++x) {
                const uint32_t p = view.pixels[static_cast<size_t>(y) * kViewWidth + x];
                const double r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                // The scale maps RGB 0..255 to luma 16..235; white gives 16 + 219 = 235.
                luma[(top + y) * lumaStride + x] = static_cast<uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
            }
        // Each chroma sample averages a 2 × 2 block of view pixels; top is even, so top / 2 aligns
        // the chroma rows with the luma rows.
        for (int32_t y = 0; y < kViewHeight / 2; ++y)
            for (int32_t x = 0; x < kViewWidth / 2; ++x) {
                double r = 0, g = 0, b = 0;
                for (int32_t k = 0; k < 4; ++k) {
                    const uint32_t p = view.pixels[static_cast<size_t>(2 * y + k / 2) * kViewWidth + 2 * x + k % 2];
                    r += (p >> 16 & 0xFF) / 4.0;
                    g += (p >> 8 & 0xFF) / 4.0;
                    b += (p & 0xFF) / 4.0;
                }
                // The Cb and Cr coefficients each sum to zero, so any grey gives 128 in both
                // planes.
                cb[(top / 2 + y) * chromaStride + x] = static_cast<uint8_t>(std::lround(128 + (-37.797 * r - 74.203 * g + 112 * b) / 255));
                cr[(top / 2 + y) * chromaStride + x] = static_cast<uint8_t>(std::lround(128 + (112 * r - 93.786 * g - 18.214 * b) / 255));
            }
        // Frames outside every part would keep mark 0.
        int32_t mark = 0;
        for (const MoviePart& part : kMovieParts)
            if (frame >= part.first && frame <= part.last) mark = part.mark;
        // Bits are taken most significant first into cells at kLeft + i·kCellStep in the lower bar
        // (row 280 lies past 261), and only in luma. Drawn last, the mark cannot be overwritten;
        // mark 4, binary 100, lights only the cell at x 352.
        for (int32_t i = 0; i < movie_mark::kCells; ++i)
            if (mark >> (movie_mark::kCells - 1 - i) & 1)
                for (int32_t y = 0; y < movie_mark::kCellSize; ++y)
                    std::memset(luma + (movie_mark::kTop + y) * lumaStride + movie_mark::kLeft + i * movie_mark::kCellStep, movie_mark::kLumaOn,
                                movie_mark::kCellSize);
    };
    std::string error;
    // If writing fails, the error is reported and the program exits with status 1.
    if (!writeTestMovie((outputFolder() / "all.mpg").string(), shape, &error)) {
        std::fprintf(stderr, "make_demo: all.mpg: %s\n", error.c_str());
        std::exit(1);
    }
}
