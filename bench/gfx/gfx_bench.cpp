// Compositing speed: our alpha Draw beside pixman's OVER, the 24-bit copy beside memcpy, the row
// kernels of each instruction set, and a typical scene composed in full. Rates in pixels per second.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "gfx/kernels.h"
#include "gfx/screen.h"
#include "gfx/text.h"

namespace {

// Every benchmark here works on one 800 x 600 frame, so the items-per-second rates are pixels per
// second; kPixels is widened to 64 bits so its products with the iteration count are computed in
// 64 bits.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

// A picture with varied colour and alpha: soft edges, transparent holes and opaque areas.
lmfIMAGE_ALPHA* makePicture(int width, int height, uint32_t seed) {
    // The seed fixes the random sequence, so two calls with the same seed give the same picture;
    // seed 1 is used by the alpha Draw, pixman and row kernel runs so they all see identical
    // pixels.
    auto* image = new lmfIMAGE_ALPHA(width, height);
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i) {
        uint8_t* p = image->pixels + 4 * i;
        p[0] = static_cast<uint8_t>(random());
        p[1] = static_cast<uint8_t>(random());
        p[2] = static_cast<uint8_t>(random());
        // A quarter of the pixels get alpha 0, a quarter 255 and half a random alpha, so fully
        // transparent, opaque and partial blending all occur in one picture.
        const uint32_t pick = random() % 4;
        p[3] = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(random());
    }
    return image;
}

lmfIMAGE* makeScreenImage() {
    auto* image = new lmfIMAGE(kWidth, kHeight);
    // Every byte is 0x40, so the destination starts as the same uniform grey on every run.
    std::memset(image->pixels, 0x40, image->byteSize);
    return image;
}

void BM_AlphaDraw(benchmark::State& state) {
    lmfIMAGE_ALPHA* picture = makePicture(kWidth, kHeight, 1);
    lmfIMAGE* screen = makeScreenImage();
    for (auto _ : state) {
        // ClobberMemory after each Draw keeps the compiler from treating the writes to screen as
        // dead.
        picture->Draw(screen, 0, 0, {0, 0, kWidth, kHeight}, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    // The label records which kernel table activeKernels picked, so results from different
    // processors can be told apart.
    state.SetLabel(activeKernels().name);
    lmfImageRelease(picture);
    lmfImageRelease(screen);
}
BENCHMARK(BM_AlphaDraw);

// The same picture (premultiplied, as pixman wants it) OVER the same 24-bit destination.
void BM_PixmanOver(benchmark::State& state) {
    lmfIMAGE_ALPHA* picture = makePicture(kWidth, kHeight, 1);
    // Each colour channel is multiplied by alpha with integer division by 255 and packed as
    // a8r8g8b8 with p[2] as red and p[0] as blue; e.g. alpha 128 and channel 200 give 200 * 128 /
    // 255 = 100.
    std::vector<uint32_t> premultiplied(kPixels);
    for (int64_t i = 0; i < kPixels; ++i) {
        const uint8_t* p = picture->pixels + 4 * i;
        const uint32_t a = p[3];
        premultiplied[i] = a << 24 | (p[2] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[0] * a / 255);
    }
    lmfIMAGE* screen = makeScreenImage();
    // The source stride is kWidth * 4 bytes for the packed vector; the destination wraps the
    // screen's own pixels and stride, so pixman writes into the same 24-bit buffer layout the
    // alpha Draw uses.
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, premultiplied.data(), kWidth * 4);
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_r8g8b8, kWidth, kHeight,
                                                           reinterpret_cast<uint32_t*>(screen->pixels), screen->stride);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    pixman_image_unref(source);
    pixman_image_unref(destination);
    lmfImageRelease(picture);
    lmfImageRelease(screen);
}
BENCHMARK(BM_PixmanOver);

void BM_Draw24(benchmark::State& state) {
    lmfIMAGE* picture = makeScreenImage();
    lmfIMAGE* screen = makeScreenImage();
    // The argument is the transparency handed to Draw, run once with 0 and once with 128.
    const int32_t transparency = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        picture->Draw(screen, 0, 0, {0, 0, kWidth, kHeight}, transparency);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    lmfImageRelease(picture);
    lmfImageRelease(screen);
}
BENCHMARK(BM_Draw24)->Arg(0)->Arg(128);

void BM_Memcpy(benchmark::State& state) {
    // Copies as many bytes as a 24-bit 800 x 600 picture holds, with stride24 giving the row size,
    // so its rate lines up with BM_Draw24.
    std::vector<uint8_t> from(stride24(kWidth) * kHeight, 1), to(from.size(), 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Memcpy);

// One table's alpha row kernel over the whole picture: 0 scalar, 1 SSE2, 2 AVX2.
void BM_AlphaRowKernel(benchmark::State& state) {
    // avx2Kernels returns a pointer that is null when the table cannot run here, while the other
    // two are references whose addresses are taken; range(0) indexes this array, so only 0 to 2
    // are valid.
    const PixelKernels* tables[] = {&scalarKernels(), &sse2Kernels(), avx2Kernels()};
    const PixelKernels* table = tables[state.range(0)];
    if (!table) {
        state.SkipWithError("not supported on this processor");
        return;
    }
    lmfIMAGE_ALPHA* picture = makePicture(kWidth, kHeight, 1);
    lmfIMAGE* screen = makeScreenImage();
    const int32_t transparency = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        // The kernel is called once per row, each buffer stepped by its own stride.
        for (int row = 0; row < kHeight; ++row) {
            uint8_t* to = screen->pixels + row * screen->stride;
            const uint8_t* from = picture->pixels + row * picture->stride;
            // Transparency 0 takes alphaRow; any other value takes alphaRowFaded with that value
            // passed through.
            if (transparency == 0) table->alphaRow(to, from, kWidth);
            else table->alphaRowFaded(to, from, kWidth, transparency);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetLabel(table->name);
    lmfImageRelease(picture);
    lmfImageRelease(screen);
}
BENCHMARK(BM_AlphaRowKernel)->ArgsProduct({{0, 1, 2}, {0, 128}});

// A backdrop, three translucent character pictures, a message window and two text lines on an
// 800 x 600 screen with the black backdrop fill, composed in full every time.
void BM_ComposeScene(benchmark::State& state) {
    lmfSCREEN* screen = lmfScreenCreate(kWidth, kHeight, -1);
    auto add = [&](lmfIMAGE* image, int x, int y, int z, int transparency) {
        lmfSPRITE* sprite = screen->AddSprite(x, y, z, image, 0);
        lmfSpriteSetTransparency(sprite, transparency);
        lmfImageRelease(image);
    };
    // Layers in rising z: a full-screen fill at 0, the backdrop at 985, three characters at 990 to
    // 992, the window at 8000 and both text lines at 8001.
    add(lmfImageCreateFill(kWidth, kHeight, 1, -1), 0, 0, 0, 0);
    lmfIMAGE_ALPHA* backdrop = makePicture(kWidth, kHeight, 2);
    // The backdrop keeps its random colour but every alpha byte is set to 255, making it opaque.
    for (int i = 0; i < kPixels; ++i) backdrop->pixels[4 * i + 3] = 255;
    add(backdrop, 0, 0, 985, 0);
    add(makePicture(300, 560, 3), 40, 40, 990, 0);
    // Only the middle character gets a non-zero transparency (64), so a faded sprite is part of
    // the scene.
    add(makePicture(300, 560, 4), 250, 40, 991, 64);
    add(makePicture(300, 560, 5), 460, 40, 992, 0);
    lmfIMAGE_ALPHA* window = makePicture(760, 150, 6);
    // The window picture gets one uniform alpha of 180 over its random colour.
    for (int i = 0; i < 760 * 150; ++i) window->pixels[4 * i + 3] = 180;
    add(window, 20, 440, 8000, 0);
    GameFont* font = createGameFont("\xBA\xDA\xCC\xE5", 20, false);
    add(lmfImageCreateText(font, "\xA1\xB8\xBA\xDA\xD2\xB9\xA1\xB9 The night is long, and the text is typed out.", 0xFFFFFF, false), 40, 470, 8001, 0);
    add(lmfImageCreateText(font, "Second line of the message window: 0123456789 abcdefghijklmn", 0xFFFFFF, false), 40, 500, 8001, 0);
    const lmfRECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        // Invalidating the whole screen before each update makes every iteration compose all 800 x
        // 600 pixels rather than only a changed area.
        lmfScreenInvalidate(screen, &all);
        lmfScreenUpdateArea(screen, nullptr);
        benchmark::DoNotOptimize(lmfScreenCompose(screen));
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    lmfImageRelease(screen);
    deleteGameFont(font);
}
BENCHMARK(BM_ComposeScene);

}  // namespace

BENCHMARK_MAIN();
