// Benchmarks of the game: statements per second of a CALC / TEST_JUMP loop, and the time from
// the program's start to its first presented frame in test mode (the budget is 150 ms), on a small
// story and on the demo game.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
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

// Processor time (user and system) used by finished child processes so far, in milliseconds.
double childCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the command once per iteration; the counter child_cpu_ms is the program's own processor
// time per start (the benchmark's CPU column only has the waiting parent).
void runStarts(benchmark::State& state, const std::string& command) {
    const double before = childCpuMs();
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("vnplayer failed");
    }
    state.counters["child_cpu_ms"] = (childCpuMs() - before) / static_cast<double>(state.iterations());
}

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
    runStarts(state, command);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same on the demo game beside the program (build/demo, target demo_data): its title screen
// with the demo's own archives, pictures and sounds.
void BM_StartToFirstFrameDemo(benchmark::State& state) {
    const std::filesystem::path demo = std::filesystem::path(binDir()).parent_path() / "demo";
    if (!std::filesystem::exists(demo / "system.bin")) {
        state.SkipWithError("no demo data: build the target demo_data");
        return;
    }
    ScratchDir dir("bench-start-demo");
    const std::string command = shellQuote(binDir() + "/vnplayer") + " --data " + shellQuote(demo.string()) +
                                " --save-dir " + shellQuote((dir / "saves").string()) +
                                " --headless --virtual-time --frames 1 >/dev/null 2>&1";
    runStarts(state, command);
}
BENCHMARK(BM_StartToFirstFrameDemo)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
