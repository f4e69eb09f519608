// Presenting a frame: our copy of a 24-bit bottom-up picture into the window's picture, beside
// SDL_ConvertPixels doing the same conversion (top-down); and the cost of one empty lmfWait pass.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/window.h"

namespace {

// Rows are packed with no padding: three bytes per pixel times the client width.
constexpr int32_t kStride = kClientWidth * 3;

std::vector<uint8_t> noisePicture() {
    // Bytes come from a fixed multiply-add state, each taking bits 16 to 23 of the step, so every
    // run converts the same picture.
    std::vector<uint8_t> bits(static_cast<size_t>(kStride) * kClientHeight);
    uint32_t state = 12345;
    for (uint8_t& byte : bits) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bits;
}

lmfWINDOW* benchWindow() {
    // The window is made on the first call and reused by every benchmark; setenv with 0 as last
    // argument keeps an SDL_VIDEODRIVER already set in the environment.
    static lmfWINDOW* window = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        WindowDesc desc;
        lmfWindowDefaults(&desc);
        return lmfCreateWindow(&desc);
    }();
    return window;
}

void BM_BlitBitsFullFrame(benchmark::State& state) {
    const std::vector<uint8_t> bits = noisePicture();
    lmfWINDOW* window = benchWindow();
    const lmfRECT all{0, 0, kClientWidth, kClientHeight};
    for (auto _ : state) {
        // The DC is taken and released inside the loop, so their cost is part of each timed frame.
        lmfDC* dc = lmfGetDC(window);
        lmfBlitBits(dc, all, bits.data(), kClientWidth, kClientHeight, kStride);
        benchmark::DoNotOptimize(lmfWindowPicture(window));
        lmfReleaseDC(window, dc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStride * kClientHeight);
}
BENCHMARK(BM_BlitBitsFullFrame);

void BM_SdlConvertPixelsFullFrame(benchmark::State& state) {
    const std::vector<uint8_t> bits = noisePicture();
    std::vector<uint32_t> target(static_cast<size_t>(kClientWidth) * kClientHeight);
    for (auto _ : state) {
        // Same size and source stride as the blit, but SDL reads the BGR24 rows top-down into
        // 32-bit pixels.
        SDL_ConvertPixels(kClientWidth, kClientHeight, SDL_PIXELFORMAT_BGR24, bits.data(), kStride,
                          SDL_PIXELFORMAT_RGB888, target.data(), kClientWidth * 4);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStride * kClientHeight);
}
BENCHMARK(BM_SdlConvertPixelsFullFrame);

void BM_WaitOnePass(benchmark::State& state) {
    benchWindow();
    // Each iteration is one lmfWait(0, nullptr) call, made after the window exists.
    for (auto _ : state) benchmark::DoNotOptimize(lmfWait(0, nullptr));
}
BENCHMARK(BM_WaitOnePass);

}  // namespace

BENCHMARK_MAIN();
