// The extras: the unlock rules and tables of the gallery screens, then the CG gallery, the music
// room, the recollection room and the extra-scenario menu played by the robot.
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/gallery_names.h"
#include "game/gallery_seen.h"
#include "game/game_state.h"
#include "game/message_window_probe.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/screen_input.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "tools/scbtool/listing.h"
#include "ui/cg_gallery.h"
#include "ui/confirm_dialog.h"
#include "ui/extra_scenarios.h"
#include "ui/gallery.h"
#include "ui/in_game_menu.h"
#include "ui/music_room.h"
#include "ui/recollection_room.h"
#include "ui_fixture.h"
#include "widgets/screen_kit.h"

namespace {

// Each recollection item k takes its script name from the number table as "r" plus two digits, so
// item 0 is r08 and item 2 is r01. With exactly one persistent flag set at a time, item k is
// unlocked only when that flag is 7 + k, so item 14 answers to flag 21 alone.
TEST(ExtrasRules, RecollectionItemsFollowFlagsSevenToTwentyOneAndTheNumberTable) {
    persistentData() = PersistentData{};
    const int32_t numbers[kRecollectionItemCount] = {8, 7, 1, 2, 9, 10, 11, 12, 15, 6, 3, 4, 5, 13, 14};
    for (int32_t k = 0; k < kRecollectionItemCount; ++k) {
        char name[8];
        // "%02d" pads to two digits: 8 gives "r08" and 15 gives "r15".
        std::snprintf(name, sizeof name, "r%02d", numbers[k]);
        EXPECT_EQ(recollectionScriptName(k), name) << k;
        // Only its own flag unlocks the item.
        for (int32_t flag = 0; flag < kPersistentFlagCount; ++flag) {
            // Clears every flag before setting one, so each check sees exactly one flag set.
            persistentData().flags = {};
            persistentData().flags[static_cast<size_t>(flag)] = 1;
            EXPECT_EQ(recollectionUnlocked(k), flag == 7 + k) << "item " << k << " flag " << flag;
        }
    }
    // Index 15 lies past the fifteen numbered items. It is expected to be locked and to have an
    // empty script name.
    EXPECT_FALSE(recollectionUnlocked(15));
    EXPECT_EQ(recollectionScriptName(15), "");
    persistentData() = PersistentData{};
}

// Extra scenario k runs script "a" followed by k + 1, so item 0 is a1 and item 3 is a4. Tested one
// flag at a time, it is unlocked only by flag 22 + k.
TEST(ExtrasRules, ExtraScenariosFollowFlagsTwentyTwoToTwentyFive) {
    persistentData() = PersistentData{};
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) {
        EXPECT_EQ(extraScenarioScriptName(k), "a" + std::to_string(k + 1));
        for (int32_t flag = 0; flag < kPersistentFlagCount; ++flag) {
            persistentData().flags = {};
            persistentData().flags[static_cast<size_t>(flag)] = 1;
            EXPECT_EQ(extraScenarioUnlocked(k), flag == 22 + k) << "item " << k << " flag " << flag;
        }
    }
    // Six endings through the unlock rule open all four.
    persistentData() = PersistentData{};
    // The endings go through setPersistentFlag, not straight into the flags array, so the unlock
    // rule runs. The test proves only that all four items end up unlocked, not which ending opens
    // which one.
    for (int32_t ending = 1; ending <= 6; ++ending) setPersistentFlag(ending, 1);
    for (int32_t k = 0; k < kExtraScenarioCount; ++k) EXPECT_TRUE(extraScenarioUnlocked(k)) << k;
    persistentData() = PersistentData{};
}

// Focus -1 means nothing is focused, direction 2 is down, 1 is up and 0 is no key, and the
// expected value -1 means no focus. Items 0 to 3 are the scenarios and 4 is the return item.
// Example: with items 1 and 3 locked, down from 0 gives 2, and down from 2 gives 4 because 3 is
// skipped.
TEST(ExtrasRules, ExtraScenarioKeyboardFocus) {
    using Unlocked = std::array<bool, kExtraScenarioCount>;
    struct Case {
        int32_t focus, direction;
        Unlocked unlocked;
        int32_t expected;
    };
    const Unlocked all{true, true, true, true};
    const Unlocked firstLocked{false, true, true, true};
    const Unlocked oddLocked{true, false, true, false};
    const Case cases[] = {
        {-1, 2, all, 0},          // an arrow starts at item 0
        {-1, 1, all, 0},
        {-1, 2, firstLocked, -1}, // ... which is dropped when locked
        {-1, 1, firstLocked, -1},
        {-1, 0, all, -1},         // no key, no focus
        {0, 2, oddLocked, 2},     // down skips the locked item
        {2, 2, oddLocked, 4},     // the return item always counts
        {4, 2, oddLocked, 4},
        {4, 1, oddLocked, 2},
        {2, 1, oddLocked, 0},
        {0, 1, oddLocked, 0},     // nothing above item 0
        {1, 1, firstLocked, -1},  // nothing unlocked above: none
        {3, 1, Unlocked{false, false, false, true}, -1},
        {2, 0, oddLocked, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extraScenarioKeyboardFocus(c.focus, c.direction, c.unlocked), c.expected)
            << "focus " << c.focus << " direction " << c.direction;
    EXPECT_EQ(extraScenarioHitRect(2).left, 448);
    EXPECT_EQ(extraScenarioHitRect(2).right, 448 + 292);
    EXPECT_EQ(extraScenarioHitRect(4).bottom, 512 + 40);
}

// Covers registration into the 90 x 41 seen table, the thumbnail names per row, the mapping from
// page to row and the list of viewer pictures.
TEST(ExtrasRules, SeenTableThumbnailsAndViewerPictures) {
    persistentData() = PersistentData{};
    // Clears galleryRegistrationOff, so the registrations below are made with registration on.
    gameState().galleryRegistrationOff = false;
    // Registration by name, whatever the letter case, marks the cell of the 90 x 41 table.
    EXPECT_EQ(registerGalleryImage("EV009_44"), 8 * kGalleryColumns + 40);
    EXPECT_EQ(persistentData().gallerySeen[8][40], 1);
    // "_Ev137" is cell 0 of the last row, 89, which gives 89 * 41 = 3649.
    EXPECT_EQ(registerGalleryImage("_Ev137"), 89 * kGalleryColumns);
    // A name that is not in the table returns -1 and marks nothing.
    EXPECT_EQ(registerGalleryImage("ev004_15"), -1) << "not in the table";

    // A row that has any seen cell shows a thumbnail named after its first cell, with _ta for
    // normal and _tb for highlight. This holds for row 8 even though only cell 40 is seen. Row 7,
    // with no cell seen here, gets the unseen pictures 16 and 18.
    EXPECT_EQ(cgThumbnailNames(8).normal, "ev009_01_ta");
    EXPECT_EQ(cgThumbnailNames(8).highlight, "ev009_01_tb");
    EXPECT_EQ(cgThumbnailNames(89).normal, "_ev137_ta");
    EXPECT_EQ(cgThumbnailNames(7).normal, "omake_cg_16");
    EXPECT_EQ(cgThumbnailNames(7).highlight, "omake_cg_18");

    // Page 5 shows rows 75 to 89; the six pages cover the 90 rows exactly.
    EXPECT_EQ(cgThumbnailRow(5, 0), 75);
    EXPECT_EQ(cgThumbnailRow(5, 14), 89);
    // All pages walked in order must give rows 0 to 89 with no gaps or repeats.
    std::vector<int32_t> rows;
    for (int32_t p = 0; p < kCgPageCount; ++p)
        for (int32_t t = 0; t < kCgThumbnailsPerPage; ++t) rows.push_back(cgThumbnailRow(p, t));
    for (int32_t r = 0; r < kGalleryRows; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)], r);

    // Row 8's 41 cells: the unseen ones show picture 17, the first one included.
    const std::vector<std::string> pictures = cgViewerPictures(8);
    // The list has one entry per cell, 41 in all. Only cell 40 was registered above, so cells 0 to
    // 39 all show omake_cg_17 and only the last entry is the real picture.
    ASSERT_EQ(pictures.size(), 41u);
    EXPECT_EQ(pictures.front(), "omake_cg_17");
    EXPECT_EQ(pictures.back(), "ev009_44");
    // Row 21 has the single cell ev022. Because it is unseen, the list holds only the unseen
    // picture.
    EXPECT_EQ(cgViewerPictures(21), std::vector<std::string>{"omake_cg_17"}) << "ev022 alone, unseen";
    persistentData() = PersistentData{};
}

// Each call advances the phase by 36 out of 2048 and returns sin(phase * pi / 2048) * 256,
// truncated. The value is computed after the phase advances, so the first call uses phase 36. The
// value peaks near phase 1024 and then falls. The phase wraps modulo 2048: call 56 reaches 57 * 36
// = 2052, which wraps to 4.
TEST(ExtrasRules, MusicRoomPulse) {
    int32_t phase = 0;
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 60; ++i) values.push_back(musicPulseStep(&phase));
    EXPECT_EQ(values[0], 14);   // sin(36 pi / 2048) x 256 = 14.13
    EXPECT_EQ(values[1], 28);   // 28.22
    EXPECT_EQ(values[27], 255); // phase 1008: 255.92, truncated
    EXPECT_EQ(values[28], 255); // phase 1044: 255.88
    EXPECT_EQ(values[55], 12);  // phase 2016: 12.56
    EXPECT_EQ(values[56], 1);   // wrapped to phase 4: 1.57
    // Sixty calls reach 2160, which wraps to 112.
    EXPECT_EQ(phase, 60 * 36 % 2048);
    for (int32_t value : values) EXPECT_TRUE(value >= 0 && value < 256) << value;
}

// ---- The screens, played by the robot ----------------------------------------------------------

constexpr uint32_t kCgBackdrop = 0x203050;
// Distinct colours painted into the generated pictures, so a sampled pixel tells which picture is
// on screen.
constexpr uint32_t kMusicBackdrop = 0x205030;
constexpr uint32_t kRecollectionBackdrop = 0x502030;
constexpr uint32_t kScenarioBackdrop = 0x404020;
constexpr uint32_t kUnseenThumbnail = 0x808080;
constexpr uint32_t kUnseenPicture = 0x101010;
constexpr uint32_t kLockedItem = 0x707070;
constexpr uint32_t kHighlight = 0xE0A040;
constexpr uint32_t kNormal = 0x6080B0;

// For example, ("omake_cg_", 7) gives "omake_cg_07.png".
std::string pictureName(const char* set, int32_t index) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%02d.png", set, index);
    return name;
}

// A listing that fails to assemble fails the current test with the assembler's error, and whatever
// the file vector holds is still returned.
std::vector<uint8_t> assemble(const std::string& listing) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(assembleScript(listing, file, error)) << error;
    return file;
}

// A colour per viewer cell of row 8.
uint32_t cellColour(int32_t cell) { return 0x400000u + static_cast<uint32_t>(cell) * 0x000405u; }

// Builds the archive for all four screens: backdrops in distinct colours, buttons, thumbnails, row
// 8's cell pictures, music track pictures, recollection items with a locked variant, scenario
// items and descriptions, one tone under every music name, and three short scripts.
std::map<std::string, std::vector<uint8_t>> extrasMembers() {
    std::map<std::string, std::vector<uint8_t>> m;
    m[pictureName("omake_cg_", 0)] = framedPng(800, 600, kCgBackdrop);
    for (int32_t k = 1; k <= 9; ++k) m[pictureName("omake_cg_", k)] = framedPng(k <= 6 ? 120 : 140, k <= 6 ? 32 : 36, kHighlight);
    for (int32_t k = 10; k <= 15; ++k) m[pictureName("omake_cg_", k)] = framedPng(120, 32, 0x3A5A8A);
    m[pictureName("omake_cg_", 16)] = framedPng(96, 72, kUnseenThumbnail);
    m[pictureName("omake_cg_", 17)] = framedPng(800, 600, kUnseenPicture);
    m[pictureName("omake_cg_", 18)] = framedPng(96, 72, 0xA0A0A0);
    for (const char* row : {"ev001", "ev076", "_ev137", "ev009_01"}) {
        m[std::string(row) + "_ta.png"] = framedPng(96, 72, 0x30C030);
        m[std::string(row) + "_tb.png"] = framedPng(96, 72, 0x60F060);
    }
    // Cell 0 of row 8 gets no picture. The screen test never marks it seen, so the viewer shows
    // picture 17 in its place.
    for (int32_t cell = 1; cell < kGalleryColumns; ++cell)
        m[std::string(kGalleryNames[8][static_cast<size_t>(cell)]) + ".png"] = framedPng(64, 64, cellColour(cell));

    m[pictureName("omake_music_", 0)] = framedPng(800, 600, kMusicBackdrop);
    for (int32_t k = 1; k <= 7; ++k) m[pictureName("omake_music_", k)] = framedPng(k <= 2 || k >= 6 ? 120 : 140, 32, k >= 6 ? 0x3A5A8A : kHighlight);
    // Each music track has a normal picture at 8 + t and a highlight picture at 29 + t.
    for (int32_t t = 0; t < kMusicTrackCount; ++t) {
        m[pictureName("omake_music_", 8 + t)] = framedPng(240, 32, kNormal);
        m[pictureName("omake_music_", 29 + t)] = framedPng(240, 32, kHighlight);
    }

    m[pictureName("omake_remin_", 0)] = framedPng(800, 600, kRecollectionBackdrop);
    for (int32_t k = 1; k <= 3; ++k) m[pictureName("omake_remin_", k)] = framedPng(140, 36, kHighlight);
    for (int32_t k = 0; k < kRecollectionItemCount; ++k) {
        m[pictureName("omake_remin_", 4 + k)] = framedPng(200, 44, kNormal);
        m[pictureName("omake_remin_", 19 + k)] = framedPng(200, 44, kHighlight);
    }
    m[pictureName("omake_remin_", 34)] = framedPng(200, 44, kLockedItem);
    m[pictureName("omake_remin_", 35)] = framedPng(200, 44, 0x909090);

    m[pictureName("omake_scenario_", 0)] = framedPng(800, 600, kScenarioBackdrop);
    for (int32_t k = 1; k <= 4; ++k) m[pictureName("omake_scenario_", k)] = framedPng(200, 60, kHighlight);
    for (int32_t k = 5; k <= 8; ++k) m[pictureName("omake_scenario_", k)] = framedPng(270, 300, 0xF0E8D8);
    m[pictureName("omake_scenario_", 9)] = framedPng(148, 40, kHighlight);
    for (int32_t k = 10; k <= 13; ++k) m[pictureName("omake_scenario_", k)] = framedPng(240, 60, kLockedItem);

    // One second of mono 22050 Hz test signal is encoded once and used for every music file the
    // screens ask for.
    OggOptions ogg;
    ogg.channels = 1;
    ogg.rate = 22050;
    const std::vector<uint8_t> tone = encodeOgg(testSignal(22050, 1, 22050), ogg);
    for (const char* music : {"bgm19_inst", "bgm12", "bgm23_inst", "BGM01s", "BGM13"}) m[std::string(music) + ".ogg"] = tone;
    // The only scripts present are r08 and r01, for recollection items 0 and 2, and a2, for extra
    // scenario 1.
    m["r08.scb"] = assemble("TEXT \"回想八。\"\nEND_SCRIPT\n");
    m["r01.scb"] = assemble("TEXT \"回想一。\"\nEND_SCRIPT\n");
    m["a2.scb"] = assemble("TEXT \"特别篇二。\"\nEND_SCRIPT\n");
    return m;
}

// The RGB colour of a screenshot pixel (rows bottom-up, blue first).
uint32_t pixelAt(const std::vector<uint8_t>& shot, int32_t x, int32_t y) {
    // Screenshot rows are stored bottom-up, so screen row y is stored row height - 1 - y. Each row
    // holds width * 3 bytes with no padding.
    const uint8_t* p = shot.data() + static_cast<size_t>(kMainScreenHeight - 1 - y) * kMainScreenWidth * 3 + static_cast<size_t>(x) * 3;
    // Bytes are stored blue, green, red, so p[2] is the red channel.
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
uint32_t pixelNow(int32_t x, int32_t y) { return pixelAt(UiTest::screenshot(), x, y); }
// Colours after composition (a canvas drawn through the blend kernels may lose one step).
bool near(uint32_t a, uint32_t b) {
    // Each of the three 8-bit channels may differ by at most 2.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)) > 2) return false;
    return true;
}
std::string hex(uint32_t c) {
    char text[12];
    // Six lowercase hex digits, used in failure messages.
    std::snprintf(text, sizeof text, "%06x", c);
    return text;
}

// The gallery the test runs (ExtrasScreens::gallery), watched by the robot.
const Gallery* watchedGallery = nullptr;
// These helpers dereference watchedGallery, so they are valid only between begin() and TearDown().
const GalleryCanvases& galleryCanvases() { return watchedGallery->canvases(); }
int32_t musicRoomPage() { return watchedGallery->music.page(); }
int32_t musicRoomPlayingTrack() { return watchedGallery->music.playingTrack(); }

// The gallery shows one screen, faded in, and nothing else crosses over it.
bool galleryShows(uint32_t backdrop) {
    // The screen counts as shown when no canvas is incoming and the outgoing canvas is fully
    // opaque with a visible sprite. The pixel at (780, 20) must also match the expected backdrop
    // colour.
    const GalleryCanvases& c = galleryCanvases();
    return !c.incoming && c.outgoing && c.outgoing->transparency() == 0 && c.outgoing->sprite() &&
           c.outgoing->sprite()->visible && near(pixelNow(780, 20), backdrop);
}

// The viewer's picture on mainScreen (z 10), or null.
lmfSPRITE* viewerPicture() {
    // Returns the first visible sprite at z 10 in the main screen's list.
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next)
        if (s->z == 10 && s->visible) return s;
    return nullptr;
}

bool pageShows(const std::string& utf8) {
    // Checks that the first message line equals the GBK form of the text and that it is fully
    // revealed.
    const PageLine& line = messagePage().lines[0];
    const std::string text = gbk(utf8);
    return line.text == text && line.revealed >= line.length();
}

// Incremented by the handler that the recollection test installs with lmfSetQuitHandler.
int32_t quitHandlerCalls = 0;
void countingQuitHandler() { ++quitHandlerCalls; }

// begin() points watchedGallery at this fixture's gallery, starts the archive, starts sound and
// sets the CG page to 0. TearDown() stops sound only if begin() started it, and clears the pointer
// after the base teardown.
class ExtrasScreens : public UiTest {
protected:
    void begin() {
        watchedGallery = &gallery;
        start(extrasMembers());
        SoundInit();
        sound = true;
        setCgGalleryPage(0);
    }
    void TearDown() override {
        if (sound) SoundTerm();
        UiTest::TearDown();
        watchedGallery = nullptr;
    }
    // Both helpers queue a step through then(), passing the ready test, the delay and a name used
    // in stuckAt() messages.
    void clickWhen(std::function<bool()> ready, int32_t x, int32_t y, const std::string& what, int32_t delay = 2) {
        then(std::move(ready), delay, [this, x, y] { click(x, y); }, what);
    }
    void keyWhen(std::function<bool()> ready, int32_t virtualKey, const std::string& what, int32_t delay = 2) {
        then(std::move(ready), delay, [this, virtualKey] { key(virtualKey); }, what);
    }
    void shot(std::function<bool()> ready, const std::string& name, std::vector<uint8_t>* out = nullptr, int32_t delay = 2) {
        // Writes a PNG under the step's name, and hands the pixels to out when out is given.
        then(std::move(ready), delay, [name, out] {
            std::vector<uint8_t> pixels = screenshot();
            writeScreenshotPng(pixels, name);
            if (out) *out = std::move(pixels);
        }, name);
    }
    bool sound = false;
    Gallery gallery;
};

// Thumbnail t's middle (where the robot points) and a point near its corner (clear of the
// cursor sprite, which hangs below and right of the mouse).
int32_t thumbnailX(int32_t t) { return 80 + 104 * (t % 5) + 48; }
int32_t thumbnailY(int32_t t) { return 152 + 80 * (t / 5) + 36; }
uint32_t thumbnailColour(const std::vector<uint8_t>& shot, int32_t t) {
    return pixelAt(shot, 80 + 104 * (t % 5) + 10, 152 + 80 * (t / 5) + 10);
}

TEST_F(ExtrasScreens, CgGalleryPagesThumbnailsAndTheViewerOfRowEight) {
    PersistentData& data = persistentData();
    data.gallerySeen[0][0] = 1;                                       // ev001
    data.gallerySeen[75][1] = 1;                                      // ev076_1: row seen, first cell not
    data.gallerySeen[89][0] = 1;                                      // _ev137
    // Marks every cell of row 8 seen except cell 0.
    for (int32_t cell = 1; cell < kGalleryColumns; ++cell) data.gallerySeen[8][static_cast<size_t>(cell)] = 1;
    begin();
    const auto cg = [] { return galleryShows(kCgBackdrop); };
    std::vector<uint8_t> page0, page5, firstPicture;
    shot(cg, "cg_page0", &page0);
    // Every page by its button; page 5 last.
    for (int32_t p = 1; p <= 5; ++p) {
        // Each click waits for page p - 1, so the pages are visited in order 1 to 5. Page button p
        // is at x 676, y 152 + 40p + 16.
        clickWhen([cg, p] { return cg() && cgGalleryPage() == p - 1; }, 616 + 60, 152 + 40 * p + 16, "page " + std::to_string(p));
    }
    // Hovering thumbnail 14 before the shot makes row 89 show its _tb highlight.
    then([cg] { return cg() && cgGalleryPage() == 5; }, 2, [this] { move(thumbnailX(14), thumbnailY(14)); }, "hover row 89");
    shot([] { return true; }, "cg_page5", &page5, 3);
    clickWhen([] { return true; }, 616 + 60, 152 + 16, "page 0");
    clickWhen([cg] { return cg() && cgGalleryPage() == 0; }, thumbnailX(8), thumbnailY(8), "open row 8");
    // The viewer: picture 17 first (cell 0 unseen), then cells 1 to 40, one per click.
    std::vector<uint32_t> colours;
    // The step lambdas are copied, so the last image is shared through a pointer. Each step waits
    // for an opaque picture whose image differs from the previous one.
    auto lastImage = std::make_shared<lmfIMAGE*>(nullptr);
    for (int32_t picture = 0; picture < kCgViewerMaxPictures; ++picture) {
        then([lastImage] {
            lmfSPRITE* s = viewerPicture();
            return s && s->transparency == 0 && s->image != *lastImage;
        }, 1, [this, lastImage, &colours, picture, &firstPicture] {
            *lastImage = viewerPicture()->image;
            const std::vector<uint8_t> pixels = screenshot();
            colours.push_back(pixelAt(pixels, 32, 32));
            if (picture == 0) {
                firstPicture = pixels;
                writeScreenshotPng(pixels, "cg_viewer_unseen");
            }
            if (picture == 1) writeScreenshotPng(pixels, "cg_viewer_cell1");
            click(400, 300);
        }, "viewer picture " + std::to_string(picture));
    }
    // After the 41st picture the gallery comes back; Escape leaves it.
    keyWhen([] { return !viewerPicture() && galleryShows(kCgBackdrop); }, 27, "leave");
    // Runs the gallery loop, during which the robot plays the queued steps. Escape returns
    // ModeTitle, and stepsLeft() of 0 means every step ran.
    EXPECT_EQ(gallery.run(), ModeTitle);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();

    EXPECT_TRUE(near(thumbnailColour(page0, 0), 0x30C030u)) << hex(thumbnailColour(page0, 0)) << "ev001_ta";
    EXPECT_TRUE(near(thumbnailColour(page0, 1), kUnseenThumbnail)) << hex(thumbnailColour(page0, 1)) << "row 1 unseen: picture 16";
    EXPECT_TRUE(near(thumbnailColour(page0, 8), 0x30C030u)) << hex(thumbnailColour(page0, 8)) << "ev009_01_ta although cell 0 is unseen";
    EXPECT_TRUE(near(thumbnailColour(page5, 0), 0x30C030u)) << hex(thumbnailColour(page5, 0)) << "row 75 on page 5";
    EXPECT_TRUE(near(thumbnailColour(page5, 14), 0x60F060u)) << hex(thumbnailColour(page5, 14)) << "row 89 highlighted under the mouse";
    EXPECT_TRUE(near(thumbnailColour(page5, 1), kUnseenThumbnail)) << hex(thumbnailColour(page5, 1));
    EXPECT_TRUE(near(pixelAt(page5, 616 + 60, 152 + 40 * 5 + 16), 0x3A5A8Au)) << hex(pixelAt(page5, 616 + 60, 152 + 40 * 5 + 16)) << "page 5's mark";
    ASSERT_EQ(colours.size(), 41u);
    EXPECT_TRUE(near(colours[0], kUnseenPicture)) << hex(colours[0]);
    for (int32_t cell = 1; cell < kGalleryColumns; ++cell) EXPECT_TRUE(near(colours[static_cast<size_t>(cell)], cellColour(cell))) << cell << " " << hex(colours[static_cast<size_t>(cell)]);
    EXPECT_EQ(cgGalleryPage(), 0) << "the page lives on for the next visit";
    EXPECT_EQ(viewerPicture(), nullptr);
}

// The track highlight sprite of the music room shown at a slot, or null.
lmfSPRITE* trackHighlightAt(int32_t slot) {
    const ScreenCanvas* canvas = galleryCanvases().outgoing;
    if (!canvas || !canvas->screen()) return nullptr;
    const int32_t x = 86 + 252 * (slot / 6);
    const int32_t y = 152 + 40 * (slot % 6);
    for (lmfSPRITE* s = canvas->screen()->sprites; s; s = s->next)
        if (s->z == 2 && s->visible && s->rect.left == x && s->rect.top == y) return s;
    return nullptr;
}

TEST_F(ExtrasScreens, MusicRoomPlaysPulsesAndIgnoresEmptySlotsAndCancel) {
    begin();
    const auto room = [] { return galleryShows(kMusicBackdrop); };
    // The music room button on the CG screen, clicked at (318, 442).
    clickWhen([] { return galleryShows(kCgBackdrop); }, 248 + 70, 424 + 18, "to the music room");
    clickWhen(room, 86 + 120, 152 + 16, "play track 0");
    std::string playingName;
    // Once track 0 is playing, records its file name and moves the pointer off the track list.
    then([room] { return room() && musicRoomPlayingTrack() == 0; }, 2, [this, &playingName] {
        playingName = CurrentBgmName();
        move(700, 580);
    }, "away");
    // The pulse while the pointer is elsewhere.
    std::vector<int32_t> firstPulse, secondPulse;
    std::vector<uint8_t> pulsing;
    // Twelve steps with no delay sample the highlight's transparency, and -1 is recorded when no
    // sprite is found.
    for (int32_t i = 0; i < 12; ++i)
        then([] { return true; }, 0, [&firstPulse] {
            const lmfSPRITE* s = trackHighlightAt(0);
            firstPulse.push_back(s ? s->transparency : -1);
        }, "pulse " + std::to_string(i));
    shot([] { return true; }, "music_room_pulsing", &pulsing, 0);
    // Confirming the playing track again: neither restarted nor a new pulse.
    clickWhen([] { return true; }, 86 + 120, 152 + 16, "confirm the playing track", 0);
    then([] { return true; }, 3, [this] { move(700, 580); }, "away again");
    for (int32_t i = 0; i < 4; ++i)
        then([] { return true; }, 0, [&secondPulse] {
            const lmfSPRITE* s = trackHighlightAt(0);
            secondPulse.push_back(s ? s->transparency : -1);
        }, "pulse again " + std::to_string(i));
    // Page 1 by its button, then the keyboard to slot 9, which holds no track.
    clickWhen([] { return true; }, 616 + 60, 192 + 16, "page 1");
    // Key codes: 40 is down, 39 is right, 13 is Enter and 27 is Escape. Right from slot 0 goes to
    // slot 6, and three downs reach slot 9.
    keyWhen([] { return musicRoomPage() == 1; }, 40, "keyboard on");  // starts at slot 0
    keyWhen([] { return true; }, 39, "right to slot 6");
    for (int32_t i = 0; i < 3; ++i) keyWhen([] { return true; }, 40, "down");
    keyWhen([] { return true; }, 13, "confirm on slot 9");
    bool slot9Lit = true;
    int32_t playingAfter = -2;
    // The ready test runs after the Enter on slot 9 has been handled. It records whether slot 9 is
    // lit and which track is playing, then lets Escape go.
    keyWhen([&slot9Lit, &playingAfter] {
        slot9Lit = trackHighlightAt(9) != nullptr;
        playingAfter = musicRoomPlayingTrack();
        return true;
    }, 27, "escape does nothing", 3);
    // Down to 10, 11, then to the return button, which leaves.
    for (int32_t i = 0; i < 3; ++i) keyWhen([] { return true; }, 40, "down to the buttons");
    keyWhen([room] { return room(); }, 13, "return");
    // Returning leaves the room, and the gallery reports ModeTitle.
    EXPECT_EQ(gallery.run(), ModeTitle);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();

    // Track 0 is BGM01s.ogg, compared without regard to case.
    EXPECT_STRCASEEQ(playingName.c_str(), "BGM01s.ogg");
    // The pulse rises by the sine steps from the phase it has reached.
    ASSERT_EQ(firstPulse.size(), 12u);
    // Rebuilds the first 40 pulse values from phase 0 and finds where the third sample falls among
    // them. From there, each later sample must be the next value, one step per frame. The first
    // two samples are not compared.
    int32_t phase = 0;
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 40; ++i) expected.push_back(musicPulseStep(&phase));
    const auto start = std::find(expected.begin(), expected.end(), firstPulse[2]);
    ASSERT_NE(start, expected.end()) << firstPulse[2];
    for (size_t i = 2; i < firstPulse.size(); ++i) EXPECT_EQ(firstPulse[i], start[static_cast<long>(i) - 2]) << i;
    ASSERT_EQ(secondPulse.size(), 4u);
    // Because the pulse continued rather than restarting, a later sample is higher than the last
    // earlier one.
    EXPECT_GT(secondPulse[3], firstPulse.back()) << "the pulse goes on from where it was";
    EXPECT_FALSE(slot9Lit) << "no track at slot 9 of page 1";
    EXPECT_EQ(playingAfter, 0) << "confirm on an empty slot plays nothing";
    EXPECT_EQ(musicRoomPage(), 1);
}

TEST_F(ExtrasScreens, RecollectionRoomLocksReplaysAndEndsThroughTheQuitHandler) {
    persistentData().flags[7] = 1;  // item 0: r08
    persistentData().flags[9] = 1;  // item 2: r01
    quitHandlerCalls = 0;
    // The test expects exactly one call, made when the replayed r01 ends the game.
    lmfSetQuitHandler(countingQuitHandler);
    begin();
    const auto room = [] { return galleryShows(kRecollectionBackdrop); };
    // Items sit three per row, 208 apart starting at x 92, and rows are 52 apart starting at y
    // 140. The lambdas give each item's middle, and item 14 is column 2, row 4.
    const auto itemX = [](int32_t k) { return 92 + 208 * (k % 3) + 100; };
    const auto itemY = [](int32_t k) { return 140 + 52 * (k / 3) + 22; };
    // The recollection room button on the CG screen, clicked at (470, 442).
    clickWhen([] { return galleryShows(kCgBackdrop); }, 400 + 70, 424 + 18, "to the recollection room");
    std::vector<uint8_t> rooms;
    then(room, 2, [this, &rooms] {
        move(90, 560);
        rooms = screenshot();
    }, "look");
    then([] { return true; }, 2, [this] { writeScreenshotPng(screenshot(), "recollection_room"); }, "shot");
    clickWhen([] { return true; }, itemX(1), itemY(1), "locked item 1");
    bool replayedLocked = true;
    // Ten frames after the click on locked item 1, the room must still be showing.
    then([] { return true; }, 10, [&replayedLocked] { replayedLocked = !galleryShows(kRecollectionBackdrop); }, "still here");
    clickWhen([] { return true; }, itemX(0), itemY(0), "replay item 0");
    // Waits for r08's line to be fully shown, then clicks through it to return to the room.
    clickWhen([] { return pageShows("回想八。"); }, 400, 150, "through r08", 5);
    std::string musicBack;
    // Once the room is back, notes the music playing and then clicks item 2.
    clickWhen([room, &musicBack] {
        if (!room()) return false;
        musicBack = CurrentBgmName();
        return true;
    }, itemX(2), itemY(2), "replay item 2", 5);
    // r01 ends the game from the in-game menu.
    then([] { return pageShows("回想一。"); }, 5, [this] { rightClick(400, 150); }, "menu");
    int32_t menuX = 0, menuY = 0;
    // The menu position for a right click at (400, 150), given the menu's 188 x 216 size. Item 4
    // is at y + 48 + 32 * 4 + 10.
    inGameMenuPlacement(400, 150, 188, 216, &menuX, &menuY);
    clickWhen([] { return openScreen(kInGameMenuDepth) != nullptr; }, menuX + 90, menuY + 48 + 32 * 4 + 10, "end the game");
    clickWhen([] { return openScreen(kDialogDepth) != nullptr; }, kDialogX + 87 + 60, kDialogY + 121 + 18, "yes");
    // Even after the game is ended from the replay, the gallery returns ModeTitle, and
    // threadContext().quitting becomes 1.
    EXPECT_EQ(gallery.run(), ModeTitle);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();

    EXPECT_TRUE(near(pixelAt(rooms, 92 + 208 + 10, 140 + 10), kLockedItem)) << hex(pixelAt(rooms, 92 + 208 + 10, 140 + 10)) << "item 1 locked: picture 34";
    EXPECT_TRUE(near(pixelAt(rooms, 92 + 10, 140 + 10), kNormal)) << hex(pixelAt(rooms, 92 + 10, 140 + 10)) << "item 0 unlocked: picture 04";
    EXPECT_TRUE(near(pixelAt(rooms, 92 + 208 * 2 + 10, 140 + 52 * 4 + 10), kLockedItem)) << hex(pixelAt(rooms, 92 + 208 * 2 + 10, 140 + 52 * 4 + 10)) << "item 14 locked";
    EXPECT_FALSE(replayedLocked) << "the locked item replays nothing";
    EXPECT_STRCASEEQ(musicBack.c_str(), "bgm12.ogg") << "the room's music after the replay";
    EXPECT_EQ(quitHandlerCalls, 1) << "the replay that ended the game ends the program";
    EXPECT_EQ(threadContext().quitting, 1);
}

TEST_F(ExtrasScreens, ExtraScenarioMenuLockedFirstItemDescriptionsAndARun) {
    // Only flag 23 is set, so item 1 alone is unlocked (22 + 1).
    persistentData().flags[23] = 1;  // item 1 only
    begin();
    // The menu is ready when its backdrop is at (780, 20) and no fade overlay sprite exists.
    const auto menu = [] { return near(pixelNow(780, 20), kScenarioBackdrop) && !fadeOverlaySprite(); };
    // Item 0 is locked: an arrow key finds nothing to focus, and neither does the mouse over it.
    keyWhen(menu, 40, "down", 5);
    bool anyLitByKey = true;
    // Samples item 0's highlight spot at (218, 82) after the key, then moves the pointer over item
    // 0.
    then([&anyLitByKey] {
        anyLitByKey = near(pixelNow(118 + 100, 52 + 30), kHighlight);
        return true;
    }, 3, [this] { move(304 + 130, 48 + 32); }, "over locked item 0");
    bool litByMouse = true;
    // Samples the same spot again with the pointer over item 0, then moves over item 1.
    then([&litByMouse] {
        litByMouse = near(pixelNow(118 + 100, 52 + 30), kHighlight);
        return true;
    }, 3, [this] { move(392 + 130, 120 + 32); }, "over item 1");
    std::vector<uint8_t> described;
    // Seventy frames give item 1's description time to fade in before the shot.
    shot([] { return true; }, "extra_scenarios_description", &described, 70);
    clickWhen([] { return true; }, 392 + 130, 120 + 32, "run a2");
    clickWhen([] { return pageShows("特别篇二。"); }, 400, 150, "through a2", 5);
    std::string musicBack;
    clickWhen([menu, &musicBack] {
        if (!menu()) return false;
        musicBack = CurrentBgmName();
        return true;
    }, 608 + 74, 512 + 20, "return", 5);
    // The menu runs alone, not inside a Gallery. Leaving it through the return button at (682,
    // 532) gives ModeTitle.
    EXPECT_EQ(ExtraScenarioMode(), ModeTitle);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();

    EXPECT_FALSE(anyLitByKey);
    EXPECT_FALSE(litByMouse);
    EXPECT_TRUE(near(pixelAt(described, 238 + 20, 126 + 20), kHighlight)) << hex(pixelAt(described, 238 + 20, 126 + 20)) << "item 1's highlight";
    EXPECT_TRUE(near(pixelAt(described, 16 + 100, 157 + 100), 0xF0E8D8u)) << hex(pixelAt(described, 16 + 100, 157 + 100)) << "its description faded in";
    // After a2, the menu's own music, bgm23_inst, is playing again.
    EXPECT_STRCASEEQ(musicBack.c_str(), "bgm23_inst.ogg");
    // Locked items wear their locked picture over the backdrop; the unlocked one does not.
    for (const auto& [item, locked] : {std::pair{0, true}, std::pair{1, false}, std::pair{3, true}}) {
        // Samples 200 right and 30 down from each item's top-left corner. Items 0 and 3 must show
        // the locked colour there, and item 1 must not.
        const ExtraHitRect r = extraScenarioHitRect(item);
        const uint32_t at = pixelAt(described, r.left + 200, r.top + 30);
        EXPECT_EQ(near(at, kLockedItem), locked) << "item " << item << ": " << hex(at);
    }
}

}  // namespace
