// Shared by the demo game's end-to-end tests: play the demo headless in vnplayer with an input
// script, read back its screenshots and compare them with the digests of pictures a person
// checked.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/system_file.h"
#include "res/lze.h"
#include "support/run_program.h"

namespace demo_run {

namespace fs = std::filesystem;

struct DemoRun {
    ProgramResult result;
    std::map<int32_t, std::vector<uint8_t>> shots;  // RGB rows of each screenshot
    std::string audio;
    std::string systemFile;
    fs::path saveDir;
};

struct DemoOptions {
    std::string input;                  // file name in demo/
    std::string start;                  // --start scene, or empty for the title
    int32_t frames = 9000;
    std::vector<int32_t> shotFrames;
    fs::path saveDir;                   // empty: a fresh folder beside the run's output
    std::vector<std::string> extraArgs;
    fs::path dataDir;                   // empty: the demo's own archives
    std::vector<std::string> wrapper;   // a program and its arguments that run vnplayer (its path and arguments follow)
};

inline std::vector<uint8_t> readPngRgb(const fs::path& path, int* width, int* height) {
    std::vector<uint8_t> rgb;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return rgb;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_strip_alpha(png);
    png_set_expand(png);
    png_read_update_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    const size_t rowBytes = png_get_rowbytes(png, info);
    rgb.resize(rowBytes * static_cast<size_t>(*height));
    for (int y = 0; y < *height; ++y) png_read_row(png, rgb.data() + rowBytes * static_cast<size_t>(y), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rgb;
}

// FNV-1a, 64 bits, of the pixels.
inline std::string digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The persistent data a run left in its system.sav.
inline PersistentData savedData(const DemoRun& run) {
    std::vector<uint8_t> decoded;
    EXPECT_TRUE(lzeDecodeStrict({reinterpret_cast<const uint8_t*>(run.systemFile.data()), run.systemFile.size()}, decoded).ok());
    decodeSystemData(decoded);
    return persistentData();
}

// Plays the demo into out/ (screenshots frameN.png, sound.wav, the save folder).
inline DemoRun playDemo(const fs::path& out, const DemoOptions& options) {
    fs::create_directories(out);
    DemoRun run;
    run.saveDir = options.saveDir.empty() ? out / "saves" : options.saveDir;
    fs::create_directories(run.saveDir);
    const std::string dataDir = options.dataDir.empty() ? std::string(VN_DEMO_DIR) : options.dataDir.string();
    std::vector<std::string> args = {"--headless", "--virtual-time", "--data", dataDir, "--save-dir",
                                     run.saveDir.string(), "--input",
                                     std::string(VN_DEMO_SOURCE_DIR) + "/" + options.input, "--frames",
                                     std::to_string(options.frames), "--audio-capture", (out / "sound.wav").string()};
    if (!options.start.empty()) {
        args.push_back("--start");
        args.push_back(options.start);
    }
    for (int32_t frame : options.shotFrames) {
        args.push_back("--screenshot");
        args.push_back(std::to_string(frame) + ":" + (out / ("frame" + std::to_string(frame) + ".png")).string());
    }
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    if (options.wrapper.empty()) {
        run.result = runProgram("vnplayer", args, out);
    } else {
        std::vector<std::string> wrapped(options.wrapper.begin() + 1, options.wrapper.end());
        wrapped.push_back(binDir() + "/vnplayer");
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        run.result = runProgram(options.wrapper.front(), wrapped, out);
    }
    for (int32_t frame : options.shotFrames) {
        int w = 0, h = 0;
        run.shots[frame] = readPngRgb(out / ("frame" + std::to_string(frame) + ".png"), &w, &h);
        if (!run.shots[frame].empty()) {
            EXPECT_TRUE(w == 800 && h == 600) << frame;
        }
    }
    run.audio = readFileText(out / "sound.wav");
    run.systemFile = readFileText(run.saveDir / "system.sav");
    return run;
}

// "frame digest" lines of a file in tests/demo; '#' starts a comment line.
inline std::map<int32_t, std::string> expectedDigests(const std::string& fileName) {
    std::map<int32_t, std::string> expected;
    std::istringstream in(readFileText(fs::path(VN_DEMO_TEST_DIR) / fileName));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int32_t frame = 0;
        std::string hash;
        if (fields >> frame >> hash) expected[frame] = hash;
    }
    return expected;
}

// Every screenshot of the run was taken and matches its digest in the file.
inline void expectShotsMatch(const DemoRun& run, const std::string& fileName) {
    const std::map<int32_t, std::string> expected = expectedDigests(fileName);
    for (const auto& [frame, pixels] : run.shots) {
        if (pixels.empty()) {
            ADD_FAILURE() << "no screenshot at frame " << frame;
            continue;
        }
        const auto it = expected.find(frame);
        const std::string actual = digest(pixels);
        if (it == expected.end()) ADD_FAILURE() << "frame " << frame << " has no expected digest in " << fileName << "; it is " << actual;
        else EXPECT_EQ(actual, it->second) << "frame " << frame << " of " << fileName;
    }
}

}  // namespace demo_run
