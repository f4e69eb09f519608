// unpacker: lists and extracts arc3 archives.
#include "tools/unpacker/unpacker.h"

int main(int argc, char** argv) { return runUnpacker(argc, argv); }
