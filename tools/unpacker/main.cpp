// unpacker: lists and extracts arc3 archives.
#include <string_view>

#include "tools/tool_command_line.h"
#include "tools/unpacker/unpacker.h"

namespace {

// Answers --help and --version, refuses any unknown option, and hands every other command line to
// runUnpacker, which does the archive work. kUsage is the short form printed after a refusal, and
// kHelp is the full text for --help. Both checks run before runUnpacker, so a refused command line
// prints no banner.
constexpr const char* kUsage = "usage: unpacker ARCHIVE.bin [-i] [-q] [-d] [-t [-u]] [-f NAME]\n";

constexpr const char* kHelp =
    "usage: unpacker ARCHIVE.bin [-i] [-q] [-d] [-t [-u]] [-f NAME]\n"
    "\n"
    "Extracts the members of an arc3 archive into the current directory as KEY.EXT (the directory\n"
    "key, extension first, and its first three characters: bg01.png is pngbg01.png).\n"
    "\n"
    "  -i          write ARCHIVE.bin.idx (the header and the directory, for packer); extract nothing\n"
    "  -q          list the members without writing files\n"
    "  -d          write members as the game reads them: LZE and LZ-varint decoded,\n"
    "              animations (.anb) and the long-name map kept LZE\n"
    "  -t          extract only scripts (keys starting with scb), as text: one line per string, CR LF\n"
    "  -u          with -t: the text in UTF-8 instead of GBK\n"
    "  -f NAME     extract only the members whose key NAME begins with\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 255 on any failure or a wrong command line.\n";

// The first argument that looks like an option the unpacker does not know (the name after -f is
// not an option); empty when there is none.
std::string_view unknownOption(int argc, char** argv) {
    // Scans from argv[1]. The word after -f is skipped, so a name that begins with a dash is not
    // taken for an option. The archive path and a lone "-" are never options.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-f") {
            ++i;
            continue;
        }
        if (toolcli::looksLikeOption(argument) && !toolcli::isOneOf(argument, {"-i", "-q", "-d", "-t", "-u"}))
            return argument;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (toolcli::answerEarlyRequest(argc, argv, "unpacker", kHelp)) return 0;
    if (const std::string_view unknown = unknownOption(argc, argv); !unknown.empty()) {
        toolcli::refuse("unpacker", "unknown option", unknown, kUsage);
        // Returning -1 from main gives exit status 255 on POSIX systems, as the help text states.
        return -1;
    }
    return runUnpacker(argc, argv);
}
