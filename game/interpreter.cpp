// The run loop, the control codes, the voice look-ahead and the scenario run with its scene loop.
#include "game/interpreter.h"

#include <cstring>
#include <string>

#include "game/backlog.h"
#include "game/services.h"
#include "game/game_state.h"
#include "game/layers.h"
#include "game/message_window.h"
#include "game/system_file.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/frame.h"
#include "res/fatal.h"
#include "sound/channels.h"
#include "text/codepage.h"

namespace {

// Length of the screen fade that runs once a snapshot has been applied and its music restarted,
// before statements resume.
constexpr int32_t kResumeFadeMs = 1500;
constexpr int32_t kSceneEndFadeMs = 1000;
constexpr int32_t kBlack = 0;
constexpr int32_t kFontHeight = 20;

// Blocks frame by frame until the effects report no screen fade; a zero result from lmfWait also
// ends the wait.
void waitForScreenFade() {
    while (gameEffects().screenFadeActive())
        if (lmfWait(kFrameMicros, nullptr) == 0) break;
}

// Releases what a run holds when it is left by the quit path instead of its end.
struct RunResources {
    // runScenario sets this after beginScenarioRun and clears it after endScenarioRun, so the
    // destructor releases anything only when runScenario is left between those two points.
    bool active = false;
    ~RunResources() {
        if (!active) return;
        releaseLayers();
        releaseRun();
        destroyMessageWindow();
    }
    // Particle systems, animations and pictures still on the layers; a quit in the wait right
    // after a particle system starts leaves it there before the layer's state says so.
    static void releaseLayers() {
        for (int n = 0; n < kLayerCount; ++n) {
            LayerSlot& layer = gameState().layers[static_cast<size_t>(n)];
            // Marking such a layer as particles makes clearLayer call particlesFree for effect
            // data the layer's state does not show yet.
            if (layer.state == kLayerEmpty && layer.effectData) layer.state = kLayerParticles;
            clearLayer(n);
        }
    }
    // Each pointer is nulled after it is released, so a later call does not delete the same timer
    // or font twice.
    static void releaseRun() {
        GameState& state = gameState();
        if (state.scenarioTimer) lmfTimerDelete(state.scenarioTimer);
        state.scenarioTimer = nullptr;
        if (state.font) deleteGameFont(state.font);
        state.font = nullptr;
        for (lmfIMAGE*& image : state.choiceImages) {
            lmfImageRelease(image);
            image = nullptr;
        }
        state.runActive = false;
    }
};

}  // namespace

void abandonCorruptScript(const ScriptSlot& slot, int32_t offset, const char* what) {
    fatalError("game: %s in %s at %d", what, slot.name, offset);
    // Reached only when the report returns: end the run instead of reading on.
    gameState().exitCode = ExitCode::ToTitle;
}

// Control codes are handled here and return at once; any other opcode below kOpcodeCount is
// dispatched through opcodeTable, indexed by its value.
void runStatement() {
    GameState& state = gameState();
    ScriptSlot& slot = currentScriptSlot();
    const int32_t offset = slot.position;
    const uint8_t op = fetchByte(slot);
    // The look-ahead only peeks at a text statement that directly follows the voice word; the
    // position is put back so the voice handler still reads its own operand.
    if (op == kOpVoice) {
        // Skipping stops before the voice of an unread line is played.
        const int32_t saved = slot.position;
        fetchWord(slot);
        if (fetchByte(slot) == kOpText) {
            const uint16_t text = fetchWord(slot);
            if (!slotStringRead(slot, text)) state.message.skipReadText = false;
        }
        slot.position = saved;
    }
    // A jump can leave the position past the code (the fetch then yields 0): never look outside the body.
    if (op == kOpText && slot.position >= 4 && static_cast<size_t>(slot.position - 4) < slot.body.size())
        slot.statementStart = slot.body[static_cast<size_t>(slot.position - 4)] == kOpVoice ? slot.position - 4 : slot.position - 1;

    switch (op) {
    // The main slot's position already points past the call's operand, so a later return resumes
    // the main script right after the call.
    case kOpSubCall: {
        const uint16_t target = fetchWord(slot);
        state.slots[kSubSlot].position = target;
        state.currentSlot = kSubSlot;
        return;
    }
    // A return met while the main slot runs does nothing.
    case kOpSubReturn:
        if (state.currentSlot == kSubSlot) state.currentSlot = kMainSlot;
        return;
    // Only recorded here: runStatements stops on the flag, and runScenario's scene loop loads the
    // named script.
    case kOpLoadScript:
        state.nextScript = fetchString(slot);
        state.loadScriptRequested = true;
        return;
    case kOpEndScript:
        state.exitCode = ExitCode::ToTitle;
        return;
    default:
        break;
    }
    // The 32-byte buffer holds the longest message, for opcode 255.
    if (op >= kOpcodeCount) {
        char what[32];
        std::snprintf(what, sizeof what, "unknown opcode %d", op);
        abandonCorruptScript(slot, offset, what);
        return;
    }
    opcodeTable[op](slot);
}

// The pending-restore check comes before each statement, so a restore already requested runs none;
// the statement that requests a stop is still counted. With limit 3, at most three statements run.
int64_t runStatements(int64_t limit) {
    GameState& state = gameState();
    int64_t count = 0;
    while (limit < 0 || count < limit) {
        if (state.pendingRestore.pending) break;
        runStatement();
        ++count;
        if (state.loadScriptRequested || state.exitCode != ExitCode::Running) break;
    }
    return count;
}

void beginScenarioRun() {
    GameState& state = gameState();
    resetRunState();
    // The global script's local count only sizes the globals, all zero; the main slot is then
    // cleared so the real scene is loaded into it later.
    if (loadScriptIntoSlot(kMainSlot, "global")) state.globals.assign(static_cast<size_t>(state.slots[0].localCount), 0);
    state.slots[kMainSlot].clear();
    loadScriptIntoSlot(kSubSlot, "sub");
    state.slots[kSubSlot].slotNumber = 1;
    state.font = createGameFont(kGameFontFace, kFontHeight, false);
    for (int i = 0; i < 2; ++i) state.choiceImages[static_cast<size_t>(i)] = loadImage("select_0%d", i + 1);
    state.stringRegisters.fill(StringRegister{});
    createMessageWindow();
    clearChoiceHistory();
    setWindowStyle(0);
    state.autoRefresh = true;
    state.message.autoMode = state.message.skipReadText = state.message.skipToChoice = false;
    state.message.tickSuspended = false;
    std::memset(state.voiceName, 0, sizeof state.voiceName);
    // The idle check lets the timer see when scenarioTickIdle reports nothing running.
    state.scenarioTimer = lmfTimerCreate(scenarioTick, 0, kFrameMicros, kTimerFirst);
    lmfTimerSetIdleCheck(state.scenarioTimer, scenarioTickIdle);
    state.runActive = true;
    BacklogClear();
    state.currentSlot = kMainSlot;
}

// settleAll runs before the layers are cleared, so transitions, animations and the shake reach
// their end state before their sprites are removed.
void endScenarioRun() {
    GameState& state = gameState();
    BacklogClear();
    StopBgm();
    StopVoice();
    StopAllSe();
    clearChoiceHistory();
    state.globals.clear();
    settleAll();
    for (int n = 0; n < kLayerCount; ++n) clearLayer(n);
    RunResources::releaseRun();
    gameEffects().screenFadeRemoveOverlay();
    for (ScriptSlot& slot : state.slots) slot.clear();
    destroyMessageWindow();
}

int32_t runScenario(bool resume, const char* startName) {
    GameState& state = gameState();
    // Declared before beginScenarioRun, so its destructor covers every way out of this function.
    RunResources resources;
    beginScenarioRun();
    resources.active = true;
    state.restoringFromSave = resume;

    std::string name;
    // The first episode "1n" is the default; "2n" is used only when an ending flag is set and the
    // dialog returns 0.
    if (resume) {
        name = state.pendingRestore.slots[0].name;
    } else if (startName && startName[0]) {
        name = startName;
    } else {
        name = "1n";
        if (anyEndingFlagSet() && ConfirmDialog(kDialogSkipFirstEpisode) == 0) name = "2n";
    }

    for (;;) {
        clearPage();
        clearSpeaker();
        clearPendingText();
        // A failed load ends the run and goes back to the title.
        if (!loadScriptIntoSlot(kMainSlot, name.c_str())) {
            state.exitCode = ExitCode::ToTitle;  // reported; only reached when the report returns
            break;
        }
        // A resume applies the snapshot, restarts its music and sound effects, and fades in; the
        // byte at the resume position then decides whether restoringFromSave is set again.
        if (resume) {
            applyPendingSnapshot();
            if (state.musicName[0]) PlayBgm(state.musicName, state.musicLoop);
            for (int i = 0; i < kSeNameSlots; ++i)
                if (state.seNames[static_cast<size_t>(i)][0])
                    PlaySe(state.seNames[static_cast<size_t>(i)].data(), i, state.seLoop[static_cast<size_t>(i)]);
            startScreenFade(kBlack, kResumeFadeMs, true);
            refreshScreen();
            waitForScreenFade();
            gameEffects().screenFadeFinish();
            ScriptSlot& slot = currentScriptSlot();
            const uint8_t next = slot.position >= 0 && slot.position < slot.codeSize ? slot.body[static_cast<size_t>(slot.position)] : 0;
            if (next == kOpText || next == kOpVoice) state.restoringFromSave = true;
            resume = false;
        }

        // Reset for each scene, because the code below turns ToTitle back into Running.
        state.exitCode = ExitCode::Running;
        runStatements(-1);
        // A LOAD_SCRIPT moves on to the next scene with no closing fade and no snapshot.
        if (state.loadScriptRequested) {
            state.loadScriptRequested = false;
            name = state.nextScript;
            continue;
        }

        // Suspending the tick freezes the layer effects and the shake during the closing fade,
        // while scenarioTick still steps the screen fade.
        state.message.tickSuspended = true;
        showWindow(false);
        startScreenFade(kBlack, kSceneEndFadeMs, false);
        waitForScreenFade();
        gameEffects().screenFadeFinish();
        // Only QuitGame is read after the loop, so ToTitle is not needed past this point.
        if (state.exitCode == ExitCode::ToTitle) state.exitCode = ExitCode::Running;

        // A pending restore ends the scene: transitions are settled, layers cleared and sound
        // stopped, then the snapshot's main script is loaded and applied in the next iteration.
        if (state.pendingRestore.pending) {
            settleAll();
            for (int n = 0; n < kLayerCount; ++n) clearLayer(n);
            StopBgm();
            StopVoice();
            StopAllSe();
            name = state.pendingRestore.slots[0].name;
            state.message.returnToPreviousChoice = false;
            state.message.tickSuspended = false;
            resume = true;
            continue;
        }
        break;
    }

    // Read before endScenarioRun; the system file is written only on the way back to the title.
    const bool quit = state.exitCode == ExitCode::QuitGame;
    endScenarioRun();
    resources.active = false;
    if (quit) return ModeExit;
    writeSystemFile();
    return ModeTitle;
}
