// The title menu as a player meets it: the warning, introduction and logo pictures in their order
// and timing, a click that skips the logos, the disabled buttons under the mouse and the arrow
// keys, the buttons' modes, the load screen opened and cancelled in place, and the attract movie
// and restart of an idle menu. Pictures are plain colours, so what shows is read from pixels.
#include <algorithm>
#include <cstring>

#include "game/effect_hooks.h"
#include "game/game_state.h"
#include "game/save_slot.h"
#include "gfx/image.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/test_mode.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "tools/scbtool/listing.h"
#include "ui/confirm_dialog.h"
#include "ui/in_game_menu.h"
#include "ui/save_load_screen.h"
#include "ui/title_menu.h"
#include "ui_fixture.h"
#include "widgets/screen_kit.h"

namespace {

// The colours of the pictures.
constexpr uint32_t kA = 0xE0D0C0;
constexpr uint32_t kB = 0x203060;
constexpr uint32_t kWarn = 0x602020;
constexpr uint32_t kCb = 0x40A050;
constexpr uint32_t kFirstLogo = 0x305070;
constexpr uint32_t kSecondLogo = 0x806030;
constexpr uint32_t kMenu = 0x283848;
constexpr uint32_t kHighlight = 0xF0B040;
constexpr uint32_t kDisabledMark = 0x808080;

// A quiet tone, so that the music and the call clip play and end.
std::vector<uint8_t> toneOgg(int32_t samples) {
    OggOptions ogg;
    ogg.channels = 1;
    ogg.rate = 22050;
    return encodeOgg(testSignal(samples, 1, 22050), ogg);
}

std::map<std::string, std::vector<uint8_t>> titleMembers() {
    std::map<std::string, std::vector<uint8_t>> m;
    auto set = [&](int32_t index, std::vector<uint8_t> png) {
        char name[32];
        std::snprintf(name, sizeof name, "startmenu_%02d.png", index);
        m[name] = std::move(png);
    };
    set(0, framedPng(800, 600, kFirstLogo));
    set(1, framedPng(800, 600, kSecondLogo));
    set(2, framedPng(800, 600, kMenu));
    for (int32_t i = 0; i < kTitleButtonCount; ++i) {
        set(3 + i, framedPng(200, 30, kHighlight + 0x10u * static_cast<uint32_t>(i)));
        set(9 + i, framedPng(200, 30, kDisabledMark + 0x10u * static_cast<uint32_t>(i)));
    }
    m["a.png"] = framedPng(800, 600, kA);
    m["b.png"] = framedPng(800, 600, kB);
    m["warn.png"] = framedPng(800, 600, kWarn);
    m["cb.png"] = framedPng(800, 600, kCb);
    m["bgm01_inst.ogg"] = toneOgg(22050 * 4);
    m["call.ogg"] = toneOgg(22050 / 2);
    std::string error;
    std::vector<uint8_t> script;
    EXPECT_TRUE(assembleScript("TEXT \"一\"\nEND_SCRIPT\n", script, error)) << error;
    m["1n.scb"] = script;
    return m;
}

// The colour mainScreen shows at a point now.
uint32_t pixelAt(int32_t x, int32_t y) {
    const lmfRECT dot{x, y, x + 1, y + 1};
    lmfScreenInvalidate(mainScreen, &dot);
    const uint8_t* p = lmfScreenCompose(mainScreen) + static_cast<size_t>(kMainScreenHeight - 1 - y) * mainScreen->stride +
                       static_cast<size_t>(x) * 3;
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// The colour of a picture as composed: within 2 of the picture's own in every channel (the
// canvas rounds a little).
bool near(uint32_t colour, uint32_t picture) {
    for (int32_t shift : {0, 8, 16}) {
        const int32_t a = static_cast<int32_t>(colour >> shift & 0xFF);
        const int32_t b = static_cast<int32_t>(picture >> shift & 0xFF);
        if (a - b > 2 || b - a > 2) return false;
    }
    return true;
}

// A point of the backdrops away from the buttons, and the middle of a button.
constexpr int32_t kProbeX = 700;
constexpr int32_t kProbeY = 100;
int32_t buttonMidX() { return kTitleButtonX + 100; }
int32_t buttonMidY(int32_t button) { return titleButtonY(button) + 15; }

// The buttons whose highlight shows, as a bit set.
uint32_t litButtons() {
    uint32_t lit = 0;
    for (int32_t i = 0; i < kTitleButtonCount; ++i)
        if (near(pixelAt(buttonMidX(), buttonMidY(i)), kHighlight + 0x10u * static_cast<uint32_t>(i))) lit |= 1u << i;
    return lit;
}
bool disabledMarkShows(int32_t button) {
    return near(pixelAt(buttonMidX(), buttonMidY(button)), kDisabledMark + 0x10u * static_cast<uint32_t>(button));
}

// The whole-screen pictures on mainScreen in every frame: each known by the colour in its middle
// (the menu canvas by its depth), with its transparency (256 when hidden or absent). Read by a
// timer, so fades are timed by their own arithmetic.
struct Timeline {
    std::vector<std::pair<int32_t, std::map<uint32_t, int32_t>>> frames;
    std::vector<uint32_t> order;  // pictures in the order they first showed whole
    int32_t callVolume = -1;      // the music volume word while the call picture showed
    Timer* timer = nullptr;

    static void tick(uintptr_t user, int32_t) {
        auto* self = reinterpret_cast<Timeline*>(user);
        std::map<uint32_t, int32_t> shown;
        for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next) {
            if (!s->image || s->image->width != kMainScreenWidth || s->image->height != kMainScreenHeight) continue;
            uint32_t colour = 0;
            if (dynamic_cast<lmfSCREEN*>(s->image)) {
                if (s->z != kTitleDepth) continue;
                colour = kMenu;
            } else if (auto* alpha = dynamic_cast<lmfIMAGE_ALPHA*>(s->image)) {
                const uint8_t* p = alpha->pixels + static_cast<size_t>(300) * alpha->stride + 400 * 4;
                colour = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            } else {
                continue;
            }
            shown[colour] = s->visible ? s->transparency : kTransparent;
        }
        self->frames.emplace_back(testModeFrame(), shown);
        if (shown.count(kCb) && shown[kCb] == 0) self->callVolume = configWord(kConfigBgmVolumeWord);
        for (const auto& [colour, t] : shown)
            if (t == 0 && std::find(self->order.begin(), self->order.end(), colour) == self->order.end())
                self->order.push_back(colour);
    }
    void start() { timer = lmfTimerCreate(tick, reinterpret_cast<uintptr_t>(this), kFrameMicros, kTimerLast); }
    void stop() {
        if (timer) lmfTimerDelete(timer);
        timer = nullptr;
    }
    bool seen(uint32_t picture) const { return std::find(order.begin(), order.end(), picture) != order.end(); }
    int32_t transparency(const std::map<uint32_t, int32_t>& shown, uint32_t picture) const {
        const auto it = shown.find(picture);
        return it == shown.end() ? kTransparent : it->second;
    }
    // The first frame from `from` on where the picture is fully shown, starts to show (below
    // 256), starts to go (above 0), or is gone; -1 when never.
    int32_t whole(uint32_t picture, int32_t from) const { return find(picture, from, [](int32_t t) { return t == 0; }); }
    int32_t appears(uint32_t picture, int32_t from) const { return find(picture, from, [](int32_t t) { return t < kTransparent; }); }
    int32_t goes(uint32_t picture, int32_t from) const { return find(picture, from, [](int32_t t) { return t > 0; }); }
    int32_t gone(uint32_t picture, int32_t from) const { return find(picture, from, [](int32_t t) { return t == kTransparent; }); }

private:
    template <typename Test>
    int32_t find(uint32_t picture, int32_t from, Test test) const {
        if (from < 0) return -1;
        for (const auto& [frame, shown] : frames)
            if (frame >= from && test(transparency(shown, picture))) return frame;
        return -1;
    }
};

// Movies played through the effect hooks, with what the screen showed meanwhile.
struct MovieLog {
    std::vector<int32_t> numbers;
    std::vector<int32_t> frames;
    std::vector<uint32_t> colours;
    std::vector<bool> musicPlaying;
};
MovieLog* movieLog = nullptr;
void recordMovie(int32_t number) {
    movieLog->numbers.push_back(number);
    movieLog->frames.push_back(testModeFrame());
    movieLog->colours.push_back(pixelAt(kProbeX, kProbeY));
    movieLog->musicPlaying.push_back(IsBgmActive());
}

int32_t configurationOpened = 0;
uint32_t colourUnderConfiguration = 0;
void testConfigurationScreen() {
    ++configurationOpened;
    colourUnderConfiguration = pixelAt(kProbeX, kProbeY);
}

class Title : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        titleMarks() = TitleMarks{};
        configurationOpened = 0;
        setConfigurationScreen(testConfigurationScreen);
        start(titleMembers());
    }
    void TearDown() override {
        setConfigurationScreen(nullptr);
        setEffectHooks(nullptr);
        movieLog = nullptr;
        UiTest::TearDown();
    }
    // Starts at the menu, as every entry after the first does.
    static void atMenu() {
        titleMarks().warningShown = titleMarks().introductionPlayed = titleMarks().menuShownBefore = true;
    }
    static bool menuShows() { return near(pixelAt(kProbeX, kProbeY), kMenu); }
    void clickButton(int32_t button) { click(buttonMidX(), buttonMidY(button)); }
};

TEST_F(Title, FirstEntryShowsWarningCallLogosAndMenuInOrderThenLaterEntriesStartAtTheMenu) {
    Timeline timeline;
    timeline.start();
    std::string music;
    then(menuShows, 5, [&] {
        music = CurrentBgmName();
        clickButton(5);
    }, "exit");
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_EQ(music, "bgm01_inst.ogg");
    EXPECT_EQ(timeline.order, (std::vector<uint32_t>{kA, kB, kWarn, kCb, kFirstLogo, kSecondLogo, kMenu}));
    // Warning: "a" fades in at 8 a frame and holds a second; "a" fades out over "b", which holds
    // two seconds; "b" fades out over "warn", which holds two seconds and fades out.
    const int32_t aFull = timeline.whole(kA, 0);
    EXPECT_EQ(aFull - timeline.appears(kA, 0), 31);
    const int32_t aGoes = timeline.goes(kA, aFull);
    EXPECT_NEAR(aGoes - aFull, 60, 1);
    const int32_t aGone = timeline.gone(kA, aGoes);
    EXPECT_EQ(aGone - aGoes, 31);
    const int32_t bGoes = timeline.goes(kB, aGone);
    EXPECT_NEAR(bGoes - aGone, 120, 1);
    const int32_t warnGoes = timeline.goes(kWarn, timeline.gone(kB, bGoes));
    EXPECT_NEAR(warnGoes - timeline.gone(kB, bGoes), 120, 1);
    EXPECT_EQ(timeline.gone(kWarn, warnGoes) - warnGoes, 31);
    // Logos: the first fades in at 5 a frame and holds 13 frames; the second fades in at 4 a
    // frame and holds 120 more; the menu fades in at 21 a frame.
    const int32_t firstFull = timeline.whole(kFirstLogo, 0);
    EXPECT_EQ(firstFull - timeline.appears(kFirstLogo, 0), 51);
    const int32_t secondIn = timeline.appears(kSecondLogo, firstFull);
    EXPECT_NEAR(secondIn - firstFull, 13, 1);
    const int32_t secondFull = timeline.whole(kSecondLogo, secondIn);
    EXPECT_EQ(secondFull - secondIn, 63);
    const int32_t menuIn = timeline.appears(kMenu, secondFull);
    EXPECT_NEAR(menuIn - secondFull, 121, 1);
    EXPECT_EQ(timeline.whole(kMenu, menuIn) - menuIn, 12);
    // The call clip plays at the voice volume; the music's own volume comes back.
    EXPECT_EQ(timeline.callVolume, kDefaultConfiguration[kConfigVoiceVolumeWord]);
    EXPECT_EQ(configWord(kConfigBgmVolumeWord), kDefaultConfiguration[kConfigBgmVolumeWord]);
    EXPECT_TRUE(titleMarks().warningShown);
    EXPECT_TRUE(titleMarks().menuShownBefore);

    // The next entry (after a game): no warning, call or logos, the menu out of black.
    Timeline again;
    timeline.stop();
    again.start();
    const int32_t entered = testModeFrame();
    then(menuShows, 5, [&] { clickButton(5); }, "exit again");
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_EQ(again.order, std::vector<uint32_t>{kMenu});
    EXPECT_LE(again.whole(kMenu, entered) - entered, 2) << "the menu is there at once, under the fade from black";
    again.stop();
}

TEST_F(Title, OpeningMovieReplacesTheCallOnceUnlocked) {
    titleMarks().warningShown = true;
    persistentData().flags[0] = 1;
    MovieLog log;
    movieLog = &log;
    EffectHooks hooks;
    hooks.playMovie = recordMovie;
    setEffectHooks(&hooks);
    Timeline timeline;
    timeline.start();
    then(menuShows, 5, [&] { clickButton(5); }, "exit");
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_EQ(log.numbers, std::vector<int32_t>{0});
    EXPECT_FALSE(timeline.seen(kCb));
    EXPECT_EQ(timeline.order, (std::vector<uint32_t>{kFirstLogo, kSecondLogo, kMenu}));
    timeline.stop();
}

TEST_F(Title, ClickDuringTheLogosGoesStraightToTheMenuFadeIn) {
    titleMarks().warningShown = titleMarks().introductionPlayed = true;
    Timeline timeline;
    timeline.start();
    int32_t clicked = 0;
    then([] { return near(pixelAt(kProbeX, kProbeY), kFirstLogo); }, 3, [&] {
        clicked = testModeFrame();
        click(kProbeX, kProbeY);  // not on a button
    }, "click on the first logo");
    then(menuShows, 5, [&] { clickButton(5); }, "exit");
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_FALSE(timeline.seen(kSecondLogo));
    EXPECT_NEAR(timeline.appears(kMenu, clicked) - clicked, 1, 1) << "the menu starts to fade in at once";
    timeline.stop();
}

TEST_F(Title, DisabledButtonsFollowTheFlagsAndAreSkipped) {
    struct Case {
        std::vector<int32_t> flags;
        std::vector<int32_t> down;  // the focus after each Down from none
        std::vector<int32_t> up;    // then after each Up
        bool galleryDisabled, extrasDisabled;
    };
    const Case cases[] = {
        {{}, {1, 2, 5, 5}, {2, 1, 0, 0}, true, true},
        {{2}, {1, 2, 3, 5, 5}, {3, 2, 1, 0}, false, true},
        {{6, 23}, {1, 2, 3, 4, 5}, {4, 3, 2, 1, 0}, false, false},
        {{24}, {1, 2, 4, 5}, {4, 2, 1, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        persistentData().flags = {};
        for (int32_t flag : c.flags) persistentData().flags[static_cast<size_t>(flag)] = 1;
        atMenu();
        bool marks[2] = {};
        uint32_t litOverGallery = 99, litOverExtras = 99;
        std::vector<int32_t> down, up;
        then(menuShows, 3, [&] { move(buttonMidX(), buttonMidY(3)); }, "over the gallery");
        then([] { return true; }, 2, [&] {
            litOverGallery = litButtons();
            marks[0] = disabledMarkShows(3);
            move(buttonMidX(), buttonMidY(4));
        }, "over the extras");
        then([] { return true; }, 2, [&] {
            litOverExtras = litButtons();
            marks[1] = disabledMarkShows(4);
            move(kProbeX, kProbeY);  // away from the buttons: the keys start from no focus
        }, "read");
        // Each key, then the lit button read two frames later.
        for (size_t k = 0; k < c.down.size(); ++k) {
            then([] { return true; }, 2, [this] { key(40); }, "down");
            then([] { return true; }, 2, [&] { down.push_back(__builtin_ctz(litButtons() | 0x100)); }, "read down");
        }
        for (size_t k = 0; k < c.up.size(); ++k) {
            then([] { return true; }, 2, [this] { key(38); }, "up");
            then([] { return true; }, 2, [&] { up.push_back(__builtin_ctz(litButtons() | 0x100)); }, "read up");
        }
        then([] { return true; }, 2, [&] { clickButton(5); }, "exit by mouse");
        EXPECT_EQ(TitleMenu(), 0);
        ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
        EXPECT_EQ(litOverGallery, c.galleryDisabled ? 0u : 1u << 3);
        EXPECT_EQ(litOverExtras, c.extrasDisabled ? 0u : 1u << 4);
        EXPECT_EQ(marks[0], c.galleryDisabled);
        EXPECT_EQ(marks[1], c.extrasDisabled);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(up, c.up);
    }
}

TEST_F(Title, ButtonsLeadToTheirModesAndConfigurationAndLoadStayOnTheMenu) {
    persistentData().flags[1] = persistentData().flags[22] = 1;
    const std::pair<int32_t, int32_t> cases[] = {{0, 2}, {3, 4}, {4, 5}, {5, 0}};
    for (const auto& [button, mode] : cases) {
        atMenu();
        then(menuShows, 3, [this, button] { clickButton(button); }, "button");
        EXPECT_EQ(TitleMenu(), mode) << button;
        ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    }

    // Configuration, then Load cancelled: still on the menu, which Exit then leaves.
    atMenu();
    bool loadOpened = false;
    then(menuShows, 3, [this] { clickButton(2); }, "configuration");
    then([] { return configurationOpened == 1; }, 3, [this] { clickButton(1); }, "load");
    then([] { return openScreen(kSaveLoadDepth) != nullptr; }, 3, [&] {
        loadOpened = true;
        rightClick(400, 300);
    }, "cancel the load screen");
    then([] { return noScreens() && menuShows(); }, 3, [this] { clickButton(5); }, "exit");
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_EQ(configurationOpened, 1);
    EXPECT_TRUE(near(colourUnderConfiguration, kMenu)) << "the menu stays under the configuration screen";
    EXPECT_TRUE(loadOpened);
    EXPECT_FALSE(gameState().pendingRestore.pending);
}

TEST_F(Title, LoadingASaveContinuesTheGame) {
    std::strcpy(gameState().slots[0].name, "1n");
    gameState().chapter = 2;
    ASSERT_TRUE(writeSaveSlot(0));
    resetRunState();
    atMenu();
    then(menuShows, 3, [this] { clickButton(1); }, "load");
    then([] { return openScreen(kSaveLoadDepth) != nullptr; }, 3,
         [this] { click(slotCursorX(0) + 60, slotCursorY(0) + 10); }, "select slot 1");
    then([] { return true; }, 4, [this] { click(slotCursorX(0) + 60, slotCursorY(0) + 10); }, "load slot 1");
    then([] { return openScreen(kDialogDepth) != nullptr; }, 2,
         [this] { click(kDialogX + 87 + 60, kDialogY + 121 + 18); }, "yes");
    EXPECT_EQ(TitleMenu(), 3);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_TRUE(gameState().pendingRestore.pending);
    EXPECT_STREQ(gameState().pendingRestore.slots[0].name, "1n");
    EXPECT_EQ(gameState().pendingRestore.chapter, 2);
}

TEST_F(Title, IdleMenuPlaysTheAttractMovieThenStartsOver) {
    persistentData().flags[0] = 1;  // the restart's introduction is the opening movie
    MovieLog log;
    movieLog = &log;
    EffectHooks hooks;
    hooks.playMovie = recordMovie;
    setEffectHooks(&hooks);
    atMenu();
    const int32_t entered = testModeFrame();
    // Nothing is touched: the robot only watches, then leaves once the cycle came back.
    then([&] { return log.numbers.size() >= 1; }, 0, [] {}, "attract movie");
    then([&] { return log.numbers.size() >= 2; }, 0, [] {}, "restart");
    then(menuShows, 3, [this] { clickButton(5); }, "exit");
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    ASSERT_EQ(log.numbers, (std::vector<int32_t>{2, 0}));
    // 1200 idle frames after the menu came out of black (30 frames), then a 30-frame fade to black.
    EXPECT_GE(log.frames[0] - entered, 1200 + 30 + 30);
    EXPECT_LE(log.frames[0] - entered, 1200 + 30 + 30 + 6);
    EXPECT_EQ(log.colours[0], 0u) << "the movie starts on black";
    EXPECT_FALSE(log.musicPlaying[0]) << "the music stops for the movie";
    // Another 1200 idle frames after the fade back, then the teardown's fade to black.
    EXPECT_GE(log.frames[1] - log.frames[0], 30 + 1200 + 30);
    EXPECT_LE(log.frames[1] - log.frames[0], 30 + 1200 + 30 + 6);
    EXPECT_FALSE(titleMarks().attractPlayed);
    EXPECT_TRUE(titleMarks().introductionPlayed);
}

TEST_F(Title, MovingOverButtonsKeepsTheMenuAwake) {
    MovieLog log;
    movieLog = &log;
    EffectHooks hooks;
    hooks.playMovie = recordMovie;
    setEffectHooks(&hooks);
    atMenu();
    // A new focus every 1000 frames: the idle count starts over each time.
    for (int32_t i = 0; i < 3; ++i)
        then(i == 0 ? std::function<bool()>(menuShows) : [] { return true; }, i == 0 ? 3 : 1000,
             [this, i] { move(buttonMidX(), buttonMidY(i % 2)); }, "hover");
    then([] { return true; }, 1000, [this] { clickButton(5); }, "exit");
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_TRUE(log.numbers.empty());
}

}  // namespace
