// Test helper: runs a built program through the shell and collects its exit code and output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

inline std::string readFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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

// A fresh scratch folder per test, removed afterwards.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& label) {
        path_ = std::filesystem::temp_directory_path() / ("vn_" + label + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs PROGRAM (from the bin folder) with ARGS in folder, standard input from stdinFile if given.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder, const std::string& stdinFile = "") {
    const std::filesystem::path outFile = folder / ".stdout";
    const std::filesystem::path errFile = folder / ".stderr";
    std::string command = "cd " + shellQuote(folder.string()) + " && " + shellQuote(binDir() + "/" + program);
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
