// packer: rebuilds an arc3 archive from an index file and the loose member files.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

// The files of the current directory that "$$$" keys may stand for, listed once, at the first
// lookup: each base maps to the first name (in name order) that is the base or the base
// followed by a dot.
class ContentTypedFiles {
public:
    const std::string* find(const std::string& base);  // null when no file matches

private:
    void list();
    bool listed_ = false;
    std::unordered_map<std::string, std::string> first_;
};

// The loose file of a "$$$" key: the key (a "*" as its fourth character read as "_") followed by
// the extension of the first matching file when that is .png, .wav or .ogg, otherwise by "." and
// the key's first three characters. False with the message printed.
bool findContentTypedFile(std::string_view key, ContentTypedFiles& folder, std::string& fileName);
// The same over a fresh listing of the current directory.
bool findContentTypedFile(std::string_view key, std::string& fileName);

// The whole program; returns the exit code.
int runPacker(int argc, char** argv);
