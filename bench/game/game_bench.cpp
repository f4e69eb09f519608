// Benchmarks of the game: statements per second of a CALC / TEST_JUMP loop, and the time from
// the program's start to its first presented frame in test mode (the budget is 150 ms).
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "game/game_state.h"
#include "game/interpreter.h"
#include "game/story_fixture.h"

namespace {

void BM_StatementLoop(benchmark::State& state) {
    const std::vector<uint8_t> bytes = assemble(
        ".locals 2\nloop:\n CALC local[0], local[0], 1, 0\n TEST_JUMP 1, local[0], 5, 60000, loop\n"
        " CALC local[0], 0, 0, 0\n JUMP loop\n");
    resetRunState();
    ScriptSlot& slot = gameState().slots[0];
    storeShortName(slot.name, "bench");
    loadScriptBytes(slot, bytes.data(), bytes.size());
    int64_t statements = 0;
    for (auto _ : state) statements += runStatements(100000);
    state.SetItemsProcessed(statements);
    resetRunState();
}
BENCHMARK(BM_StatementLoop);

// Each iteration starts the program on a small story and quits after its first frame; the time
// includes process start and exit, so it bounds the start-to-first-frame time from above.
void BM_StartToFirstFrame(benchmark::State& state) {
    ScratchDir dir("bench-start");
    auto members = baseStory();
    members["bg01.png"] = solidPng(800, 600, 40, 90, 160);
    members["nctr_cursor.png"] = solidPng(8, 8, 255, 255, 255);
    members["first.scb"] = assemble("SHOW_IMAGE 0, \"bg01\", 0, 0\n WAIT 1000\n END_SCRIPT\n");
    writeDataFolder(dir / "data", members);
    const std::string command = shellQuote(binDir() + "/vnplayer") + " --data " + shellQuote((dir / "data").string()) +
                                " --save-dir " + shellQuote((dir / "saves").string()) +
                                " --start first --headless --virtual-time --frames 1 >/dev/null 2>&1";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("vnplayer failed");
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
