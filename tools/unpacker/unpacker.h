// unpacker: lists and extracts arc3 archives, writes index files, decodes LZE members and dumps
// script text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct UnpackerOptions {
    bool index = false;   // -i
    bool quiet = false;   // -q
    bool decode = false;  // -d
    bool text = false;    // -t
    bool utf8 = false;    // -u: text dumps in UTF-8
    bool filter = false;  // -f name
    std::string filterName;
};

// Compares every argument (the program name and the archive path included) with the options.
// False when the run ends after the banner: no archive argument, or "-f" as the last argument.
bool parseUnpackerArguments(int argc, char** argv, UnpackerOptions& options);

// The member file name of a key: the key, ".", and the key's first three characters.
std::string memberFileName(std::string_view key);
// True for keys that take their extension from the content.
bool isContentTypedKey(std::string_view key);
// True for the members whose content the game itself reads as an LZE stream (animations and the
// long-name map): decoding writes them as the archive holds them, still LZE.
bool gameReadsAsLzeStream(std::string_view key);
// The file name of a "$$$" member: a "*" as the key's fourth character becomes "_", and the
// last three characters follow the content (png, wav, ogg; an LZE stream keeps the key's own).
// False when the content is of none of those types. head holds up to 4 leading content bytes.
bool contentTypedFileName(std::string_view key, std::span<const uint8_t> head, std::string& name);

// Decoding of a whole LZE stream held in memory. Only a stream decoded to its total size is Ok;
// reason (when given) says what went wrong, naming the bytes decoded and expected.
enum class LzeDecodeResult {
    Ok,
    InputShort,  // the data ended before the stream was complete: output holds the complete blocks
    Overrun,     // a match ran past a block's end (data from an old encoder)
    Broken,      // not an LZE stream, or a block that cannot be decoded
};
LzeDecodeResult decodeLzeContent(std::span<const uint8_t> data, std::vector<uint8_t>& output,
                                 std::string* reason = nullptr);

// The text dump of a script: each string of the table, in index order, followed by CR LF; with
// utf8 converted from GBK. False with a reason when the data is not a well-formed script.
bool scriptTextDump(std::span<const uint8_t> script, bool utf8, std::string& text, std::string& reason);

// Where the archive's bytes come from.
class ArchiveSource {
public:
    enum class ReadResult { Ok, Short, Error };
    virtual ~ArchiveSource() = default;
    virtual bool seek(uint64_t position) = 0;
    virtual ReadResult read(void* destination, size_t count) = 0;
    virtual uint64_t size() = 0;
};

// Where extracted members go. write reports its own errors; false stops the walk.
class MemberSink {
public:
    virtual ~MemberSink() = default;
    virtual bool write(const std::string& fileName, std::span<const uint8_t> data) = 0;
};
// Writes members as files in the current directory.
class FileMemberSink : public MemberSink {
public:
    bool write(const std::string& fileName, std::span<const uint8_t> data) override;
};

// Everything after the archive is open and the options are known, except index mode: the
// header, the directory and the walk. Returns the exit code.
int extractArchive(const char* archivePath, ArchiveSource& source, const UnpackerOptions& options, MemberSink& sink);

// The whole program; returns the exit code.
int runUnpacker(int argc, char** argv);
