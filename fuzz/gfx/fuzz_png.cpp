// Fuzz target: one PNG picture through lmfImageCreatePng, then drawn onto a small screen.
#include "fuzz_support.h"
#include "gfx/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size > INT32_MAX) return 0;
    StreamRef stream(lmfStreamOpenMemory(data, static_cast<int32_t>(size)));
    lmfIMAGE_PNG* image = lmfImageCreatePng(stream.get());
    if (image) {
        lmfIMAGE target(37, 23);
        image->Draw(&target, -3, 5, {0, 0, image->width, image->height}, 0);
        image->Draw(&target, 2, -1, {1, 1, image->width, image->height}, 100);
        lmfImageRelease(image);
    }
    return 0;
}
