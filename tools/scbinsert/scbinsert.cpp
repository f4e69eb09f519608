// scbinsert: the banner, the folder walk and the rebuilding of one script.
#include "tools/scbinsert/scbinsert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "res/codepage.h"
#include "res/endian.h"
#include "res/replace_file.h"
#include "res/scb.h"

namespace {

// All three folders are relative to the current directory, and a script keeps the same file name
// in each.
constexpr const char* kTextFolder = "TEXT_dir";
constexpr const char* kScriptFolder = "SCB_dir";
constexpr const char* kOutputFolder = "OUTPUT_dir";
constexpr size_t kPathLimit = 255;
constexpr size_t kHeaderPrefix = 8;             // code size, local count, string count, table offset
// kScbHeaderSize comes from res/scb.h. The header bytes after the first eight are copied
// unchanged.
constexpr size_t kHeaderRest = kScbHeaderSize - kHeaderPrefix;
// Opcodes whose string operands name data.
constexpr uint8_t kOpLoadScript = 18;
// Opcode values as decodeInstruction reports them; scriptNameStrings maps each one to the kind of
// name its string operand holds.
constexpr uint8_t kOpVoice = 20;
constexpr uint8_t kOpBgmPlay = 21;
constexpr uint8_t kOpSePlay = 24;
constexpr uint8_t kOpSetStringRegister = 38;
constexpr uint8_t kOpAnimation = 41;
constexpr uint8_t kOpBgmQueue = 47;

// Joins folder and name with '/' and cuts the result to kPathLimit bytes.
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

// ASCII case-insensitive suffix test: "A.SCB" and "a.Scb" pass, while a name shorter than four
// characters does not.
bool endsWithScb(const std::string& name) {
    if (name.size() < 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return suffix == ".scb";
}

// Reads a whole file; reports with the script messages.
bool readScript(const std::string& path, std::vector<uint8_t>& bytes) {
    // The open is tried first so that an unopenable file gets its own message, apart from size
    // errors.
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
    // fread is skipped for an empty file, and done 0 then matches size 0.
    const size_t done = size ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "Read mes file %s error occured.\n", path.c_str());
        return false;
    }
    // Covers a read that ends early without a stream error, such as a file that shrank after its
    // size was taken.
    if (done != bytes.size()) {
        std::fprintf(stderr, "%s: Short of read mes file.\n", path.c_str());
        return false;
    }
    return true;
}

// Appends the rest of the stream to text in 64 KiB chunks; false only when the stream reports an
// error.
bool readText(std::FILE* file, std::string& text) {
    char chunk[65536];
    size_t done;
    while ((done = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, done);
    return std::ferror(file) == 0;
}

}  // namespace

// Written as count > length - position, the test cannot wrap while position <= length, which every
// successful read and skipString keeps.
bool my_buffer_manager::read(size_t count, uint8_t* destination) {
    if (count > length - position) {
        std::fprintf(stderr, "Out of mbm end boundary to access buffer.\n");
        return false;
    }
    // A null destination just skips count bytes.
    if (destination && count) std::memcpy(destination, start + position, count);
    position += count;
    return true;
}

// Moves past the next NUL-terminated string, terminator included. It fails without moving when no
// NUL is left before length.
bool my_buffer_manager::skipString() {
    const void* end = std::memchr(start + position, 0, length - position);
    if (!end) {
        std::fprintf(stderr, "Out of mbm end boundary to access buffer.\n");
        return false;
    }
    position = static_cast<size_t>(static_cast<const uint8_t*>(end) - start) + 1;
    return true;
}

// Splits on LF and drops one CR before each LF, so CR LF and LF files give the same lines. A final
// line end adds no empty line: "a\nb\n" gives {a, b}, "a\n\nb" gives {a, "", b}, and empty text
// gives none.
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
        // Only one CR is removed, so "x\r\r\n" leaves "x\r"; textFormatProblems reports that case
        // before splitting.
        if (cut > start && text[cut - 1] == '\r') --cut;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

// Keeps the header and bytecode byte for byte, then writes a new table of stringCount 4-byte
// little-endian offsets followed by a pool of NUL-terminated lines. The original strings are only
// walked with the cursor, and their text is compared only for names. Any failure sets
// result.failure while output is left partly built, so callers must not write it.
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
    // Both fields are little-endian in the copied prefix: bytes 0-1 hold the code size, 4-5 the
    // string count.
    const uint16_t codeSize = static_cast<uint16_t>(out[0] | (out[1] << 8));
    const uint16_t stringCount = static_cast<uint16_t>(out[4] | (out[5] << 8));
    // The rest of the header and codeSize bytes of code come next. A 100-byte code block makes
    // kHeaderPrefix + kHeaderRest + 100 bytes so far.
    out.resize(kHeaderPrefix + kHeaderRest + codeSize);
    if (!cursor.read(kHeaderRest + codeSize, out.data() + kHeaderPrefix)) {
        result.failure = ScriptRebuild::Failure::OutOfBounds;
        return result;
    }
    result.strings = stringCount;
    const size_t tableStart = out.size();
    // The table is zero-filled here, and its entries are set one by one as the pool grows.
    out.resize(tableStart + 4u * stringCount, 0);

    // The text is read only when there are strings to fill.
    std::vector<std::string> lines;
    // With no strings, loadLines is never called, so a missing or malformed text cannot stop a
    // script that has nothing to fill.
    if (stringCount > 0 && !loadLines(lines)) {
        result.failure = ScriptRebuild::Failure::TextUnreadable;
        return result;
    }
    result.linesRead = lines.size();

    std::vector<std::string> written;  // the new strings, GBK
    uint32_t poolOffset = 0;
    for (uint32_t i = 0; i < stringCount; ++i) {
        const size_t entry = tableStart + 4 * i;
        // Each entry is the string's offset in the pool, stored before its line is checked. Lines
        // "ab" and "c" give offsets 0 and 3. When lines run out, the entry just set points at the
        // pool's end and later entries stay 0.
        for (int b = 0; b < 4; ++b) out[entry + b] = static_cast<uint8_t>(poolOffset >> (8 * b));
        if (i >= lines.size()) break;
        std::string line = lines[i];
        if (utf8Text) {
            std::string gbk;
            size_t failedAt = 0;
            if (!utf8ToGbk(line, gbk, &failedAt)) {
                // end steps over the failing byte's UTF-8 continuation bytes, so characterText
                // holds the whole character.
                size_t end = failedAt + 1;
                while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
                result.failure = ScriptRebuild::Failure::NotGbk;
                result.line = i + 1;
                // Counting only lead bytes before failedAt makes character a 1-based position in
                // characters. For a line of "a" then a two-byte character, a failure at byte 3
                // gives character 3.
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
        written.push_back(line);
        poolOffset += static_cast<uint32_t>(line.size()) + 1;
        // The original strings are walked in step. If the script holds fewer than stringCount, the
        // loop stops early, linesWritten stays short and FewerLines follows.
        if (!cursor.skipString()) break;
        ++result.linesWritten;
    }
    // Names compared with the script's own strings, as the game reads them.
    ScbScript original;
    // The untouched input is parsed again for the name check; if parseScb fails, no names are
    // compared.
    if (parseScb(script, original)) {
        for (const NameString& name : scriptNameStrings(original.code())) {
            // Only strings that were actually written are compared.
            if (name.index >= written.size() || name.index >= static_cast<uint32_t>(result.linesWritten)) continue;
            const std::optional<std::string_view> before = original.string(name.index);
            if (before && *before != written[name.index])
                result.nameChanges.push_back({name.index, name.use, std::string(*before), written[name.index]});
        }
    }
    // These checks run in order: FewerLines wins over MoreLines, and both win over NamesChanged.
    // nameChanges is still filled for the caller to print.
    if (result.linesWritten < stringCount) {
        result.failure = ScriptRebuild::Failure::FewerLines;
        return result;
    }
    if (result.linesRead > stringCount) {
        result.failure = ScriptRebuild::Failure::MoreLines;
        return result;
    }
    // The table follows the code and the pool the table; say so in the header.
    const size_t toolPool = static_cast<size_t>(codeSize) + 4u * stringCount;
    if (toolPool <= 0xFFFF) {
        // Bytes 6-7 get the code size and bytes 8-9 the pool start.
        writeLE16(out.data() + 6, codeSize);
        writeLE16(out.data() + 8, static_cast<uint16_t>(toolPool));
    }
    if (!result.nameChanges.empty()) result.failure = ScriptRebuild::Failure::NamesChanged;
    return result;
}

// Collects each string index that an instruction uses as a name, once, sorted by index. Bytes that
// do not decode are skipped one at a time until decoding succeeds again. File-name operands count
// for every opcode and string operands only for the listed opcodes. SetStringRegister's second
// operand counts when it is neither kind.
std::vector<NameString> scriptNameStrings(std::span<const uint8_t> code) {
    std::vector<NameString> names;
    std::vector<bool> seen;
    const auto add = [&](uint32_t index, const char* use) {
        // seen grows to the largest index met, and the label of the first use is kept.
        if (index >= seen.size()) seen.resize(index + 1, false);
        if (seen[index]) return;
        seen[index] = true;
        names.push_back({index, use});
    };
    Instruction instruction;
    for (uint32_t offset = 0; offset < code.size();) {
        if (!decodeInstruction(code, offset, instruction)) {
            ++offset;  // not code
            continue;
        }
        offset += instruction.length;
        for (size_t i = 0; i < instruction.operands.size(); ++i) {
            const Operand& operand = instruction.operands[i];
            if (operand.encoding == OperandEncoding::FileName) {
                add(operand.value, instruction.opcode == kOpAnimation ? "animation" : "picture");
            } else if (operand.encoding == OperandEncoding::String) {
                switch (instruction.opcode) {
                    case kOpLoadScript: add(operand.value, "script"); break;
                    case kOpVoice: add(operand.value, "voice"); break;
                    case kOpBgmPlay:
                    case kOpBgmQueue: add(operand.value, "music"); break;
                    case kOpSePlay: add(operand.value, "sound effect"); break;
                    default: break;
                }
            } else if (instruction.opcode == kOpSetStringRegister && i == 1) {
                add(operand.value, "register");
            }
        }
    }
    std::sort(names.begin(), names.end(), [](const NameString& a, const NameString& b) { return a.index < b.index; });
    return names;
}

// Escapes control bytes for one-line messages: CR, LF and tab by name, other bytes below 0x20 and
// DEL as \xNN, so byte 0x01 shows as \x01. Bytes from 0x80 up pass unchanged.
std::string visibleText(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Lists the problems that make loadLines refuse the text. A byte-order mark counts only without
// -u, because with -u insertScriptText strips it.
std::vector<TextFormatProblem> textFormatProblems(std::string_view text, bool utf8Text) {
    std::vector<TextFormatProblem> problems;
    if (!utf8Text && text.starts_with("\xEF\xBB\xBF")) {
        TextFormatProblem bom;
        bom.kind = TextFormatProblem::Kind::ByteOrderMark;
        bom.lines = 1;
        bom.firstLine = 1;
        bom.message = "starts with a UTF-8 byte-order mark, so it is UTF-8 text read as GBK (the mark would join the "
                      "first string): give -u";
        problems.push_back(bom);
    }
    TextFormatProblem stray;
    stray.kind = TextFormatProblem::Kind::StrayCarriageReturn;
    size_t line = 1;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') continue;
        // An LF after two CRs would keep one CR in the string after splitTextLines. line counts
        // LFs, so firstLine is the 1-based number of the line that ends here.
        if (at >= 2 && text[at - 1] == '\r' && text[at - 2] == '\r') {
            if (stray.lines++ == 0) stray.firstLine = line;
        }
        ++line;
    }
    if (stray.lines > 0) {
        stray.message = std::to_string(stray.lines) + (stray.lines == 1 ? " line ends" : " lines end") +
                        " with CR CR LF, first line " + std::to_string(stray.firstLine) +
                        " (each such string would keep a carriage return): save the file with LF or CR LF line ends";
        problems.push_back(stray);
    }
    return problems;
}

// Reads the script and opens the text, then lets rebuildScriptStrings pull the lines through
// loadLines. loadLines also records format problems, so a TextUnreadable failure can say why. Only
// a rebuild with no failure reaches the output file.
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
    std::vector<TextFormatProblem> formatProblems;
    // Called at most once, inside rebuildScriptStrings, while textFile is open; the file is closed
    // only after the rebuild returns.
    const auto loadLines = [&](std::vector<std::string>& lines) {
        std::string text;
        if (!readText(textFile, text)) return false;
        formatProblems = textFormatProblems(text, options.utf8Text);
        if (!formatProblems.empty()) return false;
        // With -u the mark is dropped so that it does not join the first string.
        if (options.utf8Text && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        lines = splitTextLines(text);
        return true;
    };
    const ScriptRebuild rebuilt = rebuildScriptStrings(script, loadLines, options.utf8Text);
    std::fclose(textFile);

    // Changed names first: after a shift they show where it began.
    for (const NameChange& change : rebuilt.nameChanges)
        std::fprintf(stderr, "%s: line %u: string %u is a %s name, \"%s\" in %s but \"%s\" in the text; names stay as they are.\n",
                     textPath.c_str(), change.index + 1, change.index, change.use, visibleText(change.before).c_str(),
                     scriptPath.c_str(), visibleText(change.after).c_str());
    // The output is not touched until the new script is complete.
    switch (rebuilt.failure) {
        case ScriptRebuild::Failure::None: break;
        case ScriptRebuild::Failure::OutOfBounds: return false;  // reported by the cursor
        case ScriptRebuild::Failure::TextUnreadable:
            if (formatProblems.empty()) {
                std::fprintf(stderr, "%s: open text file error occured.\n", textPath.c_str());
            } else {
                for (const TextFormatProblem& problem : formatProblems)
                    std::fprintf(stderr, "%s: %s.\n", textPath.c_str(), problem.message.c_str());
                std::fprintf(stderr, "%s: not written; %s is left as it was.\n", textPath.c_str(), outputPath.c_str());
            }
            return false;
        case ScriptRebuild::Failure::NotGbk:
            std::fprintf(stderr, "%s: line %u, character %zu: \"%s\" cannot be written in GBK\n", textPath.c_str(),
                         rebuilt.line, rebuilt.character, rebuilt.characterText.c_str());
            return false;
        case ScriptRebuild::Failure::FewerLines:
            // linesRead can reach the string count when the script itself holds fewer strings than
            // its header says, so the missing-lines message appears only for a short text.
            if (rebuilt.linesRead < rebuilt.strings)
                std::fprintf(stderr, "%s: %zu of %u lines missing (%s has %u strings, the text %zu lines); %s is left as it was.\n",
                             textPath.c_str(), rebuilt.strings - rebuilt.linesRead, rebuilt.strings, scriptPath.c_str(),
                             rebuilt.strings, rebuilt.linesRead, outputPath.c_str());
            std::fprintf(stderr, "%s: write error occured\n", outputPath.c_str());
            return false;
        case ScriptRebuild::Failure::MoreLines:
            std::fprintf(stderr,
                         "%s: %zu lines too many (%s has %u strings, the text %zu lines; a stray line break shifts every "
                         "later string); %s is left as it was.\n",
                         textPath.c_str(), rebuilt.linesRead - rebuilt.strings, scriptPath.c_str(), rebuilt.strings,
                         rebuilt.linesRead, outputPath.c_str());
            std::fprintf(stderr, "%s: write error occured\n", outputPath.c_str());
            return false;
        case ScriptRebuild::Failure::NamesChanged:
            std::fprintf(stderr, "%s: %zu %s changed; %s is left as it was.\n", textPath.c_str(),
                         rebuilt.nameChanges.size(), rebuilt.nameChanges.size() == 1 ? "name" : "names",
                         outputPath.c_str());
            return false;
    }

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
    // linesWritten equals the string count here, since every other outcome returned above.
    std::printf("%s: Write back file %d lines ...\n", outputPath.c_str(), rebuilt.linesWritten);
    return true;
}

int runScbInsert(const ScbInsertOptions& options) {
    printBanner();
    std::fflush(stdout);
    std::vector<std::string> names;
    std::error_code error;
    // A folder that is missing or fails partway ends the listing with what was found, so a missing
    // TEXT_dir ends in the no-text-file error.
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
    // One failing script does not stop the others.
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        if (!insertScriptText(name, options)) failed.push_back(name);
        std::fflush(stdout);
        std::fflush(stderr);
    }
    if (failed.empty()) {
        std::printf("%zu of %zu scripts written.\n", names.size(), names.size());
        return 0;
    }
    std::string list;
    for (const std::string& name : failed) list += (list.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "%zu of %zu scripts written; %zu failed: %s.\n", names.size() - failed.size(), names.size(),
                 failed.size(), list.c_str());
    // -1 (status 255) when the first name in sorted order failed, even if later scripts were
    // written; 1 otherwise.
    return failed.front() == names.front() ? -1 : 1;
}
