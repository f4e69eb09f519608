// Writes seed corpora for the graphics fuzz targets into DIR/png, DIR/png_masked and DIR/bmp: small
// valid pictures, and pictures whose headers claim more than their data holds.
// Usage: fuzz_gfx_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/hostile_pictures.h"
#include "gfx/png_writer.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The masked target's input: two bytes of picture length, the picture, then the mask.
std::vector<uint8_t> maskedInput(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& mask) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(picture.size() >> 8), static_cast<uint8_t>(picture.size())};
    out.insert(out.end(), picture.begin(), picture.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_gfx_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    const std::vector<uint8_t> picture = rgbaPng(5, 4, [](int x, int y) { return 0x80000000u | (x * 40u) << 16 | y * 50u; });
    const std::vector<uint8_t> mask = rgbaPng(5, 4, [](int x, int) { return 0xFF000000u | x * 60u; });
    write(root / "png", "valid_rgba", picture);
    write(root / "png_masked", "valid_pair", maskedInput(picture, mask));
    for (const hostile::Sample& sample : hostile::greedyPngs()) {
        write(root / "png", sample.name, sample.bytes);
        // Big claims are kept for the masked target only where the two-byte length can say them.
        if (sample.bytes.size() < 65536) {
            write(root / "png_masked", sample.name + "_picture", maskedInput(sample.bytes, mask));
            write(root / "png_masked", sample.name + "_mask", maskedInput(picture, sample.bytes));
        }
    }
    write(root / "bmp", "valid_24", hostile::bmpHeaderOnly(2, 2, 24, 16));
    write(root / "bmp", "valid_8", hostile::bmpHeaderOnly(4, 1, 8, 4));
    for (const hostile::Sample& sample : hostile::overflowingBmps()) write(root / "bmp", sample.name, sample.bytes);
    return 0;
}
