// scbinsert: the banner, the folder walk and the rebuilding of one script.
#include "tools/scbinsert/scbinsert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "res/codepage.h"
#include "res/replace_file.h"
#include "res/scb.h"

namespace {

constexpr const char* kTextFolder = "TEXT_dir";
constexpr const char* kScriptFolder = "SCB_dir";
constexpr const char* kOutputFolder = "OUTPUT_dir";
constexpr size_t kPathLimit = 255;
constexpr size_t kHeaderPrefix = 8;             // code size, local count, string count, table offset
constexpr size_t kHeaderRest = kScbHeaderSize - kHeaderPrefix;

std::string folderPath(const char* folder, const std::string& name) {
    std::string path = std::string(folder) + "/" + name;
    if (path.size() > kPathLimit) path.resize(kPathLimit);
    return path;
}

void printBanner() {
    std::printf("\n");
    std::printf("Product:\t%s\n", "Noctura");
    std::printf("Packge:\t\t%s\n", "scb");
    std::printf("Program:\t%s\n", "scbinsert");
    std::printf("Author:\t\t%s\n", "vnplayer developers");
    std::printf("Revision:\t%s\n", "1.1");
    std::printf("Date:\t\t%s\n", "2006.10.19");
    std::printf("Usage:\t\t%s\n", "scbinsert.exe");
}

bool endsWithScb(const std::string& name) {
    if (name.size() < 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return suffix == ".scb";
}

// Reads a whole file; reports with the script messages.
bool readScript(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "%s: Can't open scb file.\n", path.c_str());
        return false;
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        std::fclose(file);
        std::fprintf(stderr, "Can't get file size.\n");
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    const size_t done = size ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "Read mes file %s error occured.\n", path.c_str());
        return false;
    }
    if (done != bytes.size()) {
        std::fprintf(stderr, "%s: Short of read mes file.\n", path.c_str());
        return false;
    }
    return true;
}

bool readText(std::FILE* file, std::string& text) {
    char chunk[65536];
    size_t done;
    while ((done = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, done);
    return std::ferror(file) == 0;
}

void writeLe16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

bool my_buffer_manager::read(size_t count, uint8_t* destination) {
    if (count > length - position) {
        std::fprintf(stderr, "Out of mbm end boundary to access buffer.\n");
        return false;
    }
    if (destination && count) std::memcpy(destination, start + position, count);
    position += count;
    return true;
}

bool my_buffer_manager::skipString() {
    const void* end = std::memchr(start + position, 0, length - position);
    if (!end) {
        std::fprintf(stderr, "Out of mbm end boundary to access buffer.\n");
        return false;
    }
    position = static_cast<size_t>(static_cast<const uint8_t*>(end) - start) + 1;
    return true;
}

std::vector<std::string> splitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        size_t cut = end;
        if (cut > start && text[cut - 1] == '\r') --cut;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

ScriptRebuild rebuildScriptStrings(std::span<const uint8_t> script,
                                   const std::function<bool(std::vector<std::string>&)>& loadLines, bool utf8Text) {
    ScriptRebuild result;
    my_buffer_manager cursor{script.data(), script.size(), 0};
    std::vector<uint8_t>& out = result.output;

    // Header and bytecode, unchanged.
    out.resize(kHeaderPrefix);
    if (!cursor.read(kHeaderPrefix, out.data())) {
        result.failure = ScriptRebuild::Failure::OutOfBounds;
        return result;
    }
    const uint16_t codeSize = static_cast<uint16_t>(out[0] | (out[1] << 8));
    const uint16_t stringCount = static_cast<uint16_t>(out[4] | (out[5] << 8));
    out.resize(kHeaderPrefix + kHeaderRest + codeSize);
    if (!cursor.read(kHeaderRest + codeSize, out.data() + kHeaderPrefix)) {
        result.failure = ScriptRebuild::Failure::OutOfBounds;
        return result;
    }
    result.strings = stringCount;
    const size_t tableStart = out.size();
    out.resize(tableStart + 4u * stringCount, 0);

    // The text is read only when there are strings to fill.
    std::vector<std::string> lines;
    if (stringCount > 0 && !loadLines(lines)) {
        result.failure = ScriptRebuild::Failure::TextUnreadable;
        return result;
    }
    result.linesRead = lines.size();

    uint32_t poolOffset = 0;
    for (uint32_t i = 0; i < stringCount; ++i) {
        const size_t entry = tableStart + 4 * i;
        for (int b = 0; b < 4; ++b) out[entry + b] = static_cast<uint8_t>(poolOffset >> (8 * b));
        if (i >= lines.size()) break;
        std::string line = lines[i];
        if (utf8Text) {
            std::string gbk;
            size_t failedAt = 0;
            if (!utf8ToGbk(line, gbk, &failedAt)) {
                size_t end = failedAt + 1;
                while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
                result.failure = ScriptRebuild::Failure::NotGbk;
                result.line = i + 1;
                result.character = 1;
                for (size_t k = 0; k < failedAt; ++k)
                    if ((static_cast<unsigned char>(line[k]) & 0xC0) != 0x80) ++result.character;
                result.characterText = line.substr(failedAt, end - failedAt);
                return result;
            }
            line = std::move(gbk);
        }
        out.insert(out.end(), line.begin(), line.end());
        out.push_back(0);
        poolOffset += static_cast<uint32_t>(line.size()) + 1;
        if (!cursor.skipString()) break;
        ++result.linesWritten;
    }
    if (result.linesWritten < stringCount) {
        result.failure = ScriptRebuild::Failure::FewerLines;
        return result;
    }
    // The table follows the code and the pool the table; say so in the header.
    const size_t toolPool = static_cast<size_t>(codeSize) + 4u * stringCount;
    if (toolPool <= 0xFFFF) {
        writeLe16(out.data() + 6, codeSize);
        writeLe16(out.data() + 8, static_cast<uint16_t>(toolPool));
    }
    return result;
}

bool insertScriptText(const std::string& name, const ScbInsertOptions& options) {
    const std::string scriptPath = folderPath(kScriptFolder, name);
    const std::string textPath = folderPath(kTextFolder, name);
    const std::string outputPath = folderPath(kOutputFolder, name);

    std::vector<uint8_t> script;
    if (!readScript(scriptPath, script)) return false;
    std::FILE* textFile = std::fopen(textPath.c_str(), "rb");
    if (!textFile) {
        std::fprintf(stderr, "%s: open text file error occured.\n", textPath.c_str());
        return false;
    }
    const auto loadLines = [&](std::vector<std::string>& lines) {
        std::string text;
        if (!readText(textFile, text)) return false;
        if (options.utf8Text && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        lines = splitTextLines(text);
        return true;
    };
    const ScriptRebuild rebuilt = rebuildScriptStrings(script, loadLines, options.utf8Text);
    std::fclose(textFile);

    // The output is not touched until the new script is complete.
    switch (rebuilt.failure) {
        case ScriptRebuild::Failure::None: break;
        case ScriptRebuild::Failure::OutOfBounds: return false;  // reported by the cursor
        case ScriptRebuild::Failure::TextUnreadable:
            std::fprintf(stderr, "%s: open text file error occured.\n", textPath.c_str());
            return false;
        case ScriptRebuild::Failure::NotGbk:
            std::fprintf(stderr, "%s: line %u, character %zu: \"%s\" cannot be written in GBK\n", textPath.c_str(),
                         rebuilt.line, rebuilt.character, rebuilt.characterText.c_str());
            return false;
        case ScriptRebuild::Failure::FewerLines:
            std::fprintf(stderr, "%s: write error occured\n", outputPath.c_str());
            if (rebuilt.linesRead < rebuilt.strings)
                std::fprintf(stderr, "%s: %zu of %u lines missing (%s has %u strings, the text %zu lines); %s is left as it was.\n",
                             textPath.c_str(), rebuilt.strings - rebuilt.linesRead, rebuilt.strings, scriptPath.c_str(),
                             rebuilt.strings, rebuilt.linesRead, outputPath.c_str());
            return false;
    }
    if (rebuilt.linesRead > rebuilt.strings)
        std::fprintf(stderr,
                     "%s: warning: %zu lines for %u strings; the last %zu are not used (a stray line break shifts "
                     "every later string).\n",
                     textPath.c_str(), rebuilt.linesRead, rebuilt.strings, rebuilt.linesRead - rebuilt.strings);

    const std::vector<uint8_t>& out = rebuilt.output;
    ReplacementFile output;
    std::string error;
    if (!output.open(outputPath, error)) {
        std::fprintf(stderr, "%s: Can't create output file.\n", outputPath.c_str());
        return false;
    }
    if (std::fwrite(out.data(), 1, out.size(), output.file()) != out.size()) {
        std::fprintf(stderr, "%s: Write output file error occured.\n", outputPath.c_str());
        return false;
    }
    if (!output.commit(error)) {
        std::fprintf(stderr, "%s: Can't write output file.\n", outputPath.c_str());
        return false;
    }
    std::printf("%s: Write back file %d lines ...\n", outputPath.c_str(), rebuilt.linesWritten);
    return true;
}

int runScbInsert(const ScbInsertOptions& options) {
    printBanner();
    std::fflush(stdout);
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(kTextFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWithScb(name) && it->is_regular_file(error)) names.push_back(name);
    }
    if (names.empty()) {
        std::fprintf(stderr, "find text file error occured.\n");
        return -1;
    }
    // A fixed order makes runs repeatable.
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) {
        if (!insertScriptText(names[i], options)) return i == 0 ? -1 : 1;
        std::fflush(stdout);
    }
    return 0;
}
