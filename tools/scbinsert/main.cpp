// scbinsert: puts edited text back into compiled scripts (TEXT_dir + SCB_dir -> OUTPUT_dir).
#include <cstring>

#include "tools/scbinsert/scbinsert.h"

int main(int argc, char** argv) {
    ScbInsertOptions options;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-u") == 0) options.utf8Text = true;
    return runScbInsert(options);
}
