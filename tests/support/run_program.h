// Test helper: runs a built program through the shell and collects its exit code and output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The folder of the built programs: VN_BIN_DIR from the environment, else the build's bin/.
inline std::string binDir() {
    const char* dir = std::getenv("VN_BIN_DIR");
    return dir ? dir : VN_DEFAULT_BIN_DIR;
}

// The whole file (empty when it cannot be read), as text or as bytes.
inline std::string readFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
inline std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    const std::string text = readFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void writeFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& label = "test") {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("vn-" + label + "-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the regular files directly inside, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Runs PROGRAM (a name in the bin folder, or a path) with ARGS in folder, standard input from
// stdinFile if given.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder, const std::string& stdinFile = "") {
    const std::filesystem::path outFile = folder / ".stdout";
    const std::filesystem::path errFile = folder / ".stderr";
    const std::string executable = program.find('/') == std::string::npos ? binDir() + "/" + program : program;
    std::string command = "cd " + shellQuote(folder.string()) + " && " + shellQuote(executable);
    for (const std::string& arg : args) command += " " + shellQuote(arg);
    command += stdinFile.empty() ? " </dev/null" : " <" + shellQuote(stdinFile);
    command += " >" + shellQuote(outFile.string()) + " 2>" + shellQuote(errFile.string());
    const int status = std::system(command.c_str());
    ProgramResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFileText(outFile);
    result.err = readFileText(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return result;
}
