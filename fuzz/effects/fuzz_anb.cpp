// Fuzz target: animation files. An even first byte sends the rest through the LZE decoder and
// the reader, as the game opens them; an odd one gives the rest to the reader as decoded bytes.
#include <cstddef>
#include <cstdint>

#include "effects/animation.h"
#include "fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size < 1 || size > (1u << 20)) return 0;
    const bool decoded = data[0] & 1;
    ++data;
    --size;
    AnimationFile file;
    std::string error;
    bool ok = false;
    if (decoded) {
        ok = parseAnimationFile({data, size}, &file, &error);
    } else {
        StreamRef stream(lmfStreamOpenMemory(data, static_cast<int32_t>(size)));
        ok = readAnimationFile(stream.get(), &file, &error);
    }
    // What a refused file leaves is never used; what an accepted one holds must be within its rules.
    if (ok) {
        if (file.frames.empty()) __builtin_trap();
        for (const AnimationFrame& frame : file.frames)
            if (frame.image.size() > kAnimationImageLineMax || frame.sound.size() > kAnimationTextLineMax)
                __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
