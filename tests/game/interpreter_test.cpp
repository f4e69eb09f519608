// The run loop and operand model: fetches, typed operands, layers, registers, CALC and TEST_JUMP
// edges, the control codes, the statement start and the voice look-ahead.
#include <gtest/gtest.h>

#include <cstring>

#include "game/layers.h"
#include "story_fixture.h"
#include "support/fatal_capture.h"

namespace {

// Each load assembles a listing into a slot and registers it with the read-text record, so string
// marks work. The returned reference points into gameState().slots. A second load into the same
// slot index reuses the same object, so earlier references to that slot see the new script.
class InterpreterTest : public StoryTest {
protected:
    // Loads a listing into a slot as the script "name" and registers it with the read-text record.
    ScriptSlot& load(const std::string& listing, int slotIndex = 0, const char* name = "t") {
        const std::vector<uint8_t> bytes = assemble(listing);
        ScriptSlot& slot = gameState().slots[static_cast<size_t>(slotIndex)];
        slot.slotNumber = slotIndex;
        storeShortName(slot.name, name);
        // EXPECT rather than ASSERT, because the helper returns a value; the slot is returned even
        // if loading failed.
        EXPECT_TRUE(loadScriptBytes(slot, bytes.data(), bytes.size()));
        // The build stamp and string count come from loadScriptBytes, so the record matches the
        // loaded script.
        readTextRecord().registerScript(slot.name, slot.buildStamp, slot.stringCount);
        return slot;
    }
    // Returns how many statements ran before the loop stopped; END_SCRIPT after one NOP gives 2.
    int64_t run(int64_t limit = 1000) { return runStatements(limit); }
    int32_t local(int i) { return gameState().slots[0].locals[static_cast<size_t>(i)]; }
};

TEST_F(InterpreterTest, FetchesStopAtTheEndOfTheCode) {
    ScriptSlot& slot = load(".code\n .byte 0x34, 0x12\n");
    // The two bytes are read low byte first: 0x34, 0x12 gives 0x1234.
    EXPECT_EQ(fetchWord(slot), 0x1234);
    EXPECT_EQ(fetchByte(slot), 0);
    EXPECT_EQ(slot.position, 2) << "a fetch past the end does not advance";
    // Same slot 0 object as above, now holding an empty script.
    ScriptSlot& empty = load("");
    EXPECT_EQ(empty.codeSize, 0);
    EXPECT_EQ(fetchByte(empty), 0) << "code size 0 yields opcode 0 at every fetch";
    EXPECT_EQ(empty.position, 0);
}

TEST_F(InterpreterTest, StringsOutsideTheTableReadEmpty) {
    ScriptSlot& slot = load("NOP_STRING \"abc\", 0\n");
    EXPECT_STREQ(scriptString(slot, 0), "abc");
    EXPECT_STREQ(scriptString(slot, 1), "") << "index not below the string count";
    EXPECT_STREQ(scriptString(slot, 0xFFFF), "");
    // A table entry pointing past the body.
    const size_t entry = static_cast<size_t>(slot.stringTableOffset);
    // Writing 0xFF, 0xFF into string 0's table entry points it past the body, so the lookup gives
    // "".
    slot.body[entry] = 0xFF;
    slot.body[entry + 1] = 0xFF;
    EXPECT_STREQ(scriptString(slot, 0), "");
    // A string that runs to the end of the body without its NUL.
    ScriptSlot& cut = load("NOP_STRING \"abc\", 0\n");
    // Dropping the last body byte removes the terminating NUL of "abc", and the string reads as
    // empty rather than running off the body.
    cut.body.pop_back();
    EXPECT_STREQ(scriptString(cut, 0), "");
}

TEST_F(InterpreterTest, FetchingAStringMarksItRead) {
    ScriptSlot& slot = load("NOP_STRING \"a\", 0\nNOP_STRING \"b\", 0\n");
    EXPECT_FALSE(slotStringRead(slot, 1));
    // Executing both NOP_STRING statements fetches strings 0 and 1, which marks both read.
    run(2);
    EXPECT_TRUE(slotStringRead(slot, 0));
    EXPECT_TRUE(slotStringRead(slot, 1));
}

struct CalcCase {
    const char* listing;
    int32_t expected;
};
// Each case loads a fresh two-local script and presets local[1] to 77, so "nothing written" shows
// as 77. Operator 0 adds and operator 1 subtracts. The result is clamped to 0..65535: 5-9 gives 0
// and 65000+1000=66000 gives 65535.
TEST_F(InterpreterTest, CalcClampsToSixteenBits) {
    const CalcCase cases[] = {
        {"CALC local[1], 5, 7, 0", 12},
        {"CALC local[1], 5, 9, 1", 0},          // below 0
        {"CALC local[1], 65000, 1000, 0", 65535},  // above 65535
        {"CALC local[1], 65535, 65535, 0", 65535},
        {"CALC local[1], 9, 5, 1", 4},
        {"CALC local[1], 9, 5, 2", 77},          // unknown operator: nothing written
        {"CALC 3, 9, 5, 0", 77},                 // immediate destination: nothing written
        {"CALC local[9], 9, 5, 0", 77},          // out of range: nothing written
        {"CALC typed(3, 1), 9, 5, 0", 77},       // unknown kind writes nothing
        {"CALC local[1], local[9], typed(7, 0), 0", 0},  // out-of-range and unknown kinds read 0
    };
    for (const CalcCase& c : cases) {
        load(std::string(".locals 2\n") + c.listing + "\n");
        gameState().slots[0].locals[1] = 77;
        run(1);
        EXPECT_EQ(local(1), c.expected) << c.listing;
    }
}

// With two globals, the write to global[2] is dropped and global[5] reads 0, so global[0] gets
// 42+0.
TEST_F(InterpreterTest, GlobalVariablesAndTheirBounds) {
    gameState().globals.assign(2, 0);
    load("CALC global[1], 40, 2, 0\nCALC global[2], 1, 1, 0\nCALC global[0], global[1], global[5], 0\n");
    run(3);
    EXPECT_EQ(gameState().globals, (std::vector<int32_t>{42, 42}));
}

struct TestJumpCase {
    const char* comparisons;
    int32_t localValue;
    bool jumps;
};
// The list holds a count, then for each comparison a left value, an operator and a right value.
// Operators 2 to 7 are =, !=, >, <, >= and <=; 0 and 1 never hold. The jump is taken at the first
// comparison that fails. Values compare on 16 bits: 70000-65536=4464, so it equals 4464.
TEST_F(InterpreterTest, TestJumpComparesSixteenBitsAndJumpsAtTheFirstFailure) {
    const TestJumpCase cases[] = {
        {"0", 0, false},                            // n = 0 never jumps
        {"1, 1, 0, 1", 0, true},                    // comparison 0 never holds
        {"1, 1, 1, 1", 0, true},                    // comparison 1 never holds
        {"1, 3, 2, 3", 0, false}, {"1, 3, 2, 4", 0, true},   // =
        {"1, 3, 3, 4", 0, false}, {"1, 3, 3, 3", 0, true},   // !=
        {"1, 4, 4, 3", 0, false}, {"1, 3, 4, 3", 0, true},   // >
        {"1, 3, 5, 4", 0, false}, {"1, 4, 5, 4", 0, true},   // <
        {"1, 4, 6, 4", 0, false}, {"1, 3, 6, 4", 0, true},   // >=
        {"1, 4, 7, 4", 0, false}, {"1, 5, 7, 4", 0, true},   // <=
        {"1, local[0], 2, 4464", 70000, false},     // 70000 compares as 4464
        {"2, 1, 2, 1, 2, 3, 2", 0, true},           // the second fails
        {"2, 1, 2, 2, 2, 3, 3", 0, true},           // the first fails
        {"2, 1, 2, 1, 2, 3, 3", 0, false},
    };
    for (const TestJumpCase& c : cases) {
        ScriptSlot& slot = load(std::string(".locals 1\n TEST_JUMP ") + c.comparisons + ", away\n NOP\naway:\n NOP\n");
        slot.locals[0] = c.localValue;
        run(1);
        // The label is the last NOP, one byte long, so it sits at codeSize-1.
        const int32_t away = slot.codeSize - 1;
        EXPECT_EQ(slot.position == away, c.jumps) << c.comparisons << " at " << slot.position;
    }
}

// A TEST_JUMP claiming 33 comparisons and a CHOICE byte with count 9 are each refused with one
// fatal message naming the opcode, the script and the position, and the run ends with ToTitle. An
// unknown opcode reports its byte and offset in the exact format checked below.
TEST_F(InterpreterTest, CorruptListsAreRefusedNotOverrun) {
    FatalCapture capture;
    // 33 comparisons, written as bytes: the count, then 33 triples of 7 bytes, then a target.
    std::string listing = ".byte 31, 33\n";
    for (int i = 0; i < 33; ++i) listing += ".byte 0, 1, 0, 2, 0, 1, 0\n";
    listing += ".byte 0, 0\n";
    load(listing);
    run(5);
    ASSERT_EQ(FatalCapture::messages().size(), 1u);
    EXPECT_NE(FatalCapture::messages()[0].find("TEST_JUMP"), std::string::npos) << FatalCapture::messages()[0];
    EXPECT_NE(FatalCapture::messages()[0].find(" t at 0"), std::string::npos) << FatalCapture::messages()[0];
    EXPECT_EQ(gameState().exitCode, ExitCode::ToTitle) << "the run ends instead of reading on";

    FatalCapture::messages().clear();
    // ToTitle would stop the next run at once, so it is reset between the cases.
    gameState().exitCode = ExitCode::Running;
    load(".byte 27, 9\n");
    run(5);
    ASSERT_EQ(FatalCapture::messages().size(), 1u);
    EXPECT_NE(FatalCapture::messages()[0].find("CHOICE"), std::string::npos);

    FatalCapture::messages().clear();
    gameState().exitCode = ExitCode::Running;
    load("NOP\n.byte 51\n");
    run(5);
    ASSERT_EQ(FatalCapture::messages().size(), 1u);
    EXPECT_EQ(FatalCapture::messages()[0], "game: unknown opcode 51 in t at 1");
}

// A negative layer operand -n takes layer number register n, so -1 reads register 1 (3) and names
// layer 3. Register 2 holds -5, which is no layer, and 16 is out of range. SET_NUMBER_REGISTER n
// stores into numberRegisters[n-1]. The word 65535 is stored as -1.
TEST_F(InterpreterTest, LayerOperandsReadNumberRegisters) {
    load("SET_NUMBER_REGISTER 1, 3\nSET_NUMBER_REGISTER 10, 65535\nSHOW_IMAGE -1, \"Pic.png\", 0, 0\n"
         "SET_NUMBER_REGISTER 2, -5\nSHOW_IMAGE -2, \"other\", 0, 0\nSHOW_IMAGE 16, \"x\", 0, 0\n"
         "SET_NUMBER_REGISTER 0, 9\nSET_NUMBER_REGISTER 11, 9\n");
    run(8);
    // Layer names are stored in lower case and without the extension, "Pic.png" becoming "pic".
    EXPECT_STREQ(gameState().layers[3].name, "pic") << "register 1 named layer 3";
    EXPECT_EQ(gameState().numberRegisters[1], -5);
    EXPECT_EQ(gameState().numberRegisters[9], -1) << "the value is sign-extended";
    for (int n = 0; n < kLayerCount; ++n) {
        if (n == 3) continue;
        EXPECT_STREQ(gameState().layers[static_cast<size_t>(n)].name, "") << "layer " << n;
    }
    EXPECT_EQ(gameState().layers[3].state, kLayerEmpty) << "a missing picture leaves the layer empty";
}

struct RegisterNameCase {
    const char* text;
    const char* expected;
};
// After '@', an optional space or plus and leading digits pick a string register, and trailing
// text is ignored. Numbers 16 and -1, and the unset register 4, give the text back as written.
// "@x" and "@" read as register 0, which points at slot 1 string 0. Each register holds
// {slotNumber, stringIndex}.
TEST_F(InterpreterTest, RegisterNamesResolveThroughStringRegisters) {
    ScriptSlot& sub = load("NOP_STRING \"s0\", 0\n NOP_STRING \"s1\", 0\n", 1, "sub");
    (void)sub;
    load("SET_STRING_REGISTER 0, 0\n");  // register 0 -> main slot string 0 (its only string: none)
    gameState().stringRegisters[3] = {1, 1};
    // This replaces what SET_STRING_REGISTER 0, 0 stored.
    gameState().stringRegisters[0] = {1, 0};
    const RegisterNameCase cases[] = {
        {"@3", "s1"},  {"@ 3", "s1"},   {"@+3", "s1"},   {"@03x", "s1"},  {"@16", "@16"},
        {"@-1", "@-1"}, {"@4", "@4"},   {"@x", "s0"},   {"@", "s0"},      {"bg01", "bg01"},
    };
    for (const RegisterNameCase& c : cases) EXPECT_EQ(resolveRegisterName(c.text), c.expected) << c.text;
    EXPECT_TRUE(slotStringRead(gameState().slots[1], 1)) << "resolving marks the string read";
}

// SET_STRING_REGISTER stores the slot number of the slot that runs it. It gives 0 in the main
// script and 1 after SUB_CALL 0 moves execution into slot 1.
TEST_F(InterpreterTest, StringRegisterTakesTheExecutingSlotsNumber) {
    load("SET_STRING_REGISTER 2, 1\n SUB_RETURN\n", 1, "sub");
    load("SET_STRING_REGISTER 5, 7\nSET_STRING_REGISTER 16, 1\nSUB_CALL 0\n");
    run(4);
    EXPECT_EQ(gameState().stringRegisters[5].slotNumber, 0);
    EXPECT_EQ(gameState().stringRegisters[5].stringIndex, 7);
    EXPECT_EQ(gameState().stringRegisters[2].slotNumber, 1);
    EXPECT_EQ(gameState().stringRegisters[2].stringIndex, 1);
}

// Slot 1 increments local[0] and SUB_CALL 0 there jumps back to its own start. Over run(5): CALC,
// SUB_CALL, CALC, SUB_CALL, CALC gives 3. The listing declares no locals, so one is added by hand.
TEST_F(InterpreterTest, SubCallsDoNotNest) {
    ScriptSlot& sub = load("CALC local[0], local[0], 1, 0\n SUB_CALL 0\n", 1, "sub");
    sub.locals.assign(1, 0);
    load("SUB_RETURN\nSUB_CALL 0\nNOP\n");
    run(1);
    EXPECT_EQ(gameState().currentSlot, 0) << "SUB_RETURN in slot 0 does nothing";
    run(1);
    EXPECT_EQ(gameState().currentSlot, 1);
    run(5);
    EXPECT_EQ(gameState().currentSlot, 1) << "SUB_CALL in slot 1 jumps within slot 1";
    EXPECT_EQ(sub.locals[0], 3);
}

TEST_F(InterpreterTest, StatementStartOfText) {
    // VOICE (3 bytes) then TEXT: the statement starts at the voice.
    ScriptSlot& slot = load("NOP\nVOICE \"v\"\nTEXT \"a\"\n");
    gameState().message.skipToChoice = true;  // TEXT returns at once
    run(2);
    EXPECT_EQ(slot.position, 4);
    slot.statementStart = -7;
    runStatement();
    EXPECT_EQ(slot.statementStart, 1);

    // No voice precedes this TEXT at 4, so the statement starts at the text itself.
    ScriptSlot& plain = load("NOP\nNOP\nNOP\nNOP\nTEXT \"a\"\n");
    run(4);
    runStatement();
    EXPECT_EQ(plain.statementStart, 4);

    // A text at offset 0..2 leaves the start unchanged.
    ScriptSlot& early = load("NOP\nNOP\nTEXT \"a\"\n");
    early.statementStart = 99;
    run(3);
    EXPECT_EQ(early.statementStart, 99);

    // A byte 20 four bytes before a text counts as a voice even inside an operand.
    // A jump far past the code: the fetch yields TEXT without reading outside the body.
    ScriptSlot& away = load("JUMP 60000\n");
    // JUMP stores 60000 even though it lies far past the code. The TEXT fetched there leaves
    // statementStart at 5.
    run(1);
    EXPECT_EQ(away.position, 60000);
    away.statementStart = 5;
    runStatement();
    EXPECT_EQ(away.statementStart, 5);

    // The start lands on the operand byte at 2 rather than on the SET_CHAPTER opcode at 1.
    ScriptSlot& operand = load("NOP\nSET_CHAPTER 20\nNOP\nTEXT \"a\"\n");
    run(4);
    EXPECT_EQ(operand.statementStart, 2);
}

TEST_F(InterpreterTest, VoiceLookAheadStopsSkippingBeforeAnUnreadLine) {
    // With skipReadText on, running VOICE peeks at the following TEXT without consuming it
    // (position 3). Skipping stays on because string 1 is marked read. At the second VOICE, unread
    // string 3 turns skipping off.
    ScriptSlot& slot = load("VOICE \"v1\"\nTEXT \"read\"\nVOICE \"v2\"\nTEXT \"unread\"\n");
    readTextRecord().markRead(slot.name, 1);  // "read" is string 1 (after "v1")
    gameState().message.skipReadText = true;
    runStatement();
    EXPECT_TRUE(gameState().message.skipReadText) << "the next text was read";
    EXPECT_STREQ(gameState().voiceName, "v1");
    EXPECT_EQ(slot.position, 3) << "the look-ahead consumed nothing";
    runStatement();
    runStatement();
    EXPECT_FALSE(gameState().message.skipReadText) << "unread text ahead switches skipping off";
}

// SET_CHAPTER clamps 250 to 99 and keeps -1; GALLERY_OFF sets galleryRegistrationOff.
TEST_F(InterpreterTest, ChapterAndGalleryFlags) {
    load("SET_CHAPTER 250\n");
    run(1);
    EXPECT_EQ(gameState().chapter, 99);
    load("SET_CHAPTER -1\nGALLERY_OFF 2\n");
    run(2);
    EXPECT_EQ(gameState().chapter, -1);
    EXPECT_TRUE(gameState().galleryRegistrationOff);
}

// LAYER_OPACITY on an empty layer stores 150 as given. While restoringFromSave is set, the
// statement leaves the opacity alone.
TEST_F(InterpreterTest, LayerOpacityOnEmptyAndShowingLayers) {
    load("LAYER_OPACITY 2, 150, 0\n");
    run(1);
    EXPECT_EQ(gameState().layers[2].opacity, 150) << "an empty layer stores the word unclamped";
    gameState().restoringFromSave = true;
    load("LAYER_OPACITY 2, 30, 0\n");
    run(1);
    EXPECT_EQ(gameState().layers[2].opacity, 150) << "skipped while restoring";
}

// END_SCRIPT stops the loop with ToTitle. LOAD_SCRIPT stops it after one statement and records the
// request and the script name.
TEST_F(InterpreterTest, EndScriptAndLoadScriptEndTheLoop) {
    load("NOP\nEND_SCRIPT\nNOP\n");
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(gameState().exitCode, ExitCode::ToTitle);
    gameState().exitCode = ExitCode::Running;
    load("LOAD_SCRIPT \"next\"\nNOP\n");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(gameState().loadScriptRequested);
    EXPECT_EQ(gameState().nextScript, "next");
}

}  // namespace
