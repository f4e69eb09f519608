// Test movies made with FFmpeg's encoders: MPEG-1 video with MP2 sound in an MPEG program stream,
// each picture carrying its frame number as a bar code (and as digits for a person looking).
#pragma once

#include <cstdint>
#include <string>

struct TestMovieSpec {
    int32_t width = 208;  // 13 macroblocks: one per bit of the bar code
    int32_t height = 128;
    int32_t frames = 100;
    int32_t fps = 30;
    bool audio = true;
};

// Writes the movie; false (reason in error) when an encoder or the muxer fails.
bool writeTestMovie(const std::string& path, const TestMovieSpec& spec, std::string* error);

// The bar code: 13 bits, most significant first, as equal columns across the picture's upper
// half, white for 1, on black. readFrameNumber reads it back from an 800 x 600 picture
// (0x00RRGGBB, rows top-down) the movie was scaled to; -1 when the picture is not the movie's
// (its bottom-left corner is not black).
inline constexpr int32_t kFrameCodeBits = 13;
int32_t readFrameNumber(const uint32_t* pixels);
