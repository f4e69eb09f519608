// scbpo export and import of 10,000 statements beside msgfmt compiling the same catalogue, each
// run as a process and timed by the CPU time the child used (user + system), so that the load of
// a shared machine weighs less than on wall time. The PO reader alone is measured in-process too.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "res/scb.h"
#include "support/program_path.h"
#include "tools/gametext/po.h"

// environ is handed to posix_spawn so the children get this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kStatements = 10000;
// kStatements / kScripts gives 2,500 TEXT statements per script, each string index written in two
// bytes.
constexpr int kScripts = 4;  // a script's 16-bit pool offset holds about 2,500 strings at most

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The game of the benchmark in a temporary folder: kScripts scripts with kStatements lines of
// dialogue between them, the template scbpo exports and a catalogue with every line translated.
struct Corpus {
    fs::path folder;
    // scbpo comes from the build's binary folder; msgfmt is looked up on PATH and is empty when
    // not found, which runProcessBenchmark turns into a skip.
    std::string scbpo = std::string(VN_BIN_DIR) + "/scbpo";
    std::string msgfmt = programOnPath("msgfmt");
    // error stays empty unless building the corpus failed; each benchmark checks it before
    // running.
    std::string error;

    Corpus() {
        // The folder name carries the process id so runs at the same time do not share files.
        folder = fs::temp_directory_path() / ("vn-po-bench-" + std::to_string(getpid()));
        fs::create_directories(folder / "game");
        const char* lines[] = {"真琴「今天的天气真好啊。我们去公园散步吧？」", "(漢字,かんじ)を読むのは難しい\\N本当に",
                               "優「……嗯，好的。」", "窗外的雨一直下个不停，仿佛要把整个城市都淹没。"};
        ScbBuildStamp stamp{};
        for (int s = 0; s < kScripts; ++s) {
            std::vector<uint8_t> code;
            std::vector<std::string> strings;
            for (int i = 0; i < kStatements / kScripts; ++i) {
                std::string gbk;
                // Appending the index makes each of the 2,500 strings in a script different from
                // the others.
                utf8ToGbk(std::string(lines[i % 4]) + std::to_string(i), gbk);
                // Each statement is three bytes: opcode 0, then the string index low byte first.
                code.push_back(0);  // TEXT
                code.push_back(static_cast<uint8_t>(strings.size()));
                code.push_back(static_cast<uint8_t>(strings.size() >> 8));
                strings.push_back(std::move(gbk));
            }
            code.push_back(29);  // END_SCRIPT
            std::vector<uint8_t> file;
            // A failed build leaves its message in error and ends the constructor early.
            if (!buildScb(0, stamp, code, strings, file, &error)) return;
            // Scripts are named 1n.scb to 4n.scb.
            writeText(folder / "game" / (std::to_string(s + 1) + "n.scb"), std::string(file.begin(), file.end()));
        }
        writeText(folder / "game" / "story.txt", "speaker 真琴\nspeaker 優\n");
        // The template comes from running scbpo export once, with paths in single quotes for the
        // shell; a non-zero status sets error.
        if (std::system(("'" + scbpo + "' export '" + (folder / "game").string() + "' --pot '" + (folder / "game.pot").string() +
                         "' >/dev/null")
                            .c_str()) != 0) {
            error = "scbpo export failed";
            return;
        }
        PoCatalogue catalogue;
        PoError poError;
        // The exported template is read back with the same PO reader that BM_ReadPo measures.
        if (!readPo(readText(folder / "game.pot"), catalogue, poError)) {
            error = "the template cannot be read: " + poError.message;
            return;
        }
        for (PoEntry& entry : catalogue.entries) {
            // The header entry loses its flags and gets a fixed UTF-8 header; every other entry is
            // given its msgid prefixed with "Translated: ", so no entry stays untranslated.
            if (entry.isHeader()) {
                entry.flags.clear();
                entry.str = "Project-Id-Version: bench 1\nPO-Revision-Date: 2026-12-16 12:00+0000\n"
                            "Last-Translator: Bench <bench@example.org>\nLanguage-Team: English <en@example.org>\n"
                            "Language: en\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                            "Content-Transfer-Encoding: 8bit\n";
                continue;
            }
            entry.str = "Translated: " + entry.id;
        }
        writeText(folder / "game.po", writePo(catalogue.entries));
    }
    ~Corpus() {
        std::error_code ignored;
        // remove_all with an error_code does not throw, so a failed cleanup at exit is ignored.
        fs::remove_all(folder, ignored);
    }
};

Corpus& corpus() {
    // Built on the first call, so the files exist before any benchmark uses them, and removed when
    // the program ends.
    static Corpus instance;
    return instance;
}

// Runs a program to its end; the CPU seconds it used, or a negative value on failure.
double runTimed(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // argv points into the strings of arguments, which outlive the spawn; the list ends with
    // nullptr as posix_spawn requires.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error both go to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn does not search PATH, so argv[0] is used as the path given.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 also fills usage with the child's resource use; a failed wait, a signal or a non-zero
    // exit all give -1.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    // User plus system time in seconds; e.g. 0.120 s user and 0.030 s system give 0.150.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runProcessBenchmark(benchmark::State& state, const std::vector<std::string>& arguments) {
    if (!corpus().error.empty()) {
        state.SkipWithError(corpus().error.c_str());
        return;
    }
    // scbpo's path is never empty, so an empty first argument can only be a missing msgfmt.
    if (arguments[0].empty()) {
        state.SkipWithError("msgfmt is not installed (gettext)");
        return;
    }
    for (auto _ : state) {
        const double seconds = runTimed(arguments);
        if (seconds < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        // The child's CPU seconds become the iteration time, which UseManualTime reports in place
        // of wall time.
        state.SetIterationTime(seconds);
    }
    state.counters["statements"] = kStatements;
}

void BM_ScbpoExport(benchmark::State& state) {
    const Corpus& c = corpus();
    // Output goes to out.pot, so the game.pot the corpus made stays as it was.
    runProcessBenchmark(state, {c.scbpo, "export", (c.folder / "game").string(), "--pot", (c.folder / "out.pot").string()});
}
BENCHMARK(BM_ScbpoExport)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScbpoImport(benchmark::State& state) {
    const Corpus& c = corpus();
    // The imported scripts are written to the imported folder.
    runProcessBenchmark(state, {c.scbpo, "import", (c.folder / "game").string(), "-o", (c.folder / "imported").string(),
                                (c.folder / "game.po").string()});
}
BENCHMARK(BM_ScbpoImport)->UseManualTime()->Unit(benchmark::kMillisecond);

// msgfmt reads the catalogue and writes the .mo file; with --check it also checks every message.
void BM_Msgfmt(benchmark::State& state) {
    const Corpus& c = corpus();
    runProcessBenchmark(state, {c.msgfmt, "-o", (c.folder / "game.mo").string(), (c.folder / "game.po").string()});
}
BENCHMARK(BM_Msgfmt)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MsgfmtCheck(benchmark::State& state) {
    const Corpus& c = corpus();
    runProcessBenchmark(state, {c.msgfmt, "--check", "-o", (c.folder / "game.mo").string(), (c.folder / "game.po").string()});
}
BENCHMARK(BM_MsgfmtCheck)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reader alone, in this process.
void BM_ReadPo(benchmark::State& state) {
    if (!corpus().error.empty()) {
        state.SkipWithError(corpus().error.c_str());
        return;
    }
    // The catalogue text is read from disk once; the loop times only parsing, with a fresh
    // catalogue each iteration.
    const std::string text = readText(corpus().folder / "game.po");
    for (auto _ : state) {
        PoCatalogue catalogue;
        PoError error;
        if (!readPo(text, catalogue, error)) state.SkipWithError(error.message.c_str());
        benchmark::DoNotOptimize(catalogue.entries.data());
    }
    // The rate is bytes of PO text parsed per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadPo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
