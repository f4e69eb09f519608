// Test helper: kills a writer with SIGKILL at moments drawn from a seed and counts what each kill
// left behind: the old file, the new one, or something else.
//
// VN_KILL_COUNT sets the number of kills per writer (the suite's default is small), VN_KILL_SEED
// the seed; both are printed with the figures so that a run can be repeated.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace killtest {

enum class FileState { Old, New, Other };

struct KillFigures {
    int kills = 0;       // runs the signal ended
    int finished = 0;    // runs that ended on their own before the signal came
    int old = 0;         // files found as they were before the run
    int fresh = 0;       // files found as the run writes them
    int other = 0;       // files that are neither
    int unfinished = 0;  // kills that left signs of a write under way (a temporary file, appended data)
};

inline int killCount(int suiteDefault) {
    const char* text = std::getenv("VN_KILL_COUNT");
    const int count = text ? std::atoi(text) : suiteDefault;
    return count > 0 ? count : suiteDefault;
}

inline uint32_t killSeed() {
    const char* text = std::getenv("VN_KILL_SEED");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 28u;
}

inline void sleepMicros(int64_t micros) {
    if (micros <= 0) return;
    timespec delay{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, &delay) == EINTR) {
    }
}

// A writer to kill: a program started in a folder, or a function run in a forked child.
struct KillTarget {
    std::string label;
    std::filesystem::path folder;           // the program's working folder
    std::vector<std::string> command;       // the program and its arguments; empty: run childBody
    std::function<void()> childBody;        // run in the child, which then ends with status 0
    std::function<void()> reset;            // puts the old files back and removes leftovers
    std::function<std::vector<FileState>()> inspect;  // the state of every file the writer touches
    std::function<bool()> leftUnfinished;   // whether a killed run left a write under way
};

// Starts the writer; its output goes nowhere.
inline pid_t startWriter(const KillTarget& target) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int quiet = open("/dev/null", O_RDWR);
    if (quiet >= 0) {
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    if (chdir(target.folder.c_str()) != 0) _exit(126);
    if (target.command.empty()) {
        target.childBody();
        _exit(0);
    }
    std::vector<char*> argv;
    for (const std::string& arg : target.command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs the writer to its end: its exit status, and the time it took in microseconds.
inline int runToEnd(const KillTarget& target, int64_t* micros = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = startWriter(target);
    int status = 0;
    waitpid(child, &status, 0);
    if (micros)
        *micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills the writer count times, each at a moment drawn uniformly from its whole run (the median
// of three runs from start to exit), and inspects what every kill left.
inline KillFigures killRepeatedly(const KillTarget& target, int count, uint32_t seed) {
    KillFigures figures;
    int64_t runs[3];
    for (int64_t& micros : runs) {
        target.reset();
        runToEnd(target, &micros);
    }
    std::sort(std::begin(runs), std::end(runs));
    const int64_t runMicros = runs[1];
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> moment(0, runMicros);
    // Kills that all fell before or after the writing prove nothing: a run whose kills never met a
    // write under way goes on, up to four times the count, until one does.
    for (int i = 0; i < count || (figures.unfinished == 0 && i < 4 * count); ++i) {
        target.reset();
        const int64_t delay = moment(random);
        const pid_t child = startWriter(target);
        sleepMicros(delay);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (killed) {
            ++figures.kills;
            if (target.leftUnfinished()) ++figures.unfinished;
        } else {
            ++figures.finished;
        }
        for (const FileState state : target.inspect()) {
            if (state == FileState::Old) ++figures.old;
            else if (state == FileState::New) ++figures.fresh;
            else ++figures.other;
        }
    }
    std::printf("%-18s kills %5d  old %5d  new %5d  other %d   (writes under way %d, ended before the kill %d; "
                "run %lld us, seed %u)\n",
                target.label.c_str(), figures.kills, figures.old, figures.fresh, figures.other, figures.unfinished,
                figures.finished, static_cast<long long>(runMicros), seed);
    std::fflush(stdout);
    return figures;
}

// Temporary files a replacing writer leaves beside target when killed: its name, a dot and six
// characters.
inline std::vector<std::filesystem::path> temporariesOf(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> found;
    const std::string prefix = target.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}

inline void removeTemporariesOf(const std::filesystem::path& target) {
    for (const std::filesystem::path& path : temporariesOf(target)) std::filesystem::remove(path);
}

}  // namespace killtest
