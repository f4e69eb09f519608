// Game data for the effects tests and benchmarks, made in code: particle pictures, plain
// pictures and animation files, packed as an archive.
#pragma once

#include <string>
#include <vector>

#include "gfx/png_writer.h"
#include "res/archive_writer.h"

// An .anb frame as the tests write it.
struct AnbFrame {
    std::string image;
    uint16_t duration;
    int16_t x, y;
    std::string sound;
};

// The decoded bytes of an animation file.
inline std::vector<uint8_t> anbBytes(const std::string& mode, const std::vector<AnbFrame>& frames) {
    std::vector<uint8_t> out(mode.begin(), mode.end());
    out.push_back('\n');
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(static_cast<uint16_t>(frames.size()));
    for (const AnbFrame& frame : frames) {
        out.insert(out.end(), frame.image.begin(), frame.image.end());
        out.push_back('\n');
        put16(frame.duration);
        put16(static_cast<uint16_t>(frame.x));
        put16(static_cast<uint16_t>(frame.y));
        out.insert(out.end(), frame.sound.begin(), frame.sound.end());
        out.push_back('\n');
    }
    return out;
}

// The game data: every particle picture, plain pictures "red", "blue" (40 x 30) and "grey"
// (800 x 600), and animation files.
inline std::vector<ArchiveMemberInput> effectsGameData() {
    std::vector<ArchiveMemberInput> members;
    auto png = [&](const std::string& name, int w, int h, auto colourAt) {
        members.push_back({name + ".png", rgbaPng(w, h, colourAt), EncodeMode::Stored});
    };
    // Snow: scattered flakes of three sizes on a transparent picture.
    for (int k = 0; k < 3; ++k)
        png("snow" + std::to_string(k), 800, 600, [k](int x, int y) {
            const int cellX = x / 40, cellY = y / 40;
            const int cx = cellX * 40 + (cellX * 17 + cellY * 29 + k * 11) % 30 + 5;
            const int cy = cellY * 40 + (cellX * 23 + cellY * 13 + k * 7) % 30 + 5;
            const int r = k + 1;
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r ? 0xFFFFFFFFu : 0u;
        });
    // Cherry sheets: frames of pink petals that turn as the frames go.
    const int sizes[6] = {16, 16, 16, 9, 9, 6};
    for (int s = 0; s < 6; ++s) {
        const int size = sizes[s];
        png("CherryBlossom" + std::to_string(s), size * 4, size, [size](int x, int y) {
            const int frame = x / size, u = x % size - size / 2, v = y - size / 2;
            const int a = frame % 2 ? u * u * 2 + v * v : u * u + v * v * 2;
            return a <= size * size / 4 ? 0xFFFFB0C8u : 0u;
        });
    }
    png("rain_h", 800, 1200, [](int x, int y) { return (x * 3 + y) % 97 == 0 && y % 13 < 9 ? 0xA0C0D0FFu : 0u; });
    for (int i = 1; i <= 3; ++i)
        png("kira" + std::to_string(i), 800, 600, [i](int x, int y) {
            const int dx = x - 200 * i, dy = y - 150 * i;
            const int d = dx * dx + dy * dy;
            return d < 2500 ? 0xFF000000u | (0x404020u * (3 - d / 1000)) : 0xFF000000u;
        });
    png("red", 40, 30, [](int, int) { return 0xFFFF0000u; });
    png("blue", 40, 30, [](int, int) { return 0xFF0000FFu; });
    png("green", 40, 30, [](int, int) { return 0xFF00FF00u; });
    png("grey", 800, 600, [](int x, int y) { return 0xFF000000u | ((x / 8 + y / 8) % 2 ? 0x707070u : 0x909090u); });
    auto anb = [&](const std::string& name, const std::string& mode, const std::vector<AnbFrame>& frames) {
        members.push_back({name + ".anb", lzeCompress(anbBytes(mode, frames)), EncodeMode::Stored});
    };
    anb("threeloop", "loop", {{"red", 60, 0, 0, "se1"}, {"blue", 60, 10, 0, ""}, {"green", 120, 20, 0, ""}});
    anb("threedel", "delete", {{"red", 60, 0, 0, ""}, {"blue", 60, 10, 0, ""}, {"green", 60, 20, 0, ""}});
    anb("oneend", "end", {{"blue", 60, 7, 9, ""}});
    anb("zero", "end", {{"red", 0, 0, 0, ""}, {"blue", 0, 0, 0, ""}, {"green", 60, 0, 0, ""}});
    anb("badmode", "forever", {{"red", 60, 0, 0, ""}});
    anb("noimage", "end", {{"red", 60, 0, 0, ""}, {"nosuch", 60, 0, 0, ""}});
    return members;
}

// The game data as a version 2 archive ("CherryBlossom0.png" is longer than a version 0 key).
inline std::vector<uint8_t> effectsArchive() {
    std::vector<uint8_t> built;
    std::string error;
    ArchiveBuildOptions options;
    options.version = 2;
    if (!buildArchive(effectsGameData(), options, built, error)) built.clear();
    return built;
}
