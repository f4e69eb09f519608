// Slot save files: every field in order, the chapter rule, SE names only for looping slots, the
// thumbnail BMP and its box filter, the reading capacities and bounds, refusals of damaged slots,
// and files left whole when the writer is killed at any moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "game/message_window.h"
#include "game/save_slot.h"
#include "platform/clock.h"
#include "res/endian.h"
#include "res/lze.h"
#include "story_fixture.h"
#include "support/fatal_capture.h"

namespace {

// Reads decoded slot bytes field by field.
struct Fields {
    // The decoded slot bytes being walked. The span does not own them, so the vector it was built
    // from must outlive the reader.
    std::span<const uint8_t> data;
    // Byte offset of the next field. Tests also set it directly to skip a thumbnail or to jump to
    // a known offset.
    size_t at = 0;
    // Reads a little-endian 32-bit field at the current offset and moves on by 4. For example, the
    // bytes BC 02 00 00 give 700.
    int32_t i32() {
        const int32_t v = static_cast<int32_t>(readLE32(data.data() + at));
        at += 4;
        return v;
    }
    // Reads a NUL-terminated string and moves past its terminator, so "rain" moves the offset by 5
    // and an empty name moves it by 1.
    std::string str() {
        const char* start = reinterpret_cast<const char*>(data.data() + at);
        const std::string s(start);
        at += s.size() + 1;
        return s;
    }
};

// Builds a run state that touches each kind of saved field with values unlike the defaults. The
// tests below read these exact values back, so changing one here means changing their expectations
// too.
void setLiveState() {
    resetRunState();
    GameState& state = gameState();
    state.chapter = 7;
    copyName(state.musicName, "bgm07");
    state.musicLoop = true;
    // SE slot 0 loops and slot 2 does not, so the encoder must write "rain" but an empty name in
    // place of "door".
    std::strcpy(state.seNames[0].data(), "rain");
    state.seLoop[0] = true;
    std::strcpy(state.seNames[2].data(), "door");
    state.seLoop[2] = false;
    // Layer 2 is particles and layer 5 is an animation. The other layers keep the state 0 and
    // opacity 100 that EveryFieldInOrder expects after resetRunState.
    state.layers[2].state = kLayerParticles;
    state.layers[2].opacity = 60;
    state.layers[2].particleKind = 3;
    state.layers[5].state = kLayerAnimation;
    state.layers[5].opacity = 100;
    state.layers[5].animationX = 12;
    state.layers[5].animationY = -4;
    copyName(state.layers[5].name, "anim01");
    state.globals = {5, -1, 900};
    // String register 3 holds the pair {1, 7}. The unset registers are read back as {0, -1}.
    state.stringRegisters[3] = {1, 7};
    state.numberRegisters[9] = 44;
    // Two script slots: the first has two locals and the second has none, so both a filled and an
    // empty locals list get written.
    state.currentSlot = 1;
    copyName(state.slots[0].name, "3n");
    state.slots[0].resumePosition = 120;
    state.slots[0].localCount = 2;
    state.slots[0].locals = {11, 12};
    copyName(state.slots[1].name, "sub");
    state.slots[1].resumePosition = 8;
    state.slots[1].localCount = 0;
}

// Slot n is named ncsv followed by n in two digits. Chapters 1 to 30 are stored as they are; any
// other chapter, including 0 and negatives, is stored as 99.
TEST(SlotFile, NamesAndChapterRule) {
    EXPECT_EQ(slotFileName(0), "ncsv00.sav");
    EXPECT_EQ(slotFileName(39), "ncsv39.sav");
    const std::vector<std::pair<int32_t, int32_t>> chapters = {{-1, 99}, {0, 99}, {1, 1}, {15, 15}, {30, 30}, {31, 99}};
    for (const auto& [chapter, stored] : chapters) EXPECT_EQ(storedChapter(chapter), stored) << chapter;
}

// Walks the encoded bytes in the order the encoder writes them, then decodes them, so both the
// layout and the round trip are pinned.
TEST(SlotFile, EveryFieldInOrder) {
    setLiveState();
    // A thumbnail of the real BMP size, 36918 bytes. Its contents are only skipped here.
    const std::vector<uint8_t> thumb(36918, 0x5A);
    const std::vector<uint8_t> data = encodeSlotData(1700000000, thumb, "page text");
    Fields f{data};
    // The header comes first: version 700, the given save time, the chapter and the thumbnail's
    // byte count, then the thumbnail itself.
    EXPECT_EQ(f.i32(), 700);
    EXPECT_EQ(f.i32(), 1700000000);
    EXPECT_EQ(f.i32(), 7);
    EXPECT_EQ(f.i32(), 36918);
    f.at += 36918;
    EXPECT_EQ(f.str(), "page text");
    EXPECT_EQ(f.i32(), 0) << "window style";
    EXPECT_EQ(f.str(), "bgm07");
    EXPECT_EQ(f.i32(), 1);
    // Five SE names follow the music loop flag. Only slot 0 loops, so "door" in slot 2 is written
    // as an empty string.
    const std::vector<std::string> se = {"rain", "", "", "", ""};
    for (const std::string& name : se) EXPECT_EQ(f.str(), name) << "SE names only for looping slots";
    // Each layer starts with its state and opacity. Particles add one kind; animations and images
    // add x, y and a name; other states add nothing.
    for (int n = 0; n < kLayerCount; ++n) {
        const int32_t state = f.i32();
        const int32_t opacity = f.i32();
        if (n == 2) {
            EXPECT_EQ(state, 2);
            EXPECT_EQ(opacity, 60);
            EXPECT_EQ(f.i32(), 3);
        } else if (n == 5) {
            EXPECT_EQ(state, 3);
            EXPECT_EQ(f.i32(), 12);
            EXPECT_EQ(f.i32(), -4);
            EXPECT_EQ(f.str(), "anim01");
        } else {
            EXPECT_EQ(state, 0) << n;
            EXPECT_EQ(opacity, 100) << n;
        }
    }
    // The globals count, 3, comes before the values.
    EXPECT_EQ(f.i32(), 3);
    for (int32_t value : {5, -1, 900}) EXPECT_EQ(f.i32(), value);
    // Each string register takes two ints: register 3 holds 1 and 7, and the rest hold 0 and -1.
    for (int r = 0; r < kStringRegisterCount; ++r) {
        EXPECT_EQ(f.i32(), r == 3 ? 1 : 0);
        EXPECT_EQ(f.i32(), r == 3 ? 7 : -1);
    }
    for (int r = 0; r < kNumberRegisterCount; ++r) EXPECT_EQ(f.i32(), r == 9 ? 44 : 0);
    // Next come the current slot and, for each script slot, its name, resume position, local count
    // and locals: "3n", 120, 2, 11, 12, then "sub", 8, 0.
    EXPECT_EQ(f.i32(), 1) << "current slot";
    EXPECT_EQ(f.str(), "3n");
    EXPECT_EQ(f.i32(), 120);
    EXPECT_EQ(f.i32(), 2);
    EXPECT_EQ(f.i32(), 11);
    EXPECT_EQ(f.i32(), 12);
    EXPECT_EQ(f.str(), "sub");
    EXPECT_EQ(f.i32(), 8);
    EXPECT_EQ(f.i32(), 0);
    // The offset must land exactly on the end, so an extra or missing field anywhere shows up here
    // even if every value read matched.
    EXPECT_EQ(f.at, data.size()) << "nothing follows";

    // Decoding gives back the state setLiveState built, with the animation's x stored in
    // layers[5].x.
    StateSnapshot snapshot;
    ASSERT_TRUE(decodeSlotData(data, snapshot));
    EXPECT_EQ(snapshot.chapter, 7);
    EXPECT_STREQ(snapshot.musicName, "bgm07");
    EXPECT_TRUE(snapshot.musicLoop);
    EXPECT_TRUE(snapshot.seLoop[0]);
    EXPECT_FALSE(snapshot.seLoop[2]);
    EXPECT_EQ(snapshot.layers[5].x, 12);
    EXPECT_STREQ(snapshot.layers[5].name, "anim01");
    EXPECT_EQ(snapshot.globals, (std::vector<int32_t>{5, -1, 900}));
    EXPECT_EQ(snapshot.numberRegisters[9], 44);
    EXPECT_EQ(snapshot.currentSlot, 1);
    EXPECT_EQ(snapshot.slots[0].resumePosition, 120);
    EXPECT_EQ(snapshot.slots[0].locals, (std::vector<int32_t>{11, 12}));
    // The chapter rule applies when writing: chapters 0 and 31 both come back as 99.
    for (int chapter : {0, 31}) {
        gameState().chapter = chapter;
        ASSERT_TRUE(decodeSlotData(encodeSlotData(0, {}, ""), snapshot));
        EXPECT_EQ(snapshot.chapter, 99) << chapter;
    }
    resetRunState();
}

// The slot bytes of a state in which every saved field holds its own value, built here from the
// file's field table; and the choice history records the same state, less the number registers
// and the window style.
TEST(SlotFile, BytesOfAStateWithEveryFieldSet) {
    // The choice history is cleared so that the one snapshot pushed below is its only entry.
    resetRunState();
    clearChoiceHistory();
    GameState& state = gameState();
    // Image layers save their sprite's rect. These sprites live until the end of the test, which
    // is as long as the layers point at them.
    std::array<lmfSPRITE, kLayerCount> sprites{};
    state.chapter = 23;
    setWindowStyle(1);
    copyName(state.musicName, "bgm_pin");
    state.musicLoop = true;
    // Every SE slot except 2 loops, so the expected bytes carry an empty name for slot 2.
    const char* seNames[kSeNameSlots] = {"se_a", "se_b", "se_c", "se_d", "se_e"};
    for (size_t i = 0; i < kSeNameSlots; ++i) {
        std::strcpy(state.seNames[i].data(), seNames[i]);
        state.seLoop[i] = i != 2;
    }
    // n % 4 cycles through the four layer states, so image (1), particles (2) and animation (3)
    // each appear among the layers.
    for (int n = 0; n < kLayerCount; ++n) {
        LayerSlot& layer = state.layers[static_cast<size_t>(n)];
        layer.state = n % 4;
        layer.opacity = 10 + n;
        layer.particleKind = 40 + n;  // kept only for particles
        layer.animationX = 300 + n;
        layer.animationY = -300 - n;
        sprites[static_cast<size_t>(n)].rect = {100 + n, -100 - n, 120 + n, -80 - n};
        layer.sprite = &sprites[static_cast<size_t>(n)];
        // Layer 5 is an image, since 5 % 4 is 1. It gets a fifteen-character name, which the
        // expected bytes hold whole.
        copyName(layer.name, (n == 5 ? std::string("fifteen_chars__") : "layer" + std::to_string(n)).c_str());
    }
    state.globals = {101, -202, 303, 404};
    for (int r = 0; r < kStringRegisterCount; ++r) state.stringRegisters[static_cast<size_t>(r)] = {r % 2, 30 + r};
    // Number register 9 becomes 60, which the decoded snapshot is checked for below.
    for (int r = 0; r < kNumberRegisterCount; ++r) state.numberRegisters[static_cast<size_t>(r)] = 51 + r;
    state.currentSlot = 1;
    copyName(state.slots[0].name, "pinmain");
    state.slots[0].resumePosition = 777;
    state.slots[0].localCount = 3;
    state.slots[0].locals = {-7, 8, 9};
    copyName(state.slots[1].name, "sub");
    state.slots[1].resumePosition = 55;
    state.slots[1].localCount = 2;
    state.slots[1].locals = {61};  // shorter than its count: the missing local is written as 0

    // A seven-byte thumbnail: the size field holds 7 and the seven bytes are copied as they are.
    const std::vector<uint8_t> thumbnail = {1, 2, 3, 4, 5, 6, 7};
    std::vector<uint8_t> expected;
    // Appends a little-endian 32-bit field, the mirror of Fields::i32.
    auto i32 = [&](int32_t value) { appendLE32(expected, static_cast<uint32_t>(value)); };
    // Appends a NUL-terminated string, the mirror of Fields::str.
    auto text = [&](const std::string& value) {
        expected.insert(expected.end(), value.begin(), value.end());
        expected.push_back(0);
    };
    i32(700);
    i32(0x6F1E2D3C);
    i32(23);
    i32(7);
    expected.insert(expected.end(), thumbnail.begin(), thumbnail.end());
    text("pin page");
    // Window style 1, as set through setWindowStyle above.
    i32(1);
    text("bgm_pin");
    i32(1);
    for (const std::string name : {"se_a", "se_b", "", "se_d", "se_e"}) text(name);
    // Layer n writes state n % 4 and opacity 10 + n. Particles add the kind 40 + n; images add the
    // rect's first two values, 100 + n and -100 - n; animations add 300 + n and -300 - n; images
    // and animations then add the name. Layer 6, for example, writes 2, 16, 46.
    for (int n = 0; n < kLayerCount; ++n) {
        i32(n % 4);
        i32(10 + n);
        if (n % 4 == kLayerParticles) i32(40 + n);
        if (n % 4 == kLayerImage) {
            i32(100 + n);
            i32(-100 - n);
        }
        if (n % 4 == kLayerAnimation) {
            i32(300 + n);
            i32(-300 - n);
        }
        if (n % 4 == kLayerImage || n % 4 == kLayerAnimation) text(n == 5 ? "fifteen_chars__" : "layer" + std::to_string(n));
    }
    // Four globals, with the count first.
    i32(4);
    for (int32_t value : {101, -202, 303, 404}) i32(value);
    for (int r = 0; r < kStringRegisterCount; ++r) {
        i32(r % 2);
        i32(30 + r);
    }
    for (int r = 0; r < kNumberRegisterCount; ++r) i32(51 + r);
    i32(1);
    text("pinmain");
    // Slot 0: resume position 777, count 3, then the locals -7, 8 and 9.
    for (int32_t value : {777, 3, -7, 8, 9}) i32(value);
    text("sub");
    // Slot 1 holds one local but a count of 2, so the encoder pads with a 0.
    for (int32_t value : {55, 2, 61, 0}) i32(value);

    // encodeSlotData reads the live state set above; only the time, thumbnail and page text come
    // as arguments.
    const std::vector<uint8_t> written = encodeSlotData(0x6F1E2D3C, thumbnail, "pin page");
    EXPECT_EQ(written, expected);

    // Read back, the bytes give the state that the choice history records (the same values, with
    // the number registers and the window style left at 0).
    StateSnapshot fromSlot;
    // Decoding also restores the window style and number registers, which the choice snapshot does
    // not keep. They are checked here, then zeroed so the comparison covers only the fields both
    // records share.
    ASSERT_TRUE(decodeSlotData(written, fromSlot));
    EXPECT_EQ(fromSlot.windowStyle, 1);
    EXPECT_EQ(fromSlot.numberRegisters[9], 60);
    fromSlot.windowStyle = 0;
    fromSlot.numberRegisters.fill(0);
    // The live locals are padded to their count, matching the 0 the decoder read back, before the
    // state is pushed into the choice history.
    state.slots[1].locals = {61, 0};
    pushChoiceSnapshot();
    ASSERT_EQ(choiceHistoryCount(), 1);
    EXPECT_TRUE(gameState().choiceHistory.back() == fromSlot);

    // Resets the shared window style and run state so later tests start from the defaults.
    clearChoiceHistory();
    setWindowStyle(0);
    resetRunState();
}

TEST(SlotFile, CountsAreBoundedAndCapacitiesCut) {
    setLiveState();
    // A 3000-byte page text. The reader keeps only 2048 bytes of it and reads the rest as the
    // following fields, so the music name becomes 15 of the p's.
    std::vector<uint8_t> data = encodeSlotData(0, {}, std::string(3000, 'p'));
    StateSnapshot snapshot;
    ASSERT_TRUE(decodeSlotData(data, snapshot));
    EXPECT_STREQ(snapshot.musicName, "ppppppppppppppp") << "the page text's tail past 2048 bytes is read as the next fields";

    // A global count claiming 2^31 - 1 values: only what the file holds is allocated.
    data = encodeSlotData(0, {}, "");
    // Walks the fields up to the globals count. Offset 16 skips the version, time, chapter and the
    // empty thumbnail's size of 0.
    Fields f{data};
    f.at = 16;
    f.str();
    f.i32();
    f.str();
    f.i32();
    for (int i = 0; i < 5; ++i) f.str();
    for (int n = 0; n < kLayerCount; ++n) {
        const int32_t state = f.i32();
        f.i32();
        // Same per-state layout as above: particles carry one extra int, while images and
        // animations carry two ints and a name.
        if (state == 2) f.i32();
        if (state == 1 || state == 3) {
            f.i32();
            f.i32();
            f.str();
        }
    }
    // With a count of 0x7FFFFFFF, decoding still succeeds, and the globals it keeps fit within the
    // bytes after the count.
    writeLE32(data.data() + f.at, 0x7FFFFFFF);
    ASSERT_TRUE(decodeSlotData(data, snapshot));
    EXPECT_LE(snapshot.globals.size() * 4, data.size() - f.at);
    // A negative count gives no globals rather than a failure.
    writeLE32(data.data() + f.at, static_cast<uint32_t>(-5));
    ASSERT_TRUE(decodeSlotData(data, snapshot));
    EXPECT_TRUE(snapshot.globals.empty());

    // A huge thumbnail size only skips what is there; another version is refused.
    std::vector<uint8_t> header = encodeSlotData(0, {}, "x");
    // Offset 12 is the thumbnail size. The value 2^30 far exceeds the data, yet decoding succeeds
    // by skipping only what remains.
    writeLE32(header.data() + 12, 0x40000000);
    EXPECT_TRUE(decodeSlotData(header, snapshot));
    // Byte 0 is the low byte of 700 (0x2BC), so 0xBD turns the version into 701. Both the full
    // decoder and the header reader refuse it.
    header[0] = 0xBD;
    EXPECT_FALSE(decodeSlotData(header, snapshot));
    EXPECT_FALSE(readSlotHeader(header).used);
    resetRunState();
}

// An 800 x 600 24-bit picture (rows bottom-up) from a function of (memory row, column).
std::vector<uint8_t> picture(const std::function<uint8_t(int32_t, int32_t)>& value) {
    // 800 pixels of 3 bytes give 2400 bytes per row, and all three channels of a pixel get the
    // same value.
    std::vector<uint8_t> pixels(2400 * 600);
    for (int32_t row = 0; row < 600; ++row)
        for (int32_t x = 0; x < 800; ++x)
            for (int c = 0; c < 3; ++c) pixels[static_cast<size_t>(row) * 2400 + x * 3 + c] = value(row, x);
    return pixels;
}
// Reads the first byte of thumbnail pixel (row, x). The layout is 54 header bytes, then rows of
// 128 pixels of 3 bytes each, 384 bytes, which is already a multiple of 4 and so needs no padding.
uint8_t thumbAt(const std::vector<uint8_t>& bmp, int32_t row, int32_t x) { return bmp[54 + row * 384 + x * 3]; }

// The thumbnail is a 128 x 96 24-bit BMP of 54 + 128 * 96 * 3 = 36918 bytes. Each output pixel
// averages a 6.25 x 6.25 box of the 800 x 600 source, since 800 / 128 = 600 / 96 = 6.25.
TEST(Thumbnail, HeadersAndBoxFilter) {
    const std::vector<uint8_t> flat = makeThumbnailBmp(picture([](int32_t, int32_t) { return 255; }).data(), 2400);
    ASSERT_EQ(flat.size(), 36918u);
    // The file header holds "BM", the file size, a reserved 0 and the pixel offset 54. The 40-byte
    // info header that follows gives width 128, height 96, one plane, 24 bits and zeros for the
    // rest.
    EXPECT_EQ(flat[0], 'B');
    EXPECT_EQ(flat[1], 'M');
    EXPECT_EQ(readLE32(flat.data() + 2), 36918u);
    EXPECT_EQ(readLE32(flat.data() + 6), 0u);
    EXPECT_EQ(readLE32(flat.data() + 10), 54u);
    EXPECT_EQ(readLE32(flat.data() + 14), 40u);
    EXPECT_EQ(readLE32(flat.data() + 18), 128u);
    EXPECT_EQ(readLE32(flat.data() + 22), 96u);
    EXPECT_EQ(readLE16(flat.data() + 26), 1u);
    EXPECT_EQ(readLE16(flat.data() + 28), 24u);
    for (size_t i = 30; i < 54; ++i) EXPECT_EQ(flat[i], 0) << i;
    for (size_t i = 54; i < flat.size(); ++i) ASSERT_EQ(flat[i], 255) << "a flat picture stays flat at " << i;

    // One white column at x 6: a quarter of it inside box 0 [0, 6.25), three quarters inside box 1.
    const std::vector<uint8_t> column = makeThumbnailBmp(picture([](int32_t, int32_t x) { return x == 6 ? 255 : 0; }).data(), 2400);
    // Box 0 gets 255 * 0.25 / 6.25 = 10.2, rounded to 10. Box 1 covers [6.25, 12.5) and gets 255 *
    // 0.75 / 6.25 = 30.6, rounded to 31. Box 2 starts at 12.5 and sees none of the column.
    for (int32_t row : {0, 50, 95}) {
        EXPECT_EQ(thumbAt(column, row, 0), 10);
        EXPECT_EQ(thumbAt(column, row, 1), 31);
        EXPECT_EQ(thumbAt(column, row, 2), 0);
    }
    // Memory row 592: in box 94 of the plain boxes; the last box is taken one row earlier,
    // [592.75, 598.75), so it holds a quarter of it, and the top line (row 599) is never seen.
    const std::vector<uint8_t> row592 = makeThumbnailBmp(picture([](int32_t row, int32_t) { return row == 592 ? 255 : 0; }).data(), 2400);
    // Box 94 covers [587.5, 593.75), which holds all of row 592: 255 / 6.25 = 40.8, rounded to 41.
    // Box 95 overlaps [592, 593) by only 0.25, giving 10.
    EXPECT_EQ(thumbAt(row592, 94, 10), 41);
    EXPECT_EQ(thumbAt(row592, 95, 10), 10);
    const std::vector<uint8_t> top = makeThumbnailBmp(picture([](int32_t row, int32_t) { return row == 599 ? 255 : 0; }).data(), 2400);
    // Row 599 lies past 598.75, so no box reads it.
    EXPECT_EQ(thumbAt(top, 95, 10), 0);

    // A ramp against a box average computed in floating point (two rounded passes).
    const auto ramp = [](int32_t row, int32_t x) { return static_cast<uint8_t>((x * 7 + row * 3) % 256); };
    const std::vector<uint8_t> bmp = makeThumbnailBmp(picture(ramp).data(), 2400);
    int worst = 0;
    // Samples every fifth thumbnail row and third column. For each, the reference averages each
    // source row across the box and rounds, then averages those results down the box and rounds
    // again, weighting the partial pixels at the box edges.
    for (int32_t ty = 0; ty < 96; ty += 5) {
        for (int32_t tx = 0; tx < 128; tx += 3) {
            // Box ty starts at ty * 6.25, with the last box shifted up one row as in the encoder,
            // so it ends at 598.75 rather than 600.
            const double y0 = ty * 6.25 - (ty == 95 ? 1 : 0);
            double sum = 0;
            for (int32_t sy = static_cast<int32_t>(y0); sy < y0 + 6.25; ++sy) {
                const double wy = std::min<double>(sy + 1, y0 + 6.25) - std::max<double>(sy, y0);
                double across = 0;
                for (int32_t sx = static_cast<int32_t>(tx * 6.25); sx < (tx + 1) * 6.25; ++sx) {
                    const double wx = std::min<double>(sx + 1, (tx + 1) * 6.25) - std::max<double>(sx, tx * 6.25);
                    across += wx * ramp(sy, sx);
                }
                sum += wy * std::round(across / 6.25);
            }
            worst = std::max(worst, std::abs(static_cast<int>(std::round(sum / 6.25)) - thumbAt(bmp, ty, tx)));
        }
    }
    // The encoder may differ from this reference by at most 1 in any sampled pixel.
    EXPECT_LE(worst, 1);
}

// The fixture whose saves folder, baseStory and mount the tests below use.
class SlotFiles : public StoryTest {};

TEST_F(SlotFiles, WrittenSlotLoadsAndDamagedSlotsAreRefused) {
    std::map<std::string, std::vector<uint8_t>> story = baseStory();
    // Slot 0 of the live state resumes in script "3n", so the story needs a 3n.scb for the load to
    // succeed.
    story["3n.scb"] = assemble("END_SCRIPT\n");
    mount(story);
    setLiveState();
    ASSERT_TRUE(writeSaveSlot(4));
    ASSERT_TRUE(std::filesystem::exists(saves / "ncsv04.sav"));
    EXPECT_EQ(saves.files(), (std::vector<std::string>{"ncsv04.sav"})) << "no temporary file stays";
    const SlotHeader header = readSlotFileHeader(4);
    EXPECT_TRUE(header.used);
    EXPECT_FALSE(header.damaged);
    EXPECT_EQ(header.chapter, 7);
    // The save time is the calendar time: in a run on the virtual clock, the fixed day plus the
    // virtual time, so the same run saves the same bytes.
    if (clockIsVirtual()) {
        EXPECT_GE(header.saveTime, kVirtualCalendarStart);
        EXPECT_LE(header.saveTime, kVirtualCalendarStart + static_cast<int64_t>(lmfNowMicros() / 1000000u) + 1);
    } else {
        // On a real clock, the save time must be within 5 seconds of now.
        EXPECT_NEAR(static_cast<double>(header.saveTime), static_cast<double>(std::time(nullptr)), 5);
    }
    // Clears any earlier pending restore, so the pending flag checked below comes from this load.
    clearPendingSnapshot();
    // A successful load does not apply the state at once; it sets pendingRestore with the saved
    // slots.
    ASSERT_TRUE(loadSaveSlot(4));
    EXPECT_TRUE(gameState().pendingRestore.pending);
    EXPECT_STREQ(gameState().pendingRestore.slots[0].name, "3n");

    // Not an LZE stream, and a script the data lacks: refused with a reason, nothing pending.
    writeFileText(saves / "ncsv05.sav", "plain text, not a save");
    // Slot 6 is written whole but resumes in "gone", a script the story lacks.
    copyName(gameState().slots[0].name, "gone");
    ASSERT_TRUE(writeSaveSlot(6));
    // A truncated stream.
    std::vector<uint8_t> whole = readFileBytes(saves / "ncsv04.sav");
    // Slot 7 gets the first half of slot 4's file.
    whole.resize(whole.size() / 2);
    writeFile((saves / "ncsv07.sav").string(), whole);
    // Streams that lose only their last bytes, inside the last block: never read as a whole save.
    const std::vector<uint8_t> complete = readFileBytes(saves / "ncsv04.sav");
    // Slot 9 gets slot 4's file minus its last 1 to 8 bytes. Each cut must give the same reason,
    // and the header reader must mark the slot damaged.
    for (size_t cut : {1, 2, 3, 5, 8}) {
        std::vector<uint8_t> shortened(complete.begin(), complete.end() - static_cast<std::ptrdiff_t>(cut));
        writeFile((saves / "ncsv09.sav").string(), shortened);
        clearPendingSnapshot();
        std::string problem;
        EXPECT_FALSE(loadSaveSlot(9, &problem)) << cut << " bytes cut";
        EXPECT_EQ(problem, "not a whole LZE stream") << cut << " bytes cut";
        EXPECT_TRUE(readSlotFileHeader(9).damaged) << cut << " bytes cut";
    }
    // Slots 5, 6 and 7 must each fail with a reason, leave nothing pending, and read as damaged
    // and unused.
    for (int32_t slot : {5, 6, 7}) {
        clearPendingSnapshot();
        std::string problem;
        EXPECT_FALSE(loadSaveSlot(slot, &problem)) << slot;
        EXPECT_FALSE(problem.empty());
        EXPECT_FALSE(gameState().pendingRestore.pending);
        const SlotHeader damaged = readSlotFileHeader(slot);
        EXPECT_TRUE(damaged.damaged) << slot;
        EXPECT_FALSE(damaged.used) << slot;
    }
    std::string problem;
    // Slot 6's reason must name the missing script file.
    loadSaveSlot(6, &problem);
    EXPECT_NE(problem.find("gone.scb"), std::string::npos) << problem;
    // Slot 8 was never written, so it does not exist and is not damaged.
    EXPECT_FALSE(readSlotFileHeader(8).exists);
    EXPECT_FALSE(readSlotFileHeader(8).damaged) << "a missing file is an empty slot";
    resetRunState();
}

// Every way a slot write can fail leaves what was at the slot's name as it was and says why.
TEST_F(SlotFiles, FailedWritesKeepTheOldSlotAndSayWhy) {
    std::map<std::string, std::vector<uint8_t>> story = baseStory();
    story["3n.scb"] = assemble("END_SCRIPT\n");
    mount(story);
    setLiveState();
    // Enough unlike values that the file takes more than the 1 KiB allowed below.
    gameState().globals.resize(1000);
    // Each global is its index times a fixed multiplier, wrapped to 32 bits, so neighbouring
    // values differ.
    for (size_t i = 0; i < gameState().globals.size(); ++i) gameState().globals[i] = static_cast<int32_t>(i * 2654435761u);
    ASSERT_TRUE(writeSaveSlot(0));
    const std::vector<uint8_t> old = readFileBytes(saves / "ncsv00.sav");
    // The file must exceed 1 KiB, or the size limit in the first case would not stop the write.
    ASSERT_GT(old.size(), 1024u);
    gameState().chapter = 9;  // a new save would differ

    // Each case sets up one failure before the write and undoes it right after, before anything is
    // checked.
    struct Case {
        const char* what;
        int32_t slot;
        SaveFailure expected;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    // Keeps the current file size limit so the first case can restore it.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const Case cases[] = {
        {"no room for the file", 0, SaveFailure::DiskFull,
         [&] {
             // Writes past 1 KiB fail as on a full disk (the signal ignored, write says EFBIG).
             signal(SIGXFSZ, SIG_IGN);
             // Only the soft limit is lowered, to 1024 bytes.
             rlimit small = before;
             small.rlim_cur = 1024;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             setrlimit(RLIMIT_FSIZE, &before);
             signal(SIGXFSZ, SIG_DFL);
         }},
        {"saving off", 0, SaveFailure::SavingOff, [] { setSavingEnabled(false); }, [] { setSavingEnabled(true); }},
        {"a folder at the slot's name", 1, SaveFailure::NotAFile,
         [&] { std::filesystem::create_directory(saves / "ncsv01.sav"); }, [] {}},
        {"a link into a missing folder", 2, SaveFailure::FolderMissing,
         [&] { std::filesystem::create_symlink(saves / "gone" / "ncsv02.sav", saves / "ncsv02.sav"); }, [] {}},
    };
    // SCOPED_TRACE labels any failure with the case's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        SaveFailure failure = SaveFailure::None;
        const bool written = writeSaveSlot(c.slot, &failure);
        // The setup is undone before the checks, so a failed expectation cannot leave the size
        // limit or the saving switch in place for the rest of the run.
        c.undo();
        EXPECT_FALSE(written);
        EXPECT_EQ(failure, c.expected);
    }
    // The disk-full and saving-off cases both targeted slot 0, whose file must still hold the old
    // bytes.
    EXPECT_EQ(readFileBytes(saves / "ncsv00.sav"), old) << "the old slot is byte for byte as it was";
    EXPECT_TRUE(std::filesystem::is_directory(saves / "ncsv01.sav"));
    EXPECT_TRUE(std::filesystem::is_symlink(saves / "ncsv02.sav"));
    EXPECT_FALSE(std::filesystem::exists(saves / "gone"));
    EXPECT_EQ(saves.files(), (std::vector<std::string>{"ncsv00.sav"})) << "no temporary file stays";
    resetRunState();
}

// A slot or system.sav that exists but cannot be read is damaged, never the end of the program.
TEST_F(SlotFiles, UnreadableFilesAreDamaged) {
    // A folder at the slot's name exists, yet cannot be read as a file.
    std::filesystem::create_directory(saves / "ncsv03.sav");
    const SlotHeader header = readSlotFileHeader(3);
    EXPECT_TRUE(header.exists);
    EXPECT_TRUE(header.damaged);
    EXPECT_FALSE(header.used);
    std::string problem;
    EXPECT_FALSE(loadSaveSlot(3, &problem));
    EXPECT_NE(problem.find("cannot be read"), std::string::npos) << problem;

    // A folder at system.sav's name. config[0] is changed first so that the return to the defaults
    // is visible.
    std::filesystem::create_directory(saves / "system.sav");
    persistentData().config[0] = 7;
    readSystemFile();
    EXPECT_EQ(persistentData().config[0], kDefaultConfiguration[0]) << "the defaults stand";
    EXPECT_FALSE(std::filesystem::exists(saves / "system.sav")) << "moved aside";
    EXPECT_TRUE(std::filesystem::is_directory(saves / kDamagedSystemFileName));
    EXPECT_TRUE(writeSystemFile()) << "the next write makes a new system.sav";
}

// A failing system.sav write lets the game go on: said once, tried again at every write, said
// again only after a write has worked in between.
TEST_F(SlotFiles, FailingSystemFileWritesAreReportedOnceAndRetried) {
    // Captures fatal reports so the test can check that none was raised.
    FatalCapture fatal;
    writeFileText(saves / "plain", "a file, not a folder");
    // A path under a regular file, which no write can create.
    const std::string blocked = (saves / "plain" / "saves").string();
    // Counts how often "could not be saved" appears in the captured output.
    const auto reports = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("could not be saved"); at != std::string::npos; at = text.find("could not be saved", at + 1))
            ++count;
        return count;
    };
    // The sequence is fail, fail, succeed, fail. The first failure is reported, the second is not,
    // the success resets that, and the third failure is reported again, giving 2.
    testing::internal::CaptureStderr();
    setSaveDirectory(blocked);
    EXPECT_FALSE(writeSystemFile());
    EXPECT_FALSE(writeSystemFile());
    setSaveDirectory(saves.path().string());
    EXPECT_TRUE(writeSystemFile());
    setSaveDirectory(blocked);
    EXPECT_FALSE(writeSystemFile());
    setSaveDirectory(saves.path().string());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports(said), 2u) << said;
    // gtest evaluates the streamed front() only when the expectation fails, that is, only when the
    // list is not empty.
    EXPECT_TRUE(FatalCapture::messages().empty()) << FatalCapture::messages().front();
}

TEST_F(SlotFiles, SaveFolderCheck) {
    writeFileText(saves / "plain", "a file, not a folder");
    struct Case {
        std::filesystem::path folder;
        bool usable;
    };
    // A missing nested folder is created and usable, the existing folder is usable, and a folder
    // under a regular file is not.
    const Case cases[] = {
        {saves / "new" / "nested", true},
        {saves.path(), true},
        {saves / "plain" / "saves", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        setSaveDirectory(c.folder.string());
        std::string problem;
        EXPECT_EQ(checkSaveDirectory(problem), c.usable) << problem;
        // A problem text is given exactly when the folder is unusable.
        EXPECT_EQ(problem.empty(), c.usable);
        if (c.usable) {
            EXPECT_TRUE(std::filesystem::is_directory(c.folder));
        }
    }
    // Points back at the test's own folder for the check below and for teardown.
    setSaveDirectory(saves.path().string());
    EXPECT_EQ(saves.files(), (std::vector<std::string>{"plain"})) << "the trial file is gone";
}

// A child writes system.sav and two slots in a loop, each write with a new generation number;
// it is killed at random moments once its first generation is whole. Every file left must decode
// whole.
TEST_F(SlotFiles, KilledWriterLeavesWholeFiles) {
    // A fixed seed, so the kill delays repeat from run to run.
    std::mt19937 random(12345);
    int32_t checked = 0;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        // The child writes one byte on this pipe once its first generation is on disk.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop: it writes until killed and exits only if the pipe
        // write fails.
        if (child == 0) {
            close(ready[0]);
            setLiveState();
            // 2000 globals, which the check below expects back from each slot.
            gameState().globals.assign(2000, 0);
            for (int32_t generation = 1;; ++generation) {
                persistentData().flags[0] = generation;
                writeSystemFile();
                for (int32_t slot = 0; slot < 2; ++slot) {
                    // globals[0] carries the generation, so each slot write differs from the last.
                    gameState().globals[0] = generation;
                    writeSaveSlot(slot);
                }
                if (generation == 1) {
                    const char byte = 1;
                    if (write(ready[1], &byte, 1) != 1) _exit(1);
                    close(ready[1]);
                }
            }
        }
        close(ready[1]);
        // Kill only after the first generation, so every round leaves all three files however
        // slowly the child runs; the kill itself falls anywhere in the later writes.
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "round " << round << ": the writer died before its first generation";
        close(ready[0]);
        // Waits 0 to 15 ms after the first generation, so the kill lands at varying points in the
        // later writes.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Reaps the killed child before the files are read.
        waitpid(child, &status, 0);
        if (std::filesystem::exists(saves / "system.sav")) {
            std::vector<uint8_t> decoded;
            ASSERT_TRUE(lzeDecodeStrict(readFileBytes(saves / "system.sav"), decoded).ok()) << "round " << round;
            // Decoding system.sav overwrites the parent's persistent data, which is reset at the
            // end.
            decodeSystemData(decoded);
            // The child never sets config[0], yet the decoded file must still carry 50 there.
            ASSERT_EQ(persistentData().config[0], 50) << "round " << round;
            ++checked;
        }
        for (int32_t slot = 0; slot < 2; ++slot) {
            const std::filesystem::path path = saves / slotFileName(slot);
            if (!std::filesystem::exists(path)) continue;
            std::vector<uint8_t> decoded;
            ASSERT_TRUE(lzeDecodeStrict(readFileBytes(path), decoded).ok()) << "round " << round << " slot " << slot;
            StateSnapshot snapshot;
            ASSERT_TRUE(decodeSlotData(decoded, snapshot));
            // Every slot must come back with all 2000 globals and the script name "3n" that
            // setLiveState gave slot 0.
            ASSERT_EQ(snapshot.globals.size(), 2000u);
            ASSERT_STREQ(snapshot.slots[0].name, "3n");
            ++checked;
        }
    }
    // All three files exist once the first generation is done, so each round adds 3.
    EXPECT_EQ(checked, 3 * kRounds) << "every round leaves system.sav and both slots";
    // Restores the persistent data that decodeSystemData changed.
    persistentData() = PersistentData{};
}

}  // namespace
