// Loaded scripts: the script slot, operand fetches, the string table and register names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "res/scb.h"

inline constexpr int kScriptNameCapacity = 16;  // 15 characters and the NUL
inline constexpr int kMainSlot = 0;
inline constexpr int kSubSlot = 1;

// One loaded script. Positions and offsets count from the first byte of the body.
struct ScriptSlot {
    int32_t slotNumber = 0;
    char name[kScriptNameCapacity] = {};
    ScbBuildStamp buildStamp{};
    int32_t codeSize = 0;
    int32_t localCount = 0;
    int32_t stringCount = 0;
    int32_t stringTableOffset = 0;
    int32_t stringPoolOffset = 0;
    int32_t position = 0;
    int32_t statementStart = 0;
    int32_t resumePosition = 0;
    std::vector<int32_t> locals;
    std::vector<uint8_t> body;
    bool loaded = false;

    void clear() { *this = ScriptSlot{}; }
};

// The missing-script message ("game: %s が存在しません").
inline constexpr const char* kMissingScriptFormat = "game: %s が存在しません";

// Loads "<name>.scb" into slot 0 or 1 (the name is cut at its first '.' and lower-cased), frees the
// previous script and registers the new one with the read-text record. A missing script, or a name
// longer than 15 characters, is fatal with the missing-script message. False after a fatal error
// that returned (continue mode).
bool loadScriptIntoSlot(int slotIndex, const char* name);
// Builds a slot from script file bytes without the archive or the read-text record (fuzzing,
// tests). False when the bytes are shorter than the header.
bool loadScriptBytes(ScriptSlot& slot, const uint8_t* data, size_t size);

// The next byte of the bytecode, or 0 without moving at the end of the code.
uint8_t fetchByte(ScriptSlot& slot);
// Two fetchByte calls, low byte first.
uint16_t fetchWord(ScriptSlot& slot);
// String index of the slot's script, marking it read. An index not below the string count, or a
// table entry pointing outside the body, yields the empty string.
const char* scriptString(ScriptSlot& slot, uint32_t index);
// The string the next word indexes.
const char* fetchString(ScriptSlot& slot);
// The same without marking it read (listing and look-ahead).
const char* peekScriptString(const ScriptSlot& slot, uint32_t index);

// "@n" names string register n; anything else, or a register that is out of range or empty,
// is returned unchanged.
std::string resolveRegisterName(const char* text);

// Typed operands: kind 0 immediate, 1 a local of the executing slot, 2 a global variable.
struct TypedOperand {
    uint8_t kind = 0;
    uint16_t word = 0;
};
TypedOperand fetchTyped(ScriptSlot& slot);
int32_t typedValue(const ScriptSlot& slot, const TypedOperand& operand);
void typedStore(ScriptSlot& slot, const TypedOperand& operand, int32_t value);

// A layer operand: -1..-10 read number registers 1..10. Returns the layer, which may lie outside
// 0..15 (the opcode then does nothing).
int32_t fetchLayer(ScriptSlot& slot);
inline bool layerInRange(int32_t layer) { return layer >= 0 && layer < 16; }

// Lower-cases (ASCII) a name cut at its first '.', into a 16-byte field (at most 15 characters).
void storeShortName(char (&field)[kScriptNameCapacity], const char* name);
