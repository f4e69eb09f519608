// Fuzz target: a picture and its mask through lmfImageCreatePngMasked. The first two bytes give
// the length of the picture; the rest is the mask.
#include "fuzz_support.h"
#include "gfx/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size < 2 || size > INT32_MAX) return 0;
    size_t split = (size_t{data[0]} << 8 | data[1]);
    data += 2;
    size -= 2;
    if (split > size) split = size;
    StreamRef picture(lmfStreamOpenMemory(data, static_cast<int32_t>(split)));
    StreamRef mask(lmfStreamOpenMemory(data + split, static_cast<int32_t>(size - split)));
    lmfIMAGE_PNG* image = lmfImageCreatePngMasked(picture.get(), mask.get());
    if (image) {
        int32_t width = 0, height = 0;
        image->GetAlphaData(nullptr, &width, &height);
        lmfImageRelease(image);
    }
    return 0;
}
