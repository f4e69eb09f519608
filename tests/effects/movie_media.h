// Test movies made with FFmpeg's encoders: MPEG-1 video with MP2 sound in an MPEG program stream,
// each picture carrying its frame number as a bar code (and as digits for a person looking).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TestMovieShape {
    int32_t width = 208;  // 13 macroblocks: one per bit of the bar code
    int32_t height = 128;
    int32_t frames = 100;
    int32_t fps = 30;
    bool audio = true;
    int32_t sampleRate = 44100;
    int32_t channels = 2;
    int32_t audioBitRate = 128000;
    int32_t quantiser = 2;  // MPEG-1 qscale: higher is smaller and coarser
    int32_t gopSize = 15;   // pictures from one key picture to the next
    // Optional: paints over the frame-number picture (YUV 4:2:0 planes; it may replace it whole)
    // and gives the tone of the sound under each frame (0 for silence). Without them the tone is
    // 440 Hz throughout.
    std::function<void(int32_t frame, uint8_t* luma, int32_t lumaStride, uint8_t* cb, uint8_t* cr, int32_t chromaStride)>
        paint;
    std::function<double(int32_t frame)> toneHz;
    // Optional: the sound itself, mono at sampleRate and the same on every channel (silence past
    // its end), in place of the tones.
    std::vector<int16_t> samples;
};

// Writes the movie; false (reason in error) when an encoder or the muxer fails.
bool writeTestMovie(const std::string& path, const TestMovieShape& shape, std::string* error);

// The bar code: 13 bits, most significant first, as equal columns across the picture's upper
// half, white for 1, on black. readFrameNumber reads it back from an 800 x 600 picture
// (0x00RRGGBB, rows top-down) the movie was scaled to; -1 when the picture is not the movie's
// (its bottom-left corner is not black).
inline constexpr int32_t kFrameCodeBits = 13;
int32_t readFrameNumber(const uint32_t* pixels);
