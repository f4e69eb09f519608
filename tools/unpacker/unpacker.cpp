// unpacker: options, member naming, the directory walk, LZE decoding and the text dump.
#include "tools/unpacker/unpacker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "res/archive.h"
#include "res/endian.h"
#include "res/lze.h"
#include "res/member_name.h"
#include "res/replace_file.h"
#include "res/scb.h"
#include "text/codepage.h"

namespace {

constexpr const char* kUsage = "unpacker.exe *.bin [-i, -t, -q, -d, -f filename]";
// The number of bytes read ahead of a member's content, so its type can be found from a magic
// number before the rest is read.
constexpr size_t kContentHeadSize = 4;
constexpr const char* kOldLzeText = "lze_decode: 古いlze.exeで圧縮した?";


// Called at the start of runUnpacker, before the arguments are checked.
void printBanner() {
    std::printf("\n");
    std::printf("Product:\t%s\n", "Noctura");
    std::printf("Packge:\t\t%s\n", "bin");
    std::printf("Program:\t%s\n", "unpacker");
    std::printf("Author:\t\t%s\n", "vnplayer developers");
    std::printf("Revision:\t%s\n", "1.7");
    std::printf("Date:\t\t%s\n", "2006.10.28");
    std::printf("Usage:\t\t%s\n", kUsage);
}

// Reports a failed archive read with the tool's texts.
bool readOrReport(ArchiveSource& source, void* destination, size_t count) {
    // Maps each read result to the message for that failure. Short means the source ended before
    // count bytes were read.
    switch (source.read(destination, count)) {
        case ArchiveSource::ReadResult::Ok: return true;
        case ArchiveSource::ReadResult::Short: std::fprintf(stderr, "Short of read file.\n"); return false;
        case ArchiveSource::ReadResult::Error: std::fprintf(stderr, "Read file error occured.\n"); return false;
    }
    return false;
}

bool seekOrReport(ArchiveSource& source, uint64_t position) {
    if (source.seek(position)) return true;
    std::fprintf(stderr, "Can't set file pos.\n");
    return false;
}

// A read of count bytes that cannot be satisfied is reported as short before anything is allocated.
bool fitsInSource(ArchiveSource& source, uint64_t position, uint64_t count) {
    const uint64_t size = source.size();
    // Written as count <= size - position so that position + count cannot overflow. For example,
    // size 100, position 90 and count 20 fail, since 20 > 10.
    if (position <= size && count <= size - position) return true;
    std::fprintf(stderr, "Short of read file.\n");
    return false;
}

// An ArchiveSource over a stdio file that it owns. The destructor closes the file, so the file
// must come from fopen and must not be closed elsewhere.
class FileArchiveSource : public ArchiveSource {
public:
    explicit FileArchiveSource(std::FILE* file) : file_(file) {}
    ~FileArchiveSource() override { std::fclose(file_); }
    bool seek(uint64_t position) override { return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0; }
    ReadResult read(void* destination, size_t count) override {
        // A zero count succeeds without calling fread, so an empty head or empty content never
        // counts as short.
        if (count == 0) return ReadResult::Ok;
        const size_t done = std::fread(destination, 1, count, file_);
        if (done == count) return ReadResult::Ok;
        return std::ferror(file_) ? ReadResult::Error : ReadResult::Short;
    }
    uint64_t size() override {
        const off_t here = ftello(file_);
        // Seeks to the end and then back to the saved position, so the next read is unaffected.
        // Returns 0 when the end can't be reached, which makes any nonzero read fail in
        // fitsInSource.
        if (fseeko(file_, 0, SEEK_END) != 0) return 0;
        const off_t end = ftello(file_);
        fseeko(file_, here, SEEK_SET);
        return end < 0 ? 0 : static_cast<uint64_t>(end);
    }

private:
    std::FILE* file_;
};

// Replaces the file fileName with data, complete or not at all. A symbolic link at the name is
// removed first, as the old file would be: an output never lands elsewhere through a link.
bool replaceOutputFile(const std::string& fileName, std::span<const uint8_t> data) {
    struct stat info {};
    if (lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) unlink(fileName.c_str());
    ReplacementFile output;
    std::string error;
    if (!output.open(fileName, error)) {
        std::fprintf(stderr, "%s: Can't create file.\n", fileName.c_str());
        return false;
    }
    // An empty member still creates an empty file; only the fwrite is skipped.
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), output.file()) != data.size()) {
        std::fprintf(stderr, std::ferror(output.file()) ? "1Can't write file.\n" : "Short of write file.\n");
        return false;
    }
    if (!output.commit(error)) {
        std::fprintf(stderr, "1Can't write file.\n");
        return false;
    }
    return true;
}

// Index mode: the 48 header bytes and the directory into "<archive>.idx" (the whole name).
int writeIndexFile(const char* archivePath, const uint8_t* header, const std::vector<uint8_t>& directory) {
    const std::string indexName = std::string(archivePath) + ".idx";
    std::vector<uint8_t> index(header, header + kArchiveHeaderSize);
    index.insert(index.end(), directory.begin(), directory.end());
    if (!replaceOutputFile(indexName, index)) return -1;
    std::printf("%s: Outputing index ...\n", indexName.c_str());
    return 0;
}

// The steps of one member after its key is known. False on a failure (reported).
bool extractMember(ArchiveSource& source, const UnpackerOptions& options, MemberSink& sink, std::string_view key,
                   int32_t index, uint64_t blockSize, uint64_t baseBlock, bool& endAtOnce) {
    // The default name built from the key. Content-typed keys get their final name later, from the
    // content.
    std::string fileName = memberFileName(key);
    // With -f, a member is kept only when the filter name starts with its whole key. Filter
    // "bg01x" keeps key "bg01" but not "bg02", and filter "bg" does not keep "bg01".
    if (options.filter && options.filterName.compare(0, key.size(), key) != 0) return true;
    // With -t, only keys that begin with scb are extracted; the match is case sensitive here.
    if (options.text && !key.starts_with("scb")) return true;

    // Members start on block boundaries counted from baseBlock. For example, baseBlock 2, index 5
    // and blockSize 0x800 put the member header at 7 * 0x800 = 0x3800, with the data right after
    // it.
    const uint64_t headerPosition = (baseBlock + static_cast<uint64_t>(index)) * blockSize;
    uint8_t headerBytes[kMemberHeaderSize];
    if (!seekOrReport(source, headerPosition) || !readOrReport(source, headerBytes, sizeof headerBytes)) return false;
    const MemberHeader header = parseMemberHeader(headerBytes);
    const auto mode = static_cast<EncodeMode>(header.encodeMode);
    // Stored and inverted members hold exactly size bytes; the compressed modes keep the decoded
    // length at offset 8, so only the first two must agree.
    if ((mode == EncodeMode::Stored || mode == EncodeMode::Inverted) && header.storedLength != header.size) {
        std::fprintf(stderr, "%s: length miss-match %d VS %d\n", fileName.c_str(), header.storedLength, header.size);
        return false;
    }
    const uint64_t dataPosition = headerPosition + kMemberHeaderSize;
    std::printf("%s: encode mode %d, length %d, offset %llx\n", fileName.c_str(), header.encodeMode,
                header.storedLength, static_cast<unsigned long long>(dataPosition));

    // Taken as an unsigned 32-bit count, so the length is never negative where it is used as a
    // size.
    const uint64_t storedLength = static_cast<uint32_t>(header.storedLength);
    // The head is shorter than four bytes when the member is: a 2-byte member reads a 2-byte head.
    const size_t headSize = static_cast<size_t>(std::min<uint64_t>(storedLength, kContentHeadSize));
    uint8_t head[kContentHeadSize] = {};
    // The head is read and un-inverted before anything else, so the type can be found even in
    // quiet mode, which stops before the content is read.
    if (!readOrReport(source, head, headSize)) return false;
    if (mode == EncodeMode::Inverted)
        for (size_t i = 0; i < headSize; ++i) head[i] = static_cast<uint8_t>(~head[i]);

    // An unknown content type ends the whole run, not just this member.
    if (isContentTypedKey(key) && !contentTypedFileName(key, {head, headSize}, fileName)) {
        std::fprintf(stderr, "%s: unknown file type\n", fileName.c_str());
        endAtOnce = true;
        return false;
    }
    // Quiet mode reports success after naming the member and reads no content.
    if (options.quiet) {
        std::printf("%s: extracting OK\n", fileName.c_str());
        return true;
    }
    // Checked on the final name, after the content type may have changed it.
    if (!isSafeMemberFileName(fileName)) {
        std::fprintf(stderr, "%s: refused: the member name would write outside the current directory.\n",
                     fileName.c_str());
        return false;
    }

    // The rest of the content must lie within the source before the buffer is allocated. A bad
    // length then fails as a short read instead of as a huge allocation.
    if (!fitsInSource(source, dataPosition + headSize, storedLength - headSize)) return false;
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(storedLength));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: Out of memory for allocate data buffer.\n", fileName.c_str());
        return false;
    }
    // The head already read goes first and the rest is read straight after it, so no seek back is
    // needed.
    if (headSize) std::memcpy(data.data(), head, headSize);
    if (!readOrReport(source, data.data() + headSize, data.size() - headSize)) return false;
    // Only the bytes after the head are inverted here, because the head was inverted when it was
    // read.
    if (mode == EncodeMode::Inverted)
        for (size_t i = headSize; i < data.size(); ++i) data[i] = static_cast<uint8_t>(~data[i]);

    // Any content that starts with "lz" is treated as an lze stream, whatever its encode mode.
    const bool lzeContent = data.size() >= 2 && data[0] == 'l' && data[1] == 'z';
    // LZ-varint members must decode to exactly header.size bytes, and that size must lie between 0
    // and kMaxLzVarintMember before decoding starts.
    if (options.decode && mode == EncodeMode::LzVarint) {
        // Written as the game reads it: the packer stores every member as it finds it.
        if (header.size < 0 || header.size > kMaxLzVarintMember) {
            std::fprintf(stderr, "%s: lz-varint member of %d bytes is out of range.\n", fileName.c_str(), header.size);
            return false;
        }
        std::optional<std::vector<uint8_t>> whole = lzVarintDecodeAll(data, header.size);
        if (!whole || static_cast<int64_t>(whole->size()) != header.size) {
            std::fprintf(stderr, "%s: lz-varint data does not decode to its %d bytes.\n", fileName.c_str(), header.size);
            return false;
        }
        std::printf("%s: lz-varint decode %d bytes...\n", fileName.c_str(), header.size);
        data = std::move(*whole);
    } else if (options.decode && lzeContent && mode != EncodeMode::Lze && gameReadsAsLzeStream(key)) {
        // The game decodes this content itself and reads it in no other form.
        std::printf("%s: kept as lze (the game decodes it)\n", fileName.c_str());
    } else if (options.decode && (lzeContent || mode == EncodeMode::Lze)) {
        // Reached for content that starts with "lz" or for an Lze-mode member. decodeLzeContent
        // rejects data without the lz header as Broken.
        std::vector<uint8_t> decoded;
        std::string reason;
        switch (decodeLzeContent(data, decoded, &reason)) {
            case LzeDecodeResult::Ok: break;
            case LzeDecodeResult::InputShort:
                // Nothing is written for a stream that ends early: its output would be short.
                std::printf("sub_410CE0\n");
                std::fflush(stdout);
                std::fprintf(stderr, "%s: %s.\n", fileName.c_str(), reason.c_str());
                return false;
            case LzeDecodeResult::Overrun:
                // An overrun ends the whole run, as an unknown content type does.
                std::fprintf(stderr, "%s", kOldLzeText);
                endAtOnce = true;
                return false;
            case LzeDecodeResult::Broken:
                std::fprintf(stderr, "%s: not a valid lze stream (%s).\n", fileName.c_str(), reason.c_str());
                return false;
        }
        std::printf("%s: lze decode %zu bytes...\n", fileName.c_str(), decoded.size());
        data = std::move(decoded);
    }
    // The text dump reads the decoded bytes when -d is also given, and the stored bytes otherwise.
    if (options.text) {
        std::string text, reason;
        if (!scriptTextDump(data, options.utf8, text, reason)) {
            std::fprintf(stderr, "%s: can't dump text: %s.\n", fileName.c_str(), reason.c_str());
            return false;
        }
        data.assign(text.begin(), text.end());
    }
    if (!sink.write(fileName, data)) return false;
    std::printf("%s: extracting OK\n", fileName.c_str());
    return true;
}

}  // namespace

// Scans every argument, argv[0] included, for the flags; argv[1] is taken as the archive path. The
// word after -f becomes the filter name, and a missing one refuses the command line. Fewer than
// two arguments return false.
bool parseUnpackerArguments(int argc, char** argv, UnpackerOptions& options) {
    if (argc < 2) return false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-i") options.index = true;
        if (argument == "-q") options.quiet = true;
        if (argument == "-d") options.decode = true;
        if (argument == "-t") options.text = true;
        if (argument == "-u") options.utf8 = true;
        if (argument == "-f") {
            if (i + 1 >= argc) return false;
            options.filter = true;
            options.filterName = argv[i + 1];
        }
    }
    return true;
}

// Appends a dot and the key's first three characters: key "pngbg01" gives "pngbg01.png". A key
// shorter than three characters is used whole, so "ab" gives "ab.ab".
std::string memberFileName(std::string_view key) {
    std::string name(key);
    name += '.';
    name += key.substr(0, 3);
    return name;
}

bool isContentTypedKey(std::string_view key) { return key.find("$$$") != std::string_view::npos; }

// True when the key's first three characters compare equal to anb, or when the key is the
// long-name member's key.
bool gameReadsAsLzeStream(std::string_view key) {
    // Keys match without regard to case, as the game finds them.
    return compareKeys(key.substr(0, 3), "anb") == 0 || compareKeys(key, archiveKey(kLongNameMember)) == 0;
}

bool contentTypedFileName(std::string_view key, std::span<const uint8_t> head, std::string& name) {
    name = memberFileName(key);
    if (name.size() > 3 && name[3] == '*') name[3] = '_';
    const auto startsWith = [&](const char* magic, size_t length) {
        return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
    };
    const char* extension = nullptr;
    // PNG, RIFF and Ogg heads replace the last three characters of the name, an lz head keeps the
    // name as built, and any other head is an unknown type. For example, key "abc$$$01" with head
    // "OggS" becomes "abc$$$01.ogg".
    if (startsWith("\x89PNG", 4))
        extension = "png";
    else if (startsWith("RIFF", 4))
        extension = "wav";
    else if (startsWith("OggS", 4))
        extension = "ogg";
    else if (!startsWith("lz", 2))
        return false;
    if (extension && name.size() >= 3) name.replace(name.size() - 3, 3, extension);
    return true;
}

LzeDecodeResult decodeLzeContent(std::span<const uint8_t> data, std::vector<uint8_t>& output, std::string* reason) {
    output.clear();
    // At least six bytes and the lz signature are required before the strict decoder runs.
    if (data.size() < 6 || data[0] != 'l' || data[1] != 'z') {
        if (reason) *reason = "no lze stream header";
        return LzeDecodeResult::Broken;
    }
    const LzeStrictResult result = lzeDecodeStrict(data, output);
    if (reason) *reason = result.describe();
    switch (result.status) {
        // A stream that decodes but needed a match cut short counts as Overrun, not Ok.
        case LzeStrictStatus::Ok: return result.matchCut ? LzeDecodeResult::Overrun : LzeDecodeResult::Ok;
        case LzeStrictStatus::Truncated: return LzeDecodeResult::InputShort;
        case LzeStrictStatus::NotLze:
        case LzeStrictStatus::Corrupt:
        case LzeStrictStatus::Stopped: break;
    }
    // Unrecognized, corrupt and stopped streams all count as Broken.
    return LzeDecodeResult::Broken;
}

bool scriptTextDump(std::span<const uint8_t> script, bool utf8, std::string& text, std::string& reason) {
    text.clear();
    ScbScript parsed;
    if (!parseScb(script, parsed, &reason)) return false;
    const uint32_t count = parsed.header.stringCount;
    // The pool is taken to follow the table.
    const uint64_t pool = static_cast<uint64_t>(parsed.header.stringTableOffset) + 4ull * count;
    if (pool > parsed.body.size()) {
        reason = "its string table runs past the end of the file";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each string is looked up against the pool start. One that lies outside the body fails
        // the whole dump.
        const std::optional<std::string_view> string = parsed.stringInPool(i, static_cast<uint32_t>(pool));
        if (!string) {
            reason = "string " + std::to_string(i) + " lies outside the file";
            return false;
        }
        // In UTF-8 mode each string is converted on its own, and the dump fails on the first one
        // that is not GBK. Otherwise the GBK bytes are copied unchanged.
        if (utf8) {
            std::string converted;
            if (!gbkToUtf8(*string, converted)) {
                reason = "string " + std::to_string(i) + " is not GBK text";
                return false;
            }
            text += converted;
        } else {
            text += *string;
        }
        // Every string, the last included, ends with CR LF. Zero strings give empty text and
        // success.
        text += "\r\n";
    }
    return true;
}

// Writes each member straight to a file named fileName in the current directory, through
// replaceOutputFile.
bool FileMemberSink::write(const std::string& fileName, std::span<const uint8_t> data) {
    return replaceOutputFile(fileName, data);
}

int extractArchive(const char* archivePath, ArchiveSource& source, const UnpackerOptions& options, MemberSink& sink) {
    uint8_t header[kArchiveHeaderSize];
    // The fixed-size archive header is read from the current position, which is the start of a
    // freshly opened file.
    if (!readOrReport(source, header, sizeof header)) return -1;
    if (std::memcmp(header, "arc3", 4) != 0) {
        // Shows the first four bytes as a little-endian number: the bytes 'a','r','c','2' print as
        // 32637261.
        const uint32_t magic = static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                               (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
        std::fprintf(stderr, "%s: Invalid pac magic(%08x)\n", archivePath, magic);
        return -1;
    }
    // The header fields are big-endian 32-bit words.
    const uint32_t version = readBE32(header + 4);
    const uint64_t blockSize = readBE32(header + 8);
    const uint64_t baseBlock = readBE32(header + 12);
    const uint32_t totalBlocks = readBE32(header + 16);
    const uint64_t directoryBlock = readBE32(header + 24);
    const uint64_t directoryLength = readBE32(header + 28);
    std::printf("%s: version %d, block size %d bytes, diretory length %d bytes, total blocks %d\n", archivePath,
                static_cast<int32_t>(version), static_cast<int32_t>(blockSize), static_cast<int32_t>(directoryLength),
                static_cast<int32_t>(totalBlocks));

    // The directory starts directoryBlock whole blocks in, so block 3 of 0x800 bytes starts at
    // 0x1800. Both factors are at most 32 bits, so the product fits in 64.
    const uint64_t directoryPosition = directoryBlock * blockSize;
    if (!seekOrReport(source, directoryPosition)) return -1;
    // The directory length is checked against the source before the buffer is allocated.
    if (!fitsInSource(source, directoryPosition, directoryLength)) return -1;
    std::vector<uint8_t> directory;
    try {
        directory.resize(static_cast<size_t>(directoryLength));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: Out of memory for allocate index segment\n", archivePath);
        return -1;
    }
    if (!readOrReport(source, directory.data(), directory.size())) return -1;
    // Index mode stops once the directory is read and extracts nothing.
    if (options.index) return writeIndexFile(archivePath, header, directory);

    DirectoryWalker walker(directory);
    DirectoryRecord record;
    bool ok = true;
    bool endAtOnce = false;
    // Members are handled in directory order, and the first failed member stops the walk.
    while (ok && walker.next(record)) {
        // A copy record repeats the member before it, which was handled already.
        if (record.kind == RecordKind::Copy) continue;
        ok = extractMember(source, options, sink, record.key, record.index, blockSize, baseBlock, endAtOnce);
    }
    // A walker that stopped on a bad record is reported only when no member failed first, so a run
    // gives at most one of these messages.
    if (ok && walker.failed()) {
        std::fprintf(stderr, "%s: broken directory record at offset %zu\n", archivePath, walker.position());
        ok = false;
    }
    if (endAtOnce || !ok) return -1;
    std::printf("%s: extract OK\n", archivePath);
    return 0;
}

int runUnpacker(int argc, char** argv) {
    // Flushed so the banner appears before any message on standard error.
    printBanner();
    std::fflush(stdout);
    UnpackerOptions options;
    if (!parseUnpackerArguments(argc, argv, options)) return -1;
    // Paths may use either separator.
    std::string path = argv[1];
    // For example, "data\\a.bin" opens as "data/a.bin".
    std::replace(path.begin(), path.end(), '\\', '/');
    const char* archivePath = path.c_str();
    std::FILE* file = std::fopen(archivePath, "rb");
    if (!file) {
        std::fprintf(stderr, "%s: Can't open file.\n", archivePath);
        return -1;
    }
    FileArchiveSource source(file);
    FileMemberSink sink;
    return extractArchive(archivePath, source, options, sink);
}
