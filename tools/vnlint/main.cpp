// vnlint: a text-fit checker for translators (see vnlint --help).
#include "tools/vnlint/vnlint.h"

int main(int argc, char** argv) { return runVnlint(argc, argv); }
