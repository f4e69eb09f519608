// The message window run headless on the frame pump with scripted input: reveal timing, paging,
// keep-page, the speaker plate and the backlog hand-over, skip and auto modes, the buttons and the
// choice box.
#include <gtest/gtest.h>

#include "game/screen_hooks.h"
#include "game/story_data.h"
#include "gfx/presenter.h"
#include "message_window_fixture.h"
#include "platform/frame.h"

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

TEST_F(MessageWindowTest, ButtonThreeReturnsToThePreviousChoiceAfterTheDialog) {
    start("0 move " + buttonPoint(3) + "\n40 click left\n");
    static int32_t asked = -1;
    ScreenHooks screens;
    screens.confirmDialog = [](int32_t kind) {
        asked = kind;
        return 0;
    };
    setScreenHooks(&screens);
    pushChoiceSnapshot();
    gameState().message.autoMode = true;
    setConfigWord(kConfigAutoSpeed, 0);
    EXPECT_TRUE(showMessage("text", false));
    setScreenHooks(nullptr);
    EXPECT_EQ(asked, kDialogReturnToChoice);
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
