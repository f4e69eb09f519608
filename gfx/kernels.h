// Row kernels behind the Draw operations, one table per instruction set, and their dispatch.
#pragma once

#include <cstdint>

// Every kernel works on one row. Destination rows are 24-bit blue/green/red; alpha sources are
// 32-bit blue/green/red/alpha; coverage sources hold one byte per pixel. All formulas floor.
struct PixelKernels {
    const char* name;
    // d = floor((s * (256 - t) + d * t) / 256) on every byte; t in 1..255.
    void (*blendRow24)(uint8_t* destination, const uint8_t* source, int32_t bytes, int32_t t);
    // Alpha at full strength: pixels with A = 0 are kept, else d = floor(s*A/256) + floor(d*(255-A)/256).
    void (*alphaRow)(uint8_t* destination, const uint8_t* source, int32_t pixels);
    // Attenuated alpha: A' = floor(A * (256 - t) / 256), every pixel d = floor(s*A'/256) + floor(d*(255-A')/256); t in 1..255.
    void (*alphaRowFaded)(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t t);
    // Additive: d = min(255, d + floor(s * f / 256)); f in 1..256, source alpha ignored.
    void (*alphaRowAdditive)(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t f);
    // Text: k = coverage, or lmfBlendTable[t][k] when t != 0; d = floor((c*k + d*(255-k)) / 256)
    // with c the channel of colour (0x00RRGGBB); t in 0..256.
    void (*textRow)(uint8_t* destination, const uint8_t* coverage, int32_t pixels, uint32_t colour, int32_t t);
    // Darkening: d = floor(d * level / 256) on every byte; level in 0..256.
    void (*darkenRow)(uint8_t* destination, int32_t bytes, int32_t level);
    // Presenting: 24-bit blue/green/red pixels to 32-bit 0x00RRGGBB words; reads only the row's bytes.
    void (*widenRow24)(uint32_t* destination, const uint8_t* source, int32_t pixels);
};

const PixelKernels& scalarKernels();
const PixelKernels& sse2Kernels();
// Null when the processor (or the build) lacks AVX2.
const PixelKernels* avx2Kernels();
// The fastest table this processor runs; VN_GFX_KERNELS=scalar|sse2|avx2 overrides.
const PixelKernels& activeKernels();
