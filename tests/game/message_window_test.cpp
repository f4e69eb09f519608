// The message window run headless on the frame pump with scripted input: reveal timing, paging,
// keep-page, the speaker plate and the backlog hand-over, skip and auto modes, the buttons and the
// choice box.
#include <gtest/gtest.h>

#include "game/backlog.h"
#include "game/engine.h"
#include "game/player_settings.h"
#include "game/story_data.h"
#include "gfx/presenter.h"
#include "message_window_fixture.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "res/archive_writer.h"
#include "res/resource.h"
#include "res/stream.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "sound/sound_device.h"

namespace {

// Pointer into the client first, so clicks count; (400, 300) is over no button.
constexpr const char* kPointer = "0 move 400 300\n";

// The centre of window button b on the client.
std::string buttonPoint(int32_t b) {
    return std::to_string(kButtonX + 10) + " " + std::to_string(kWindowY + kButtonY[b] + 8);
}

struct TextSpeedCase {
    int32_t speed;
    int32_t interval;  // frames between steps; 0: the whole page at once
};

TEST_F(MessageWindowTest, TextSpeedSetsTheRevealInterval) {
    for (const TextSpeedCase& c : {TextSpeedCase{50, 9}, TextSpeedCase{100, 0}, TextSpeedCase{0, 18}}) {
        SCOPED_TRACE(c.speed);
        start(std::string(kPointer) + "400 click left\n");
        setConfigWord(kConfigTextSpeed, c.speed);
        observe();
        EXPECT_TRUE(showMessage("abcdefgh", false));
        std::vector<int32_t> changes;  // frames at which line 0 grew
        int32_t last = 0;
        for (const PageSample& s : samples()) {
            if (s.revealed[0] != last) changes.push_back(s.frame);
            last = s.revealed[0];
        }
        if (c.interval == 0) {
            ASSERT_EQ(changes.size(), 1u);
        } else {
            ASSERT_EQ(changes.size(), 8u);
            for (size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], c.interval) << i;
        }
        EXPECT_GE(testModeFrame(), 400) << "waits for the click";
        TearDown();
    }
}

TEST_F(MessageWindowTest, TextBeyondThreeLinesWaitsForAClick) {
    start(std::string(kPointer) + "100 click left\n200 click left\n");
    setConfigWord(kConfigTextSpeed, 100);
    observe();
    EXPECT_TRUE(showMessage("one\\ntwo\\nthree\\nfour", false));
    const int32_t second = firstFrame([](const PageSample& s) { return s.line0 == "four"; });
    EXPECT_GT(second, 100);
    EXPECT_LT(second, 105);
    EXPECT_GE(testModeFrame(), 200);
    // Both pages went to the backlog: separator, three lines, separator, one line.
    EXPECT_EQ(backlogLineCounter(), 6);
    EXPECT_EQ(backlogLine(0).text, "four");
    EXPECT_EQ(backlogLine(1).text, " ");
    EXPECT_EQ(backlogLine(2).text, "three");
    EXPECT_EQ(backlogLine(4).text, "one");
    EXPECT_TRUE(messagePage().allEmpty());
}

TEST_F(MessageWindowTest, KeepPageReturnsAtOnceAndTheNextTextContinuesOnTheLine) {
    start(std::string(kPointer) + "300 click left\n");
    setConfigWord(kConfigTextSpeed, 80);
    EXPECT_FALSE(showMessage("abc\\K", false));
    EXPECT_LT(testModeFrame(), 100) << "no click needed";
    EXPECT_EQ(messagePage().lines[0].text, "abc");
    EXPECT_EQ(backlogLineCounter(), 0);
    observe();
    EXPECT_TRUE(showMessage("def", false));
    const int32_t joined = firstFrame([](const PageSample& s) { return s.line0 == "abcdef" && s.revealed[0] == 6; });
    EXPECT_GT(joined, 0);
    // "abc" stays revealed while "def" types on.
    for (const PageSample& s : samples()) EXPECT_GE(s.revealed[0], 3) << s.frame;
    EXPECT_EQ(backlogLine(0).text, "abcdef");
    EXPECT_EQ(backlogLine(1).text, " ");
}

TEST_F(MessageWindowTest, SpeakerPlateAndVoiceGoToTheBacklog) {
    start(std::string(kPointer) + "100 click left\n");
    setConfigWord(kConfigTextSpeed, 100);
    copyName(gameState().voiceName, "mak001");
    std::string seen;
    observe();
    EXPECT_TRUE(showMessage(gbk("真琴「こんにちは」").c_str(), false));
    EXPECT_EQ(backlogLine(0).text, gbk("「こんにちは」"));
    EXPECT_EQ(backlogLine(0).voice, "mak001");
    EXPECT_EQ(backlogLine(1).text, gbk("【真琴】"));
    EXPECT_FALSE(backlogLine(1).hasVoice);
    EXPECT_EQ(backlogLine(2).text, " ");
    EXPECT_EQ(gameState().voiceName[0], '\0') << "the voice name is used up";
    EXPECT_TRUE(messageSpeaker().empty());
    const int32_t shown = firstFrame([](const PageSample& s) { return s.line0 == gbk("「こんにちは」"); });
    EXPECT_GT(shown, 0) << "the name left the line for the plate";
    // Without the story data there is no plate: the name stays in the text.
    setStoryData({});
    EXPECT_TRUE(showMessage(gbk("真琴「はい」\\K").c_str(), false) == false);
    EXPECT_EQ(messagePage().lines[0].text, gbk("真琴「はい」"));
}

TEST_F(MessageWindowTest, SkipReadTextRunsThroughReadTextAndStopsAtUnread) {
    start(std::string(kPointer) + "200 click left\n");
    gameState().message.skipReadText = true;
    EXPECT_TRUE(showMessage("read before\\nand more\\nand more\\nand a second page", true));
    EXPECT_LT(testModeFrame(), 30) << "read text runs through without a click";
    EXPECT_TRUE(gameState().message.skipReadText);
    observe();
    EXPECT_TRUE(showMessage("never read", false));
    EXPECT_FALSE(gameState().message.skipReadText);
    EXPECT_GE(testModeFrame(), 200);
    // The unread text typed on at the normal speed (more than one step).
    int32_t steps = 0, last = 0;
    for (const PageSample& s : samples()) {
        if (s.revealed[0] != last) ++steps;
        last = s.revealed[0];
    }
    EXPECT_GT(steps, 5);
}

TEST_F(MessageWindowTest, AutoModeEndsThePageAfterTheDelay) {
    start(kPointer);
    setConfigWord(kConfigTextSpeed, 100);
    setConfigWord(kConfigAutoSpeed, 90);  // (100 - 90) x 300 / 100 = 30 frames
    gameState().message.autoMode = true;
    observe();
    EXPECT_TRUE(showMessage("auto", false));
    const int32_t revealed = firstFrame([](const PageSample& s) { return s.revealed[0] == 4; });
    ASSERT_GT(revealed, 0);
    // The sample of a frame shows what the previous frame did: the 30 frames of delay run from
    // the sample after the reveal.
    EXPECT_EQ(testModeFrame() - revealed, 29);
}

TEST_F(MessageWindowTest, SpeedWordsOutOfRangeWaitAsTheNearestEnd) {
    // A damaged system.sav may hold any word: the waits stay those of 0 or 100.
    start(kPointer);
    gameState().message.autoMode = true;
    const auto pageFrames = [](int word, int32_t value) {
        setConfigWord(kConfigTextSpeed, word == kConfigTextSpeed ? value : 100);
        setConfigWord(kConfigAutoSpeed, word == kConfigAutoSpeed ? value : 90);
        const int32_t before = testModeFrame();
        EXPECT_TRUE(showMessage("auto page", false));
        return testModeFrame() - before;
    };
    struct Case {
        int word;
        int32_t stored;
        int32_t inRange;
    };
    const Case cases[] = {
        {kConfigAutoSpeed, INT32_MIN, 0}, {kConfigAutoSpeed, -1, 0},       {kConfigAutoSpeed, 101, 100},
        {kConfigAutoSpeed, INT32_MAX, 100}, {kConfigTextSpeed, INT32_MIN, 0}, {kConfigTextSpeed, -7, 0},
        {kConfigTextSpeed, INT32_MAX, 100},
    };
    pageFrames(kConfigAutoSpeed, 100);  // the window opens with the first page
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " = " << c.stored);
        EXPECT_EQ(pageFrames(c.word, c.stored), pageFrames(c.word, c.inRange));
    }
}

// Where the option boxes of an open choice box lie (read from a timer while it waits).
std::vector<int32_t> choiceRows;
void readChoiceRows(uintptr_t, int32_t) {
    if (!choiceRows.empty()) return;
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next) {
        if (s->z != kWindowDepth || s->image == messageWindowScreen()) continue;
        for (lmfSPRITE* option = s->image->FirstSprite(); option; option = option->next) {
            if (option->z == 0 && option->visible) choiceRows.push_back(option->rect.top);
        }
    }
}

TEST_F(MessageWindowTest, ChoiceBoxRowsAndSelection) {
    struct Case {
        int32_t count;
        std::vector<int32_t> rows;
        int32_t pick;
    };
    const Case cases[] = {
        {1, {243}, 0},
        {2, {203, 243}, 1},
        {3, {203, 243, 283}, 2},
        {8, {83, 123, 163, 203, 243, 283, 323, 363}, 5},
    };
    const char* texts[] = {"one", "two", "three", "four", "five", "six", "seven", "eight"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const int32_t y = c.rows[static_cast<size_t>(c.pick)] + 17;
        start("0 move 400 " + std::to_string(y) + "\n60 click left\n");
        choiceRows.clear();
        Timer* reader = lmfTimerCreate(readChoiceRows, 0, kFrameMicros, kTimerLast);
        EXPECT_EQ(choiceBox(c.count, texts), c.pick);
        lmfTimerDelete(reader);
        EXPECT_EQ(choiceRows, c.rows);
        TearDown();
    }
}

TEST_F(MessageWindowTest, DisabledButtonsDoNotReact) {
    // Button 2 inside the choice box, then button 3 with no choice made: neither acts, and the
    // clicks reach neither the choice nor the text.
    start("0 move " + buttonPoint(2) + "\n20 click left\n30 move 400 260\n60 click left\n");
    const char* texts[] = {"one", "two"};
    showWindow(true);
    EXPECT_EQ(choiceBox(2, texts), 1);
    EXPECT_FALSE(gameState().message.skipToChoice);
    EXPECT_GE(testModeFrame(), 60);
    TearDown();

    start("0 move " + buttonPoint(3) + "\n40 click left\n50 move 400 300\n80 click left\n");
    setConfigWord(kConfigTextSpeed, 100);
    EXPECT_TRUE(showMessage("text", false));
    EXPECT_GE(testModeFrame(), 80);
    EXPECT_FALSE(gameState().message.returnToPreviousChoice);
}

TEST_F(MessageWindowTest, ModeButtonsToggleAndStayLit) {
    // Button 0 (auto) clicked, the pointer leaves: auto stays on and its button lit; then button
    // 1 (skip read text) replaces it.
    start("0 move " + buttonPoint(0) + "\n30 click left\n40 move 400 300\n60 move " + buttonPoint(1) +
          "\n70 click left\n");
    setConfigWord(kConfigTextSpeed, 100);
    setConfigWord(kConfigAutoSpeed, 0);  // 300 frames: auto mode does not end the page here
    struct Seen {
        int32_t frame;
        bool autoMode, skip, lit0, lit1;
    };
    static std::vector<Seen> seen;
    seen.clear();
    Timer* t = lmfTimerCreate(
        [](uintptr_t, int32_t) {
            const MessageFlags& f = gameState().message;
            seen.push_back({testModeFrame(), f.autoMode, f.skipReadText, windowButtonHighlighted(0),
                            windowButtonHighlighted(1)});
        },
        0, kFrameMicros, kTimerLast);
    EXPECT_TRUE(showMessage("text", true));
    lmfTimerDelete(t);
    auto at = [&](int32_t frame) {
        for (const Seen& s : seen)
            if (s.frame == frame) return s;
        return Seen{};
    };
    EXPECT_TRUE(at(50).autoMode);
    EXPECT_TRUE(at(50).lit0) << "lit while auto is on, the pointer elsewhere";
    EXPECT_FALSE(at(50).lit1);
    // With skip-read-text on and the text read, the page ran through at once.
    EXPECT_LT(testModeFrame(), 75);
    EXPECT_TRUE(gameState().message.skipReadText);
    EXPECT_FALSE(gameState().message.autoMode);
    EXPECT_FALSE(windowButtonHighlighted(0));
    EXPECT_TRUE(windowButtonHighlighted(1));
}

TEST_F(MessageWindowTest, TheControllersAutoButtonTogglesAutoModeAndAGoesOn) {
    start("0 move 400 300\n0 pad-added\n20 pad rightshoulder\n60 pad rightshoulder\n90 pad a\n");
    setConfigWord(kConfigTextSpeed, 100);
    setConfigWord(kConfigAutoSpeed, 0);  // 300 frames: auto mode does not end the page here
    static std::vector<std::pair<int32_t, bool>> seen;
    seen.clear();
    Timer* t = lmfTimerCreate([](uintptr_t, int32_t) { seen.emplace_back(testModeFrame(), gameState().message.autoMode); }, 0,
                              kFrameMicros, kTimerLast);
    EXPECT_TRUE(showMessage("text", false));
    lmfTimerDelete(t);
    auto autoAt = [&](int32_t frame) {
        for (const auto& [when, on] : seen)
            if (when == frame) return on;
        return false;
    };
    EXPECT_FALSE(autoAt(15));
    EXPECT_TRUE(autoAt(40)) << "the right shoulder switches auto on";
    EXPECT_FALSE(autoAt(80)) << "and off";
    EXPECT_GE(testModeFrame(), 90) << "A ends the page";
    EXPECT_LT(testModeFrame(), 100);
}

TEST_F(MessageWindowTest, ButtonThreeReturnsToThePreviousChoiceAfterTheDialog) {
    start("0 move " + buttonPoint(3) + "\n40 click left\n");
    struct AnswerYes : NullScreens {
        int32_t confirmDialog(int32_t kind) override {
            asked = kind;
            return 0;
        }
        int32_t asked = -1;
    } screens;
    engine().setScreens(&screens);
    pushChoiceSnapshot();
    gameState().message.autoMode = true;
    setConfigWord(kConfigAutoSpeed, 0);
    EXPECT_TRUE(showMessage("text", false));
    engine().setScreens(nullptr);
    EXPECT_EQ(screens.asked, kDialogReturnToChoice);
    EXPECT_TRUE(gameState().message.returnToPreviousChoice);
    EXPECT_FALSE(gameState().message.autoMode);
    EXPECT_TRUE(gameState().pendingRestore.pending);
    EXPECT_EQ(choiceHistoryCount(), 0);
    EXPECT_LT(testModeFrame(), 60);
    clearChoiceHistory();
    clearPendingSnapshot();
}

TEST_F(MessageWindowTest, WindowStyleSwitchesFramesAndPageTextForSave) {
    start(std::string(kPointer));
    setConfigWord(kConfigEffectsOff, 1);
    EXPECT_FALSE(showMessage(gbk("真琴「(漢字,かんじ)です」\\nそう\\K").c_str(), false));
    EXPECT_EQ(pageTextForSave(), gbk("「漢字です」そう"));
    EXPECT_TRUE(messageWindowShown());
    setWindowStyle(1);
    EXPECT_TRUE(messageWindowShown());
    EXPECT_EQ(currentWindowStyle(), 1);
    int32_t shownFrames = 0;
    for (lmfSPRITE* s = messageWindowScreen()->sprites; s; s = s->next)
        if (s->z == 0 && s->visible) ++shownFrames;
    EXPECT_EQ(shownFrames, 1);
    setWindowStyle(2);
    shownFrames = 0;
    for (lmfSPRITE* s = messageWindowScreen()->sprites; s; s = s->next)
        if (s->z == 0 && s->visible) ++shownFrames;
    EXPECT_EQ(shownFrames, 0);
    showWindow(false);
    EXPECT_FALSE(messageWindowShown());
}

}  // namespace

namespace {

// A quit (the program's handler throws to leave the run) in the middle of a window's wait: the
// unwinding takes down what the wait put up, and destroying the window then releases the rest.
struct QuitThrown {};
[[noreturn]] void throwQuit() { throw QuitThrown{}; }
int32_t framesToQuit = 0;
void quitCountdown(uintptr_t, int32_t count) {
    if (framesToQuit > 0 && (framesToQuit -= count) <= 0) postQuitMessage(0);
}

int32_t spritesOn(const lmfSCREEN* screen) {
    int32_t count = 0;
    for (const lmfSPRITE* s = screen ? screen->sprites : nullptr; s; s = s->next) ++count;
    return count;
}

struct QuitCase {
    const char* what;
    int32_t quitAfter;  // frames
    void (*run)();
};

const char* const kTwoOptions[] = {"one", "two"};
const QuitCase kQuitCases[] = {
    {"window fading in", 3, [] { showWindow(true); }},
    {"page typing", 20, [] { showMessage("a page that types on slowly", false); }},
    {"page waiting for a click", 80, [] { showMessage("short", false); }},
    {"choice box fading in", 3, [] { choiceBox(2, kTwoOptions); }},
    {"choice box waiting", 60, [] { choiceBox(2, kTwoOptions); }},
};

TEST_F(MessageWindowTest, ShowingAndHidingTheWindowTakeTheirFrames) {
    // 12 frames of 21 steps, the last one snapping to the end; one frame with effects off.
    struct Case {
        bool effectsOff;
        int32_t frames;
    };
    for (const Case& c : {Case{false, 12}, Case{true, 1}}) {
        SCOPED_TRACE(c.effectsOff);
        start(kPointer);
        setConfigWord(kConfigEffectsOff, c.effectsOff ? 1 : 0);
        for (const bool show : {true, false}) {
            const int32_t before = testModeFrame();
            showWindow(show);
            EXPECT_EQ(testModeFrame() - before, c.frames) << (show ? "show" : "hide");
            EXPECT_EQ(messageWindowShown(), show);
            EXPECT_EQ(messageWindowSprite()->transparency, show ? 0 : 256);
        }
        TearDown();
    }
}

// The transparency of the open choice box at each frame.
std::vector<int32_t> boxTransparency;
void readBoxTransparency(uintptr_t, int32_t) {
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next)
        if (s->z == kWindowDepth && s != messageWindowSprite()) boxTransparency.push_back(s->transparency);
}

TEST_F(MessageWindowTest, ChoiceBoxFadesInBySteps) {
    // 21 a frame from invisible: 13 frames before it is opaque; with effects off it is opaque
    // before the first frame.
    struct Case {
        bool effectsOff;
        int32_t framesBeforeOpaque;
    };
    const char* texts[] = {"one", "two"};
    for (const Case& c : {Case{false, 13}, Case{true, 0}}) {
        SCOPED_TRACE(c.effectsOff);
        start("0 move 400 " + std::to_string(choiceBoxY(2, 0) + 17) + "\n40 click left\n");
        setConfigWord(kConfigEffectsOff, c.effectsOff ? 1 : 0);
        boxTransparency.clear();
        Timer* reader = lmfTimerCreate(readBoxTransparency, 0, kFrameMicros, kTimerLast);
        EXPECT_EQ(choiceBox(2, texts), 0);
        lmfTimerDelete(reader);
        int32_t fading = 0;
        while (fading < static_cast<int32_t>(boxTransparency.size()) && boxTransparency[static_cast<size_t>(fading)] != 0)
            ++fading;
        EXPECT_EQ(fading, c.framesBeforeOpaque);
        for (int32_t i = 1; i < fading; ++i)
            EXPECT_EQ(boxTransparency[static_cast<size_t>(i - 1)] - boxTransparency[static_cast<size_t>(i)], 21) << i;
        TearDown();
    }
}

TEST_F(MessageWindowTest, QuitDuringAWaitReleasesTheWindowAndTheBox) {
    for (const QuitCase& c : kQuitCases) {
        SCOPED_TRACE(c.what);
        start(kPointer);
        setConfigWord(kConfigTextSpeed, 50);
        lmfIMAGE* choiceImage = gameState().choiceImages[0];
        const int32_t choiceReferences = choiceImage->refCount;
        lmfSCREEN* windowScreen = messageWindowScreen();
        ASSERT_NE(windowScreen, nullptr);
        lmfImageRetain(windowScreen);
        const QuitHandler previous = lmfSetQuitHandler(throwQuit);
        framesToQuit = c.quitAfter;
        Timer* timer = lmfTimerCreate(quitCountdown, 0, kFrameMicros, kTimerLast);
        EXPECT_THROW(c.run(), QuitThrown);
        lmfTimerDelete(timer);
        lmfSetQuitHandler(previous);
        EXPECT_EQ(spritesOn(mainScreen), 2) << "the scene and the window; no choice box";
        EXPECT_EQ(choiceImage->refCount, choiceReferences) << "the box's pictures are released";
        destroyMessageWindow();
        EXPECT_EQ(spritesOn(mainScreen), 1) << "only the scene";
        EXPECT_EQ(spritesOn(windowScreen), 0) << "the window's pictures, lines and plate are gone";
        EXPECT_EQ(windowScreen->refCount, 1) << "the window released its screen";
        lmfImageRelease(windowScreen);
        TearDown();
    }
}

}  // namespace

namespace {

struct KeySeen {
    int32_t frame;
    bool buttonMode;
    int32_t focus;
    bool skip;
};
std::vector<KeySeen> keySeen;

TEST_F(MessageWindowTest, ArrowKeysFocusTheButtonsAndEnterActivates) {
    // Right enters the buttons at 0, down moves to 1 (skip read text) and Enter switches it on;
    // a button that switches skipping on runs the page through at once.
    start("0 move 400 300\n30 key right\n40 key down\n50 key enter\n90 click left\n");
    setConfigWord(kConfigTextSpeed, 100);
    keySeen.clear();
    Timer* t = lmfTimerCreate(
        [](uintptr_t, int32_t) {
            const MessageFlags& f = gameState().message;
            keySeen.push_back({testModeFrame(), f.buttonKeyboardMode, f.focusedButton, f.skipReadText});
        },
        0, kFrameMicros, kTimerLast);
    EXPECT_TRUE(showMessage("text", false));
    lmfTimerDelete(t);
    auto at = [](int32_t frame) {
        for (const KeySeen& s : keySeen)
            if (s.frame == frame) return s;
        return KeySeen{};
    };
    EXPECT_TRUE(at(35).buttonMode);
    EXPECT_EQ(at(35).focus, 0);
    EXPECT_EQ(at(45).focus, 1);
    EXPECT_FALSE(at(45).skip);
    EXPECT_TRUE(gameState().message.skipReadText) << "Enter activated the focused button";
    EXPECT_FALSE(gameState().message.buttonKeyboardMode) << "acting leaves the buttons";
    EXPECT_LE(testModeFrame(), 52);
}

}  // namespace

namespace {

// The interface sounds and a one-second voice, mounted for the sound channels.
void mountSounds(std::vector<uint8_t>& systemBytes, std::vector<uint8_t>& soundBytes) {
    std::vector<ArchiveMemberInput> system;
    for (const char* name : {"sys_cancel.wav", "sys_click.wav", "sys_over.wav"})
        system.push_back({name, makePcmWave(std::vector<int16_t>(2 * 441, 100), 2, 44100)});
    const std::vector<ArchiveMemberInput> sound = {{"mak001.ogg", encodeOgg(testSignal(44100, 2, 44100, 5), {})}};
    std::string error;
    ASSERT_TRUE(buildArchive(system, {}, systemBytes, error)) << error;
    ASSERT_TRUE(buildArchive(sound, {}, soundBytes, error)) << error;
    for (auto [slot, bytes] : {std::pair{ArchiveSlot::System, &systemBytes}, std::pair{ArchiveSlot::Sound, &soundBytes}}) {
        StreamRef file(lmfStreamOpenMemory(bytes->data(), static_cast<int32_t>(bytes->size())));
        mountArchive(slot, lmfArchiveOpen(file.get()));
    }
}

// Self-voicing in auto mode: a page without a voice is held while it is read; a voiced page is
// not read (it ends with its voice); a keep-page continuation is read after the text before it,
// not over it.
TEST_F(MessageWindowTest, SelfVoicingReadsPagesAndAutoModeWaitsForIt) {
    start(kPointer);
    std::vector<uint8_t> systemBytes, soundBytes;
    mountSounds(systemBytes, soundBytes);
    SoundInit();
    setConfigWord(kConfigTextSpeed, 100);
    setConfigWord(kConfigAutoSpeed, 100);
    gameState().message.autoMode = true;
    setSelfVoicingEnabled(true);
    const char* first = "\xC4\xE3\xBA\xC3\xA3\xAC\xC1\xD6\xCF\xFE";   // 你好，林晓
    const char* second = "\xCA\xC0\xBD\xE7\xA3\xAC\xD4\xD9\xBC\xFB";  // 世界，再见
    const auto frames = [](const std::function<void()>& run) {
        const int32_t from = testModeFrame();
        run();
        return testModeFrame() - from;
    };

    const int32_t firstAlone = frames([&] { EXPECT_TRUE(showMessage(first, false)); });
    const int32_t secondAlone = frames([&] { EXPECT_TRUE(showMessage(second, false)); });
    EXPECT_GT(firstAlone, 30) << "held while it is read";
    EXPECT_GT(secondAlone, 30);
    EXPECT_FALSE(IsSpeechPlaying());

    ASSERT_TRUE(PlayVoice("mak001"));
    gameState().voiceLength = GetVoiceLength();
    const int32_t voiced = frames([&] { EXPECT_TRUE(showMessage(second, false)); });
    EXPECT_LE(voiced, 70) << "a voiced page is not read: it ends with its one-second voice";
    StopVoice();

    const int32_t joined = frames([&] {
        EXPECT_FALSE(showMessage((std::string(first) + "\\K").c_str(), false));
        EXPECT_TRUE(IsSpeechPlaying()) << "keep-page returns at once, still reading";
        EXPECT_TRUE(showMessage(second, false));
    });
    // Cut short, the pair would last little more than the second text alone; each run alone also
    // counts the few frames in which the end of its speech is noticed.
    EXPECT_GT(joined, secondAlone + firstAlone * 3 / 4) << "the continuation waited for the text before it";
    EXPECT_FALSE(IsSpeechPlaying());

    setSelfVoicingEnabled(false);
    const int32_t silent = frames([&] { EXPECT_TRUE(showMessage(first, false)); });
    EXPECT_LT(silent, 20) << "without self-voicing the page ends at once";
    SoundTerm();
}

TEST_F(MessageWindowTest, AutoModeWaitsForTheVoice) {
    start(kPointer);
    // The interface sounds and a one-second voice.
    std::vector<ArchiveMemberInput> system;
    for (const char* name : {"sys_cancel.wav", "sys_click.wav", "sys_over.wav"})
        system.push_back({name, makePcmWave(std::vector<int16_t>(2 * 441, 100), 2, 44100)});
    const std::vector<ArchiveMemberInput> sound = {{"mak001.ogg", encodeOgg(testSignal(44100, 2, 44100, 5), {})}};
    std::vector<uint8_t> systemBytes, soundBytes;
    std::string error;
    ASSERT_TRUE(buildArchive(system, {}, systemBytes, error)) << error;
    ASSERT_TRUE(buildArchive(sound, {}, soundBytes, error)) << error;
    for (auto [slot, bytes] : {std::pair{ArchiveSlot::System, &systemBytes}, std::pair{ArchiveSlot::Sound, &soundBytes}}) {
        StreamRef file(lmfStreamOpenMemory(bytes->data(), static_cast<int32_t>(bytes->size())));
        mountArchive(slot, lmfArchiveOpen(file.get()));
    }
    SoundInit();
    soundDevice().setCapture(true);
    setConfigWord(kConfigTextSpeed, 100);
    setConfigWord(kConfigAutoSpeed, 100);  // no delay of its own: only the voice holds the page
    gameState().message.autoMode = true;

    EXPECT_TRUE(showMessage("no voice", false));
    const int32_t quietPage = testModeFrame();
    ASSERT_TRUE(PlayVoice("mak001"));
    gameState().voiceLength = GetVoiceLength();
    const int32_t voiceStart = testModeFrame();
    EXPECT_TRUE(IsVoicePlaying());
    EXPECT_TRUE(showMessage("spoken", false));
    const int32_t spokenFrames = testModeFrame() - voiceStart;
    EXPECT_FALSE(IsVoicePlaying());
    EXPECT_GE(spokenFrames, 58) << "one second of voice is 60 frames";
    EXPECT_LE(spokenFrames, 70);
    EXPECT_LT(quietPage, 20) << "without a voice the page ended at once";
    StopVoice();
    SoundTerm();
}

}  // namespace
