// packer: rebuilds an arc3 archive from an index file and the loose member files.
#pragma once

#include <string>
#include <string_view>

// The loose file of a "$$$" key in the current directory: the key (a "*" as its fourth character
// read as "_") followed by the extension of the first matching file when that is .png, .wav or
// .ogg, otherwise by "." and the key's first three characters. False with the message printed.
bool findContentTypedFile(std::string_view key, std::string& fileName);

// The whole program; returns the exit code.
int runPacker(int argc, char** argv);
