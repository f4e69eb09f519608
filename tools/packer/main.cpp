// packer: rebuilds an arc3 archive from an index file and loose files.
#include <cstdio>
#include <string_view>

#include "tools/packer/packer.h"
#include "tools/tool_command_line.h"

namespace {

constexpr const char* kUsage = "usage: packer NEW.bin ARCHIVE.bin.idx\n";

constexpr const char* kHelp =
    "usage: packer NEW.bin ARCHIVE.bin.idx\n"
    "\n"
    "Rebuilds an archive from the index file that unpacker -i wrote and the member files in the\n"
    "current directory, every member stored uncompressed, in directory order. NEW.bin is replaced\n"
    "only when complete; folders of its path are created.\n"
    "\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 255 on failure or a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
    // When an early request such as --help is answered, the program exits 0 before any other
    // check.
    if (toolcli::answerEarlyRequest(argc, argv, "packer", kHelp)) return 0;
    // Any option-like argument is refused, even when the argument count is right.
    for (int i = 1; i < argc; ++i) {
        if (toolcli::looksLikeOption(argv[i])) {
            toolcli::refuse("packer", "unknown option", argv[i], kUsage);
            // Returning -1 from main gives the exit status 255 that the help text promises.
            return -1;
        }
    }
    if (argc != 3) {
        std::fputs("packer: needs two arguments, the archive to write and the index file "
                   "(usage: packer NEW.bin ARCHIVE.bin.idx)\n", stderr);
        return -1;
    }
    // runPacker checks the count again and returns the program's exit code.
    return runPacker(argc, argv);
}
