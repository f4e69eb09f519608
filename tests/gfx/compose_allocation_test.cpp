// Composition allocates nothing after the first call, and a picture that claims more than it
// holds costs memory in proportion to its own size: every allocation of this program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "gfx_test_util.h"
#include "hostile_pictures.h"
#include "support/fatal_capture.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<long long> allocatedBytes{0};
}  // namespace

// The replaced operators pair malloc with free; GCC's check sees only the names new and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    ++allocations;
    allocatedBytes += static_cast<long long>(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ComposeAllocation, NoneAfterTheFirstComposition) {
    lmfSCREEN* screen = lmfScreenCreate(200, 150, -1);
    lmfSCREEN* layer = lmfScreenCreate(60, 60, -1);
    auto add = [](lmfSCREEN* on, lmfIMAGE* image, int x, int y, int z) {
        lmfSPRITE* sprite = on->AddSprite(x, y, z, image, 0);
        lmfImageRelease(image);
        return sprite;
    };
    add(screen, lmfImageCreateFill(200, 150, 1, -1), 0, 0, 0);
    lmfSPRITE* picture = add(screen, makeAlpha(50, 40, [](int x, int y) { return static_cast<uint32_t>((x * y) << 20 | x); }), 10, 10, 5);
    add(screen, makeSolid24(30, 30, 0x336699), 100, 20, 4);
    GameFont* font = createGameFont("\xBA\xDA\xCC\xE5", 16, false);
    lmfSPRITE* text = add(screen, lmfImageCreateText(font, "Text \xBA\xDA", 0xFFFFFF, false), 20, 120, 9);
    lmfImageRetain(layer);
    lmfSPRITE* layerSprite = add(screen, layer, 120, 80, 7);
    lmfSPRITE* inner = add(layer, makeAlpha(20, 20, [](int, int) { return 0x80FF0000u; }), 5, 5, 1);
    lmfSPRITE* turned = add(screen, makeSolid24(16, 16, 0xFFFFFF), 60, 60, 6);
    turned->rotation = 30;

    lmfRECT all{0, 0, 200, 150};
    lmfScreenInvalidate(screen, &all);
    lmfScreenUpdateArea(screen, nullptr);
    lmfScreenCompose(screen);

    EXPECT_GT(allocations.exchange(0), 0) << "the counter sees the set-up's allocations";
    for (int frame = 0; frame < 10; ++frame) {
        lmfSpriteMove(picture, 10 + frame, 12);
        lmfSpriteSetTransparency(text, frame * 20);
        lmfSpriteMove(inner, frame, frame);
        lmfSpriteSetTransparency(layerSprite, frame % 2 ? -100 : 50);
        turned->rotation += 10;
        lmfScreenInvalidate(screen, &all);
        lmfScreenUpdateArea(screen, nullptr);
        lmfScreenCompose(screen);
    }
    EXPECT_EQ(allocations.load(), 0);

    lmfImageRelease(screen);
    lmfImageRelease(layer);
    deleteGameFont(font);
}

// Headers that claim up to 2 GB of pixels over a few bytes, or a few rows of data: the decoder
// refuses them having allocated no more than a small multiple of the input.
TEST(PictureAllocation, AClaimCostsMemoryInProportionToTheData) {
    FatalCapture capture;
    for (const hostile::Sample& sample : hostile::greedyPngs()) {
        StreamRef stream(lmfStreamOpenMemory(sample.bytes.data(), static_cast<int32_t>(sample.bytes.size())));
        allocatedBytes = 0;
        lmfIMAGE_PNG* image = lmfImageCreatePng(stream.get());
        const long long used = allocatedBytes.load();
        EXPECT_EQ(image, nullptr) << sample.name;
        if (image) lmfImageRelease(image);
        EXPECT_LE(used, 16 * static_cast<long long>(sample.bytes.size()) + (1 << 20))
            << sample.name << ": " << sample.bytes.size() << " bytes of input";
    }
}

}  // namespace
