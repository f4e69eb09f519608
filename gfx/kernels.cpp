// Choosing the row kernels for this processor.
#include "gfx/kernels.h"

#include <cstdlib>
#include <cstring>

// Defined in the file compiled for AVX2.
const PixelKernels& avx2KernelTable();

// Checked once, on the first call; later calls reuse the cached answer.
const PixelKernels* avx2Kernels() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &avx2KernelTable() : nullptr;
}

const PixelKernels& activeKernels() {
    // Fixed at first use: only the exact values "scalar" and "sse2" force a table, and any other
    // value or none takes AVX2 when the processor has it, else SSE2.
    static const PixelKernels& chosen = []() -> const PixelKernels& {
        const char* wanted = std::getenv("VN_GFX_KERNELS");
        if (wanted && std::strcmp(wanted, "scalar") == 0) return scalarKernels();
        if (wanted && std::strcmp(wanted, "sse2") == 0) return sse2Kernels();
        if (const PixelKernels* avx2 = avx2Kernels()) return *avx2;
        return sse2Kernels();
    }();
    return chosen;
}
