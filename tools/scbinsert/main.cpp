// scbinsert: puts edited text back into compiled scripts (TEXT_dir + SCB_dir -> OUTPUT_dir).
#include <cstdio>
#include <cstring>

#include "tools/scbinsert/scbinsert.h"
#include "tools/tool_command_line.h"

namespace {

// Printed with every refusal; kHelp is the longer text for --help.
constexpr const char* kUsage = "usage: scbinsert [-u]   (in the folder that holds TEXT_dir, SCB_dir and OUTPUT_dir)\n";

constexpr const char* kHelp =
    "usage: scbinsert [-u]\n"
    "\n"
    "For every TEXT_dir/NAME.scb, rebuilds SCB_dir/NAME.scb with the lines of the text as its\n"
    "strings and writes OUTPUT_dir/NAME.scb. The three folders are below the current directory.\n"
    "A script whose text has more or fewer lines than it has strings, changes a name the script\n"
    "uses (a picture, sound, voice or script), or has CR CR LF line ends is left as it was; the\n"
    "others are still written, and the last line counts both.\n"
    "\n"
    "  -u          the text files are UTF-8 (as unpacker -t -u writes them), converted to GBK\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when every script was written, 255 when there is no text file or the first\n"
    "script fails, 1 when a later one fails.\n";

}  // namespace

int main(int argc, char** argv) {
    // A help or version request ends the run with 0 before any argument is checked.
    if (toolcli::answerEarlyRequest(argc, argv, "scbinsert", kHelp)) return 0;
    ScbInsertOptions options;
    // -u may be given any number of times. Any other argument stops the run before a folder is
    // read.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) {
            options.utf8Text = true;
            continue;
        }
        // scbinsert takes no names: its folders are fixed.
        toolcli::refuse("scbinsert", toolcli::looksLikeOption(argv[i]) ? "unknown option" : "unexpected argument",
                        argv[i], kUsage);
        // -1 becomes exit status 255, the same status as a failing first script.
        return -1;
    }
    // The exit status is runScbInsert's: 0, 1, or -1 (255).
    return runScbInsert(options);
}
