// Persistent flags and the unlock rule, the read-text record and its build stamps, the
// choice-history stack, and system.sav (version, trailer, defaults, damaged files).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "game/layers.h"
#include "res/lze.h"
#include "story_fixture.h"

namespace {

using Flags = std::array<int32_t, kPersistentFlagCount>;

struct UnlockCase {
    const char* what;
    // Each pair goes to setPersistentFlag(index, value); an index of 22, 25 or -1 is refused and
    // changes nothing.
    std::vector<std::pair<int, int>> sets;  // index, value, in order
    std::array<int32_t, 4> unlocks;          // flags 22..25 afterwards
};

// Each case starts from default persistent data and calls setPersistentFlag in the listed order,
// so the cases never share flags. Flags 1 to 6 are the endings, and 22 to 25 are the unlocks the
// rule sets. "one step per call" shows that each call advances the rule at most once. Setting 5
// sets 22. Setting 4 then sets 23 and not 24, because flag 5 is already 1. Only a third call
// reaches 24.
TEST(UnlockRule, Table) {
    const UnlockCase cases[] = {
        {"ending 3 first leaves 22", {{3, 1}}, {0, 0, 0, 0}},
        {"ending 1 first sets 22", {{1, 1}}, {1, 0, 0, 0}},
        {"ending 3 then 2", {{3, 1}, {2, 1}}, {1, 0, 0, 0}},
        {"zero never unlocks", {{1, 0}, {2, 0}}, {0, 0, 0, 0}},
        {"5 after 22 sets 23", {{1, 1}, {5, 1}}, {1, 1, 0, 0}},
        {"4 after 22 sets 24", {{1, 1}, {4, 1}}, {1, 0, 1, 0}},
        {"one step per call", {{5, 1}, {4, 1}}, {1, 1, 0, 0}},
        {"a later call takes the next step", {{5, 1}, {4, 1}, {4, 1}}, {1, 1, 1, 0}},
        {"not an ending flag", {{7, 1}, {0, 1}}, {0, 0, 0, 0}},
        {"all six endings", {{3, 1}, {1, 1}, {2, 1}, {4, 1}, {5, 1}, {6, 1}}, {1, 1, 1, 1}},
        {"out of range refused", {{22, 1}, {25, 1}, {-1, 1}}, {0, 0, 0, 0}},
    };
    for (const UnlockCase& c : cases) {
        persistentData() = PersistentData{};
        for (const auto& [index, value] : c.sets) setPersistentFlag(index, value);
        const Flags& flags = persistentData().flags;
        // The inner braces hold commas, so the array needs its own parentheses to reach EXPECT_EQ
        // as one macro argument.
        EXPECT_EQ((std::array<int32_t, 4>{flags[22], flags[23], flags[24], flags[25]}), c.unlocks) << c.what;
    }
    persistentData() = PersistentData{};
    // Any nonzero value is stored as 1, so 5 here reads back as 1.
    setPersistentFlag(9, 5);
    EXPECT_EQ(persistentData().flags[9], 1) << "values are stored as 0 or 1";
}

// Setting all six endings sets 22 to 25. Flag 22 is then cleared by hand and ending 1 is set
// again. Flag 22 stays 0, so the rule does nothing once 25 is set.
TEST(UnlockRule, NeverActsAfterTheLastUnlock) {
    persistentData() = PersistentData{};
    for (int i = 1; i <= 6; ++i) setPersistentFlag(i, 1);
    // Written straight into the array, because setPersistentFlag refuses index 22.
    persistentData().flags[22] = 0;
    setPersistentFlag(1, 1);
    EXPECT_EQ(persistentData().flags[22], 0) << "flag 25 set: the rule is done";
}

// registerScript finds "SCENE" as the same entry as "scene", so the record still holds one entry.
// With an unchanged stamp it keeps the marks even when the string count grows from 20 to 100, and
// the grown record can mark string 99. A change in byte 15 of the stamp clears them.
TEST(ReadText, BuildStampKeepsOrResetsTheMarks) {
    ReadTextRecord record;
    ScbBuildStamp stamp{};
    stamp[0] = 1;
    record.registerScript("scene", stamp, 20);
    record.markRead("scene", 17);
    record.registerScript("SCENE", stamp, 20);
    EXPECT_TRUE(record.isRead("scene", 17)) << "same stamp keeps the marks (names compare without case)";
    record.registerScript("scene", stamp, 100);
    EXPECT_TRUE(record.isRead("scene", 17)) << "a grown count with the same stamp keeps them";
    record.markRead("scene", 99);
    EXPECT_TRUE(record.isRead("scene", 99)) << "and has room for the new strings";
    stamp[15] = 9;
    record.registerScript("scene", stamp, 100);
    EXPECT_FALSE(record.isRead("scene", 17)) << "a changed stamp resets them";
    EXPECT_EQ(record.entries().size(), 1u);
    // A script that was never registered takes no mark and reports every string as unread.
    record.markRead("unknown", 1);
    EXPECT_FALSE(record.isRead("unknown", 1));
}

class SaveDataTest : public StoryTest {};

TEST_F(SaveDataTest, SystemFileRoundTripsWithTrailer) {
    setConfigWord(0, 77);
    setPersistentFlag(2, 1);
    persistentData().gallerySeen[89][40] = 1;
    ScbBuildStamp stamp{};
    stamp[3] = 0x42;
    readTextRecord().registerScript("1n", stamp, 9);
    readTextRecord().markRead("1n", 8);
    // writeSystemFile goes through system.sav.tmp and renames it. encodeSystemData gives the same
    // layout in memory.
    writeSystemFile();
    const std::vector<uint8_t> data = encodeSystemData();
    // With one registered script the data is the fixed part (4+32+104+90*41), then 4+16+4+16+2
    // bytes for the record, then the 11-byte trailer. Compare EmptyRecordHasNoTrailer, which has
    // only the fixed part plus 4.
    ASSERT_EQ(data.size(), 4 + 32 + 104 + 90 * 41 + 4 + 16 + 4 + 16 + 2 + 11u);
    EXPECT_EQ(std::string(data.end() - 11, data.end()), "readed_info");

    // Both stores are cleared before reading, so every check below can only pass if it came from
    // the file.
    persistentData() = PersistentData{};
    readTextRecord().clear();
    readSystemFile();
    EXPECT_EQ(configWord(0), 77);
    EXPECT_EQ(persistentData().flags[2], 1);
    // Flag 22 was never set directly; the unlock rule set it when ending 2 was stored, and it was
    // saved with the rest.
    EXPECT_EQ(persistentData().flags[22], 1);
    EXPECT_EQ(persistentData().gallerySeen[89][40], 1);
    EXPECT_TRUE(readTextRecord().isRead("1n", 8));
    EXPECT_EQ(readTextRecord().find("1n")->buildStamp, stamp);
    EXPECT_FALSE(std::filesystem::exists(saves / "system.sav.tmp")) << "the temporary file was renamed";
}

TEST_F(SaveDataTest, EmptyRecordHasNoTrailer) {
    const std::vector<uint8_t> data = encodeSystemData();
    EXPECT_EQ(data.size(), 4 + 32 + 104 + 90 * 41 + 4u);
}

// When there is no file, readSystemFile puts the configuration back to kDefaultConfiguration and
// clears the flags.
TEST_F(SaveDataTest, DefaultsForMissingOrForeignFiles) {
    persistentData().config[0] = 1;
    persistentData().flags[3] = 1;
    readSystemFile();
    EXPECT_EQ(persistentData().config, kDefaultConfiguration) << "no file";
    EXPECT_EQ(persistentData().flags[3], 0);

    // Version 21: the defaults stand.
    std::vector<uint8_t> data = encodeSystemData();
    // With a first byte of 21 decodeSystemData rejects the data, and the configuration falls back
    // to the defaults, not to the 5 set just before.
    data[0] = 21;
    setConfigWord(0, 5);
    decodeSystemData(data);
    EXPECT_EQ(persistentData().config, kDefaultConfiguration);

    // A wrong trailer empties the read-text record but keeps the rest.
    readTextRecord().registerScript("a", ScbBuildStamp{}, 4);
    setConfigWord(1, 9);
    data = encodeSystemData();
    // Only the last trailer byte is damaged. The read-text record is dropped, but word 1 of the
    // configuration, decoded before it, keeps its 9.
    data.back() = 'X';
    decodeSystemData(data);
    EXPECT_EQ(configWord(1), 9);
    EXPECT_TRUE(readTextRecord().entries().empty());

    // Counts that claim more than the data holds.
    data = encodeSystemData();
    // These bytes sit right after the fixed part; they inflate the record count so that it claims
    // far more than the remaining bytes. The record comes out empty and nothing past the data is
    // read.
    data[4 + 32 + 104 + 90 * 41] = 0xFF;
    data[4 + 32 + 104 + 90 * 41 + 3] = 0x7F;
    decodeSystemData(data);
    EXPECT_TRUE(readTextRecord().entries().empty());
}

// Each damaged file is renamed to system.sav.damaged and the defaults are loaded. The size check
// shows that each case's damaged file replaced the one from the case before. At the end, a file
// written from those defaults reads back as the defaults.
TEST_F(SaveDataTest, DamagedFileIsMovedAsideAndDefaultsStart) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not lze", {'n', 'o', 't', ' ', 'l', 'z', 'e', '!'}},
        {"empty", {}},
        {"lze header, no blocks", {0x6C, 0x7A, 0, 0, 1, 0}},
        {"block out of sync", {0x6C, 0x7A, 0, 0, 0, 8, 0x7A, 0x65, 0x00, 0x08, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        writeFile((saves / "system.sav").string(), c.bytes);
        setConfigWord(0, 3);
        readSystemFile();
        EXPECT_EQ(persistentData().config, kDefaultConfiguration) << c.what;
        EXPECT_FALSE(std::filesystem::exists(saves / "system.sav")) << c.what;
        EXPECT_EQ(readFileText(saves / "system.sav.damaged").size(), c.bytes.size()) << c.what << ": replaces an older one";
    }
    writeSystemFile();
    readSystemFile();
    EXPECT_EQ(persistentData().config, kDefaultConfiguration);
}

// pushChoiceSnapshot copies the state onto a stack. popChoiceSnapshot moves the top entry into
// pendingRestore, so the second pop leaves the first snapshot there. A pop on an empty stack
// returns false.
TEST_F(SaveDataTest, ChoiceHistoryRestoresVariablesLayersAndMusic) {
    GameState& state = gameState();
    state.slots[0].localCount = 2;
    state.slots[0].locals = {5, 6};
    storeShortName(state.slots[0].name, "1n");
    state.slots[0].resumePosition = 40;
    state.globals = {1, 2, 3};
    state.numberRegisters[0] = 4;
    state.chapter = 3;
    copyName(state.musicName, "bgm01");
    state.musicLoop = true;
    copyName(state.layers[1].name, "bg");
    state.layers[1].state = kLayerAnimation;
    state.layers[1].animationX = 12;
    state.layers[1].animationY = 34;
    state.layers[4].opacity = 60;
    std::strcpy(state.seNames[0].data(), "rain");
    state.seLoop[0] = true;
    std::strcpy(state.seNames[1].data(), "door");  // not looping: not recorded
    pushChoiceSnapshot();
    // These changes go only into the second snapshot, which the second pop discards.
    state.globals = {9};
    state.slots[0].resumePosition = 80;
    pushChoiceSnapshot();
    EXPECT_EQ(choiceHistoryCount(), 2);

    ASSERT_TRUE(popChoiceSnapshot());
    ASSERT_TRUE(popChoiceSnapshot());
    EXPECT_FALSE(popChoiceSnapshot());
    const StateSnapshot& snapshot = state.pendingRestore;
    EXPECT_TRUE(snapshot.pending);
    EXPECT_EQ(snapshot.slots[0].resumePosition, 40) << "two returns bring back the first choice";
    EXPECT_EQ(snapshot.globals, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(snapshot.slots[0].locals, (std::vector<int32_t>{5, 6}));
    // numberRegisters[0] was 4 when the snapshot was taken, so the 0 shows the registers are not
    // stored.
    EXPECT_EQ(snapshot.numberRegisters[0], 0) << "number registers are not recorded";
    EXPECT_EQ(snapshot.windowStyle, 0);
    EXPECT_EQ(snapshot.chapter, 3);
    EXPECT_STREQ(snapshot.musicName, "bgm01");
    EXPECT_STREQ(snapshot.seNames[0].data(), "rain");
    EXPECT_STREQ(snapshot.seNames[1].data(), "");
    // Layer 1 was animating, so its animationX/animationY are stored as the layer's x and y.
    EXPECT_EQ(snapshot.layers[1].x, 12);
    EXPECT_EQ(snapshot.layers[1].y, 34);
    EXPECT_EQ(snapshot.layers[4].opacity, 60);

    // Applying it to a freshly loaded script of another local count.
    resetRunState();
    // The script after the restore has 3 locals. applyPendingSnapshot copies the 2 saved values
    // into it and keeps its third 0. It takes position from resumePosition and clears pending.
    state.slots[0].localCount = 3;
    state.slots[0].locals.assign(3, 0);
    applyPendingSnapshot();
    EXPECT_FALSE(state.pendingRestore.pending);
    EXPECT_EQ(state.slots[0].position, 40);
    EXPECT_EQ(state.slots[0].locals, (std::vector<int32_t>{5, 6, 0})) << "sized to the loaded script";
    EXPECT_EQ(state.globals, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(state.layers[4].opacity, 60);
    EXPECT_EQ(state.numberRegisters[0], 0);
}

// The shake step moves the sprite away from x 10. settleAll ends the shake and makes the queued
// music current, so the snapshot records the resting place (10, 20) and "next".
TEST_F(SaveDataTest, SettleBeforeSnapshotRecordsTheEndState) {
    mount([] {
        auto members = baseStory();
        members["bg.png"] = solidPng(8, 8, 1, 2, 3);
        return members;
    }());
    showImageOnLayer(0, "bg", 10, 20);
    ASSERT_EQ(gameState().layers[0].state, kLayerImage);
    startShake(3, 1);
    stepShake(1, false);
    EXPECT_NE(gameState().layers[0].sprite->rect.left, 10) << "the shake moved the layer";
    copyName(gameState().queuedMusic, "next");
    settleAll();
    pushChoiceSnapshot();
    const StateSnapshot& snapshot = gameState().choiceHistory.back();
    EXPECT_EQ(snapshot.layers[0].x, 10);
    EXPECT_EQ(snapshot.layers[0].y, 20);
    EXPECT_STREQ(snapshot.musicName, "next") << "queued music becomes the music";
    EXPECT_FALSE(gameState().shake.active);
}

}  // namespace
