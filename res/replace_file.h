// Replacing a file safely: a new file is written beside the old one and renamed over it only when
// complete and on disk, so a crash, a full disk or a power cut leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~ReplacementFile();

    // Creates the temporary file exclusively beside the file that `path` names. A symbolic link at
    // `path` is followed once, so the file it points to is replaced and the link stays; the new
    // file takes the old one's permission bits. False with `error` set when it cannot be created.
    bool open(const std::string& path, std::string& error);
    // The temporary file open for writing (null after commit); callers may instead close it with
    // closeFile() and write the temporary path through their own stream.
    std::FILE* file() const { return file_; }
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& targetPath() const { return target_; }
    void closeFile();
    // Flushes the data to disk, renames it over the target and flushes the folder.
    bool commit(std::string& error);
    // The errno of the last failure (0 when the target is not a regular file).
    int errorNumber() const { return errorNumber_; }

private:
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
    int errorNumber_ = 0;
};

// Writes `bytes` as the new content of `path` through a ReplacementFile. On failure
// `errorNumber`, when given, receives the errno (0 when the path is not a regular file).
bool replaceFileContent(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                        int* errorNumber = nullptr);

// Reads the whole file at `path`. Missing when there is no such file; Failed (with `error`) when
// it exists but cannot be read: a folder of that name, no permission, an I/O error.
enum class FileRead { Read, Missing, Failed };
FileRead readFileContent(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
FileRead readFileContent(const std::string& path, std::string& text, std::string& error);
// The whole file at `path`; false when it is missing or cannot be read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
bool readWholeFile(const std::string& path, std::string& text);
