// The backlog screen: the knob arithmetic, the scroll limits by every input, spoken lines in their
// colour replaying their voice, rubies over their base.
#include <algorithm>
#include <optional>
#include <vector>

#include "game/backlog.h"
#include "game/game_state.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/input_events.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "ui/backlog_screen.h"
#include "ui_fixture.h"
#include "widgets/screen_kit.h"

namespace {

TEST(BacklogArithmetic, KnobAndScrollPositions) {
    struct Case {
        int32_t scroll, knobY;
    };
    // y = 428 - s * 292 / 244 (292 from 244 on).
    const Case toKnob[] = {{0, 428}, {1, 427}, {5, 423}, {122, 282}, {243, 138}, {244, 136}, {300, 136}};
    for (const Case& c : toKnob) EXPECT_EQ(backlogKnobY(c.scroll), c.knobY) << "s " << c.scroll;
    // s = (428 - y) * 244 / 292, truncated.
    const Case fromKnob[] = {{0, 428}, {0, 427}, {1, 426}, {122, 282}, {243, 137}, {244, 136}};
    for (const Case& c : fromKnob) EXPECT_EQ(backlogScrollFromKnob(c.knobY), c.scroll) << "y " << c.knobY;
    // Rubies centre over their base, 10 pixels a byte from x 45, halving toward zero.
    EXPECT_EQ(backlogRubyX(0, 4, 20), 55);
    EXPECT_EQ(backlogRubyX(3, 2, 31), 70) << "(20 - 31) / 2 is -5";
    EXPECT_EQ(backlogRubyX(10, 6, 40), 155);
}

// The picture sets of the backlog, in colours the tests can tell apart by their blue byte.
std::map<std::string, std::vector<uint8_t>> backlogMembers() {
    std::map<std::string, std::vector<uint8_t>> m;
    m["backlog_00.png"] = framedPng(800, 563, 0xF0E8D8);
    for (int b = 0; b < 5; ++b) {
        char name[32];
        std::snprintf(name, sizeof name, "backlog_%02d.png", 1 + b);
        m[name] = framedPng(22, 20, 0xE07040);
        std::snprintf(name, sizeof name, "backlog_%02d.png", 6 + b);
        m[name] = framedPng(22, 20, 0x6080B0);
    }
    m["dragbutton_b_00.png"] = framedPng(30, 20, 0xB8A080);
    m["dragbutton_b_01.png"] = framedPng(30, 20, 0xE8B04A);
    return m;
}

lmfSCREEN* backlogCanvas() {
    lmfSPRITE* sprite = UiTest::openScreen(kBacklogDepth);
    return sprite ? static_cast<lmfSCREEN*>(sprite->image) : nullptr;
}

// The knob's y on the open screen (its normal picture), or -1.
int32_t knobY() {
    lmfSCREEN* canvas = backlogCanvas();
    for (lmfSPRITE* s = canvas ? canvas->sprites : nullptr; s; s = s->next)
        if (s->rect.left == kBacklogKnobX && s->visible && !dynamic_cast<lmfIMAGE_TEXT*>(s->image)) return s->rect.top;
    return -1;
}

struct ShownLine {
    int32_t y;
    uint32_t rgb;
    lmfSPRITE* sprite;
};
// The line sprites (not rubies) of the open screen, bottom first.
std::vector<ShownLine> shownLines() {
    std::vector<ShownLine> lines;
    lmfSCREEN* canvas = backlogCanvas();
    for (lmfSPRITE* s = canvas ? canvas->sprites : nullptr; s; s = s->next) {
        auto* text = dynamic_cast<lmfIMAGE_TEXT*>(s->image);
        if (text && (kBacklogBottomY + 10 - s->rect.top) % kBacklogSlotStep == 0)
            lines.push_back({s->rect.top, text->colour, s});
    }
    std::sort(lines.begin(), lines.end(), [](const ShownLine& a, const ShownLine& b) { return a.y > b.y; });
    return lines;
}

PageLine pageLine(const std::string& text, std::vector<Ruby> rubies = {}) {
    PageLine line;
    line.text = text;
    line.rubies = std::move(rubies);
    return line;
}

// The backlog screen the test runs (BacklogScreenTest::view), watched by the robot.
const BacklogView* watchedView = nullptr;
int32_t backlogScreenScroll() { return watchedView->scroll(); }

class BacklogScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        BacklogClear();
        view.emplace();
        watchedView = &*view;
    }
    void TearDown() override {
        view.reset();
        watchedView = nullptr;
        BacklogClear();
        UiTest::TearDown();
    }
    // Waits for the screen to be open and faded in, then a few frames more, then acts.
    void whenOpen(std::function<void()> act, const std::string& what) {
        then([] { return backlogCanvas() != nullptr; }, 3, std::move(act), what);
    }
    // Clicks button b, then checks the scroll position and the knob.
    void clickButton(int32_t b, int32_t scroll, const std::string& what) {
        whenOpen([this, b] { click(kBacklogButtonX + 11, kBacklogButtonY[b] + 10); }, what);
        expectScroll(scroll, what);
    }
    // The knob sits where the scroll position puts it, or where a drag left it (knob >= 0).
    void expectScroll(int32_t scroll, const std::string& what, int32_t knob = -1) {
        whenOpen([scroll, what, knob] {
            EXPECT_EQ(backlogScreenScroll(), scroll) << what;
            EXPECT_EQ(knobY(), knob >= 0 ? knob : backlogKnobY(scroll)) << what;
            EXPECT_TRUE(gameState().message.tickSuspended) << what;
        }, "check " + what);
    }
    void press(int32_t virtualKey, int32_t scroll, const std::string& what) {
        whenOpen([this, virtualKey] { key(virtualKey); }, what);
        expectScroll(scroll, what);
    }
    void roll(int32_t notches, int32_t scroll, const std::string& what) {
        whenOpen([this, notches] { postWheelInput(window, notches); }, what);
        expectScroll(scroll, what);
    }
    // Drags the knob from its place by dy pixels: half in one frame, the rest in the next. The
    // knob stays where the mouse left it (knob) unless the scroll limit moved it back.
    void drag(int32_t dy, int32_t scroll, const std::string& what, int32_t knob = -1) {
        const int32_t x = kBacklogKnobX + 15;
        whenOpen([this, x] {
            dragStart_ = knobY() + 10;
            move(x, dragStart_);
            postButtonInput(window, 1, true);
        }, what + ": press");
        then([] { return true; }, 1, [this, x, dy] { move(x, dragStart_ + dy / 2); }, what + ": half");
        then([] { return true; }, 1, [this, x, dy] { move(x, dragStart_ + dy); }, what + ": rest");
        then([] { return true; }, 2, [this] { postButtonInput(window, 1, false); }, what + ": release");
        expectScroll(scroll, what, knob);
    }
    int32_t dragStart_ = 0;
    // Made once the fixture has started the platform, so that its fonts can be made.
    std::optional<BacklogView> view;
    void leave() {
        whenOpen([this] { click(kBacklogButtonX + 11, kBacklogButtonY[4] + 10); }, "return");
    }
};

TEST_F(BacklogScreenTest, FiveLinesNeverScroll) {
    start(backlogMembers());
    const PageLine lines[] = {pageLine("one"), pageLine("two"), pageLine("three")};
    BacklogAddPage("Ann", 3, lines, "");
    ASSERT_EQ(backlogLineCounter(), 5);
    clickButton(0, 0, "to the oldest");
    clickButton(1, 0, "older");
    roll(1, 0, "wheel forward");
    press(38, 0, "up");
    press(104, 0, "numeric 8");
    drag(-292, 0, "knob to the top");
    whenOpen([] {
        const std::vector<ShownLine> shown = shownLines();
        ASSERT_EQ(shown.size(), 5u);
        EXPECT_EQ(shown[0].y, kBacklogBottomY + 10) << "the newest line at the bottom";
        EXPECT_EQ(shown[4].y, kBacklogBottomY + 10 - 4 * kBacklogSlotStep);
    }, "lines");
    leave();
    view->run();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_TRUE(noScreens());
    EXPECT_FALSE(gameState().message.tickSuspended);
    EXPECT_EQ(backlogScreenScroll(), -1);
}

TEST_F(BacklogScreenTest, ThreeHundredLinesScrollByEveryInputAndStopAt244) {
    start(backlogMembers());
    for (int i = 0; i < 150; ++i) {
        const PageLine line = pageLine("line " + std::to_string(i));
        BacklogAddPage("", 1, &line, "");
    }
    ASSERT_EQ(backlogLineCounter(), 300);
    clickButton(0, 244, "to the oldest");
    whenOpen([] {
        // Records 244..255: the oldest twelve kept, the oldest (a separator) at the top.
        const std::vector<ShownLine> shown = shownLines();
        ASSERT_EQ(shown.size(), 12u);
        writeScreenshotPng(screenshot(), "backlog_oldest");
    }, "oldest lines");
    clickButton(1, 244, "older stops at 244");
    roll(1, 244, "the wheel too");
    clickButton(2, 243, "newer");
    clickButton(3, 0, "to the newest");
    clickButton(2, 0, "newer stops at 0");
    roll(-1, 0, "wheel back stops at 0");
    roll(3, 1, "three notches forward are one line");
    roll(-2, 0, "two notches back are one line");
    press(38, 1, "up");
    press(104, 2, "numeric 8");
    press(40, 1, "down");
    press(98, 0, "numeric 2");
    whenOpen([this] {
        postKeyInput(window, 38, 0, true);
        postKeyInput(window, 40, 0, true);
    }, "up and down together");
    then([] { return true; }, 1, [this] {
        postKeyInput(window, 38, 0, false);
        postKeyInput(window, 40, 0, false);
    }, "keys up");
    expectScroll(0, "down wins");
    press(38, 1, "up again");
    // From s 1 (knob 427) up by 146: knob 281 stands for s 122, whose own knob place is 282.
    drag(-146, 122, "knob halfway", 281);
    drag(-400, 244, "knob to the top", kBacklogKnobTop);
    drag(400, 0, "knob to the bottom", kBacklogKnobBottom);
    leave();
    view->run();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_TRUE(noScreens());
}

TEST_F(BacklogScreenTest, KnobLightsUpWithoutTheHoverSound) {
    start(backlogMembers());
    const PageLine line = pageLine("one");
    BacklogAddPage("", 1, &line, "");
    int64_t hovers = 0;
    // The normal picture alone, or the highlight over it.
    auto knobPicturesShown = [] {
        int shown = 0;
        for (lmfSPRITE* s = backlogCanvas()->sprites; s; s = s->next)
            shown += s->rect.left == kBacklogKnobX && s->visible && !dynamic_cast<lmfIMAGE_TEXT*>(s->image);
        return shown;
    };
    whenOpen([&] {
        EXPECT_EQ(knobPicturesShown(), 1);
        hovers = SystemSeCount(kSeHover);
        move(kBacklogKnobX + 15, knobY() + 10);
    }, "onto the knob");
    whenOpen([&] {
        EXPECT_EQ(knobPicturesShown(), 2) << "the knob lights up";
        EXPECT_EQ(SystemSeCount(kSeHover), hovers) << "in silence";
    }, "knob lit");
    leave();
    view->run();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
}

TEST_F(BacklogScreenTest, SpokenLinesShowInTheirColourAndReplayTheirVoice) {
    // A quiet page, then a spoken one; its voice lasts two seconds, another voice one.
    auto members = backlogMembers();
    members["vo_b.ogg"] = encodeOgg(testSignal(2 * 44100, 2, 44100, 3), {});
    start(members);
    SoundInit();
    const PageLine quiet = pageLine("quiet");
    BacklogAddPage("", 1, &quiet, "");
    const PageLine spoken[] = {pageLine(gbk("星灯一起去看"), {Ruby{0, 4, gbk("星灯"), gbk("ほし")}}), pageLine("spoken two")};
    BacklogAddPage(gbk("苏晴"), 2, spoken, "vo_b");
    // Newest first: "spoken two", the ruby line, the name, the separator, "quiet", a separator.
    const uint32_t voiced = 0xC44100, plain = 0x522B23;  // as 0x00RRGGBB
    auto lineY = [](int32_t slot) { return kBacklogBottomY + 10 - slot * kBacklogSlotStep; };
    bool playingAtOpen = true;
    ASSERT_TRUE(PlayVoice("vo_b"));
    whenOpen([&] {
        playingAtOpen = IsVoicePlaying();
        const std::vector<ShownLine> shown = shownLines();
        ASSERT_EQ(shown.size(), 6u);
        const uint32_t colours[6] = {voiced, voiced, plain, plain, plain, plain};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(shown[static_cast<size_t>(k)].y, lineY(k)) << k;
            EXPECT_EQ(shown[static_cast<size_t>(k)].rgb, colours[k]) << k;
        }
        // The ruby over the first two characters: 20 pixels wide, at x 55, 10 above its line.
        int32_t rubies = 0;
        for (lmfSPRITE* s = backlogCanvas()->sprites; s; s = s->next) {
            if (!dynamic_cast<lmfIMAGE_TEXT*>(s->image) || s->rect.top != lineY(1) - 10) continue;
            ++rubies;
            EXPECT_EQ(s->rect.right - s->rect.left, 20);
            EXPECT_EQ(s->rect.left, 55);
            EXPECT_EQ(static_cast<lmfIMAGE_TEXT*>(s->image)->colour, plain);
        }
        EXPECT_EQ(rubies, 1);
        writeScreenshotPng(screenshot(), "backlog_voiced");
        click(50, lineY(2) + 8);  // the name
    }, "look, click the name");
    whenOpen([this, lineY] { click(47, lineY(3) + 8); }, "click the separator");
    whenOpen([this, lineY] { click(50, lineY(4) + 8); }, "click the quiet line");
    whenOpen([&] {
        EXPECT_FALSE(IsVoicePlaying()) << "name, separator and quiet line play nothing";
        click(60, lineY(1) + 8);
    }, "click the spoken line");
    whenOpen([] {
        EXPECT_TRUE(IsVoicePlaying());
        EXPECT_EQ(GetVoiceLength(), 2 * 44100);
    }, "replayed");
    leave();
    view->run();
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_FALSE(playingAtOpen) << "opening stops the voice";
    EXPECT_FALSE(IsVoicePlaying()) << "closing stops the voice";
    SoundTerm();
}

}  // namespace
