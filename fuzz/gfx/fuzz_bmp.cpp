// Fuzz target: BMP data (save-file thumbnails are user-writable) through lmfImageCreateBmp,
// then drawn onto a small screen.
#include "fuzz_support.h"
#include "gfx/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size > (1u << 20)) return 0;
    StreamRef stream(lmfStreamOpenMemory(data, static_cast<int32_t>(size)));
    lmfIMAGE_BMP* image = lmfImageCreateBmp(stream.get());
    if (image) {
        lmfIMAGE target(41, 17);
        image->Draw(&target, -2, -2, {0, 0, image->width, image->height}, 0);
        image->Draw(&target, 3, 1, {0, 0, image->width, image->height}, 77);
        lmfImageRelease(image);
    }
    return 0;
}
