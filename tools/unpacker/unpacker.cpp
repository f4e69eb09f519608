// unpacker: options, member naming, the directory walk, LZE decoding and the text dump.
#include "tools/unpacker/unpacker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "res/archive.h"
#include "res/codepage.h"
#include "res/endian.h"
#include "res/fatal.h"
#include "res/lze.h"
#include "res/member_name.h"
#include "res/scb.h"

namespace {

constexpr const char* kUsage = "unpacker.exe *.bin [-i, -t, -q, -d, -f filename]";
constexpr size_t kIndexNameLimit = 63;
constexpr size_t kContentHeadSize = 4;
constexpr const char* kOldLzeText = "lze_decode: 古いlze.exeで圧縮した?";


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
    if (position <= size && count <= size - position) return true;
    std::fprintf(stderr, "Short of read file.\n");
    return false;
}

// A memory reader for the bit reader that counts reads past the end of its data.
struct CountingMemoryReader : lmfSTREAM {
    CountingMemoryReader(const uint8_t* data, size_t length) : lmfSTREAM(&kOps), start(data) {
        cursor = const_cast<uint8_t*>(data);
        windowEnd = const_cast<uint8_t*>(data) + length;
    }
    const uint8_t* start;
    int32_t overreads = 0;
    static const lmfSTREAM_OPS kOps;
};
bool countingFill(lmfSTREAM* stream) {
    ++static_cast<CountingMemoryReader*>(stream)->overreads;
    return false;
}
const lmfSTREAM_OPS CountingMemoryReader::kOps = {countingFill, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr,      nullptr, nullptr, nullptr};

// Set while decoding when the decoder traces a match cut at a block's end.
thread_local bool lzeOverrunSeen = false;
void watchLzeTrace(const char* text) {
    if (std::strncmp(text, "lze_decode:", 11) == 0) lzeOverrunSeen = true;
}

class FileArchiveSource : public ArchiveSource {
public:
    explicit FileArchiveSource(std::FILE* file) : file_(file) {}
    ~FileArchiveSource() override { std::fclose(file_); }
    bool seek(uint64_t position) override { return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0; }
    ReadResult read(void* destination, size_t count) override {
        if (count == 0) return ReadResult::Ok;
        const size_t done = std::fread(destination, 1, count, file_);
        if (done == count) return ReadResult::Ok;
        return std::ferror(file_) ? ReadResult::Error : ReadResult::Short;
    }
    uint64_t size() override {
        const off_t here = ftello(file_);
        if (fseeko(file_, 0, SEEK_END) != 0) return 0;
        const off_t end = ftello(file_);
        fseeko(file_, here, SEEK_SET);
        return end < 0 ? 0 : static_cast<uint64_t>(end);
    }

private:
    std::FILE* file_;
};

// Index mode: the 48 header bytes and the directory into "<archive>.idx".
int writeIndexFile(const char* archivePath, const uint8_t* header, const std::vector<uint8_t>& directory) {
    std::string indexName = std::string(archivePath) + ".idx";
    if (indexName.size() > kIndexNameLimit) indexName.resize(kIndexNameLimit);
    std::error_code ignored;
    std::filesystem::remove(indexName, ignored);
    std::FILE* file = std::fopen(indexName.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: Can't create file.\n", indexName.c_str());
        return -1;
    }
    bool ok = std::fwrite(header, 1, kArchiveHeaderSize, file) == static_cast<size_t>(kArchiveHeaderSize);
    if (ok && !directory.empty()) ok = std::fwrite(directory.data(), 1, directory.size(), file) == directory.size();
    const bool errored = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || errored || !ok) {
        std::filesystem::remove(indexName, ignored);
        std::fprintf(stderr, errored ? "1Can't write file.\n" : "Short of write file.\n");
        return -1;
    }
    std::printf("%s: Outputing index ...\n", indexName.c_str());
    return 0;
}

// The steps of one member after its key is known. False on a failure (reported).
bool extractMember(ArchiveSource& source, const UnpackerOptions& options, MemberSink& sink, std::string_view key,
                   int32_t index, uint64_t blockSize, uint64_t baseBlock, bool& endAtOnce) {
    std::string fileName = memberFileName(key);
    if (options.filter && options.filterName.compare(0, key.size(), key) != 0) return true;
    if (options.text && !key.starts_with("scb")) return true;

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

    const uint64_t storedLength = static_cast<uint32_t>(header.storedLength);
    const size_t headSize = static_cast<size_t>(std::min<uint64_t>(storedLength, kContentHeadSize));
    uint8_t head[kContentHeadSize] = {};
    if (!readOrReport(source, head, headSize)) return false;
    if (mode == EncodeMode::Inverted)
        for (size_t i = 0; i < headSize; ++i) head[i] = static_cast<uint8_t>(~head[i]);

    if (isContentTypedKey(key) && !contentTypedFileName(key, {head, headSize}, fileName)) {
        std::fprintf(stderr, "%s: unknown file type\n", fileName.c_str());
        endAtOnce = true;
        return false;
    }
    if (options.quiet) {
        std::printf("%s: extracting OK\n", fileName.c_str());
        return true;
    }
    if (!isSafeMemberFileName(fileName)) {
        std::fprintf(stderr, "%s: refused: the member name would write outside the current directory.\n",
                     fileName.c_str());
        return false;
    }

    if (!fitsInSource(source, dataPosition + headSize, storedLength - headSize)) return false;
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(storedLength));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: Out of memory for allocate data buffer.\n", fileName.c_str());
        return false;
    }
    if (headSize) std::memcpy(data.data(), head, headSize);
    if (!readOrReport(source, data.data() + headSize, data.size() - headSize)) return false;
    if (mode == EncodeMode::Inverted)
        for (size_t i = headSize; i < data.size(); ++i) data[i] = static_cast<uint8_t>(~data[i]);

    if (options.decode && data.size() >= 2 && data[0] == 'l' && data[1] == 'z') {
        std::vector<uint8_t> decoded;
        switch (decodeLzeContent(data, decoded)) {
            case LzeDecodeResult::Ok: break;
            case LzeDecodeResult::InputShort: std::printf("sub_410CE0\n"); break;
            case LzeDecodeResult::Overrun:
                std::fprintf(stderr, "%s", kOldLzeText);
                endAtOnce = true;
                return false;
            case LzeDecodeResult::Broken:
                std::fprintf(stderr, "%s: not a valid lze stream.\n", fileName.c_str());
                return false;
        }
        std::printf("%s: lze decode %zu bytes...\n", fileName.c_str(), decoded.size());
        data = std::move(decoded);
    }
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

std::string memberFileName(std::string_view key) {
    std::string name(key);
    name += '.';
    name += key.substr(0, 3);
    return name;
}

bool isContentTypedKey(std::string_view key) { return key.find("$$$") != std::string_view::npos; }

bool contentTypedFileName(std::string_view key, std::span<const uint8_t> head, std::string& name) {
    name = memberFileName(key);
    if (name.size() > 3 && name[3] == '*') name[3] = '_';
    const auto startsWith = [&](const char* magic, size_t length) {
        return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
    };
    const char* extension = nullptr;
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

LzeDecodeResult decodeLzeContent(std::span<const uint8_t> data, std::vector<uint8_t>& output) {
    output.clear();
    if (data.size() < 6 || data[0] != 'l' || data[1] != 'z') return LzeDecodeResult::Broken;
    const uint64_t total = readBE32(data.data() + 2);
    size_t position = 6;
    setDebugTraceSink(watchLzeTrace);
    lzeOverrunSeen = false;
    LzeDecodeResult result = LzeDecodeResult::Ok;
    while (output.size() < total) {
        if (position + 4 > data.size()) {
            result = LzeDecodeResult::InputShort;
            break;
        }
        const uint16_t magic = static_cast<uint16_t>((data[position] << 8) | data[position + 1]);
        const int32_t length = (data[position + 2] << 8) | data[position + 3];
        if (magic != kLzeBlockMagic || length > kLzeBlockSize) {
            result = LzeDecodeResult::Broken;
            break;
        }
        position += 4;
        const size_t start = output.size();
        output.resize(start + static_cast<size_t>(length));
        auto* reader = new CountingMemoryReader(data.data() + position, data.size() - position);
        bool decoded;
        {
            BitReader bits(reader);
            decoded = lzeDecodeBlock(bits, output.data() + start, length);
        }
        const int32_t overreads = reader->overreads;
        position += static_cast<size_t>(reader->cursor - reader->start);
        lmfStreamRelease(reader);
        if (lzeOverrunSeen) {
            result = LzeDecodeResult::Overrun;
            break;
        }
        if (overreads > 0) {
            // The data ended inside this block: keep the complete blocks before it.
            output.resize(start);
            result = LzeDecodeResult::InputShort;
            break;
        }
        if (!decoded) {
            result = LzeDecodeResult::Broken;
            break;
        }
    }
    setDebugTraceSink(nullptr);
    if (result == LzeDecodeResult::Ok && output.size() > total) output.resize(static_cast<size_t>(total));
    return result;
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
        const std::optional<std::string_view> string = parsed.stringInPool(i, static_cast<uint32_t>(pool));
        if (!string) {
            reason = "string " + std::to_string(i) + " lies outside the file";
            return false;
        }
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
        text += "\r\n";
    }
    return true;
}

bool FileMemberSink::write(const std::string& fileName, std::span<const uint8_t> data) {
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: Can't create file.\n", fileName.c_str());
        return false;
    }
    const size_t done = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), file);
    const bool errored = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    if (errored || !closed) {
        std::filesystem::remove(fileName, ignored);
        std::fprintf(stderr, "1Can't write file.\n");
        return false;
    }
    if (done != data.size()) {
        std::filesystem::remove(fileName, ignored);
        std::fprintf(stderr, "Short of write file.\n");
        return false;
    }
    return true;
}

int extractArchive(const char* archivePath, ArchiveSource& source, const UnpackerOptions& options, MemberSink& sink) {
    uint8_t header[kArchiveHeaderSize];
    if (!readOrReport(source, header, sizeof header)) return -1;
    if (std::memcmp(header, "arc3", 4) != 0) {
        const uint32_t magic = static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                               (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
        std::fprintf(stderr, "%s: Invalid pac magic(%08x)\n", archivePath, magic);
        return -1;
    }
    const uint32_t version = readBE32(header + 4);
    const uint64_t blockSize = readBE32(header + 8);
    const uint64_t baseBlock = readBE32(header + 12);
    const uint32_t totalBlocks = readBE32(header + 16);
    const uint64_t directoryBlock = readBE32(header + 24);
    const uint64_t directoryLength = readBE32(header + 28);
    std::printf("%s: version %d, block size %d bytes, diretory length %d bytes, total blocks %d\n", archivePath,
                static_cast<int32_t>(version), static_cast<int32_t>(blockSize), static_cast<int32_t>(directoryLength),
                static_cast<int32_t>(totalBlocks));

    const uint64_t directoryPosition = directoryBlock * blockSize;
    if (!seekOrReport(source, directoryPosition)) return -1;
    if (!fitsInSource(source, directoryPosition, directoryLength)) return -1;
    std::vector<uint8_t> directory;
    try {
        directory.resize(static_cast<size_t>(directoryLength));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: Out of memory for allocate index segment\n", archivePath);
        return -1;
    }
    if (!readOrReport(source, directory.data(), directory.size())) return -1;
    if (options.index) return writeIndexFile(archivePath, header, directory);

    DirectoryWalker walker(directory);
    DirectoryRecord record;
    bool ok = true;
    bool endAtOnce = false;
    while (ok && walker.next(record)) {
        // A copy record repeats the member before it, which was handled already.
        if (record.kind == RecordKind::Copy) continue;
        ok = extractMember(source, options, sink, record.key, record.index, blockSize, baseBlock, endAtOnce);
    }
    if (ok && walker.failed()) {
        std::fprintf(stderr, "%s: broken directory record at offset %zu\n", archivePath, walker.position());
        ok = false;
    }
    if (endAtOnce || !ok) return -1;
    std::printf("%s: extract OK\n", archivePath);
    return 0;
}

int runUnpacker(int argc, char** argv) {
    printBanner();
    std::fflush(stdout);
    UnpackerOptions options;
    if (!parseUnpackerArguments(argc, argv, options)) return -1;
    // Paths may use either separator.
    std::string path = argv[1];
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
