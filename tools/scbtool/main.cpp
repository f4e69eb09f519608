// scbtool: disassembles .scb scripts into listings and assembles listings back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "res/replace_file.h"
#include "tools/scbtool/listing.h"
#include "tools/tool_command_line.h"

namespace {

// Checks the command line, reads the whole input, and converts script bytes into a listing
// (disasm) or a listing into script bytes (asm). A listing goes to the -o file, or to standard
// output without -o; asm refuses to run without -o. Exit status is 2 for a wrong command line, 1
// for a failed read, conversion or write, and 0 otherwise.
constexpr const char* kUsage =
    "usage: scbtool disasm FILE.scb [-o FILE.s]\n"
    "       scbtool asm FILE.s -o FILE.scb\n"
    "       scbtool --help | --version\n";

// Creates or truncates path. The fclose result counts too, since buffered bytes can fail to reach
// the file only at close.
bool writeWhole(const char* path, const void* data, size_t size) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    const bool ok = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (toolcli::answerEarlyRequest(argc, argv, "scbtool", kUsage)) return 0;
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    const char* input = argv[2];
    const char* output = nullptr;
    // Every argument after the input must belong to an "-o FILE" pair, so a trailing "-o" or
    // anything else is refused. A repeated -o keeps the last file.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if ((command != "disasm" && command != "asm") || (command == "asm" && !output)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!readWholeFile(input, bytes)) {
        std::fprintf(stderr, "scbtool: %s: cannot read the file\n", input);
        return 1;
    }
    std::string error;
    if (command == "disasm") {
        std::string listing;
        if (!disassembleScript(bytes, listing, error)) {
            std::fprintf(stderr, "scbtool: %s: not a script file: %s\n", input, error.c_str());
            return 1;
        }
        if (output) {
            if (!writeWhole(output, listing.data(), listing.size())) {
                std::fprintf(stderr, "scbtool: %s: cannot write the file\n", output);
                return 1;
            }
        } else {
            std::fwrite(listing.data(), 1, listing.size(), stdout);
        }
        return 0;
    }
    std::vector<uint8_t> script;
    // The listing bytes are viewed as text in place, with no terminating null.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!assembleScript(text, script, error)) {
        // Errors of a line start with its number ("12: ..."); others concern the whole listing.
        const bool lineError = !error.empty() && error[0] >= '0' && error[0] <= '9';
        // A line error prints as "scbtool: FILE:12: reason", any other as "scbtool: FILE: reason".
        std::fprintf(stderr, "scbtool: %s:%s%s\n", input, lineError ? "" : " ", error.c_str());
        return 1;
    }
    if (!writeWhole(output, script.data(), script.size())) {
        std::fprintf(stderr, "scbtool: %s: cannot write the file\n", output);
        return 1;
    }
    return 0;
}
