// Writes a seed corpus for the WAVE fuzz target into DIR/wave: a small valid file, and formats
// whose channel and bit counts are absurd. Usage: fuzz_sound_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/hostile_waves.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_sound_seeds DIR\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "wave";
    fs::create_directories(folder);
    std::vector<hostile::WaveSample> samples = hostile::absurdWaves();
    samples.push_back({"valid_stereo", hostile::waveWithFormat(2, 16, 400)});
    samples.push_back({"valid_widest_frame", hostile::waveWithFormat(8, 65535, 65535 + 5)});
    for (const hostile::WaveSample& sample : samples) {
        std::ofstream out(folder / sample.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(sample.bytes.data()), static_cast<std::streamsize>(sample.bytes.size()));
    }
    return 0;
}
