// The configuration screen: the knob arithmetic, keyboard navigation and held arrows, choices,
// restoring defaults, drags, stray words from a damaged system.sav, and the words written to
// system.sav on closing.
#include <climits>
#include <cstdlib>
#include <cstdio>

#include "game/display_mode.h"
#include "game/game_state.h"
#include "game/system_file.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/event_pump.h"
#include "platform/input_events.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "ui/configuration_screen.h"
#include "ui_fixture.h"
#include "widgets/screen_kit.h"

namespace {

// Checks the knob arithmetic both ways. Below 100 the value maps as x = 396 + value * 152043 /
// 65536, truncated: 50 gives 396 + 115 = 511 and 99 gives 396 + 229 = 625. 100 and anything larger
// pin to 628, and anything below 0 pins to 396. Reading x back truncates as well, so 511 reads 49
// and 512 reads 50.
TEST(ConfigurationKnob, ValueAndPositionArithmetic) {
    struct Case {
        int32_t value, x;
    };
    // Value to x (x = 396 + value * 152043 / 65536 below 100), with words out of 0..100 kept on
    // the track.
    const Case toX[] = {{0, 396},   {1, 398},   {50, 511},        {99, 625},       {100, 628},
                        {101, 628}, {-1, 396},  {-40, 396},       {INT_MAX, 628},  {INT_MIN, 396}};
    // The streamed value names the failing case.
    for (const Case& c : toX) EXPECT_EQ(knobXForValue(c.value), c.x) << c.value;
    // Covers both track ends (396 and 628), the places either side of 50, and 397, which still
    // reads 0.
    const Case toValue[] = {{0, 396}, {50, 512}, {49, 511}, {100, 628}, {98, 625}, {0, 397}, {1, 399}};
    for (const Case& c : toValue) EXPECT_EQ(valueForKnobX(c.x), c.value) << c.x;
    // Every value comes back as itself or one less, never more.
    for (int32_t v = 0; v <= 100; ++v) {
        // Round trip through both functions. Since x -> value truncates, a value can read back one
        // lower, as 50 -> 511 -> 49 does. It must never read back higher.
        const int32_t back = valueForKnobX(knobXForValue(v));
        EXPECT_TRUE(back == v || back == v - 1) << v << " -> " << back;
    }
}

// Pictures whose colours say which one shows: highlight, selected and normal per button.
constexpr int32_t kButtonWidth[kConfigurationButtonCount] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                                             88, 88, 88, 88, 88, 88, 120, 120};
// The red and blue bytes mark the highlight family. The green byte is b * 8, which stays within
// one byte up to button 17 (136).
uint32_t highlightColour(int32_t b) { return 0xF00010u | static_cast<uint32_t>(b * 8) << 8; }
// The selected and normal families differ from the highlight family and from each other by far
// more than the tolerance in shown(). Adding b keeps each button's pictures distinct.
uint32_t selectedColour(int32_t b) { return 0x10E000u + static_cast<uint32_t>(b); }
uint32_t normalColour(int32_t b) { return 0x4060A0u + static_cast<uint32_t>(b); }
constexpr uint32_t kKnobColour = 0xA0A0A0;

// Builds a picture member name with a two-digit index, e.g. base "configu_" and 26 give
// "configu_26.png".
std::string setName(const char* base, int32_t index) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%02d.png", base, index);
    return name;
}

// Button b's highlight is member b + 1 (1..18) and its normal picture is b + 25 (25..42). Choices
// 10..15 also get a selected picture at b + 9 (19..24). Heights are 22 for the ten slider buttons,
// 30 for the six choices and 32 for restore and return.
std::map<std::string, std::vector<uint8_t>> configurationMembers() {
    std::map<std::string, std::vector<uint8_t>> m;
    m["configu_00.png"] = framedPng(800, 583, 0x203040);
    for (int32_t b = 0; b < kConfigurationButtonCount; ++b) {
        const int32_t w = kButtonWidth[b];
        const int32_t h = b < 10 ? 22 : b < 16 ? 30 : 32;
        m[setName("configu_", b + 1)] = framedPng(w, h, highlightColour(b));
        m[setName("configu_", b + 25)] = framedPng(w, h, normalColour(b));
        if (b >= 10 && b < 16) m[setName("configu_", b + 9)] = framedPng(w, h, selectedColour(b));
    }
    m["dragbutton_c_00.png"] = framedPng(16, 16, kKnobColour);
    m["dragbutton_c_01.png"] = framedPng(16, 16, 0xFFFF00);
    // One mono clip at 22050 Hz is stored under eight names, "DEM0155.ogg" through "DEM0162.ogg".
    // Any of them can serve as the voice sample played while the voice knob is dragged.
    OggOptions ogg;
    ogg.channels = 1;
    ogg.rate = 22050;
    const std::vector<uint8_t> voice = encodeOgg(testSignal(22050, 1, 22050), ogg);
    for (int32_t i = 155; i <= 162; ++i) m["DEM0" + std::to_string(i) + ".ogg"] = voice;
    return m;
}

// Each display mode switch the screen requests, in order; true means full screen (the hook's
// argument).
std::vector<bool> displaySwitches;

class Configuration : public UiTest {
protected:
    // Installs the recorder before the screen can request a switch. It parks the pointer at
    // 20,580, the same spot later steps move to when getting "away" from the buttons, and waits
    // one frame so the move lands first.
    void SetUp() override {
        UiTest::SetUp();
        displaySwitches.clear();
        setDisplayModeSwitch([](bool full) { displaySwitches.push_back(full); });
        start(configurationMembers());
        move(20, 580);
        lmfWait(kFrameMicros, nullptr);
    }
    void TearDown() override {
        // Unhooks the recorder before the fixture's own teardown.
        setDisplayModeSwitch(nullptr);
        UiTest::TearDown();
    }

    // Used as the wait condition of the first step in each test: steps run only once the
    // configuration canvas exists.
    static bool open() { return openScreen(kConfigurationDepth) != nullptr; }
    // Horizontal centre of the button picture. The y offset of 11 is half the 22-pixel height of
    // the shortest buttons, so it falls inside every button.
    static ScreenPoint centre(int32_t b) {
        const ScreenPoint at = kConfigurationButtons[static_cast<size_t>(b)];
        return {at.x + kButtonWidth[b] / 2, at.y + 11};
    }
    void clickButton(int32_t b) { click(centre(b).x, centre(b).y); }
    // What a button shows: 'H' highlight, 'S' selected, 'N' normal, '?' something else (sampled
    // above and left of its centre, clear of the pointer; the composition may be off by one).
    static char shown(int32_t b) {
        // Screenshot rows run bottom-up, so screen y maps to row kMainScreenHeight - 1 - y. Each
        // pixel is three bytes in blue, green, red order, hence p[2] is red and p[0] is blue.
        const std::vector<uint8_t> shot = screenshot();
        const ScreenPoint at = kConfigurationButtons[static_cast<size_t>(b)];
        const size_t row = static_cast<size_t>(kMainScreenHeight - 1 - (at.y + 4)) * mainScreen->stride;
        const uint8_t* p = shot.data() + row + static_cast<size_t>(at.x + 4) * 3;
        // A channel may differ by up to 2 from the picture's colour before the match fails.
        auto near = [p](uint32_t rgb) {
            return std::abs(p[2] - static_cast<int>(rgb >> 16 & 0xFF)) <= 2 &&
                   std::abs(p[1] - static_cast<int>(rgb >> 8 & 0xFF)) <= 2 && std::abs(p[0] - static_cast<int>(rgb & 0xFF)) <= 2;
        };
        // Highlight is tested first, then selected, and selected is only possible for the six
        // choice buttons.
        if (near(highlightColour(b))) return 'H';
        if (b >= 10 && b < 16 && near(selectedColour(b))) return 'S';
        if (near(normalColour(b))) return 'N';
        return '?';
    }
    // One letter per choice button 10..15; e.g. "SNSNNS" means buttons 10, 12 and 15 show
    // selected.
    static std::string choicePictures() {
        std::string pictures;
        for (int32_t b = 10; b < 16; ++b) pictures += shown(b);
        return pictures;
    }
    // The lit button, or -1.
    static int32_t focused() {
        // No lit button gives -1 and exactly two give -2. Tests expect a single index, so either
        // of those fails them.
        int32_t found = -1;
        for (int32_t b = 0; b < kConfigurationButtonCount; ++b)
            if (shown(b) == 'H') found = found < 0 ? b : -2;
        return found;
    }
    // The left edge of slider s's knob on the canvas, or -1.
    static int32_t knobX(int32_t s) {
        // Returns the left edge of the first visible sprite on the canvas whose top is slider s's
        // knob row.
        lmfSPRITE* canvas = openScreen(kConfigurationDepth);
        if (!canvas) return -1;
        for (lmfSPRITE* sprite = static_cast<lmfSCREEN*>(canvas->image)->sprites; sprite; sprite = sprite->next)
            if (sprite->visible && sprite->rect.top == kKnobY[static_cast<size_t>(s)]) return sprite->rect.left;
        return -1;
    }
    // Unlike the key() steps, this posts only one edge, so a held key stays down across frames
    // until press(key, false).
    void press(int32_t virtualKey, bool down) { postKeyInput(window, virtualKey, 0, down); }
};

// Keys are Windows virtual key codes: 37 Left, 38 Up, 39 Right, 40 Down, 27 Escape.
TEST_F(Configuration, KeyboardWalksTheUpAndDownTables) {
    setConfigWord(kConfigEffectsOff, 1);
    setConfigWord(kConfigWindowed, 0);
    setConfigWord(kConfigVoiceExclusion, 1);
    const std::array<int32_t, kConfigWordCount> before = persistentData().config;
    std::vector<int32_t> downs, ups, sideways;
    // Focus is read before each further Down or Up, so downs holds the focus after each press.
    // Once the last button (17) is reached, Down leaves it there.
    then(open, 2, [this] { key(40); }, "first down");
    for (int i = 0; i < 14; ++i)
        then([] { return true; }, 2, [&, this] {
            downs.push_back(focused());
            key(40);
        }, "down");
    // Left and Right between restore and return only move the focus.
    then([] { return true; }, 2, [this] { key(37); }, "left to restore");
    then([] { return true; }, 2, [&, this] { sideways.push_back(focused()); key(39); }, "right to return");
    then([] { return true; }, 2, [&, this] { sideways.push_back(focused()); key(38); }, "up");
    for (int i = 0; i < 14; ++i)
        then([] { return true; }, 2, [&, this] {
            ups.push_back(focused());
            key(38);
        }, "up");
    // From 0, the downs table gives 1, 2, 3, so three presses land on button 3.
    for (int i = 0; i < 3; ++i) then([] { return true; }, 2, [this] { key(40); }, "down to 3");
    then([] { return true; }, 2, [&, this] {
        EXPECT_EQ(focused(), 3);
        EXPECT_EQ(persistentData().config, before) << "moving the focus changed no word";
        key(39);
    }, "right on slider 1's up button");
    then([] { return true; }, 3, [&, this] {
        EXPECT_EQ(focused(), 3);
        EXPECT_GT(configWord(kConfigAutoSpeed), before[kConfigAutoSpeed]) << "Right adjusts the slider it is on";
        key(27);
    }, "escape");
    // Runs the screen loop; the queued steps fire inside it, and Escape ends it.
    ConfigurationScreen();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    // Down skips from 3 to the choice row (11, 12) before the voice row (4), then goes from 9 to
    // 15 and on to return.
    EXPECT_EQ(downs, (std::vector<int32_t>{1, 2, 3, 11, 12, 4, 5, 6, 7, 8, 9, 15, 17, 17}));
    EXPECT_EQ(sideways, (std::vector<int32_t>{16, 17}));
    EXPECT_EQ(ups, (std::vector<int32_t>{15, 9, 8, 7, 6, 5, 4, 12, 11, 3, 2, 1, 0, 0}));
    EXPECT_TRUE(displaySwitches.empty()) << "moving over the display choice by Up/Down changes nothing";
}

TEST_F(Configuration, HeldRightRaisesTheVoiceVolumeOncePerFrameWithoutClicks) {
    ASSERT_EQ(configWord(kConfigVoiceVolumeWord), 85);
    // After opening, one Down lights 1; five more follow the downs table through 2, 3, 11 and 12
    // to 4.
    then(open, 2, [this] { key(40); }, "down");
    for (int i = 0; i < 5; ++i) then([] { return true; }, 2, [this] { key(40); }, "down");
    int64_t clicks = 0, hovers = 0;
    std::vector<int32_t> values;
    then([] { return true; }, 2, [&, this] {
        EXPECT_EQ(focused(), 4) << "the voice row's down button";
        clicks = SystemSeCount(kSeClick);
        hovers = SystemSeCount(kSeHover);
        press(39, true);
    }, "hold right");
    // A wait of 0 records the word on every frame while Right is held.
    for (int i = 0; i < 24; ++i)
        then([] { return true; }, 0, [&] { values.push_back(configWord(kConfigVoiceVolumeWord)); }, "record");
    then([] { return true; }, 0, [&, this] {
        press(39, false);
        EXPECT_EQ(focused(), 5);
        EXPECT_EQ(knobX(2), kKnobRight);
        EXPECT_EQ(SystemSeCount(kSeClick), clicks) << "no click in keyboard mode";
        EXPECT_EQ(SystemSeCount(kSeHover), hovers + 1) << "one hover sound, for the move onto the up button";
        key(27);
    }, "release and escape");
    ConfigurationScreen();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    ASSERT_FALSE(values.empty());
    EXPECT_GT(values.front(), 85);
    EXPECT_EQ(values.back(), 100);
    // Each frame may rise by exactly 1 until 100, then must stay. At least ten rises out of 24
    // frames rule out a single jump.
    int32_t rises = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_EQ(values[i] - values[i - 1], values[i - 1] < 100 ? 1 : 0) << "frame " << i;
        rises += values[i] - values[i - 1];
    }
    EXPECT_GE(rises, 10);
}

TEST_F(Configuration, ChoicesActOnlyWhenTheyChangeSomething) {
    int64_t clicks = 0;
    std::string pictures;
    then(open, 2, [&, this] {
        clicks = SystemSeCount(kSeClick);
        // Buttons 10 and 13 already show selected with the default words (effects on, windowed),
        // so these clicks must make no sound and no switch.
        clickButton(10);  // effects on: already selected
    }, "effects on");
    then([] { return true; }, 3, [this] { clickButton(13); }, "window: already selected");
    then([] { return true; }, 3, [&, this] {
        EXPECT_EQ(SystemSeCount(kSeClick), clicks) << "an already selected choice is silent";
        EXPECT_EQ(configWord(kConfigEffectsOff), 0);
        EXPECT_EQ(configWord(kConfigWindowed), 1);
        EXPECT_TRUE(displaySwitches.empty());
        clickButton(12);
    }, "full screen");
    then([] { return true; }, 3, [this] { clickButton(15); }, "protagonist's voice off");
    then([] { return true; }, 3, [this] { move(20, 580); }, "away");
    then([] { return true; }, 3, [&, this] {
        pictures = choicePictures();
        writeScreenshotPng(screenshot(), "configuration_choices");
        clickButton(13);
    }, "window again");
    then([] { return true; }, 3, [this] { key(27); }, "escape");
    ConfigurationScreen();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    // Three clicks sound: full screen, voice exclusion, and window again.
    EXPECT_EQ(SystemSeCount(kSeClick), clicks + 3);
    EXPECT_EQ(displaySwitches, (std::vector<bool>{true, false}));
    EXPECT_EQ(configWord(kConfigWindowed), 1);
    EXPECT_EQ(configWord(kConfigVoiceExclusion), 1);
    // Read after "away", so the pointer lights nothing: effects on (10), full screen (12) and the
    // choice at 15 show selected.
    EXPECT_EQ(pictures, "SNSNNS");
}

TEST_F(Configuration, RestoringDefaultsKeepsTheWindowMode) {
    // Restore must bring every word to its default except the window mode. The fourth word stays 0
    // here and no display switch is requested.
    persistentData().config = {10, 20, 1, 0, 30, 40, 50, 1};
    std::vector<int32_t> knobs;
    then(open, 2, [this] { clickButton(16); }, "restore");
    then([] { return true; }, 3, [&, this] {
        for (int32_t s = 0; s < kSliderCount; ++s) knobs.push_back(knobX(s));
        key(27);
    }, "escape");
    ConfigurationScreen();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_EQ(persistentData().config, (std::array<int32_t, kConfigWordCount>{50, 50, 0, 0, 85, 65, 80, 0}));
    // Both 50s sit at 511 (396 + 115).
    EXPECT_EQ(knobs, (std::vector<int32_t>{511, 511, knobXForValue(85), knobXForValue(65), knobXForValue(80)}));
    EXPECT_TRUE(displaySwitches.empty());
}

TEST_F(Configuration, DraggingMovesTheKnobAndTheWord) {
    SoundInit();
    struct Look {
        int32_t x, word;
    };
    std::vector<Look> looks;
    auto look = [&] { looks.push_back({knobX(0), configWord(kConfigTextSpeed)}); };
    bool voiceWhileText = true, voiceWhileVoice = false;
    // Eight pixels down puts the pointer inside the 16-pixel knob. x 519 is the middle of the knob
    // at 511.
    const int32_t y0 = kKnobY[0] + 8;
    then(open, 2, [&, this] {
        move(519, y0);
        postButtonInput(window, 1, true);
    }, "press on the knob");
    // Moving one pixel right puts the knob at 512, which reads 50.
    then([] { return true; }, 2, [&, this] { look(); move(520, y0); }, "one to the right");
    // The pointer is 30 pixels below the row and far left. The knob still follows x alone and
    // stops at the left end.
    then([] { return true; }, 2, [&, this] { look(); move(300, y0 + 30); }, "far left, off the row");
    then([] { return true; }, 2, [&, this] { look(); move(760, y0); }, "far right");
    then([] { return true; }, 2, [&, this] {
        look();
        voiceWhileText = IsVoicePlaying();
        postButtonInput(window, 1, false);
    }, "release");
    then([] { return true; }, 2, [&, this] { move(300, y0); }, "move after release");
    then([] { return true; }, 2, [&, this] {
        look();
        // Presses in the middle of the voice knob, which sits at its default value 85.
        const int32_t x = knobXForValue(85) + 8;
        move(x, kKnobY[2] + 8);
        postButtonInput(window, 1, true);
    }, "press on the voice knob");
    // Dragging 30 pixels left must lower the voice word below 85 and start a sample voice.
    then([] { return true; }, 2, [&, this] { move(knobXForValue(85) - 30, kKnobY[2] + 8); }, "drag the voice");
    then([] { return true; }, 3, [&, this] {
        voiceWhileVoice = IsVoicePlaying();
        postButtonInput(window, 1, false);
        key(27);
    }, "release and escape");
    ConfigurationScreen();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    ASSERT_EQ(looks.size(), 5u);
    // Pressing alone reads the knob's place back (50 sits at 511, which reads 49).
    EXPECT_EQ(looks[0].x, 511);
    EXPECT_EQ(looks[0].word, 49);
    EXPECT_EQ(looks[1].x, 512);
    EXPECT_EQ(looks[1].word, 50);
    EXPECT_EQ(looks[2].x, kKnobLeft) << "clamped to the track; the drag follows x only";
    EXPECT_EQ(looks[2].word, 0);
    EXPECT_EQ(looks[3].x, kKnobRight);
    EXPECT_EQ(looks[3].word, 100);
    EXPECT_EQ(looks[4].x, kKnobRight) << "released: the mouse no longer moves it";
    EXPECT_EQ(looks[4].word, 100);
    EXPECT_FALSE(voiceWhileText);
    EXPECT_TRUE(voiceWhileVoice) << "a sample voice plays while the voice knob is dragged";
    EXPECT_LT(configWord(kConfigVoiceVolumeWord), 85);
    EXPECT_FALSE(IsVoicePlaying()) << "closing stops the sample";
    SoundTerm();
}

TEST_F(Configuration, StrayWordsStayOnTheTrackUntilChanged) {
    // Out-of-range slider words and choice words other than 0 or 1. Showing them must clamp only
    // the knob places, never the words.
    persistentData().config = {-40, 250, 7, 1, INT_MAX, INT_MIN, 80, -3};
    std::vector<int32_t> knobs;
    std::string pictures;
    then(open, 2, [&, this] {
        for (int32_t s = 0; s < kSliderCount; ++s) knobs.push_back(knobX(s));
        pictures = choicePictures();
        writeScreenshotPng(screenshot(), "configuration_stray_words");
        EXPECT_EQ(configWord(kConfigTextSpeed), -40) << "showing a word leaves it as it is";
        clickButton(1);
    }, "text speed up");
    then([] { return true; }, 3, [this] { clickButton(2); }, "auto speed down");
    then([] { return true; }, 3, [&] { knobs.push_back(knobX(0)); knobs.push_back(knobX(1)); }, "look");
    then([] { return true; }, 1, [this] { key(27); }, "escape");
    ConfigurationScreen();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    // The first five are the knob places at open, with every stray word pinned to a track end. The
    // last two are after the clicks: -40 raised by the up button became 0 (396), and 250 lowered
    // by the down button became 100 (628).
    EXPECT_EQ(knobs, (std::vector<int32_t>{kKnobLeft, kKnobRight, kKnobRight, kKnobLeft, knobXForValue(80), 396, 628}));
    // Choice words are read as off (0) or on (anything else), as the rest of the program does.
    EXPECT_EQ(pictures, "NSNSNS");
    EXPECT_EQ(configWord(kConfigTextSpeed), 0);
    EXPECT_EQ(configWord(kConfigAutoSpeed), 100);
    EXPECT_EQ(configWord(kConfigVoiceVolumeWord), INT_MAX) << "a word nobody touched is left alone";
}

TEST_F(Configuration, ChangesAreWrittenOnCloseAndReadBack) {
    // Two clicks on the music up button take the word from its default 65 to 67.
    then(open, 2, [this] { clickButton(7); }, "music up");
    then([] { return true; }, 3, [this] { clickButton(7); }, "music up again");
    then([] { return true; }, 3, [this] { clickButton(11); }, "effects off");
    then([] { return true; }, 3, [this] {
        writeScreenshotPng(screenshot(), "configuration_changed");
        clickButton(17);
    }, "return");
    ConfigurationScreen();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_TRUE(noScreens());
    // Resets the words to their defaults so that 67 can only come from what return wrote to
    // system.sav.
    persistentData() = PersistentData{};
    ASSERT_EQ(configWord(kConfigBgmVolumeWord), 65);
    readSystemFile();
    EXPECT_EQ(configWord(kConfigBgmVolumeWord), 67);
    EXPECT_EQ(configWord(kConfigEffectsOff), 1);
    EXPECT_EQ(configWord(kConfigVoiceVolumeWord), 85);
}

}  // namespace
