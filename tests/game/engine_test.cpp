// Engines: each holds its own run, persistent data, read-text record, message window, cursor and
// services; the newest is the current one, and the one before it comes back when it goes.
#include <gtest/gtest.h>

#include <memory>

#include "game/engine.h"
#include "game/message_window.h"
#include "sound/sound_config.h"
#include "widgets/cursor.h"

namespace {

// Answers 0 to every confirmation, where the null screens answer no.
struct AnswerYes : NullScreens {
    int32_t confirmDialog(int32_t) override { return 0; }
};

// What a test leaves in the current engine, and whether the engine shows it.
void leaveMarks() {
    // Sets one value in each of the engine's own stores, so a second engine's effect on any of
    // them shows.
    gameState().chapter = 7;
    persistentData().flags[3] = 1;
    readTextRecord().registerScript("1n", ScbBuildStamp{}, 8);
    engine().screenFade().active = true;
    setWindowStyle(1);
    setCursorSpriteSuppressed(true);
}
// True only if every mark from leaveMarks is present.
bool marked() {
    return gameState().chapter == 7 && persistentData().flags[3] == 1 && readTextRecord().entries().size() == 1 &&
           engine().screenFade().active && currentWindowStyle() == 1 && engine().cursor().suppressed;
}
// True only if every store is at its starting value.
bool clean() {
    return gameState().chapter == 0 && persistentData().flags[3] == 0 && readTextRecord().entries().empty() &&
           !engine().screenFade().active && currentWindowStyle() == 0 && !engine().cursor().suppressed;
}

TEST(Engine, NestedEnginesShareNoStateAndTheOuterOneComesBack) {
    Engine outer;
    AnswerYes yes;
    outer.setScreens(&yes);
    ASSERT_TRUE(clean());
    leaveMarks();
    {
        // Constructing an engine makes it the current one.
        Engine inner;
        EXPECT_EQ(&engine(), &inner);
        EXPECT_TRUE(clean()) << "the new engine starts from nothing";
        // A new engine does not inherit the outer engine's screens.
        EXPECT_EQ(ConfirmDialog(kDialogSavePrompt), NullScreens::kAnswerNo) << "and with the null screens";
        leaveMarks();
        // A change left behind by the inner engine that must not reach the outer one.
        gameState().chapter = 9;
    }
    EXPECT_EQ(&engine(), &outer);
    EXPECT_TRUE(marked()) << "the inner engine's run did not touch the outer one";
    EXPECT_EQ(ConfirmDialog(kDialogSavePrompt), 0) << "the outer engine keeps its screens";
}

TEST(Engine, AnEngineDestroyedOutOfTurnLeavesTheChainWhole) {
    Engine base;
    leaveMarks();
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    // The first engine is destroyed while the second is still current; the second must stay
    // current and later hand back to the base.
    first.reset();
    EXPECT_EQ(&engine(), second.get());
    second.reset();
    EXPECT_EQ(&engine(), &base);
    EXPECT_TRUE(marked());
}

TEST(Engine, SoundReadsTheEnginesConfigurationWords) {
    Engine game;
    setConfigWord(kConfigBgmVolumeWord, 12);
    // Sound reads the engine's configuration words; with no engine it falls back to the default
    // configuration.
    setSoundSettings(&game);
    EXPECT_EQ(soundConfigWord(kConfigBgmVolume), 12);
    setSoundSettings(nullptr);
    EXPECT_EQ(soundConfigWord(kConfigBgmVolume), kDefaultConfiguration[kConfigBgmVolumeWord]);
}

}  // namespace
