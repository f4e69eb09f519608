// vnlint: a text-fit checker for translators (see vnlint --help).
#include "tools/tool_command_line.h"
#include "tools/vnlint/vnlint.h"

int main(int argc, char** argv) {
    if (toolcli::findEarlyRequest(argc, argv) == toolcli::EarlyRequest::Version) {
        toolcli::printVersion("vnlint");
        return 0;
    }
    return runVnlint(argc, argv);
}
