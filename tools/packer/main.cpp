// packer: rebuilds an arc3 archive from an index file and loose files.
#include "tools/packer/packer.h"

int main(int argc, char** argv) { return runPacker(argc, argv); }
