// Every vector kernel gives the scalar reference's bytes: random data, all transparencies, odd
// widths, and nothing written past the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "gfx/image.h"
#include "gfx/kernels.h"

namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr int kGuard = 32;

std::vector<const PixelKernels*> vectorTables() {
    std::vector<const PixelKernels*> tables = {&sse2Kernels()};
    if (const PixelKernels* avx2 = avx2Kernels()) tables.push_back(avx2);
    return tables;
}

// Random bytes; alpha bytes (every fourth when alphaEvery4) favour 0 and 255.
std::vector<uint8_t> randomBytes(std::mt19937& random, size_t count, bool alphaEvery4 = false) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        uint8_t value = static_cast<uint8_t>(random());
        if (alphaEvery4 && i % 4 == 3) {
            const uint32_t pick = random() % 4;
            value = pick == 0 ? 0 : pick == 1 ? 255 : value;
        }
        bytes[i] = value;
    }
    return bytes;
}

// Runs one kernel call on two copies of a destination row (with a guard area after it) and
// compares the results.
template <typename Call>
void compareRows(const std::vector<uint8_t>& destination, Call call, const std::string& what) {
    std::vector<uint8_t> expected(destination), actual(destination);
    expected.resize(destination.size() + kGuard, kCanary);
    actual.resize(destination.size() + kGuard, kCanary);
    call(scalarKernels(), expected.data());
    for (const PixelKernels* table : vectorTables()) {
        std::vector<uint8_t> mine(actual);
        call(*table, mine.data());
        ASSERT_EQ(mine, expected) << table->name << " " << what;
    }
}

class KernelEquality : public ::testing::Test {
protected:
    void SetUp() override { blendTableAddUser(); }
    void TearDown() override { blendTableRemoveUser(); }
    std::mt19937 random{12345};
    const std::vector<int> widths = {0, 1, 2, 3, 5, 7, 9, 10, 11, 13, 17, 31, 33, 64, 67, 801};
};

TEST_F(KernelEquality, Blend24AllTransparencies) {
    for (int width : widths) {
        const int bytes = width * 3;
        const std::vector<uint8_t> source = randomBytes(random, bytes), destination = randomBytes(random, bytes);
        for (int t = 1; t <= 255; ++t)
            compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.blendRow24(d, source.data(), bytes, t); },
                        "blend24 width " + std::to_string(width) + " t " + std::to_string(t));
    }
}

TEST_F(KernelEquality, AlphaFullFadedAndAdditive) {
    for (int width : widths) {
        const std::vector<uint8_t> source = randomBytes(random, width * 4, true), destination = randomBytes(random, width * 3);
        const std::string at = " width " + std::to_string(width);
        compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.alphaRow(d, source.data(), width); }, "alpha" + at);
        for (int t = 1; t <= 255; ++t)
            compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.alphaRowFaded(d, source.data(), width, t); },
                        "faded t " + std::to_string(t) + at);
        for (int f = 1; f <= 256; ++f)
            compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.alphaRowAdditive(d, source.data(), width, f); },
                        "additive f " + std::to_string(f) + at);
    }
}

// Pictures have long opaque and long transparent stretches, which kernels may take in whole
// groups: runs of every length at every offset, between pixels of varied alpha.
TEST_F(KernelEquality, AlphaOverOpaqueAndTransparentRuns) {
    for (int width : {9, 16, 40, 67, 801}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> source = randomBytes(random, width * 4, true);
            for (int x = 0; x < width;) {
                const int run = 1 + static_cast<int>(random() % 40);
                const uint32_t kind = random() % 3;
                for (int i = x; i < std::min(width, x + run); ++i)
                    if (kind < 2) source[4 * i + 3] = kind == 0 ? 0 : 255;
                x += run;
            }
            const std::vector<uint8_t> destination = randomBytes(random, width * 3);
            compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.alphaRow(d, source.data(), width); },
                        "alpha runs width " + std::to_string(width));
            compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.alphaRowFaded(d, source.data(), width, 1); },
                        "faded runs width " + std::to_string(width));
        }
    }
}

TEST_F(KernelEquality, TextAndDarken) {
    for (int width : widths) {
        const std::vector<uint8_t> coverage = randomBytes(random, width, false), destination = randomBytes(random, width * 3);
        const uint32_t colour = random() & 0xFFFFFF;
        for (int t = 0; t <= 256; ++t)
            compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.textRow(d, coverage.data(), width, colour, t); },
                        "text t " + std::to_string(t) + " width " + std::to_string(width));
        for (int level = 0; level <= 256; ++level)
            compareRows(destination, [&](const PixelKernels& k, uint8_t* d) { k.darkenRow(d, width * 3, level); },
                        "darken " + std::to_string(level) + " width " + std::to_string(width));
    }
}

// Presenting widens 24-bit rows to 0x00RRGGBB words: the same words from every table, nothing
// written past the row, and the source read only within it (the row ends a guarded allocation).
TEST_F(KernelEquality, WidenRow24) {
    for (int width : widths) {
        const std::vector<uint8_t> source = randomBytes(random, width * 3);
        std::vector<uint32_t> expected(width + kGuard, 0xA5A5A5A5u);
        scalarKernels().widenRow24(expected.data(), source.data(), width);
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(expected[x], source[3 * x] | source[3 * x + 1] << 8 | source[3 * x + 2] << 16) << x;
        for (const PixelKernels* table : vectorTables()) {
            // The row copied to the very end of its own allocation, so a read past it would be caught
            // by the sanitiser builds.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max(1, width * 3)]);
            std::copy(source.begin(), source.end(), exact.get());
            std::vector<uint32_t> mine(width + kGuard, 0xA5A5A5A5u);
            table->widenRow24(mine.data(), exact.get(), width);
            ASSERT_EQ(mine, expected) << table->name << " width " << width;
        }
    }
}

TEST(KernelDispatch, ActiveTableIsOneOfTheKnown) {
    const PixelKernels& active = activeKernels();
    EXPECT_TRUE(&active == &scalarKernels() || &active == &sse2Kernels() || &active == avx2Kernels()) << active.name;
}

}  // namespace
