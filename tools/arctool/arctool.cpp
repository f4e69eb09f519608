// arctool: create, list, read and extract arc3 archives; LZE compression on standard streams.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "res/archive.h"
#include "res/archive_writer.h"
#include "res/fatal.h"
#include "res/lze.h"
#include "res/member_name.h"
#include "res/replace_file.h"
#include "res/stream.h"
#include "tools/tool_command_line.h"

namespace {

// Shown on standard output for help, and on standard error after the message of every usage error.
constexpr const char* kUsage =
    "usage: arctool create ARCHIVE [--mode MODE] [--version 0|2] [--block-size N] [--anchor-interval N] FILE[=MODE]...\n"
    "       arctool list ARCHIVE\n"
    "       arctool cat ARCHIVE NAME\n"
    "       arctool extract ARCHIVE [NAME...] [-C DIR]\n"
    "       arctool lze compress|decompress   (standard input to standard output)\n"
    "       arctool --help | --version\n"
    "\n"
    "MODE is the member encoding: stored, lzvarint, inverted or lze (default stored).\n"
    "Member names are the files' base names; a FILE=MODE argument overrides the mode for one file.\n"
    "The archive version is 0 unless --version 2 is given: version 2 archives keep names longer\n"
    "than 8.3 in a long-name map; version 0 refuses them when their key exceeds 15 characters.\n"
    "The block size is a power of two, at least 64 (default 2048). --anchor-interval is the number\n"
    "of directory records between anchors (default 16).\n";

// Wrong command lines exit with 2; failures while working exit with 1 (see fail), so scripts can
// tell the two apart.
constexpr int kExitUsage = 2;

// Prints the message with the program prefix and returns 1, so callers can either return it at
// once or keep it as a status and go on.
int fail(const std::string& message) {
    std::fprintf(stderr, "arctool: %s\n", message.c_str());
    return 1;
}

// Prints the message, then the whole usage text, both on standard error, and returns the usage
// exit code.
int usageError(const std::string& message) {
    std::fprintf(stderr, "arctool: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

// Built once, on the first call, and shared by option parsing, FILE=MODE parsing and modeName.
const std::map<std::string, EncodeMode>& modeNames() {
    static const std::map<std::string, EncodeMode> names = {
        {"stored", EncodeMode::Stored}, {"lzvarint", EncodeMode::LzVarint},
        {"inverted", EncodeMode::Inverted}, {"lze", EncodeMode::Lze}};
    return names;
}

// Reverse lookup by the enum's integer value, used for numbers read from an archive's headers; a
// number matching none of the four modes prints as "unknown" instead of failing the listing.
const char* modeName(int32_t mode) {
    for (const auto& [name, value] : modeNames()) {
        if (static_cast<int32_t>(value) == mode) return name.c_str();
    }
    return "unknown";
}

// Reads 64 KiB at a time until fread returns 0, appending to what the vector already holds; ferror
// then tells a read error from a plain end of input.
bool readAll(std::FILE* file, std::vector<uint8_t>& bytes) {
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return !std::ferror(file);
}

// An empty output succeeds without calling fwrite, so an empty vector's data pointer is never
// passed on.
bool writeAll(std::FILE* file, const uint8_t* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// The archive being created, written with positioned writes into a ReplacementFile's temporary.
class ReplacementOutput : public ArchiveOutput {
public:
    ReplacementOutput(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
    // Loops because pwrite may write fewer bytes than asked: with 5000 bytes and 4096 written, the
    // next call writes the remaining 904 at offset + 4096. EINTR retries the same call; a return
    // of 0 is reported as ENOSPC. pwrite neither reads nor moves the descriptor's file offset.
    bool writeAt(int64_t offset, const uint8_t* bytes, size_t count, std::string& error) override {
        while (count > 0) {
            const ssize_t put = pwrite(descriptor_, bytes, count, static_cast<off_t>(offset));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error = path_ + ": write error: " + std::strerror(put < 0 ? errno : ENOSPC);
                return false;
            }
            bytes += put;
            count -= static_cast<size_t>(put);
            offset += put;
        }
        return true;
    }

private:
    int descriptor_;
    std::string path_;
};

// Base 0 lets stol accept "0x800" as 2048 and "010" as 8. Trailing text such as "64k" leaves used
// short of the size and is refused; no digits or a value beyond long makes stol throw, which is
// caught. The explicit range check matters where long is 64 bits.
std::optional<int32_t> parseNumber(const std::string& text) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used, 0);
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(value);
    } catch (...) {
        return std::nullopt;
    }
}

// An open archive file; fatal texts of the reader are shown prefixed with the program name.
class OpenArchive {
public:
    // The fopen probe gives a strerror reason for a missing or unreadable file; once it succeeds,
    // any failure of the archive reader is reported as not a readable arc3 archive.
    bool open(const std::string& path, std::string& error) {
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        std::fclose(probe);
        StreamRef file(lmfStreamOpenFile(path.c_str()));
        archive_ = lmfArchiveOpen(file.get());
        if (!archive_) error = path + ": not a readable arc3 archive";
        return archive_ != nullptr;
    }
    ~OpenArchive() { lmfArchiveClose(archive_); }
    lmfARCHIVE* get() const { return archive_; }

private:
    lmfARCHIVE* archive_ = nullptr;
};

// The name a directory key stands for: its long name when the map has one, else base.extension.
std::string displayName(const lmfARCHIVE* archive, std::string_view key) {
    const LongNameEntry* entry = longNameForKey(archive, key);
    return entry ? std::string(entry->longName) : nameFromKey(key);
}

// Decoded length of a member: from its header, or from the LZE stream's own total.
int64_t decodedSize(lmfARCHIVE* archive, int32_t index, const MemberHeader& header) {
    // Modes other than LZE trust the header's size. For LZE the first six raw bytes must be the
    // two signature bytes and a 32-bit big-endian total, e.g. 00 01 00 00 gives 65536. A short
    // read or another signature gives -1, which the listing prints as it is.
    if (header.encodeMode != static_cast<int32_t>(EncodeMode::Lze)) return header.size;
    StreamRef raw(lmfArchiveOpenRawMemberAt(archive, index));
    uint8_t start[6];
    if (lmfStreamRead(raw.get(), start, 6) != 6 || start[0] != 0x6C || start[1] != 0x7A) return -1;
    return (static_cast<int64_t>(start[2]) << 24) | (start[3] << 16) | (start[4] << 8) | start[5];
}

// Options and files are parsed in one pass, so options may stand between file names; the value
// lambda takes the next argument by advancing i, and a missing one yields nullopt and a usage
// error.
int commandCreate(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("create needs an archive name");
    const std::string archivePath = args[0];
    ArchiveBuildOptions options;
    EncodeMode defaultMode = EncodeMode::Stored;
    std::vector<std::pair<std::string, std::optional<EncodeMode>>> files;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--mode") {
            const auto text = value();
            if (!text || !modeNames().count(*text)) return usageError("--mode takes stored, lzvarint, inverted or lze");
            defaultMode = modeNames().at(*text);
        } else if (arg == "--version") {
            const auto text = value();
            const auto number = text ? parseNumber(*text) : std::nullopt;
            if (!number || (*number != 0 && *number != 2)) return usageError("--version takes 0 or 2");
            options.version = static_cast<uint32_t>(*number);
        } else if (arg == "--block-size") {
            const auto text = value();
            const auto number = text ? parseNumber(*text) : std::nullopt;
            // n & (n - 1) is 0 only for powers of two: 2048 & 2047 is 0, while 96 & 95 is 64.
            if (!number || *number < 64 || (*number & (*number - 1)) != 0) {
                return usageError("--block-size takes a power of two of at least 64");
            }
            options.blockSize = *number;
        } else if (arg == "--anchor-interval") {
            const auto text = value();
            const auto number = text ? parseNumber(*text) : std::nullopt;
            if (!number || *number < 1) return usageError("--anchor-interval takes a positive number");
            options.anchorInterval = *number;
        } else if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--", 0) == 0) {
            return usageError("unknown option " + arg);
        } else {
            // The last "=" splits off a mode only when its suffix names one: "data.bin=lze" is
            // data.bin in LZE, "x=y=lze" is the path "x=y", and "a=b.txt" stays a whole path.
            const size_t equals = arg.rfind('=');
            if (equals != std::string::npos && modeNames().count(arg.substr(equals + 1))) {
                files.emplace_back(arg.substr(0, equals), modeNames().at(arg.substr(equals + 1)));
            } else {
                files.emplace_back(arg, std::nullopt);
            }
        }
    }
    if (files.empty()) return usageError("create needs at least one file");
    std::vector<ArchiveMemberSource> members;
    for (const auto& [path, mode] : files) {
        ArchiveMemberSource member;
        // The member name drops the folders, so "dir/a.txt" is stored as "a.txt".
        member.name = std::filesystem::path(path).filename().string();
        member.mode = mode.value_or(defaultMode);
        member.path = path;
        // Checked for every file before the replacement is opened, so a too-long name on version 0
        // stops the command before any output file exists.
        if (options.version != 2 && archiveKey(member.name).size() > static_cast<size_t>(kMaxKeyLength)) {
            return fail(member.name + ": name too long for a version 0 archive (use --version 2)");
        }
        members.push_back(std::move(member));
    }
    // Written into a temporary file created exclusively beside the archive, renamed over it when
    // complete; members stream through, so memory stays near one block plus the directory.
    std::string error;
    ReplacementFile replacement;
    if (!replacement.open(archivePath, error)) return fail(error);
    // Writes go straight to the temporary's descriptor through pwrite, not through its stdio
    // buffer.
    ReplacementOutput output(fileno(replacement.file()), archivePath);
    if (!writeArchive(std::move(members), options, output, error)) return fail(error);
    // Committing only after writeArchive succeeded means the old archive at the path is replaced
    // only by a complete one.
    if (!replacement.commit(error)) return fail(error);
    return 0;
}

int commandList(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("list takes one archive");
    OpenArchive archive;
    std::string error;
    if (!archive.open(args[0], error)) return fail(error);
    std::printf("%-8s %-8s %10s %10s  %-15s  %s\n", "INDEX", "MODE", "STORED", "SIZE", "KEY", "NAME");
    DirectoryWalker walker(archive.get()->directory);
    DirectoryRecord record;
    while (walker.next(record)) {
        MemberHeader header;
        const bool present = lmfArchiveReadMemberHeader(archive.get(), record.index, header);
        // Encode modes numbered 1 and 3 report the header's storedLength in the STORED column; the
        // others report the header's size there.
        const bool byStoredLength = header.encodeMode == 1 || header.encodeMode == 3;
        const int64_t stored = byStoredLength ? header.storedLength : header.size;
        const std::string name = displayName(archive.get(), record.key);
        const std::string label = record.kind == RecordKind::Copy ? name + " (copy)" : name;
        // A record whose header cannot be read still gets a row, with dashes for mode and sizes,
        // so the listing covers the whole directory.
        if (!present) {
            std::printf("%-8d %-8s %10s %10s  %-15s  %s\n", record.index, "-", "-", "-", std::string(record.key).c_str(),
                        label.c_str());
            continue;
        }
        std::printf("%-8d %-8s %10lld %10lld  %-15s  %s\n", record.index, modeName(header.encodeMode),
                    static_cast<long long>(stored), static_cast<long long>(decodedSize(archive.get(), record.index, header)),
                    std::string(record.key).c_str(), label.c_str());
    }
    // Rows already printed stay on standard output; the malformed directory is reported afterwards
    // with exit status 1.
    if (walker.failed()) return fail(args[0] + ": the directory is malformed at byte " + std::to_string(walker.position()));
    return 0;
}

int commandCat(const std::vector<std::string>& args) {
    if (args.size() != 2) return usageError("cat takes an archive and a member name");
    OpenArchive archive;
    std::string error;
    if (!archive.open(args[0], error)) return fail(error);
    const int32_t index = lmfArchiveFind(archive.get(), args[1].c_str());
    if (index < 0) return fail(args[1] + ": not in " + args[0]);
    // A short fwrite returns false from the callback, which is how a full or closed output reaches
    // readMemberStrict.
    const bool read = readMemberStrict(archive.get(), index, [](const uint8_t* bytes, size_t count) {
        return std::fwrite(bytes, 1, count, stdout) == count;
    }, error);
    // Flushing happens in every case; a flush error is reported only when the read succeeded, so a
    // read error's message takes precedence.
    if (std::fflush(stdout) != 0 && read) return fail("write error");
    if (!read) return fail(args[1] + ": " + error);
    return 0;
}

// Creates (or truncates) a file for an extracted member, never through a symbolic link placed
// where the file goes. -1 with a reason.
int createOutputFile(const std::filesystem::path& path, std::string& error) {
    // O_NOFOLLOW makes open fail with ELOOP when the final path component is a symbolic link; an
    // existing regular file is truncated. The mode 0666 is reduced by the umask.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    error = errno == ELOOP ? path.string() + ": refusing to write through a symbolic link"
                           : path.string() + ": " + std::strerror(errno);
    return -1;
}

// Same retry loop as writeAt, but sequential; on failure errno is left for the caller to record.
bool writeAllTo(int descriptor, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(descriptor, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        count -= static_cast<size_t>(put);
    }
    return true;
}

// The first argument that is not -C or its folder is the archive, the rest are member names; -C
// may stand anywhere, and a later -C overrides an earlier one.
int commandExtract(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    std::string directory = ".";
    std::string archivePath;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-C") {
            if (i + 1 >= args.size()) return usageError("-C needs a folder");
            directory = args[++i];
        } else if (archivePath.empty()) {
            archivePath = args[i];
        } else {
            names.push_back(args[i]);
        }
    }
    if (archivePath.empty()) return usageError("extract needs an archive");
    OpenArchive archive;
    std::string error;
    if (!archive.open(archivePath, error)) return fail(error);
    std::error_code code;
    // Also succeeds when the folder already exists.
    std::filesystem::create_directories(directory, code);
    if (code) return fail(directory + ": " + code.message());

    // What to extract: (index, file name).
    std::vector<std::pair<int32_t, std::string>> wanted;
    if (names.empty()) {
        DirectoryWalker walker(archive.get()->directory);
        DirectoryRecord record;
        while (walker.next(record)) {
            if (record.kind == RecordKind::Copy) continue;  // the same member again
            const std::string name = displayName(archive.get(), record.key);
            if (archive.get()->hasLongNames && name == kLongNameMember) continue;  // rebuilt by create
            wanted.emplace_back(record.index, name);
        }
        if (walker.failed()) return fail(archivePath + ": the directory is malformed at byte " + std::to_string(walker.position()));
    } else {
        // Every name must be found before anything is written: one unknown name fails the command
        // with nothing extracted. The name as given becomes the file name.
        for (const std::string& name : names) {
            const int32_t index = lmfArchiveFind(archive.get(), name.c_str());
            if (index < 0) return fail(name + ": not in " + archivePath);
            wanted.emplace_back(index, name);
        }
    }
    // Holds 1 once any member failed; the loop still goes on to the remaining members.
    int status = 0;
    for (const auto& [index, name] : wanted) {
        // Names that fail the check are skipped with an error instead of building a path from
        // them, so none can lead outside the target folder.
        if (!isSafeMemberFileName(name)) {
            status = fail(name + ": refusing a member name that is not a plain file name");
            continue;
        }
        const std::filesystem::path path = std::filesystem::path(directory) / name;
        const int out = createOutputFile(path, error);
        if (out < 0) {
            status = fail(error);
            continue;
        }
        int writeErrno = 0;
        const bool read = readMemberStrict(archive.get(), index, [&](const uint8_t* bytes, size_t count) {
            if (writeAllTo(out, bytes, count)) return true;
            // errno is copied at once, since later calls such as close may change it.
            writeErrno = errno;
            return false;
        }, error);
        // A failing close is counted as a write error, but only when the read itself succeeded.
        if (::close(out) != 0 && read) writeErrno = errno;
        if (!read || writeErrno != 0) {
            // No short or damaged file is left behind under the member's name.
            ::unlink(path.c_str());
            // A write error is named with the output path; otherwise the reader's error is named
            // with the member name.
            status = fail(writeErrno != 0 ? path.string() + ": write error: " + std::strerror(writeErrno) : name + ": " + error);
        }
    }
    return status;
}

int commandLze(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "compress" && args[0] != "decompress")) {
        return usageError("lze takes compress or decompress");
    }
    std::vector<uint8_t> input;
    if (!readAll(stdin, input)) return fail("read error on standard input");
    // The bound matches the int32_t length that lmfStreamWrite takes below.
    if (input.size() > static_cast<size_t>(INT32_MAX)) return fail("input too large");
    std::vector<uint8_t> output;
    if (args[0] == "compress") {
        StreamRef sink(lmfStreamCreateMemoryWriter());
        // The LZE writer writes into the memory sink, which StreamRef still owns after the writer
        // is released.
        lmfSTREAM* writer = lmfStreamCreateLze(sink.get());
        lmfStreamWrite(writer, input.data(), static_cast<int32_t>(input.size()));
        // The writer is released before the sink's bytes are copied, so the copy comes after the
        // writer is done with the sink.
        lmfStreamRelease(writer);
        const uint8_t* bytes = lmfMemoryWriterData(sink.get());
        output.assign(bytes, bytes + lmfMemoryWriterSize(sink.get()));
    } else {
        // Decoding goes through the strict decoder; its failure is shown through its own
        // description.
        const LzeStrictResult result = lzeDecodeStrict(input, output);
        if (!result.ok()) return fail(result.describe());
    }
    if (!writeAll(stdout, output.data(), output.size()) || std::fflush(stdout) != 0) return fail("write error");
    return 0;
}

// Installed first thing in main, so fatal texts from the archive reader carry the same prefix as
// the tool's own messages.
void showFatal(const char* text) { std::fprintf(stderr, "arctool: %s\n", text); }

}  // namespace

int main(int argc, char** argv) {
    setFatalErrorSink(showFatal);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("no command given");
    // Help goes to standard output and exits 0, unlike a missing or unknown command, which exits
    // with the usage code.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Only in the first place: after "create", --version is the archive version.
    if (args[0] == "--version") {
        toolcli::printVersion("arctool");
        return 0;
    }
    // The command word is dropped, so each command sees only its own arguments.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "create") return commandCreate(rest);
    if (args[0] == "list") return commandList(rest);
    if (args[0] == "cat") return commandCat(rest);
    if (args[0] == "extract") return commandExtract(rest);
    if (args[0] == "lze") return commandLze(rest);
    return usageError("unknown command " + args[0]);
}
