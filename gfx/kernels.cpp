// Choosing the row kernels for this processor.
#include "gfx/kernels.h"

#include <cstdlib>
#include <cstring>

const PixelKernels& sse2Kernels() { return scalarKernels(); }
const PixelKernels* avx2Kernels() { return nullptr; }

const PixelKernels& activeKernels() {
    static const PixelKernels& chosen = [&]() -> const PixelKernels& {
        const char* wanted = std::getenv("VN_GFX_KERNELS");
        if (wanted && std::strcmp(wanted, "scalar") == 0) return scalarKernels();
        if (wanted && std::strcmp(wanted, "sse2") == 0) return sse2Kernels();
        if (const PixelKernels* avx2 = avx2Kernels()) return *avx2;
        return sse2Kernels();
    }();
    return chosen;
}
