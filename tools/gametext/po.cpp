// gettext PO catalogues: the line-by-line reader and the writer.
#include "tools/gametext/po.h"

#include <unordered_map>

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// '\r' counts as blank, so trimRight strips the carriage return from CRLF lines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Length of the UTF-8 sequence at text[at], or 0 when it is not one.
size_t utf8SequenceLength(std::string_view text, size_t at) {
    // Precondition: at < text.size(), since the lead byte is read unchecked.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t code = 0;
    // The range starts at 0xC2, so 2-byte overlong forms (leads C0 and C1) are rejected here.
    // Leads 80 to C1 and F5 to FF fall into the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // 3- and 4-byte overlongs are caught after decoding. For example, E0 80 80 decodes to 0, which
    // is below 0x800, and gives 0. Surrogates and values above U+10FFFF are refused too.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The offset of the first byte that is not UTF-8, or npos.
size_t firstNonUtf8(std::string_view text) {
    // ASCII is stepped over byte by byte; anything else must form a whole valid sequence.
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const size_t length = utf8SequenceLength(text, at);
        if (length == 0) return at;
        at += length;
    }
    return std::string_view::npos;
}

// Characters (not bytes) in text[0, end) after the last line break, plus one.
int32_t columnAt(std::string_view text, size_t lineStart, size_t at) {
    // Counts the bytes that are not continuation bytes between lineStart and at. Three 3-byte
    // characters before at give column 4. An at past the end stops at the text's end.
    int32_t column = 1;
    for (size_t i = lineStart; i < at && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    return column;
}

// Upper-case hex with a 0x prefix: byte 0xFE gives "0xFE".
std::string hexByte(unsigned char byte) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The string that a following quoted continuation line appends to. None means such a line is an
// error.
enum class Field { None, Context, Id, Str, PreviousContext, PreviousId };

// A line-driven state machine. entry_ gathers comments and keywords until a blank line, a new
// keyword or comment after a complete msgstr, or the end of text hands it to finishEntry, which
// appends it to the catalogue.
class Reader {
public:
    Reader(std::string_view text, PoCatalogue& catalogue, PoError& error)
        : text_(text), catalogue_(catalogue), error_(error) {}

    bool run() {
        size_t lineStart = 0;
        // A final '\n' adds no empty line, and a last line without one is still read. The pending
        // entry is completed by finishEntry after the loop.
        while (lineStart < text_.size()) {
            size_t lineEnd = text_.find('\n', lineStart);
            if (lineEnd == std::string_view::npos) lineEnd = text_.size();
            ++lineNumber_;
            lineStart_ = lineStart;
            if (!readLine(trimRight(text_.substr(lineStart, lineEnd - lineStart)))) return false;
            lineStart = lineEnd + 1;
        }
        return finishEntry() && checkHeader();
    }

private:
    // Returns false so callers can write return fail(...). The column is counted from the start of
    // the current line.
    bool fail(size_t at, std::string message) {
        error_.line = lineNumber_;
        error_.column = columnAt(text_, lineStart_, at);
        error_.message = std::move(message);
        return false;
    }
    // part must be a view into text_. Every view handed around here is cut from it, so the
    // difference is a byte offset into the source.
    size_t offsetOf(std::string_view part) const { return static_cast<size_t>(part.data() - text_.data()); }

    bool readLine(std::string_view line) {
        const std::string_view content = trimLeft(line);
        // A blank line ends the current entry.
        if (content.empty()) return finishEntry();
        if (content[0] == '#') {
            // "#~" lines are read like active ones but marked obsolete. A bare "#~" line is
            // ignored.
            if (startsWith(content, "#~")) {
                std::string_view rest = content.substr(2);
                if (startsWith(rest, "|")) return readPrevious(trimLeft(rest.substr(1)), true);
                rest = trimLeft(rest);
                if (rest.empty()) return true;
                return readKeywordOrString(rest, true);
            }
            const std::string_view rest = content.substr(1);
            if (startsWith(rest, "|")) return readPrevious(trimLeft(rest.substr(1)), false);
            // A comment that follows a complete entry starts the next one, so comments attach to
            // the following message even without a blank line in between.
            if (hasStr_ && !finishEntry()) return false;
            // After a comment no quoted continuation is allowed until a keyword comes.
            field_ = Field::None;
            if (startsWith(rest, ".")) {
                entry_.extractedComments.emplace_back(trimLeft(rest.substr(1)));
            } else if (startsWith(rest, ":")) {
                entry_.references.emplace_back(trimLeft(rest.substr(1)));
            } else if (startsWith(rest, ",")) {
                std::string_view flags = rest.substr(1);
                while (!flags.empty()) {
                    const size_t comma = flags.find(',');
                    const std::string_view flag = trimRight(trimLeft(flags.substr(0, comma)));
                    if (!flag.empty()) entry_.flags.emplace_back(flag);
                    if (comma == std::string_view::npos) break;
                    flags.remove_prefix(comma + 1);
                }
            } else {
                // Exactly one leading space is dropped, so the "# " that writePo puts before a
                // comment reads back to the same text.
                entry_.translatorComments.emplace_back(startsWith(rest, " ") ? rest.substr(1) : rest);
            }
            return true;
        }
        return readKeywordOrString(content, false);
    }

    bool readPrevious(std::string_view rest, bool obsolete) {
        (void)obsolete;
        if (hasStr_ && !finishEntry()) return false;
        if (startsWith(rest, "\"")) {
            // A quoted line after "#|" continues only a previous msgctxt or msgid started just
            // before it.
            if (field_ != Field::PreviousContext && field_ != Field::PreviousId)
                return fail(offsetOf(rest), "a string continues no previous keyword");
            return readString(rest, field_ == Field::PreviousContext ? *entry_.previousContext : *entry_.previousId);
        }
        if (startsWith(rest, "msgctxt")) {
            entry_.previousContext.emplace();
            field_ = Field::PreviousContext;
            return readString(trimLeft(rest.substr(7)), *entry_.previousContext);
        }
        // msgid_plural is tested before msgid because "msgid" is also a prefix of it.
        if (startsWith(rest, "msgid_plural")) return fail(offsetOf(rest), "plural forms are not used by the game's text");
        if (startsWith(rest, "msgid")) {
            entry_.previousId.emplace();
            field_ = Field::PreviousId;
            return readString(trimLeft(rest.substr(5)), *entry_.previousId);
        }
        return fail(offsetOf(rest), "a previous-string comment (#|) needs msgctxt or msgid");
    }

    bool readKeywordOrString(std::string_view content, bool obsolete) {
        if (content[0] == '"') {
            std::string* target = fieldString();
            // lastObsolete_ stops an active quoted line from continuing an obsolete keyword, and
            // the reverse.
            if (!target || obsolete != lastObsolete_) return fail(offsetOf(content), "a string continues no keyword");
            const size_t start = target->size();
            // Each msgstr line records the decoded offset it starts at, the source offset just
            // after its opening quote and its line number, which lets locateInStr map a decoded
            // byte back to the file.
            if (field_ == Field::Str && !obsolete) entry_.strPieces.push_back({start, offsetOf(content) + 1, lineNumber_});
            return readString(content, *target);
        }
        size_t nameEnd = 0;
        while (nameEnd < content.size() && !isBlank(content[nameEnd]) && content[nameEnd] != '"') ++nameEnd;
        const std::string_view keyword = content.substr(0, nameEnd);
        const std::string_view rest = trimLeft(content.substr(nameEnd));
        const size_t at = offsetOf(content);
        if (keyword == "msgid_plural" || startsWith(keyword, "msgstr[")) {
            return fail(at, "plural forms are not used by the game's text");
        }
        if (keyword == "msgctxt") {
            if (hasStr_ && !finishEntry()) return false;
            // msgctxt may come only once and only before msgid.
            if (hasId_ || entry_.context) return fail(at, "msgctxt must come before msgid, once");
            startKeyword(obsolete);
            entry_.context.emplace();
            field_ = Field::Context;
            return readString(rest, *entry_.context);
        }
        if (keyword == "msgid") {
            if (hasStr_ && !finishEntry()) return false;
            if (hasId_) return fail(at, "msgid without msgstr before it");
            // When a msgctxt came first, the entry's line and obsoleteness stay those of the
            // msgctxt line.
            if (!entry_.context) startKeyword(obsolete);
            hasId_ = true;
            field_ = Field::Id;
            return readString(rest, entry_.id);
        }
        if (keyword == "msgstr") {
            if (!hasId_ || hasStr_) return fail(at, "msgstr without msgid");
            hasStr_ = true;
            field_ = Field::Str;
            lastObsolete_ = obsolete;
            // The first piece starts at decoded offset 0. The +1 skips the opening quote; if no
            // quote is there, readString fails anyway.
            if (!obsolete) entry_.strPieces.push_back({0, offsetOf(rest) + 1, lineNumber_});
            return readString(rest, entry_.str);
        }
        return fail(at, "unknown keyword \"" + std::string(keyword) + "\"");
    }

    void startKeyword(bool obsolete) {
        entry_.line = lineNumber_;
        entryObsolete_ = obsolete;
        lastObsolete_ = obsolete;
    }

    std::string* fieldString() {
        switch (field_) {
            // Field::Context is set only right after context is emplaced, so the dereference has a
            // value.
            case Field::Context: return &*entry_.context;
            case Field::Id: return &entry_.id;
            case Field::Str: return &entry_.str;
            default: return nullptr;
        }
    }

    // Decodes one quoted string that must fill the rest of the line.
    bool readString(std::string_view rest, std::string& out) {
        if (!startsWith(rest, "\"")) return fail(offsetOf(rest), "a quoted string must follow the keyword");
        // Decoded text is appended to out, so continuation lines concatenate onto the field.
        size_t i = 1;
        for (;;) {
            if (i >= rest.size()) return fail(offsetOf(rest), "unterminated string");
            const char c = rest[i];
            if (c == '"') break;
            if (c == '\0') return fail(offsetOf(rest) + i, "a NUL character cannot be in the text");
            if (c != '\\') {
                out += c;
                ++i;
                continue;
            }
            if (i + 1 >= rest.size()) return fail(offsetOf(rest), "unterminated string");
            const char e = rest[i + 1];
            const size_t escapeAt = offsetOf(rest) + i;
            i += 2;
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case '\'': out += '\''; break;
                case '?': out += '?'; break;
                case 'x': {
                    int value = 0, digits = 0;
                    // \x takes at most two hex digits, so "\x41B" decodes to 'A' followed by 'B'.
                    while (i < rest.size() && hexValue(rest[i]) >= 0 && digits < 2) {
                        value = value * 16 + hexValue(rest[i++]);
                        ++digits;
                    }
                    if (digits == 0) return fail(escapeAt, "bad escape \\x without hexadecimal digits");
                    if (value == 0) return fail(escapeAt, "a NUL character cannot be in the text");
                    out += static_cast<char>(value);
                    break;
                }
                default:
                    // Octal takes up to three digits. \777 is 511 and is refused, as is a zero
                    // value.
                    if (e >= '0' && e <= '7') {
                        int value = e - '0', digits = 1;
                        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '7' && digits < 3) {
                            value = value * 8 + (rest[i++] - '0');
                            ++digits;
                        }
                        if (value == 0 || value > 255) return fail(escapeAt, "bad octal escape");
                        out += static_cast<char>(value);
                        break;
                    }
                    // A non-ASCII escape character is named by its hex byte, since on its own it
                    // would be a broken UTF-8 fragment.
                    return fail(escapeAt, std::string("bad escape \\") + (static_cast<unsigned char>(e) < 0x80 ? std::string(1, e) : std::string("") + hexByte(static_cast<unsigned char>(e))));
            }
        }
        // Only blanks may follow the closing quote.
        if (!trimLeft(rest.substr(i + 1)).empty()) return fail(offsetOf(rest) + i + 1, "text after the closing quote");
        return true;
    }

    bool finishEntry() {
        // Neither msgid nor msgctxt was seen.
        if (!hasId_ && !entry_.context) {
            // Comments without a message (at the end of the file, or stray ones) are dropped,
            // except that a previous-string comment must belong to a message.
            if (entry_.previousId || entry_.previousContext) {
                error_ = {entry_.line ? entry_.line : lineNumber_, 1, "a previous-string comment (#|) without its message"};
                return false;
            }
            entry_ = PoEntry{};
            field_ = Field::None;
            return true;
        }
        // An entry with a msgid or msgctxt needs a msgstr before it ends.
        if (!hasStr_) {
            error_ = {entry_.line, 1, "msgid without msgstr"};
            return false;
        }
        // Obsoleteness comes from the entry's first keyword, set in startKeyword.
        entry_.obsolete = entryObsolete_;
        // Escapes can make bytes that are not UTF-8; the text must stay UTF-8 to be written again.
        const auto notUtf8 = [](std::string_view text) { return firstNonUtf8(text) != std::string::npos; };
        const auto optionalNotUtf8 = [&](const std::optional<std::string>& text) { return text && notUtf8(*text); };
        // For example, "\xFF" decodes without complaint in readString, yet the byte is not UTF-8,
        // so the entry is refused here.
        if (notUtf8(entry_.id) || notUtf8(entry_.str) || optionalNotUtf8(entry_.context) ||
            optionalNotUtf8(entry_.previousId) || optionalNotUtf8(entry_.previousContext)) {
            error_ = {entry_.line, 1, "an escape makes text that is not UTF-8"};
            return false;
        }
        if (!entry_.obsolete) {
            // The two prefixes keep an entry without a context apart from one with an empty
            // context. Obsolete entries are never checked for duplicates.
            std::string key = entry_.context ? *entry_.context + '\x04' : std::string("\x05");
            key += entry_.id;
            const auto [it, inserted] = seen_.emplace(std::move(key), entry_.line);
            if (!inserted) {
                error_ = {entry_.line, 1, "duplicate message; the first is at line " + std::to_string(it->second)};
                return false;
            }
        } else {
            // Obsolete entries are never imported, so their source positions are dropped.
            entry_.strPieces.clear();
        }
        catalogue_.entries.push_back(std::move(entry_));
        // Resets all per-entry state for the next message.
        entry_ = PoEntry{};
        hasId_ = hasStr_ = false;
        entryObsolete_ = lastObsolete_ = false;
        field_ = Field::None;
        return true;
    }

    bool checkHeader() {
        // Only the Content-Type field of the header is checked. A missing header or a missing
        // charset passes.
        const PoEntry* header = catalogue_.header();
        if (!header) return true;
        std::string_view fields = header->str;
        while (!fields.empty()) {
            const size_t end = fields.find('\n');
            std::string field(fields.substr(0, end));
            fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
            std::string lower = field;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!startsWith(lower, "content-type:")) continue;
            const size_t charsetAt = lower.find("charset=");
            if (charsetAt == std::string::npos) continue;
            size_t charsetEnd = charsetAt + 8;
            while (charsetEnd < lower.size() && !isBlank(lower[charsetEnd]) && lower[charsetEnd] != ';') ++charsetEnd;
            const std::string charset = lower.substr(charsetAt + 8, charsetEnd - charsetAt - 8);
            // "charset" is the lowercased CHARSET placeholder of an unfilled gettext template, so
            // it is accepted too.
            if (charset == "utf-8" || charset == "utf8" || charset == "charset") continue;
            // The message quotes the charset as written in the field, not the lowercased copy.
            error_ = {header->line, 1,
                      "the catalogue is in " + field.substr(charsetAt + 8, charsetEnd - charsetAt - 8) +
                          "; only UTF-8 is read (msgconv --to-code=UTF-8 converts it)"};
            return false;
        }
        return true;
    }

    // text_ views catalogue.source. Offsets taken from it, such as the strPieces source starts,
    // stay valid for locateInStr.
    std::string_view text_;
    PoCatalogue& catalogue_;
    PoError& error_;
    int32_t lineNumber_ = 0;
    size_t lineStart_ = 0;
    PoEntry entry_;
    bool hasId_ = false;
    bool hasStr_ = false;
    bool entryObsolete_ = false;
    // Obsoleteness of the most recent keyword line, compared against each quoted continuation
    // line.
    bool lastObsolete_ = false;
    Field field_ = Field::None;
    // Maps the duplicate key built in finishEntry to the line of its first entry.
    std::unordered_map<std::string, int32_t> seen_;
};

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\v': out += "\\v"; break;
            default:
                // Other control bytes become three octal digits: 0x01 gives \001 and 0x7F gives
                // \177. readString decodes these back. Bytes from 0x80 up are copied raw, so UTF-8
                // text stays readable.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    const auto value = static_cast<unsigned char>(c);
                    out += '\\';
                    out += static_cast<char>('0' + (value >> 6));
                    out += static_cast<char>('0' + ((value >> 3) & 7));
                    out += static_cast<char>('0' + (value & 7));
                } else {
                    out += c;
                }
        }
    }
}

// keyword "text", or keyword "" and one line per piece ending in a line break.
void writeField(std::string& out, std::string_view prefix, std::string_view keyword, std::string_view text) {
    const size_t firstBreak = text.find('\n');
    out += prefix;
    out += keyword;
    out += ' ';
    // A text without '\n', or with only a trailing one, stays on one line.
    if (firstBreak == std::string_view::npos || firstBreak + 1 == text.size()) {
        out += quotePo(text);
        out += '\n';
        return;
    }
    // Otherwise the first line holds an empty string, and each following line holds one piece
    // ending in its '\n'. "a\nb" gives msgid "", then "a\n", then "b".
    out += "\"\"\n";
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view piece = end == std::string_view::npos ? text : text.substr(0, end + 1);
        // The prefix is repeated on every piece, so the continuation lines of obsolete entries
        // keep "#~ " too.
        out += prefix;
        out += quotePo(piece);
        out += '\n';
        text.remove_prefix(piece.size());
    }
}

}  // namespace

bool PoEntry::hasFlag(std::string_view flag) const {
    for (const std::string& f : flags)
        if (f == flag) return true;
    return false;
}

const PoEntry* PoCatalogue::header() const {
    for (const PoEntry& entry : entries)
        if (entry.isHeader()) return &entry;
    return nullptr;
}

bool readPo(std::string_view text, PoCatalogue& catalogue, PoError& error) {
    // Copies the view because the catalogue must own its source, which later lookups read.
    return readPo(std::string(text), catalogue, error);
}

bool readPo(std::string&& text, PoCatalogue& catalogue, PoError& error) {
    catalogue = PoCatalogue{};
    error = PoError{};
    // A UTF-8 byte order mark is dropped before anything else is checked.
    if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
    // The whole text must be UTF-8 before parsing. The line of the bad byte is found by counting
    // the newlines before the start of its line.
    const size_t bad = firstNonUtf8(text);
    if (bad != std::string_view::npos) {
        const size_t lineStart = text.rfind('\n', bad);
        const size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        int32_t line = 1;
        for (size_t i = 0; i < from; ++i) line += text[i] == '\n';
        error = {line, columnAt(text, from, bad),
                 "not UTF-8 text (byte " + hexByte(static_cast<unsigned char>(text[bad])) + ")"};
        return false;
    }
    // The source is moved into the catalogue before the Reader is built, so every offset the
    // Reader records refers to catalogue.source, which locateInStr later reads.
    catalogue.source = std::move(text);
    Reader reader(catalogue.source, catalogue, error);
    if (!reader.run()) {
        // On failure no partial entries are left, though source keeps the text.
        catalogue.entries.clear();
        return false;
    }
    return true;
}

void locateInStr(const PoCatalogue& catalogue, const PoEntry& entry, size_t byte, int32_t& line, int32_t& column) {
    // Falls back to the entry's line and column 1 when no piece applies, such as for an entry
    // without recorded msgstr pieces.
    line = entry.line;
    column = 1;
    const PoPiece* piece = nullptr;
    // Pieces are recorded in increasing decodedStart order, so the last one at or below byte is
    // the piece that holds it.
    for (const PoPiece& candidate : entry.strPieces)
        if (candidate.decodedStart <= byte) piece = &candidate;
    if (!piece) return;
    const std::string_view source = catalogue.source;
    size_t at = piece->sourceStart;
    size_t decoded = piece->decodedStart;
    // Each escape is one decoded byte; every other source byte is itself.
    while (decoded < byte && at < source.size() && source[at] != '"') {
        if (source[at] == '\\' && at + 1 < source.size()) {
            const char e = source[at + 1];
            at += 2;
            if (e == 'x') {
                // Skips the same digits readString consumed: up to two hex digits for \x, and up
                // to two more octal digits after the first.
                for (int d = 0; d < 2 && at < source.size() && hexValue(source[at]) >= 0; ++d) ++at;
            } else if (e >= '0' && e <= '7') {
                for (int d = 0; d < 2 && at < source.size() && source[at] >= '0' && source[at] <= '7'; ++d) ++at;
            }
        } else {
            ++at;
        }
        ++decoded;
    }
    // Searches from the byte before at, so a position at the start of a line still finds the
    // previous line break.
    const size_t lineStart = source.rfind('\n', at == 0 ? 0 : at - 1);
    line = piece->line;
    column = columnAt(source, lineStart == std::string_view::npos ? 0 : lineStart + 1, at);
}

std::string quotePo(std::string_view text) {
    std::string out = "\"";
    appendEscaped(out, text);
    out += '"';
    return out;
}

std::string writePo(const std::vector<PoEntry>& entries) {
    std::string out;
    bool first = true;
    for (const PoEntry& entry : entries) {
        if (!first) out += '\n';
        first = false;
        // An empty translator comment is written as a bare "#", which readLine reads back as an
        // empty comment.
        for (const std::string& comment : entry.translatorComments) out += comment.empty() ? "#\n" : "# " + comment + "\n";
        for (const std::string& comment : entry.extractedComments) out += "#. " + comment + "\n";
        for (const std::string& reference : entry.references) out += "#: " + reference + "\n";
        if (!entry.flags.empty()) {
            out += "#,";
            // Flags are written as "#, a, b", which the reader splits at the commas and trims.
            for (size_t i = 0; i < entry.flags.size(); ++i) out += (i ? ", " : " ") + entry.flags[i];
            out += '\n';
        }
        // Obsolete previous strings get "#~| ", which readLine handles through the "#~" branch
        // followed by "|".
        const std::string_view previousPrefix = entry.obsolete ? "#~| " : "#| ";
        if (entry.previousContext) writeField(out, previousPrefix, "msgctxt", *entry.previousContext);
        if (entry.previousId) writeField(out, previousPrefix, "msgid", *entry.previousId);
        const std::string_view prefix = entry.obsolete ? "#~ " : "";
        if (entry.context) writeField(out, prefix, "msgctxt", *entry.context);
        writeField(out, prefix, "msgid", entry.id);
        writeField(out, prefix, "msgstr", entry.str);
    }
    return out;
}
