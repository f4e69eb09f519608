// The table of functions the movie decoding module (vn_movie_ffmpeg.so) hands out, and how the
// platform layer finds and loads it. FFmpeg and the ~140 libraries behind it are only mapped into
// the process when the first movie is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// Raised whenever the table changes; a module of another version is refused.
#define VN_MOVIE_MODULE_VERSION 1
#define VN_MOVIE_MODULE_FILE "vn_movie_ffmpeg.so"
#define VN_MOVIE_MODULE_ENTRY "vn_movie_module"

typedef struct VnMovie VnMovie;

typedef struct VnMovieModule {
    uint32_t version;
    // Null when the file cannot be opened or decoded; pictures come out at width x height.
    VnMovie* (*open)(const char* path, int32_t width, int32_t height);
    void (*close)(VnMovie* movie);
    double (*frameRate)(const VnMovie* movie);
    int32_t (*hasAudio)(const VnMovie* movie);
    int32_t (*audioRate)(const VnMovie* movie);
    int32_t (*audioChannels)(const VnMovie* movie);
    // Non-zero when the next video frame returned is frame `frame`.
    int32_t (*seekToFrame)(VnMovie* movie, int64_t frame);
    // The next frame's number, or MovieDecoder::kEndOfFile / kError.
    int64_t (*nextFrame)(VnMovie* movie, uint8_t* pixels, int32_t stride);
    // Moves up to `frames` sample frames into out (room for frames * audioChannels samples);
    // returns the sample frames moved.
    int32_t (*takeAudio)(VnMovie* movie, int16_t* out, int32_t frames);
} VnMovieModule;

// The module's one export. `trace` receives the module's diagnostics (one line each, no newline).
typedef const VnMovieModule* (*VnMovieModuleEntry)(uint32_t version, void (*trace)(const char* line));
}

// Tries each candidate (a path, or a bare file name for the loader's own search) in order and
// returns the first module that loads and has the expected version. Null with `error` naming
// every candidate and why it failed otherwise. The module stays loaded for the process's life.
const VnMovieModule* loadMovieModule(const std::vector<std::string>& candidates, std::string& error);

// Where the module is looked for: beside the running program, then in ../lib/vnplayer from it
// (the installed layout), then by the loader's search path.
std::vector<std::string> movieModuleCandidates();
