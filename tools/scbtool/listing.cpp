// Script listings: the disassembler and the two-pass assembler of the scbtool text format.
#include "tools/scbtool/listing.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "res/scb.h"
#include "text/codepage.h"

namespace {

constexpr size_t kBytesPerDataLine = 16;

// snprintf cuts any output longer than 255 characters; the callers here format short numbers and
// join longer texts outside this function.
std::string format(const char* pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// Mnemonic of an opcode; the NOP name is shared by 19, 28 and 48, so the latter two carry their number.
const std::string& mnemonic(uint8_t opcode) {
    // Built once. A name that opcodeByName maps to an earlier opcode gets "_N" appended, so all
    // kOpcodeCount names are distinct and the assembler can map each one back.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> table;
        for (int op = 0; op < kOpcodeCount; ++op) {
            std::string name(opcodeInfo(static_cast<uint8_t>(op))->name);
            const std::optional<uint8_t> first = opcodeByName(name);
            if (first && *first != op) name += format("_%d", op);
            table.push_back(std::move(name));
        }
        return table;
    }();
    return names[opcode];
}

std::optional<uint8_t> opcodeFromMnemonic(std::string_view name) {
    // The inverse of mnemonic, built from the same names, so every name the disassembler prints
    // assembles to the same opcode.
    static const std::map<std::string, uint8_t, std::less<>> byName = [] {
        std::map<std::string, uint8_t, std::less<>> table;
        for (int op = 0; op < kOpcodeCount; ++op) table[mnemonic(static_cast<uint8_t>(op))] = static_cast<uint8_t>(op);
        return table;
    }();
    const auto found = byName.find(name);
    if (found == byName.end()) return std::nullopt;
    return found->second;
}

// The five named escapes, plus \xHH for other control bytes, DEL and every byte of 0x80 or more,
// are exactly the forms listingTextToGbk reads back.
void appendAsciiEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (c < 0x20 || c == 0x7F || c >= 0x80)
        out += format("\\x%02X", c);
    else
        out += static_cast<char>(c);
}

// The UTF-8 form of a GBK sequence when it converts and converts back to the same bytes.
std::optional<std::string> exactUtf8(std::string_view gbk) {
    // The round trip rejects GBK that converts but would assemble to different bytes, so a listing
    // reproduces the original string.
    std::string utf8, back;
    if (!gbkToUtf8(gbk, utf8) || !utf8ToGbk(utf8, back) || back != gbk) return std::nullopt;
    return utf8;
}

// At least four uppercase hex digits: offset 0x1A gives "L001A", a name isIdentifier accepts, so
// the assembler reads it back as a label.
std::string labelName(uint32_t offset) { return format("L%04X", offset); }

// ---- disassembly --------------------------------------------------------------------------------

struct Line {
    uint32_t offset;
    bool isData;
    Instruction instruction;
};

// A kind this switch does not name is written as typed(kind, value), which assembleOperand
// accepts, so no operand is lost.
std::string renderTyped(const Operand& operand) {
    switch (static_cast<OperandKind>(operand.kind)) {
        case OperandKind::Immediate: return format("%u", operand.value);
        case OperandKind::Local: return format("local[%u]", operand.value);
        case OperandKind::Global: return format("global[%u]", operand.value);
    }
    return format("typed(%u, %u)", operand.kind, operand.value);
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// Tries three forms in turn. First, pure ASCII with escapes only. Next, the whole string as UTF-8
// when it round-trips. Otherwise it goes character by character: each GBK pair that round-trips
// becomes UTF-8 and every other high byte becomes \xHH. ASCII bytes are escaped in every form, so
// quotes and control characters never appear raw.
std::string gbkToListingText(std::string_view gbk) {
    std::string out;
    if (isAscii(gbk)) {
        for (const char c : gbk) appendAsciiEscaped(out, static_cast<unsigned char>(c));
        return out;
    }
    if (std::optional<std::string> utf8 = exactUtf8(gbk)) {
        for (const char c : *utf8) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (byte >= 0x80)
                out += c;
            else
                appendAsciiEscaped(out, byte);
        }
        return out;
    }
    size_t i = 0;
    while (i < gbk.size()) {
        const unsigned char byte = static_cast<unsigned char>(gbk[i]);
        if (byte < 0x80) {
            appendAsciiEscaped(out, byte);
            ++i;
            continue;
        }
        // A lead byte at the very end, or a pair that does not round-trip, becomes one escaped
        // byte, and the following byte is then examined on its own.
        if (isGbkLeadByte(byte) && i + 1 < gbk.size()) {
            if (std::optional<std::string> utf8 = exactUtf8(gbk.substr(i, 2))) {
                out += *utf8;
                i += 2;
                continue;
            }
        }
        appendAsciiEscaped(out, byte);
        ++i;
    }
    return out;
}

// Plain characters and simple escapes are gathered in run and converted to GBK in one go. A \x
// escape first flushes the run and then appends its byte unconverted, so any byte value can be
// written. On failure gbk holds what was converted so far and error describes the problem.
bool listingTextToGbk(std::string_view text, std::string& gbk, std::string& error) {
    gbk.clear();
    std::string run;  // UTF-8 text waiting for conversion
    size_t runStart = 0;
    size_t characterNumber = 0;  // counts characters of the text, for the error report
    // Converts the pending run; on failure it names the offending character and its 1-based
    // position in characters of the text.
    const auto flush = [&]() {
        if (run.empty()) return true;
        if (isAscii(run)) {  // the same bytes in GBK
            gbk += run;
            run.clear();
            return true;
        }
        std::string converted;
        size_t failedAt = 0;
        if (!utf8ToGbk(run, converted, &failedAt)) {
            // Name the character that failed: the UTF-8 sequence at failedAt.
            size_t end = failedAt + 1;
            while (end < run.size() && (static_cast<unsigned char>(run[end]) & 0xC0) == 0x80) ++end;
            // runStart is the 0-based character number where the run began, and each
            // non-continuation byte before failedAt adds one. A run that starts at character 3 and
            // fails at its second character gives column 5.
            size_t column = runStart + 1;
            for (size_t k = 0; k < failedAt; ++k)
                if ((static_cast<unsigned char>(run[k]) & 0xC0) != 0x80) ++column;
            error = format("character %zu \"", column) + run.substr(failedAt, end - failedAt) +
                    "\" cannot be written in GBK (or is not UTF-8)";
            return false;
        }
        gbk += converted;
        run.clear();
        return true;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Continuation bytes (10xxxxxx) belong to the previous character and are not counted.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characterNumber;
        if (c != '\\') {
            if (run.empty()) runStart = characterNumber - 1;
            run += c;
            continue;
        }
        if (i + 1 >= text.size()) {
            error = "a backslash ends the string";
            return false;
        }
        const char next = text[++i];
        char single = 0;
        switch (next) {
            case '"': single = '"'; break;
            case '\\': single = '\\'; break;
            case 'n': single = '\n'; break;
            case 'r': single = '\r'; break;
            case 't': single = '\t'; break;
            case 'x': {
                unsigned value = 0;
                // from_chars must consume exactly the two characters after 'x', so "\x4" at the
                // end of the text or "\x4g" is refused; both cases of hex digit are accepted.
                if (i + 2 >= text.size() ||
                    std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr != text.data() + i + 3) {
                    error = "\\x needs two hexadecimal digits";
                    return false;
                }
                if (!flush()) return false;
                gbk += static_cast<char>(value);
                i += 2;
                characterNumber += 2;
                continue;
            }
            default: error = std::string("unknown escape \\") + next; return false;
        }
        ++characterNumber;
        // The run starts at the backslash, which was counted one character before the escape
        // letter.
        if (run.empty()) runStart = characterNumber - 2;
        run += single;
    }
    return flush();
}

// Parses the file, then makes two passes over the code. The first splits it into instructions and
// undecodable single bytes and gathers jump targets. The second writes the listing with labels,
// operands and string comments, followed by the string table. Returns false only when parseScb
// rejects the file.
bool disassembleScript(std::span<const uint8_t> file, std::string& listing, std::string& error) {
    ScbScript script;
    if (!parseScb(file, script, &error)) return false;
    const std::span<const uint8_t> code = script.code();

    // First pass: split the code into instructions and data bytes, and collect the targets.
    std::vector<Line> lines;
    std::set<uint32_t> lineStarts;
    std::set<uint32_t> targets;
    for (uint32_t offset = 0; offset < code.size();) {
        Line line{offset, false, {}};
        // A byte that does not decode becomes one data line and decoding resumes at the next byte,
        // so the walk always moves forward.
        if (decodeInstruction(code, offset, line.instruction)) {
            for (const Operand& operand : line.instruction.operands)
                if (operand.encoding == OperandEncoding::Target) targets.insert(operand.value);
            offset += line.instruction.length;
        } else {
            line.isData = true;
            offset += 1;
        }
        lineStarts.insert(line.offset);
        lines.push_back(std::move(line));
    }
    std::set<uint32_t> labels;
    // A target gets a label only when it lands on a line start or just past the last byte; a
    // target inside an instruction is printed as a plain number.
    for (const uint32_t target : targets)
        if (lineStarts.count(target) || target == code.size()) labels.insert(target);

    const ScbHeader& header = script.header;
    listing = "; scbtool listing\n";
    listing += format("; code size %u, %u strings, string table at %u, string pool at %u\n", header.codeSize,
                      header.stringCount, header.stringTableOffset, header.stringPoolOffset);
    if (!script.hasToolLayout())
        listing += "; this file is not in the tool layout: asm writes the table after the code and the pool after "
                   "the table\n";
    listing += format(".locals %u\n", header.localCount);
    listing += ".stamp ";
    // Two hex digits per byte, the form that .stamp reads back.
    for (const uint8_t byte : header.buildStamp) listing += format("%02X", byte);
    listing += "\n\n.code\n";

    const auto stringComment = [&](uint16_t index) {
        const std::optional<std::string_view> text = script.string(index);
        return text ? "\"" + gbkToListingText(*text) + "\"" : std::string("(no such string)");
    };

    for (size_t i = 0; i < lines.size();) {
        const Line& line = lines[i];
        if (labels.count(line.offset)) listing += labelName(line.offset) + ":\n";
        if (line.isData) {
            std::string bytes;
            size_t count = 0;
            // Consecutive data bytes share one .byte line, at most kBytesPerDataLine (16) per
            // line. A run is cut at a label, so the label lands on the right byte when the listing
            // is assembled.
            do {
                if (count) bytes += ", ";
                bytes += format("0x%02X", code[lines[i].offset]);
                ++count;
                ++i;
            } while (i < lines.size() && lines[i].isData && !labels.count(lines[i].offset) &&
                     count < kBytesPerDataLine);
            listing += "        .byte " + bytes + "\n";
            continue;
        }
        std::string text = "        " + mnemonic(line.instruction.opcode);
        std::string comment;
        bool first = true;
        for (const Operand& operand : line.instruction.operands) {
            text += first ? " " : ", ";
            first = false;
            switch (operand.encoding) {
                case OperandEncoding::Byte:
                case OperandEncoding::Word:
                case OperandEncoding::ChoiceList:
                // A choice or test list prints only its item count here; the items follow as
                // ordinary operands.
                case OperandEncoding::TestList: text += format("%u", operand.value); break;
                case OperandEncoding::SignedWord:
                // Printed as int16, so 0xFFFF reads as -1, which the assembler's -32768..65535
                // range turns back into the same word.
                case OperandEncoding::Layer: text += format("%d", static_cast<int16_t>(operand.value)); break;
                case OperandEncoding::String:
                case OperandEncoding::FileName:
                    text += format("$%u", operand.value);
                    comment += (comment.empty() ? "" : ", ") + stringComment(operand.value);
                    break;
                case OperandEncoding::Target:
                    text += labels.count(operand.value) ? labelName(operand.value) : format("0x%04X", operand.value);
                    break;
                case OperandEncoding::Typed: text += renderTyped(operand); break;
            }
        }
        if (!comment.empty()) {
            // Pads the instruction to column 48 so that the string comments line up.
            if (text.size() < 48) text.append(48 - text.size(), ' ');
            text += " ; " + comment;
        }
        listing += text + "\n";
        ++i;
    }
    // A label at the end of the code has no instruction to sit on, so it is written after the last
    // line.
    if (labels.count(static_cast<uint32_t>(code.size()))) listing += labelName(static_cast<uint32_t>(code.size())) + ":\n";

    listing += "\n.strings\n";
    // Every index below stringCount gets a line, so the numbering stays free of gaps when the
    // listing is assembled.
    for (uint32_t index = 0; index < header.stringCount; ++index) {
        const std::optional<std::string_view> text = script.string(index);
        // An unreadable entry is listed as an empty string, which is what assembling the listing
        // stores for it.
        if (text)
            listing += format("$%u \"", index) + gbkToListingText(*text) + "\"\n";
        else
            listing += format("$%u \"\" ; unreadable: its table entry or text lies outside the file\n", index);
    }
    return true;
}

// ---- assembly -----------------------------------------------------------------------------------

namespace {

// State shared by all lines of one assembly. code grows as lines are read, with a zero word
// wherever a label or inline string goes. labelFixups and inlineStrings record those positions,
// and assembleScript fills them in once every label and explicit string is known.
struct Assembler {
    std::vector<uint8_t> code;
    std::map<std::string, uint32_t, std::less<>> labels;
    struct LabelFixup {
        size_t position;
        std::string label;
        size_t line;
    };
    std::vector<LabelFixup> labelFixups;
    struct InlineString {
        size_t position;
        std::string text;
    };
    std::vector<InlineString> inlineStrings;
    // Explicit "$n" definitions by number; the ordered map lets assembleScript check that
    // numbering runs from $0 without gaps.
    std::map<uint32_t, std::string> strings;
    uint16_t localCount = 0;
    ScbBuildStamp stamp{};
    // 1-based number of the line being assembled, put into every message that fail writes.
    size_t lineNumber = 0;
    std::string error;

    // Always returns false, so callers can write "return as.fail(...)".
    bool fail(const std::string& reason) {
        error = format("%zu: ", lineNumber) + reason;
        return false;
    }
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Cuts a line at its comment: the first ';' outside a string literal.
std::string_view stripComment(std::string_view line) {
    // Inside quotes a backslash skips the next character, so an escaped quote does not end the
    // string and a ';' between quotes is kept.
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (inString && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            inString = !inString;
        } else if (!inString && line[i] == ';') {
            return line.substr(0, i);
        }
    }
    return line;
}

// Splits operands at commas outside string literals and parentheses.
bool splitOperands(std::string_view text, std::vector<std::string_view>& parts) {
    // Parentheses keep "typed(1, 2)" as one operand. Returns false when a string is left open. An
    // empty text gives no operands rather than one empty operand.
    parts.clear();
    text = trim(text);
    if (text.empty()) return true;
    bool inString = false;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (inString) return false;
    parts.push_back(trim(text.substr(start)));
    return true;
}

// Accepts an optional '-' followed by a decimal number or 0x hex, so "-0x10" gives -16. A bare
// "0x" fails because from_chars stops after the 0, and a value that overflows int64 fails as well.
std::optional<int64_t> parseNumber(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (code != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

// Letters, '_' and '.' may start a name, and digits may only follow. Names that begin with '.'
// pass here, so assembleLine tells directives apart from labels itself.
bool isIdentifier(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// A string literal "..." (the whole of text) converted to GBK.
bool parseStringLiteral(Assembler& as, std::string_view text, std::string& gbk) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return as.fail("expected a string in quotes");
    std::string reason;
    if (!listingTextToGbk(text.substr(1, text.size() - 2), gbk, reason)) return as.fail(reason);
    return true;
}

// "$" and a number in 0..65535, hex allowed: "$0x10" is string 16.
bool parseStringIndex(std::string_view text, uint32_t& index) {
    if (text.size() < 2 || text.front() != '$') return false;
    const std::optional<int64_t> value = parseNumber(text.substr(1));
    if (!value || *value < 0 || *value > 0xFFFF) return false;
    index = static_cast<uint32_t>(*value);
    return true;
}

// Stores the number as 16 bits, so a negative value wraps: -1 becomes 0xFFFF and -128 becomes
// 0xFF80.
bool rangedValue(Assembler& as, std::string_view text, int64_t low, int64_t high, uint16_t& value,
                 const char* what) {
    const std::optional<int64_t> number = parseNumber(text);
    if (!number) return as.fail(format("expected %s, found ", what) + std::string(text));
    if (*number < low || *number > high)
        return as.fail(format("%s out of range (%lld..%lld): ", what, static_cast<long long>(low),
                              static_cast<long long>(high)) +
                       std::string(text));
    value = static_cast<uint16_t>(*number);
    return true;
}

// Encodes one operand into the code, recording label and inline-string fixups.
bool assembleOperand(Assembler& as, OperandEncoding encoding, std::string_view text, Operand& operand) {
    // Label and inline-string operands are recorded with position 0; assembleInstruction sets the
    // real position once the operand's place in the instruction is known.
    operand.encoding = encoding;
    switch (encoding) {
        case OperandEncoding::Byte:
        case OperandEncoding::ChoiceList:
        case OperandEncoding::TestList: return rangedValue(as, text, 0, 255, operand.value, "a byte");
        case OperandEncoding::Word:
        case OperandEncoding::SignedWord:
        // The range admits both the signed and the unsigned spelling of the same 16 bits.
        case OperandEncoding::Layer: return rangedValue(as, text, -32768, 65535, operand.value, "a word");
        case OperandEncoding::String:
        case OperandEncoding::FileName: {
            uint32_t index = 0;
            if (parseStringIndex(text, index)) {
                operand.value = static_cast<uint16_t>(index);
                return true;
            }
            std::string gbk;
            if (!text.empty() && text.front() == '"') {
                if (!parseStringLiteral(as, text, gbk)) return false;
                // Position of the word: after the opcode byte and the operands encoded so far.
                as.inlineStrings.push_back({0, gbk});
                operand.value = 0;
                return true;
            }
            return as.fail("expected a string ($n or \"text\"), found " + std::string(text));
        }
        case OperandEncoding::Target: {
            if (isIdentifier(text)) {
                as.labelFixups.push_back({0, std::string(text), as.lineNumber});
                return true;
            }
            // A number in place of a label is taken as an absolute code offset.
            return rangedValue(as, text, 0, 65535, operand.value, "a target");
        }
        case OperandEncoding::Typed: {
            int64_t kind = 0;
            std::string_view inner = text;
            // local[n] is kind 1, global[n] is kind 2, typed(k, n) gives its kind explicitly, and
            // a bare number keeps kind 0.
            if (text.starts_with("local[") && text.ends_with("]")) {
                kind = 1;
                inner = text.substr(6, text.size() - 7);
            } else if (text.starts_with("global[") && text.ends_with("]")) {
                kind = 2;
                inner = text.substr(7, text.size() - 8);
            } else if (text.starts_with("typed(") && text.ends_with(")")) {
                std::vector<std::string_view> parts;
                splitOperands(text.substr(6, text.size() - 7), parts);
                if (parts.size() != 2) return as.fail("typed(kind, value) needs two numbers");
                uint16_t kindValue = 0;
                if (!rangedValue(as, parts[0], 0, 255, kindValue, "an operand kind")) return false;
                kind = kindValue;
                inner = parts[1];
            }
            operand.kind = static_cast<uint8_t>(kind);
            return rangedValue(as, inner, -32768, 65535, operand.value, "a word");
        }
    }
    return false;
}

// The operand encodings an instruction expects, given its operand texts (list counts decide).
bool expectedEncodings(Assembler& as, uint8_t opcode, const std::vector<std::string_view>& texts,
                       std::vector<OperandEncoding>& encodings) {
    // Fixed operands come from the opcode table, and a choice or test list expands by the count
    // written in the operand text at that place. For example, a choice list with count 2 expects
    // the count and then two String, Target pairs, five operands in all. A test list with count 1
    // expects the count and then Typed, Byte, Typed.
    const OpcodeInfo* info = opcodeInfo(opcode);
    encodings.clear();
    for (uint8_t i = 0; i < info->operandCount; ++i) {
        const OperandEncoding encoding = info->operands[i];
        if (encoding != OperandEncoding::ChoiceList && encoding != OperandEncoding::TestList) {
            encodings.push_back(encoding);
            continue;
        }
        if (encodings.size() >= texts.size()) return as.fail("missing the item count");
        const std::optional<int64_t> count = parseNumber(texts[encodings.size()]);
        if (!count || *count < 0 || *count > 255) return as.fail("the item count must be a number 0..255");
        encodings.push_back(encoding);
        for (int64_t item = 0; item < *count; ++item) {
            if (encoding == OperandEncoding::ChoiceList) {
                encodings.push_back(OperandEncoding::String);
                encodings.push_back(OperandEncoding::Target);
            } else {
                encodings.push_back(OperandEncoding::Typed);
                encodings.push_back(OperandEncoding::Byte);
                encodings.push_back(OperandEncoding::Typed);
            }
        }
    }
    // The expanded list must match the written operands exactly, with no extra and none missing.
    if (encodings.size() != texts.size())
        return as.fail(format("%s takes %zu operands here, found %zu", mnemonic(opcode).c_str(), encodings.size(),
                              texts.size()));
    return true;
}

bool assembleInstruction(Assembler& as, std::string_view name, std::string_view rest) {
    const std::optional<uint8_t> opcode = opcodeFromMnemonic(name);
    if (!opcode) return as.fail("unknown instruction " + std::string(name));
    std::vector<std::string_view> texts;
    if (!splitOperands(rest, texts)) return as.fail("unterminated string");
    std::vector<OperandEncoding> encodings;
    if (!expectedEncodings(as, *opcode, texts, encodings)) return false;
    Instruction instruction;
    instruction.opcode = *opcode;
    // Operands start right after the one opcode byte.
    size_t position = as.code.size() + 1;
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t labelsBefore = as.labelFixups.size();
        const size_t stringsBefore = as.inlineStrings.size();
        Operand operand;
        if (!assembleOperand(as, encodings[i], texts[i], operand)) return false;
        // The word of a target or string operand is the last two bytes of the operand.
        const size_t wordPosition = position + operandSize(encodings[i]) - 2;
        // Only the operand just assembled can have added an entry, so back() is that operand's
        // fixup.
        if (as.labelFixups.size() > labelsBefore) as.labelFixups.back().position = wordPosition;
        if (as.inlineStrings.size() > stringsBefore) as.inlineStrings.back().position = wordPosition;
        position += operandSize(encodings[i]);
        instruction.operands.push_back(operand);
    }
    // encodeInstruction writes the zero placeholders that the fixups later overwrite.
    encodeInstruction(instruction, as.code);
    // Checked after every instruction, so each label and fixup position fits in a 16-bit word.
    if (as.code.size() > kScbMaxCodeSize) return as.fail("the bytecode grows past 65535 bytes");
    return true;
}

bool assembleLine(Assembler& as, std::string_view line) {
    line = trim(stripComment(line));
    if (line.empty()) return true;
    // Labels: "name:" possibly followed by an instruction.
    const size_t colon = line.find(':');
    // The '.' check keeps directives such as ".code" from being read as labels, even though
    // isIdentifier accepts them. A label takes the current code size, the offset of the next byte
    // emitted.
    if (colon != std::string_view::npos && isIdentifier(line.substr(0, colon)) && line.front() != '.') {
        const std::string label(line.substr(0, colon));
        if (as.labels.count(label)) return as.fail("label " + label + " is defined twice");
        as.labels[label] = static_cast<uint32_t>(as.code.size());
        line = trim(line.substr(colon + 1));
        if (line.empty()) return true;
    }
    size_t split = 0;
    while (split < line.size() && line[split] != ' ' && line[split] != '\t') ++split;
    const std::string_view word = line.substr(0, split);
    const std::string_view rest = trim(line.substr(split));

    // A line of the form $n "text" defines a string, and each number may be defined only once.
    if (word.front() == '$') {
        uint32_t index = 0;
        if (!parseStringIndex(word, index)) return as.fail("bad string number " + std::string(word));
        if (as.strings.count(index)) return as.fail("string " + std::string(word) + " is defined twice");
        std::string gbk;
        if (!parseStringLiteral(as, rest, gbk)) return false;
        as.strings[index] = std::move(gbk);
        return true;
    }
    // Only markers: code and string lines are recognised by their own form wherever they appear.
    if (word == ".code" || word == ".strings") return rest.empty() ? true : as.fail("unexpected text after " + std::string(word));
    if (word == ".locals") return rangedValue(as, rest, 0, 65535, as.localCount, "a local count");
    if (word == ".stamp") {
        if (rest.size() != 2 * kScbBuildStampSize) return as.fail(".stamp needs 32 hexadecimal digits");
        for (size_t i = 0; i < kScbBuildStampSize; ++i) {
            unsigned value = 0;
            const char* begin = rest.data() + 2 * i;
            if (std::from_chars(begin, begin + 2, value, 16).ptr != begin + 2)
                return as.fail(".stamp needs 32 hexadecimal digits");
            as.stamp[i] = static_cast<uint8_t>(value);
        }
        return true;
    }
    if (word == ".byte") {
        std::vector<std::string_view> parts;
        splitOperands(rest, parts);
        if (parts.empty()) return as.fail(".byte needs at least one value");
        for (const std::string_view part : parts) {
            uint16_t value = 0;
            // The range -128..255 accepts both signed and unsigned spellings of a byte, so -1
            // stores 0xFF.
            if (!rangedValue(as, part, -128, 255, value, "a byte")) return false;
            as.code.push_back(static_cast<uint8_t>(value));
        }
        if (as.code.size() > kScbMaxCodeSize) return as.fail("the bytecode grows past 65535 bytes");
        return true;
    }
    if (word.front() == '.') return as.fail("unknown directive " + std::string(word));
    return assembleInstruction(as, word, rest);
}

}  // namespace

// Reads the listing line by line, then patches the labels, numbers the strings and hands
// everything to buildScb. The first error stops the run, and its message carries the line number.
bool assembleScript(std::string_view listing, std::vector<uint8_t>& file, std::string& error) {
    Assembler as;
    size_t start = 0;
    // The "<=" makes the text after the last newline its own line, even when that text is empty.
    while (start <= listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        ++as.lineNumber;
        if (!assembleLine(as, listing.substr(start, end - start))) {
            error = as.error;
            return false;
        }
        start = end + 1;
    }
    for (const Assembler::LabelFixup& fixup : as.labelFixups) {
        const auto found = as.labels.find(fixup.label);
        if (found == as.labels.end()) {
            error = format("%zu: undefined label ", fixup.line) + fixup.label;
            return false;
        }
        // Written low byte first, so a label at 0x0123 stores 0x23 and then 0x01.
        as.code[fixup.position] = static_cast<uint8_t>(found->second);
        as.code[fixup.position + 1] = static_cast<uint8_t>(found->second >> 8);
    }
    // Explicit strings take their numbers; strings written inline in operands follow them.
    std::vector<std::string> strings;
    // The map iterates in ascending order, so a gap shows up as the first index that differs from
    // the count so far: defining $0 and $2 without $1 fails at 1.
    for (const auto& [index, text] : as.strings) {
        if (index != strings.size()) {
            error = format("string $%zu is not defined (strings are numbered from $0 without gaps)", strings.size());
            return false;
        }
        strings.push_back(text);
    }
    // Each inline literal gets a new index, in the order the literals appeared, after all the
    // explicit strings. This holds even when the same text appears twice.
    for (const Assembler::InlineString& literal : as.inlineStrings) {
        const size_t index = strings.size();
        if (index > 0xFFFF) {
            error = "more than 65535 strings";
            return false;
        }
        as.code[literal.position] = static_cast<uint8_t>(index);
        as.code[literal.position + 1] = static_cast<uint8_t>(index >> 8);
        strings.push_back(literal.text);
    }
    return buildScb(as.localCount, as.stamp, as.code, strings, file, &error);
}
