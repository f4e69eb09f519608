// lmfBlendTable: built for its first user, freed with its last.
#include <memory>

#include "gfx/image.h"

// Row t, entry a holds a - a * t / 256, which is a scaled by (256 - t) / 256. With t 64 and a 200
// it holds 150.
BlendTableRow* lmfBlendTable = nullptr;

namespace {
int blendTableUserCount = 0;
std::unique_ptr<BlendTableRow[]> blendTableStorage;
}  // namespace

void blendTableAddUser() {
    if (blendTableUserCount++ == 0) {
        blendTableStorage.reset(new BlendTableRow[257]);
        for (int t = 0; t <= 256; ++t)
            for (int a = 0; a <= 256; ++a) blendTableStorage[t][a] = static_cast<uint8_t>(a - (a * t) / 256);
        lmfBlendTable = blendTableStorage.get();
    }
}

void blendTableRemoveUser() {
    // The guard keeps an unmatched remove from driving the count below zero.
    if (blendTableUserCount > 0 && --blendTableUserCount == 0) {
        lmfBlendTable = nullptr;
        blendTableStorage.reset();
    }
}

int blendTableUsers() { return blendTableUserCount; }
