// Fuzz target: a script file from the input is loaded into the main slot and up to 300 of its
// statements run headless on the virtual clock; waits end by skip mode or by a quit posted after
// 600 frames, which unwinds through the quit handler as in the program. Saves the script makes go to
// a private temporary folder, removed at exit, rather than the current one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_setup.h"
#include "game/services.h"
#include "game/game_state.h"
#include "game/interpreter.h"
#include "game/system_file.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/frame.h"

namespace {

struct Quit {};
constexpr int32_t kFrameBudget = 600;
// Some statements cost a whole-screen picture (a fade out makes and composes one): 2000 of them took
// over 25 s under the sanitizers, which libFuzzer reports as a hang.
constexpr int64_t kStatementBudget = 300;

std::string saveFolderPath;

void removeSaveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(saveFolderPath, ignored);
}

void frameBudget(uintptr_t, int32_t count) {
    static int32_t frames = 0;
    frames += count;
    if (frames >= kFrameBudget) {
        frames = 0;
        postQuitMessage(0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    static const bool ready = [] {
        clockSetVirtual(true, 1000000);
        mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        std::string pattern = (temporary / "fuzz_script_run.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz_script_run: mkdtemp");
            std::abort();
        }
        saveFolderPath = pattern;
        setSaveDirectory(saveFolderPath);
        std::atexit(removeSaveFolder);
        return true;
    }();
    (void)ready;
    threadContextReset();
    messageQueueReset();
    lmfSetQuitHandler([] { throw Quit{}; });
    lmfTimerCreate(frameBudget, 0, kFrameMicros, kTimerLast);

    resetRunState();
    clearPendingSnapshot();
    clearChoiceHistory();
    GameState& state = gameState();
    state.globals.assign(8, 0);
    ScriptSlot& slot = state.slots[0];
    storeShortName(slot.name, "fuzz");
    if (loadScriptBytes(slot, data, size)) {
        readTextRecord().registerScript(slot.name, slot.buildStamp, slot.stringCount);
        try {
            for (int64_t run = 0; run < kStatementBudget;) {
                state.message.skipToChoice = true;  // text and waits run through
                const int64_t count = runStatements(1);
                run += count > 0 ? count : 1;
                if (state.exitCode != ExitCode::Running || state.pendingRestore.pending) break;
                state.loadScriptRequested = false;
            }
        } catch (const Quit&) {
        }
    }
    for (int n = 0; n < kLayerCount; ++n) {
        LayerSlot& layer = state.layers[static_cast<size_t>(n)];
        if (layer.sprite) lmfSpriteRemove(layer.sprite);
        layer.sprite = nullptr;
    }
    lmfScreenRemoveAll(mainScreen);
    gameEffects().screenFadeForgetOverlay();
    resetRunState();
    readTextRecord().clear();
    return 0;
}
