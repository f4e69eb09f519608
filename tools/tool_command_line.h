// What every tool's command line answers before the tool's own work: --help, --version and
// options the tool does not know.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "vn_version.h"

namespace toolcli {

enum class EarlyRequest { None, Help, Version };

// The first --help (or -h) or --version anywhere on the command line: these print and end the
// run before anything is read or written.
inline EarlyRequest findEarlyRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return EarlyRequest::Help;
        if (argument == "--version") return EarlyRequest::Version;
    }
    return EarlyRequest::None;
}

// "PROGRAM VERSION" on standard output.
inline void printVersion(const char* program) { std::printf("%s %s\n", program, vn::kVersionText); }

// Prints the help or the version when the command line asks for either; true when the run ends
// there, with status 0.
inline bool answerEarlyRequest(int argc, char** argv, const char* program, const char* help) {
    switch (findEarlyRequest(argc, argv)) {
        case EarlyRequest::Help: std::fputs(help, stdout); return true;
        case EarlyRequest::Version: printVersion(program); return true;
        case EarlyRequest::None: break;
    }
    return false;
}

// A dash and at least one more character; a lone "-" is a name.
inline bool looksLikeOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

inline bool isOneOf(std::string_view argument, std::initializer_list<std::string_view> options) {
    for (const std::string_view option : options)
        if (argument == option) return true;
    return false;
}

// Refuses a command line: "PROGRAM: PROBLEM ARGUMENT" and the usage on standard error.
inline void refuse(const char* program, const char* problem, std::string_view argument, const char* usage) {
    std::fprintf(stderr, "%s: %s %.*s\n%s", program, problem, static_cast<int>(argument.size()), argument.data(), usage);
}

}  // namespace toolcli
