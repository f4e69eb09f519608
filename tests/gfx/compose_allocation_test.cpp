// Composition allocates nothing after the first call: every allocation of this program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "block_rasteriser.h"
#include "gfx_test_util.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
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
    BlockRasteriser rasteriser;
    setTextRasteriser(&rasteriser);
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
    setTextRasteriser(nullptr);
}

}  // namespace
