// The run loop: one statement at a time with the control codes and the voice look-ahead, the
// opcode table, and the scenario run the mode loop starts.
#pragma once

#include <array>
#include <cstdint>

#include "game/mode.h"
#include "game/script.h"

using OpHandler = void (*)(ScriptSlot& slot);
extern const std::array<OpHandler, kOpcodeCount> opcodeTable;

// Control codes the run loop handles itself.
inline constexpr uint8_t kOpText = 0;
inline constexpr uint8_t kOpSubCall = 16;
inline constexpr uint8_t kOpSubReturn = 17;
inline constexpr uint8_t kOpLoadScript = 18;
inline constexpr uint8_t kOpVoice = 20;
inline constexpr uint8_t kOpEndScript = 29;
inline constexpr int kMaxChoiceOptions = 8;
inline constexpr int kMaxComparisons = 32;

// Runs one statement of the current slot.
void runStatement();
// Runs statements until a restore is pending, the exit code is not Running, a LOAD_SCRIPT ended
// the scene, or limit statements ran (limit < 0: no limit). Returns the number run.
int64_t runStatements(int64_t limit);
// Ends the run after a corrupt script was reported (the report may return in continue mode).
void abandonCorruptScript(const ScriptSlot& slot, int32_t offset, const char* what);

// Plays one scenario run from the start name ("" for the first episode), or from the pending
// snapshot when resume is set. The next mode: ModeExit when the player ended the game, else
// ModeTitle.
int32_t runScenario(bool resume, const char* startName);

// The start and the end of a run (without the scene loop), for tests and fuzzing.
void beginScenarioRun();
void endScenarioRun();
