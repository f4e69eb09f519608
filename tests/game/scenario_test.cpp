// Scenario runs over a mounted story: sub calls and LOAD_SCRIPT in slot 1, the first script,
// sound-effect slots and the music queue, and the shake patterns.
#include <gtest/gtest.h>

#include "game/engine.h"
#include "game/layers.h"
#include "story_fixture.h"
#include "support/fatal_capture.h"

namespace {

// Each test edits this map, baseStory() plus its own scripts and media, before start(). mount
// builds the archive from the map at that moment, so members added afterwards are not seen.
class ScenarioTest : public StoryTest {
protected:
    std::map<std::string, std::vector<uint8_t>> story = baseStory();
    void start() {
        mount(story);
        startSound();
    }
};

// Trace: the main script calls sub.scb in slot 1. There LOAD_SCRIPT swaps the main script for
// two.scb, yet slot 1 carries on: it adds 1 to global[0] and sets flag 10 before SUB_RETURN. The
// return lands at offset 0 of two.scb, whose TEST_JUMP must not branch to wrong for flag 11 to be
// set. Flag 12 of the old main script is never reached.
TEST_F(ScenarioTest, LoadScriptInTheSubSlotContinuesThereUntilReturn) {
    story["1n.scb"] = assemble("SUB_CALL 0\nSET_FLAG 12, 1\nEND_SCRIPT\n");
    story["sub.scb"] = assemble("LOAD_SCRIPT \"Two.scb\"\nCALC global[0], global[0], 1, 0\nSET_FLAG 10, 1\nSUB_RETURN\n");
    story["two.scb"] = assemble("TEST_JUMP 1, global[0], 2, 1, wrong\nSET_FLAG 11, 1\nEND_SCRIPT\nwrong:\nEND_SCRIPT\n");
    start();
    EXPECT_EQ(runScenario(false, ""), 1);
    const auto& flags = persistentData().flags;
    EXPECT_EQ(flags[10], 1) << "slot 1 ran on after LOAD_SCRIPT";
    EXPECT_EQ(flags[11], 1) << "the new script started at offset 0 with the globals kept";
    EXPECT_EQ(flags[12], 0) << "the old main script was replaced";
    EXPECT_TRUE(std::filesystem::exists(saves / "system.sav")) << "the end of the run writes system.sav";
    EXPECT_EQ(gameState().slots[0].body.size(), 0u) << "both slots are freed";
}

TEST_F(ScenarioTest, FirstScriptOffersToSkipTheFirstEpisode) {
    story["1n.scb"] = assemble("SET_FLAG 13, 1\nEND_SCRIPT\n");
    story["2n.scb"] = assemble("SET_FLAG 14, 1\nEND_SCRIPT\n");
    start();
    persistentData().flags[4] = 1;
    // Records which dialog kind was asked and answers 0. The second run reaching 2n.scb shows that
    // 0 is taken as yes.
    struct AnswerYes : NullScreens {
        int32_t confirmDialog(int32_t kind) override {
            asked = kind;
            return 0;
        }
        int32_t asked = 0;
    } yes;
    runScenario(false, "");
    EXPECT_EQ(persistentData().flags[13], 1) << "without a dialog the answer is no";
    engine.setScreens(&yes);
    runScenario(false, "");
    // Cleared before yes goes out of scope at the end of the test body, so the engine is left
    // holding no pointer to it.
    engine.setScreens(nullptr);
    EXPECT_EQ(yes.asked, kDialogSkipFirstEpisode);
    EXPECT_EQ(persistentData().flags[14], 1);
}

TEST_F(ScenarioTest, MissingScriptIsReportedWithItsName) {
    // The captured messages are cleared between the two runs, so index 0 always belongs to the run
    // just made.
    FatalCapture capture;
    story["1n.scb"] = assemble("LOAD_SCRIPT \"absent\"\n");
    start();
    runScenario(false, "");
    ASSERT_FALSE(FatalCapture::messages().empty());
    EXPECT_EQ(FatalCapture::messages()[0], "game: absent.scb が存在しません");
    FatalCapture::messages().clear();
    runScenario(false, "a_name_of_16_chr");
    ASSERT_FALSE(FatalCapture::messages().empty());
    EXPECT_EQ(FatalCapture::messages()[0], "game: a_name_of_16_chr.scb が存在しません") << "never cut to another name";
}

TEST_F(ScenarioTest, SoundEffectSlotsAndTheMusicQueue) {
    OggOptions ogg;
    ogg.channels = 1;
    ogg.rate = 22050;
    const std::vector<uint8_t> tone = encodeOgg(testSignal(22050, 1, 22050), ogg);
    story["bgm.ogg"] = tone;
    story["se.ogg"] = tone;
    story["1n.scb"] = assemble(
        "SE_PLAY \"se\", -3, 1\nSE_PLAY \"se\", 4, 1\nBGM_PLAY \"bgm\", 1\nBGM_QUEUE \"later\"\n"
        "BGM_PLAY \"bgm\", 0\nBGM_QUEUE \"later\"\nEND_SCRIPT\n");
    start();
    // The run is opened by hand and its statements stepped one batch at a time, so state can be
    // read between statements.
    beginScenarioRun();
    ASSERT_TRUE(loadScriptIntoSlot(0, "1n"));
    // The first four statements: the effect for slot -3 lands in slot 0 and loops, and the one for
    // slot 4 is dropped. Then looping bgm starts, and the queue request behind it is ignored.
    runStatements(4);
    EXPECT_STREQ(gameState().seNames[0].data(), "se") << "a negative slot reads as 0";
    EXPECT_TRUE(gameState().seLoop[0]);
    EXPECT_STREQ(gameState().seNames[4].data(), "") << "slot 4 is left to animations";
    EXPECT_STREQ(gameState().queuedMusic, "") << "queueing behind looping music is ignored";
    runStatements(2);
    EXPECT_STREQ(gameState().queuedMusic, "later");
    endScenarioRun();
}

// Each kind is a list of (x, y) offsets, and count repeats the list. Sampling on frames 1, 6, 11
// and so on reads the first frame of each hold, and one extra frame ends the shake. So kind 3 with
// count 2 (16 offsets) takes 5 * 16 + 1 = 81 frames, under the 200-frame guard that stops an
// endless loop.
TEST(ShakePatterns, OffsetsHeldFiveFramesThenRestored) {
    const std::vector<std::vector<std::pair<int, int>>> patterns = {
        {{0, 25}, {0, -12}, {0, 15}, {0, -20}, {0, 20}},
        {{-40, 0}, {30, 0}, {-15, 0}, {20, 0}, {-25, 0}},
        {{-40, 25}, {30, -12}, {-15, 15}, {25, -20}, {-30, 20}},
        {{20, -10}, {-25, 15}, {10, -30}, {25, 25}, {-30, -10}, {-25, 15}, {10, -30}, {25, 25}},
    };
    mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
    resetRunState();
    lmfIMAGE_FILL* image = lmfImageCreateFill(10, 10, 1, -1);
    for (int kind = 0; kind < 4; ++kind) {
        for (int count : {1, 2}) {
            LayerSlot& layer = gameState().layers[5];
            // The sprite rests at (100, 200), so subtracting that from its rectangle gives the
            // applied offset.
            layer.sprite = AddSprite(mainScreen, 100, 200, 995, image, 0);
            layer.state = kLayerImage;
            startShake(count, kind);
            std::vector<std::pair<int, int>> seen;
            int frames = 0;
            while (gameState().shake.active && frames < 200) {
                stepShake(1, false);
                ++frames;
                if (gameState().shake.active && (frames - 1) % 5 == 0)
                    seen.emplace_back(layer.sprite->rect.left - 100, layer.sprite->rect.top - 200);
            }
            std::vector<std::pair<int, int>> expected;
            for (int i = 0; i < count; ++i) expected.insert(expected.end(), patterns[kind].begin(), patterns[kind].end());
            EXPECT_EQ(seen, expected) << "kind " << kind << " count " << count;
            EXPECT_EQ(frames, 5 * static_cast<int>(expected.size()) + 1) << "each offset holds 5 frames";
            EXPECT_EQ(layer.sprite->rect.left, 100);
            EXPECT_EQ(layer.sprite->rect.top, 200) << "restored at the end";
            startShake(3, kind);
            stepShake(1, true);
            EXPECT_FALSE(gameState().shake.active) << "an instant tick ends it";
            lmfSpriteRemove(layer.sprite);
            layer = LayerSlot{};
        }
    }
    lmfImageRelease(image);
    lmfImageRelease(mainScreen);
    mainScreen = nullptr;
}

}  // namespace

namespace {

// A quit (the program's handler throws to leave the run) in the middle of a scene.
struct Quit {};
// Throwing unwinds out of runScenario, which is how EXPECT_THROW below sees the quit.
[[noreturn]] void throwingQuitHandler() { throw Quit{}; }

int32_t particleSystemsLive = 0;
// -1 never quits, and 0 quits inside particlesStart. A positive value is a frame count run down by
// quitTimer.
int32_t quitAfterFrames = -1;
// Particles that only count the systems alive.
struct CountingParticles : NullEffects {
    // The layer's effectData is pointed at the counter as a marker, so particlesFree decrements
    // only for a started layer. Nulling it there makes a second free count nothing.
    void particlesStart(int32_t layer, int32_t) override {
        gameState().layers[static_cast<size_t>(layer)].effectData = &particleSystemsLive;
        ++particleSystemsLive;
        if (quitAfterFrames == 0) postQuitMessage(0);  // in the wait that follows the start
    }
    void particlesFree(int32_t layer) override {
        void*& data = gameState().layers[static_cast<size_t>(layer)].effectData;
        if (data) --particleSystemsLive;
        data = nullptr;
    }
};
// Subtracts the elapsed count and posts the quit once, when the value first drops to 0 or below.
// With 30 and a count of 1 per call, the 30th call posts.
void quitTimer(uintptr_t, int32_t count) {
    if (quitAfterFrames > 0 && (quitAfterFrames -= count) <= 0) postQuitMessage(0);
}

int32_t spritesOn(const lmfSCREEN* screen) {
    int32_t count = 0;
    for (const lmfSPRITE* s = screen->sprites; s; s = s->next) ++count;
    return count;
}

struct QuitCase {
    const char* what;
    const char* listing;
    int32_t quitAfter;  // frames, or 0: in the wait after the particles start
};

class QuitMidScene : public ScenarioTest, public ::testing::WithParamInterface<QuitCase> {};

// The effects and the quit handler are installed after start() and restored before the checks, so
// a failing expectation leaves neither behind.
TEST_P(QuitMidScene, TakesDownTheLayersAndTheChoiceBox) {
    const QuitCase& c = GetParam();
    CountingParticles counting;
    story["bg.png"] = solidPng(8, 8, 10, 20, 30);
    story["1n.scb"] = assemble(c.listing);
    start();
    engine.setEffects(&counting);
    const QuitHandler previous = lmfSetQuitHandler(throwingQuitHandler);
    particleSystemsLive = 0;
    quitAfterFrames = c.quitAfter;
    Timer* timer = lmfTimerCreate(quitTimer, 0, kFrameMicros, kTimerLast);
    EXPECT_THROW(runScenario(false, ""), Quit);
    lmfTimerDelete(timer);
    lmfSetQuitHandler(previous);
    engine.setEffects(nullptr);
    EXPECT_EQ(particleSystemsLive, 0);
    EXPECT_EQ(spritesOn(mainScreen), 0) << "the layer picture, the window and the box are gone";
    for (const LayerSlot& layer : gameState().layers) EXPECT_EQ(layer.state, kLayerEmpty);
}

// The cases quit inside the particle start, 30 frames into WAIT 5000, and 90 frames in with the
// CHOICE box up.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuitMidScene,
    ::testing::Values(QuitCase{"particles just started", "SHOW_IMAGE 0, \"bg\", 0, 0\nPARTICLES 3, 0\nEND_SCRIPT\n", 0},
                      QuitCase{"particles running", "SHOW_IMAGE 0, \"bg\", 0, 0\nPARTICLES 3, 0\nWAIT 5000\nEND_SCRIPT\n", 30},
                      QuitCase{"the choice box up",
                               "SHOW_IMAGE 0, \"bg\", 0, 0\nPARTICLES 3, 0\nCHOICE 2, \"a\", one, \"b\", two\none:\ntwo:\nEND_SCRIPT\n", 90}),
    [](const ::testing::TestParamInfo<QuitCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so each space
        // becomes an underscore.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += *p == ' ' ? '_' : *p;
        return name;
    });

}  // namespace
