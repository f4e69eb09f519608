// PNG and BMP loading, masks, solid images and loadImage over a mounted archive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/loaders.h"
#include "gfx_test_util.h"
#include "hostile_pictures.h"
#include "png_writer.h"
#include "res/archive_writer.h"
#include "res/resource.h"
#include "support/fatal_capture.h"

namespace {

// Opens a memory stream over the bytes, with the size narrowed to int32_t, and passes it to the
// PNG loader. A null result is returned unchanged, because several tests expect the loader to
// fail.
lmfIMAGE_PNG* decode(const std::vector<uint8_t>& bytes) {
    StreamRef stream(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    return lmfImageCreatePng(stream.get());
}

// Two separate memory streams, one for the picture and one for the mask. MaskBlueBecomesAlpha
// shows how the mask's blue channel becomes the picture's alpha.
lmfIMAGE_PNG* decodeMasked(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& mask) {
    StreamRef p(lmfStreamOpenMemory(picture.data(), static_cast<int32_t>(picture.size())));
    StreamRef m(lmfStreamOpenMemory(mask.data(), static_cast<int32_t>(mask.size())));
    return lmfImageCreatePngMasked(p.get(), m.get());
}

// 0xAARRGGBB of the alpha image's pixel at (x, y), lines from the top.
uint32_t argbAt(const lmfIMAGE* image, int x, int y) {
    // Memory rows run bottom-up, so line y from the top sits in memory row height-1-y, at 4 bytes
    // per pixel. With height 2, y 0 reads memory row 1.
    const uint8_t* p = image->pixels + (image->height - 1 - y) * image->stride + x * 4;
    // Byte 3 is cast before the shift by 24 so that an alpha of 128 or more does not shift into
    // the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(Png, RgbaRowsLandBottomUpInBlueGreenRedAlpha) {
    // Gives alpha x*40+3, red y*50, green x+7 and blue 0x21. At (0,1) this is alpha 3, red 50,
    // green 7.
    auto colour = [](int x, int y) { return static_cast<uint32_t>((x * 40 + 3) << 24 | (y * 50) << 16 | (x + 7) << 8 | 0x21); };
    lmfIMAGE_PNG* image = decode(rgbaPng(3, 2, colour));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    // 3 pixels at 4 bytes give a stride of 12. Two rows of 12 give byteSize 24.
    EXPECT_EQ(image->stride, 12);
    EXPECT_EQ(image->byteSize, 24);
    EXPECT_EQ(image->refCount, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(argbAt(image, x, y), colour(x, y)) << x << "," << y;
    // Memory row 0 holds file row 1 (y 1). Its first pixel is x 0, so byte 3 is alpha 0*40+3 and
    // byte 2 is red 1*50.
    EXPECT_EQ(image->pixels[3], 3u) << "the first memory row is the last file row";
    EXPECT_EQ(image->pixels[2], 50u);
    lmfImageRelease(image);
}

TEST(Png, TallPicturesKeepEveryRowInPlace) {
    // Odd width. A picture of up to 8 MiB of pixels gets its memory at once and each row goes
    // straight to its place from the bottom; a taller one grows as rows arrive, many growth steps.
    const auto colour = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 977 + x); };
    // At width 3 a row is 12 bytes. 1001 rows need 12012 bytes, under 8 MiB. 700001 rows need
    // 8400012 bytes, over 8388608, so each loop run exercises one of the two paths.
    for (const int height : {1001, 700001}) {
        lmfIMAGE_PNG* image = decode(rgbaPng(3, height, colour));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->height, height);
        ASSERT_EQ(image->byteSize, 3 * 4 * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 3; ++x) ASSERT_EQ(argbAt(image, x, y), colour(x, y)) << x << "," << y << " of " << height;
        lmfImageRelease(image);
    }
}

// A memory stream that counts the bytes asked of it.
struct CountingStream : lmfSTREAM {
    // Forwards every operation to a wrapped memory stream through kOps. Only read does more: it
    // adds the requested count before forwarding, so requested totals the bytes asked for, not the
    // bytes delivered.
    explicit CountingStream(const std::vector<uint8_t>& bytes)
        : lmfSTREAM(&kOps), inner(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()))) {}
    lmfSTREAM* inner;
    int64_t requested = 0;
    static int32_t read(lmfSTREAM* s, void* to, int32_t count) {
        auto* self = static_cast<CountingStream*>(s);
        self->requested += count;
        return lmfStreamRead(self->inner, to, count);
    }
    static bool atEnd(lmfSTREAM* s) { return lmfStreamAtEnd(static_cast<CountingStream*>(s)->inner); }
    static int32_t size(lmfSTREAM* s) { return lmfStreamSize(static_cast<CountingStream*>(s)->inner); }
    static int32_t tell(lmfSTREAM* s) { return lmfStreamTell(static_cast<CountingStream*>(s)->inner); }
    static int32_t seek(lmfSTREAM* s, int32_t at) { return lmfStreamSeek(static_cast<CountingStream*>(s)->inner, at); }
    // Closing the counting stream releases the wrapped memory stream it opened.
    static void close(lmfSTREAM* s) { lmfStreamRelease(static_cast<CountingStream*>(s)->inner); }
    static constexpr lmfSTREAM_OPS kOps = {nullptr, read, atEnd, size, tell, seek, close, nullptr, nullptr};
};

TEST(Png, ReadingStopsSoonAfterTheDataEnds) {
    // A chunk that claims 2 GB over a file of a few dozen bytes: the decoder gives up within a
    // bounded distance past the end instead of reading 2 GB of end bytes.
    FatalCapture capture;
    // The file is 33 bytes of signature and IHDR, then an 8-byte chunk header and 16 filler bytes:
    // 57 bytes in all.
    const std::vector<uint8_t> file = hostile::pngWithLongChunk(0x7FFFFFF0);
    // Allocated with new but handed back through lmfStreamRelease, which reaches close through
    // kOps.
    auto* stream = new CountingStream(file);
    EXPECT_EQ(lmfImageCreatePng(stream), nullptr);
    // The limit is 57 + 1048576 + 65536 = 1114169 bytes requested, against the roughly 2 GB the
    // chunk claims.
    EXPECT_LE(stream->requested, static_cast<int64_t>(file.size()) + (1 << 20) + (1 << 16));
    lmfStreamRelease(stream);
    // Giving up must produce exactly one fatal message.
    ASSERT_EQ(FatalCapture::messages().size(), 1u);
}

TEST(Png, PaletteTransparencyCoversOnlyItsEntries) {
    PngPicture picture;
    picture.width = 5;
    picture.colourType = PNG_COLOR_TYPE_PALETTE;
    for (int i = 0; i < 5; ++i) picture.palette.push_back({static_cast<uint8_t>(10 * i), static_cast<uint8_t>(i), 200});
    // Only three alpha values for five palette entries. Entries 3 and 4, which lack one, must come
    // out fully opaque.
    picture.paletteAlpha = {0, 77, 128};
    picture.rows = {0, 1, 2, 3, 4};
    lmfIMAGE_PNG* image = decode(encodePng(picture));
    ASSERT_NE(image, nullptr);
    const uint32_t alphas[5] = {0, 77, 128, 255, 255};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(argbAt(image, i, 0), alphas[i] << 24 | static_cast<uint32_t>(10 * i) << 16 | i << 8 | 200) << i;
    lmfImageRelease(image);
}

TEST(Png, RgbTransparentColourClearsExactlyThatColour) {
    PngPicture picture;
    picture.width = 3;
    picture.colourType = PNG_COLOR_TYPE_RGB;
    // One row of three RGB pixels. The middle pixel differs from the transparent colour only in
    // blue.
    picture.rows = {1, 2, 3, 1, 2, 4, 1, 2, 3};
    picture.hasTransparentColour = true;
    picture.transparentColour.red = 1;
    picture.transparentColour.green = 2;
    picture.transparentColour.blue = 3;
    lmfIMAGE_PNG* image = decode(encodePng(picture));
    ASSERT_NE(image, nullptr);
    // A matching pixel gets alpha 0 but keeps its colour bytes 0x010203.
    EXPECT_EQ(argbAt(image, 0, 0), 0x00010203u);
    EXPECT_EQ(argbAt(image, 1, 0), 0xFF010204u);
    EXPECT_EQ(argbAt(image, 2, 0), 0x00010203u);
    lmfImageRelease(image);
}

// The texts are compared exactly, spacing and spelling included. They must match the loader's
// strings character for character.
TEST(Png, UnsupportedFormatsAreFatalWithTheirTexts) {
    struct Case {
        int colourType, bitDepth;
        bool interlaced;
        std::string text;
    } cases[] = {
        {PNG_COLOR_TYPE_RGB, 16, false, "color_type = 2,  bit_depth = 16. not support\n"},
        {PNG_COLOR_TYPE_PALETTE, 4, false, "color_type = 3,  bit_depth = 4. not support\n"},
        {PNG_COLOR_TYPE_GRAY, 8, false, "not support mono color\n"},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, "not support mono color\n"},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, "not supoort INTERLACE_ADAM7\n"},
    };
    for (const Case& c : cases) {
        PngPicture picture;
        picture.width = 2;
        picture.height = 2;
        picture.colourType = c.colourType;
        picture.bitDepth = c.bitDepth;
        picture.interlaced = c.interlaced;
        // A palette picture gets 16 entries so that every 4-bit index has one. 64 zero bytes cover
        // the rows of any of these 2 x 2 formats.
        if (c.colourType == PNG_COLOR_TYPE_PALETTE) picture.palette.assign(16, png_color{1, 2, 3});
        picture.rows.assign(64, 0);
        const std::vector<uint8_t> bytes = encodePng(picture);
        ASSERT_FALSE(bytes.empty());
        // A FatalCapture is made for each case. The check expects exactly one message within its
        // life.
        FatalCapture capture;
        EXPECT_EQ(decode(bytes), nullptr);
        ASSERT_EQ(FatalCapture::messages().size(), 1u) << c.text;
        EXPECT_EQ(FatalCapture::messages()[0], c.text);
    }
}

TEST(Png, BrokenDataIsAFatalLibpngError) {
    std::vector<uint8_t> bytes = rgbaPng(20, 20, [](int x, int y) { return static_cast<uint32_t>(x * y * 7919); });
    // Keeps 0 bytes, the 8-byte signature alone, 40 bytes (7 bytes past the 33 of signature and
    // IHDR), and everything but the last 20 bytes.
    for (size_t keep : {size_t{0}, size_t{8}, size_t{40}, bytes.size() - 20}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + keep);
        FatalCapture capture;
        EXPECT_EQ(decode(cut), nullptr) << "kept " << keep;
        ASSERT_FALSE(FatalCapture::messages().empty()) << "kept " << keep;
        // rfind with start 0 tests only whether the first message begins with "error : ".
        EXPECT_EQ(FatalCapture::messages()[0].rfind("error : ", 0), 0u) << FatalCapture::messages()[0];
    }
}

TEST(Png, MaskBlueBecomesAlpha) {
    const auto picture = rgbaPng(4, 2, [](int x, int) { return 0xFF102030u + x; });
    struct Case {
        uint32_t maskColour;
        uint32_t alpha;
    } cases[] = {{0xFFFFFFFF, 255}, {0xFF000000, 0}, {0xFF0000C8, 200}, {0x00FFFF3C, 60}};
    for (const Case& c : cases) {
        lmfIMAGE_PNG* image = decodeMasked(picture, rgbaPng(4, 2, [&](int, int) { return c.maskColour; }));
        ASSERT_NE(image, nullptr);
        // Only the bottom line, y 1, is checked, and the colour bytes must stay the picture's.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(argbAt(image, x, 1), c.alpha << 24 | (0x102030u + x)) << std::hex << c.maskColour;
        lmfImageRelease(image);
    }
    // A smaller mask covers the bottom-left part; a larger one is cut to the picture.
    lmfIMAGE_PNG* partial = decodeMasked(picture, rgbaPng(2, 1, [](int, int) { return 0xFF000000u; }));
    // The 2 x 1 mask covers only x 0 and 1 of the bottom line. x 2 and the whole top line keep
    // alpha 255.
    EXPECT_EQ(argbAt(partial, 0, 1) >> 24, 0u);
    EXPECT_EQ(argbAt(partial, 2, 1) >> 24, 255u);
    EXPECT_EQ(argbAt(partial, 0, 0) >> 24, 255u);
    lmfImageRelease(partial);
    lmfIMAGE_PNG* larger = decodeMasked(picture, rgbaPng(9, 7, [](int, int) { return 0xFF000005u; }));
    // Even at (3,0), far from the bottom-left, the larger mask's blue of 5 reaches the alpha.
    EXPECT_EQ(argbAt(larger, 3, 0) >> 24, 5u);
    lmfImageRelease(larger);
}

// A BMP file in memory: headers, an optional colour table at 54, the pixel rows.
std::vector<uint8_t> bmpFile(int32_t width, int32_t height, int bits, const std::vector<uint8_t>& colourTable,
                             const std::vector<uint8_t>& rows) {
    // The pixel offset is 54 plus the colour table's size. The file size at byte 2 is written
    // after the rows are appended, so it counts the whole file.
    std::vector<uint8_t> file(54, 0);
    file.insert(file.end(), colourTable.begin(), colourTable.end());
    const uint32_t offset = static_cast<uint32_t>(file.size());
    file.insert(file.end(), rows.begin(), rows.end());
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    // Only the low byte of the bit count is written, which holds every count these tests use.
    file[28] = static_cast<uint8_t>(bits);
    return file;
}

lmfIMAGE_BMP* decodeBmp(const std::vector<uint8_t>& bytes) {
    StreamRef stream(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    return lmfImageCreateBmp(stream.get());
}

TEST(Bmp, SixteenBitPixels) {
    // 3 x 1: 0x7FFF, pure red 0x7C00, and green with bit 15 set; rows padded to 8 bytes.
    lmfIMAGE_BMP* image = decodeBmp(bmpFile(3, 1, 16, {}, {0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x83, 0, 0}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelAt(image, 0, 0), 0xF8F8F8u);
    EXPECT_EQ(pixelAt(image, 1, 0), 0xF80000u);
    EXPECT_EQ(pixelAt(image, 2, 0), 0x00F800u);
    lmfImageRelease(image);
}

TEST(Bmp, TwentyFourBitRowsStayBottomUp) {
    // Rows of 6 bytes are padded to 8, a multiple of 4.
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};  // 2 x 2, bottom row first
    lmfIMAGE_BMP* image = decodeBmp(bmpFile(2, 2, 24, {}, rows));
    ASSERT_NE(image, nullptr);
    // The file's bottom row comes first and is copied into memory unchanged.
    EXPECT_EQ(std::memcmp(image->pixels, rows.data(), rows.size()), 0);
    EXPECT_EQ(pixelAt(image, 0, 1), 0x030201u);
    lmfImageRelease(image);
}

TEST(Bmp, IndexedPixelsMostSignificantFirst) {
    // Entries are blue, green, red, 0: 0 black, 1 white, 2 red (0xFF0000), 3 green.
    const std::vector<uint8_t> table = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    struct Case {
        int bits;
        std::vector<uint8_t> row;
        uint32_t expected[4];
    } cases[] = {
        {1, {0b10100000, 0, 0, 0}, {0xFFFFFF, 0, 0xFFFFFF, 0}},
        {2, {0b11100100, 0, 0, 0}, {0x00FF00, 0xFF0000, 0xFFFFFF, 0}},
        {4, {0x12, 0x30, 0, 0}, {0xFFFFFF, 0xFF0000, 0x00FF00, 0}},
        {8, {3, 2, 1, 0}, {0x00FF00, 0xFF0000, 0xFFFFFF, 0}},
    };
    for (const Case& c : cases) {
        lmfIMAGE_BMP* image = decodeBmp(bmpFile(4, 1, c.bits, table, c.row));
        ASSERT_NE(image, nullptr) << c.bits;
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(image, x, 0), c.expected[x]) << c.bits << " bits, pixel " << x;
        lmfImageRelease(image);
    }
}

TEST(Bmp, DataThatDoesNotFitItsHeadersIsRefused) {
    // 4 pixels of 3 bytes make 12, already a multiple of 4, so 4 rows need 48 bytes.
    const std::vector<uint8_t> good = bmpFile(4, 4, 24, {}, std::vector<uint8_t>(48, 9));
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));  // short pixel data
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 30));  // short headers
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    bad.push_back(patched(10, 0xFFFFFFF0));  // offset far past the end
    bad.push_back(patched(18, 0x40000000));  // width far too large
    // Read as signed, 0xFFFFFFFC is a height of -4.
    bad.push_back(patched(22, 0xFFFFFFFC));  // negative height
    bad.push_back(patched(18, 0));
    // An 8-bit picture whose index points past a short colour table.
    bad.push_back(bmpFile(4, 1, 8, {1, 2, 3, 0}, {0, 200, 0, 0}));
    // An unsupported bit count still has to bring the rows it promises.
    bad.push_back(bmpFile(20000, 20000, 32, {}, {1, 2, 3, 4}));
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(decodeBmp(bad[i]), nullptr) << "case " << i;
    lmfIMAGE_BMP* unsupported = decodeBmp(bmpFile(1, 1, 32, {}, {1, 2, 3, 4}));
    ASSERT_NE(unsupported, nullptr) << "other bit counts give an unfilled picture";
    // A 1 x 1 32-bit file is accepted, yet its bytes 1, 2, 3 do not appear. The pixel reads 0.
    EXPECT_EQ(pixelAt(unsupported, 0, 0), 0u);
    lmfImageRelease(unsupported);
}

TEST(Bmp, SizesWhoseProductsOverflowAreRefused) {
    for (const hostile::Sample& sample : hostile::overflowingBmps())
        EXPECT_EQ(decodeBmp(sample.bytes), nullptr) << sample.name;
}

TEST(SolidImage, FillsWithTheGdiColour) {
    lmfIMAGE_BMP* black = createSolidImage(800, 600, 0);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->width, 800);
    EXPECT_EQ(black->height, 600);
    // 800 pixels at 3 bytes is 2400, already a multiple of 4.
    EXPECT_EQ(black->stride, 2400);
    bool allZero = true;
    for (int32_t i = 0; i < black->byteSize; ++i) allZero = allZero && black->pixels[i] == 0;
    EXPECT_TRUE(allZero);
    lmfImageRelease(black);
    // 0x0000FF holds red in its low byte, so pixelAt, which reports 0x00RRGGBB, returns 0xFF0000.
    lmfIMAGE_BMP* red = createSolidImage(5, 3, 0x0000FF);
    EXPECT_EQ(pixelAt(red, 4, 2), 0xFF0000u);
    lmfImageRelease(red);
}

// loadImage over an archive mounted in the "data" slot.
class LoadImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<ArchiveMemberInput> members;
        // backlog_00.png is paired with the LZE-coded mask backlog_00@.png, whose blue is 40*x.
        // plain.png has no mask. notpng.png holds no PNG data, and notlze.png gets its magic
        // spoiled in one test.
        members.push_back({"backlog_00.png", rgbaPng(2, 2, [](int, int) { return 0xFF445566u; }), EncodeMode::Stored});
        members.push_back({"backlog_00@.png", rgbaPng(2, 2, [](int x, int) { return 0xFF000000u + 40 * x; }), EncodeMode::Lze});
        members.push_back({"plain.png", rgbaPng(3, 1, [](int, int) { return 0x80123456u; }), EncodeMode::Stored});
        members.push_back({"notpng.png", std::vector<uint8_t>(40, 'x'), EncodeMode::Stored});
        members.push_back({"notlze.png", rgbaPng(2, 2, [](int, int) { return 0xFF000000u; }), EncodeMode::Lze});
        std::string error;
        ASSERT_TRUE(buildArchive(std::move(members), {}, bytes_, error)) << error;
        // The archive is opened over bytes_, and a later test changes bytes_ to spoil a member.
        // bytes_ has to stay alive while the archive is mounted.
        StreamRef file(lmfStreamOpenMemory(bytes_.data(), static_cast<int32_t>(bytes_.size())));
        lmfARCHIVE* archive = lmfArchiveOpen(file.get());
        ASSERT_NE(archive, nullptr);
        mountArchive(ArchiveSlot::Data, archive);
    }
    // Unmounts what SetUp mounted, so each test starts from a fresh archive.
    void TearDown() override { closeArchives(); }
    std::vector<uint8_t> bytes_;
};

TEST_F(LoadImageTest, FindsPictureAndMaskWithOrWithoutExtension) {
    // Any extension, or none, still finds backlog_00.png.
    for (const char* name : {"backlog_00", "backlog_00.bmp", "backlog_00.whatever.x"}) {
        lmfIMAGE_PNG* image = loadImage("%s", name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(argbAt(image, 0, 0), 0x00445566u) << name;
        // The mask's blue at x 1 is 40, which is 0x28. At x 0 it is 0, which clears the alpha.
        EXPECT_EQ(argbAt(image, 1, 1), 0x28445566u) << name;
        lmfImageRelease(image);
    }
    lmfIMAGE_PNG* formatted = loadImage("backlog_%02d", 0);
    EXPECT_NE(formatted, nullptr);
    lmfImageRelease(formatted);
    lmfIMAGE_PNG* plain = loadImage("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(argbAt(plain, 2, 0), 0x80123456u) << "no mask: the picture's own alpha";
    lmfImageRelease(plain);
}

TEST_F(LoadImageTest, FatalErrorsNameTheMemberAndItsArchive) {
    // The LZE stream's magic spoiled in place.
    lmfARCHIVE* archive = mountedArchive(ArchiveSlot::Data);
    const int32_t index = lmfArchiveFind(archive, "notlze.png");
    ASSERT_GE(index, 0);
    // Each member starts at (baseBlock + index) * blockSize. Past its header comes the LZE stream,
    // whose first byte is flipped here.
    bytes_[static_cast<size_t>((archive->baseBlock + index) * archive->blockSize + kMemberHeaderSize)] ^= 0xFF;
    // Static because the sink lambda must capture nothing to serve as a plain function pointer. It
    // can still reach a static.
    static std::vector<std::pair<std::string, std::string>> reports;
    const std::pair<const char*, const char*> cases[] = {{"notpng", "Not a PNG file"}, {"notlze", "stream is not lze"}};
    for (const auto& [name, text] : cases) {
        FatalCapture capture;
        reports.clear();
        setFatalErrorSink([](const char* message) { reports.emplace_back(message, currentFatalNote()); });
        EXPECT_EQ(loadImage("%s", name), nullptr);
        ASSERT_FALSE(reports.empty()) << name;
        EXPECT_NE(reports[0].first.find(text), std::string::npos) << reports[0].first;
        // The note names the member's full file name and the archive file, and it is recorded
        // together with each message.
        EXPECT_EQ(reports[0].second, "while reading \"" + std::string(name) + ".png\" from data.bin");
    }
    EXPECT_EQ(currentFatalNote(), "") << "a note lasts only while its member is read";
}

TEST_F(LoadImageTest, MissingPictureIsNullWithoutAMessage) {
    FatalCapture capture;
    // backlog_01 is not in the archive, so loadImage returns null and no fatal message is raised.
    EXPECT_EQ(loadImage("backlog_%02d", 1), nullptr);
    EXPECT_TRUE(FatalCapture::messages().empty());
}

}  // namespace
