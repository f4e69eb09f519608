// make_demo's output folder, member lists and caption fonts.
#include "demo/output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "gfx/text.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;

// Starts as an empty path, and an empty path joined with a name is just the name, so files made
// before setOutputFolder land in the working directory.
fs::path outDir;
// Being a std::map, the lists are written out in archive-name order, while each archive's lines
// keep the order the members were made; a file made twice is listed twice.
std::map<std::string, std::vector<std::string>> lists;  // archive -> "file=mode"

// Fonts of the game's face by height, made on first use and freed by releaseFonts.
std::map<int32_t, GameFont*> fonts;

// The stream is checked once, after the write, which also catches a failed open because writing to
// a failed stream does nothing and leaves it failed.
void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(outDir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", (outDir / name).c_str());
        std::exit(1);
    }
}

}  // namespace

void setOutputFolder(const fs::path& folder) { outDir = folder; }

const fs::path& outputFolder() { return outDir; }

void member(const std::string& archive, const std::string& file, const std::string& mode, const std::vector<uint8_t>& bytes) {
    writeFile(file, bytes);
    // The member is listed only after writeFile returns, and writeFile ends the program on
    // failure, so a listed file always exists on disk.
    lists[archive].push_back(file + "=" + mode);
}

void png(const std::string& archive, const std::string& name, const Canvas& canvas, const std::string& mode) {
    // Pixels are 0xAARRGGBB, so the top byte is alpha; an empty canvas counts as opaque.
    bool opaque = std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
    member(archive, name + ".png", mode, encodePngImage(canvas, opaque));
}

void maskedPng(const std::string& archive, const std::string& name, const Canvas& canvas) {
    member(archive, name + ".png", "stored", encodePngImage(opaqueCopy(canvas), true));
    member(archive, name + "@.png", "lze", encodePngImage(alphaMask(canvas), true));
}

std::string setName(const std::string& set, int32_t index) {
    char buffer[64];
    // "%02d" pads to at least two digits, so 100 gives "menu_100"; a set name over 61 characters
    // is cut short by the buffer.
    std::snprintf(buffer, sizeof buffer, "%s%02d", set.c_str(), index);
    return buffer;
}

void writeMemberLists() {
    for (const auto& [archive, files] : lists) {
        // Each list is rewritten in text mode; a list file that cannot be opened is skipped
        // without a message.
        std::ofstream out(outDir / (archive + ".list"));
        for (const std::string& line : files) out << line << '\n';
    }
}

void releaseFonts() {
    for (auto& [height, f] : fonts) deleteGameFont(f);
    // Clearing the map lets a later font() call build a fresh font for the same height.
    fonts.clear();
}

GameFont* font(int32_t height) {
    // operator[] inserts a null entry for a new height, and the reference lets the created font be
    // stored in place.
    GameFont*& f = fonts[height];
    if (!f) {
        std::string face;
        // The face name goes to the font call in the GBK code page; utf8ToGbk's result is not
        // checked here.
        utf8ToGbk("黑体", face);
        f = createGameFont(face.c_str(), height, false);
        if (!f) {
            std::fprintf(stderr, "make_demo: no font for the captions\n");
            std::exit(1);
        }
    }
    return f;
}
