// vnlint's checks: the statements of a script laid out by the message window's own layout, and
// the characters, escapes, rubies and choices that will not show as written.
#include "tools/vnlint/lint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <tuple>

#include "res/scb.h"
#include "text/codepage.h"
#include "text/script_text.h"
#include "text/story_text.h"

namespace {

// The opcodes lintScript acts on: a text statement, a choice, and two that end a scene (loading
// another script and ending this one).
constexpr uint8_t kOpText = 0;
constexpr uint8_t kOpLoadScript = 18;
constexpr uint8_t kOpChoice = 27;
constexpr uint8_t kOpEndScript = 29;
// Bounds the page loop in layOut, so a layout that never empties pending still stops.
constexpr int32_t kMaxPages = 10000;  // a guard: every page takes at least one byte
// lineToGbk writes this two-byte character in place of each character or byte it cannot turn into
// GBK.
constexpr std::string_view kGbkQuestionMark = "\xa3\xbf";  // ？
constexpr std::string_view kGbkOpenQuote = "\xa1\xb8";     // 「
// nameBeforeQuote keeps scanning while its offset is at most this, so a 「 at byte 32 still ends a
// name.
constexpr size_t kMaxNameBytes = 32;  // longer text before 「 is a sentence, not a name

// Converts GBK text to UTF-8 for a message and wraps it in double quotes.
std::string quoted(std::string_view gbk) { return "\"" + gbkAsUtf8(gbk) + "\""; }

// The first count characters of GBK text.
std::string_view leadingChars(std::string_view gbk, int32_t count) {
    size_t at = 0;
    // Each step advances by the byte length gbkCharBytes reports at that offset; the loop stops at
    // the end of the text, so asking for more characters than there are returns the whole text.
    for (int32_t i = 0; i < count && at < gbk.size(); ++i) at += static_cast<size_t>(gbkCharBytes(gbk, at));
    return gbk.substr(0, at);
}

// At least four uppercase hex digits, more when needed: U+3000, U+1F600.
std::string codePointName(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// One character of GBK text: its bytes and code point, or a byte that is not GBK.
struct GbkChar {
    // Byte offset of the character in the text it was read from.
    size_t at = 0;
    // Its length in bytes; 1 for a byte that did not convert.
    int32_t bytes = 0;
    char32_t codePoint = 0;
    // False for a byte that converts to no code point.
    bool valid = false;
};

// Converts the whole text to UTF-32LE once; when that succeeds, code points are read four bytes at
// a time, one per character step, in order. Only when the whole text fails is each character
// converted on its own, so one bad byte costs the fast path but not the other characters.
std::vector<GbkChar> gbkChars(std::string_view gbk) {
    std::vector<GbkChar> chars;
    std::string whole;
    const bool clean = convertText(gbk, "GBK", "UTF-32LE", whole);
    size_t next = 0;  // index into whole when clean
    for (size_t at = 0; at < gbk.size();) {
        GbkChar c;
        c.at = at;
        c.bytes = gbkCharBytes(gbk, at);
        std::string one;
        if (clean) {
            if (next + 4 <= whole.size()) {
                // Reassembles the little-endian code point with byte 3 as the most significant:
                // bytes 00 30 00 00 give 0x3000.
                for (int b = 3; b >= 0; --b) c.codePoint = (c.codePoint << 8) | static_cast<unsigned char>(whole[next + b]);
            }
            next += 4;
            c.valid = true;
        } else if (convertText(gbk.substr(at, static_cast<size_t>(c.bytes)), "GBK", "UTF-32LE", one) && one.size() == 4) {
            for (int b = 3; b >= 0; --b) c.codePoint = (c.codePoint << 8) | static_cast<unsigned char>(one[b]);
            c.valid = true;
        } else {
            // A byte that does not convert is taken alone, so the scan resumes at the very next
            // byte.
            c.bytes = 1;
        }
        chars.push_back(c);
        at += static_cast<size_t>(c.bytes);
    }
    return chars;
}

// The letters checkCharacters accepts after a backslash, upper and lower case alike.
bool knownEscape(char letter) {
    switch (letter) {
        case 'I': case 'i': case 'V': case 'v': case 'K': case 'k': case 'N': case 'n':
        case '\\': case '(':  // a backslash shown, a bracket that starts no ruby
            return true;
        default: return false;
    }
}

// Ruby forms that begin inside pending[from, to), read as the layout reads them.
int32_t rubyFormsIn(std::string_view pending, size_t from, size_t to) {
    int32_t forms = 0;
    size_t at = from;
    while (at < to && at < pending.size()) {
        if (pending[at] == '\\') {
            const char letter = at + 1 < pending.size() ? pending[at + 1] : '\0';
            // \K, \k, \N and \n take two bytes: the backslash and the letter.
            if (letter == 'K' || letter == 'k' || letter == 'N' || letter == 'n') {
                at += 2;
            } else {
                // Any other backslash is skipped together with the whole character after it, so an
                // escaped "(" or backslash starts no ruby form.
                at += 1 + static_cast<size_t>(gbkCharBytes(pending, at + 1));  // a literal character
            }
            continue;
        }
        std::string_view base, ruby;
        // parseRubyForm gives the length of the form starting at the bracket, or 0 when the
        // bracket starts none.
        const size_t form = pending[at] == '(' ? parseRubyForm(pending.substr(at), &base, &ruby) : 0;
        // Only a form's start must lie before to; a form may run past it and still counts here.
        if (form != 0) {
            ++forms;
            at += form;
        } else {
            // At least one byte, so the loop always moves on.
            at += static_cast<size_t>(std::max(1, gbkCharBytes(pending, at)));
        }
    }
    return forms;
}

// True for empty text too.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text before a 「 that starts a statement when it reads as a name: letters, digits, spaces
// between words and characters of words (no punctuation of either width), at most kMaxNameBytes.
std::string_view nameBeforeQuote(std::string_view gbk) {
    // Scans character by character; a character that is not a word character, or reaching past
    // kMaxNameBytes without a 「, yields an empty view.
    for (size_t at = 0; at < gbk.size() && at <= kMaxNameBytes;) {
        const int32_t bytes = gbkCharBytes(gbk, at);
        if (bytes == 2 && gbk.substr(at, 2) == kGbkOpenQuote) {
            // A 「 right after a space gives no name: "Su Qing「" yields "Su Qing", "Su Qing 「"
            // yields nothing. A 「 at byte 0 also yields an empty view.
            return at > 0 && gbk[at - 1] == ' ' ? std::string_view() : gbk.substr(0, at);
        }
        const unsigned char lead = static_cast<unsigned char>(gbk[at]);
        // Two-byte characters count unless their lead byte is in 0xA1..0xA9; single bytes count
        // when alphanumeric, '-', '.', an apostrophe, or a space that neither starts the text nor
        // follows another space.
        const bool wordChar = bytes == 2 ? (lead < 0xA1 || lead > 0xA9)  // not the symbol rows
                                         : std::isalnum(lead) || lead == '-' || lead == '.' || lead == '\'' ||
                                               (lead == ' ' && at > 0 && gbk[at - 1] != ' ');
        if (!wordChar) return {};
        at += static_cast<size_t>(bytes);
    }
    return {};
}

// A name in Latin letters: each of its words starts with a capital or a digit ("Su Qing", not
// "He said").
bool isLatinName(std::string_view name) {
    bool letters = false, wordStart = true;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Any byte of 0x80 or above rejects the name.
        if (u >= 0x80) return false;
        letters = letters || std::isalpha(u);
        // The first character and each character after a space must be uppercase or a digit: "He
        // said" fails at 's'.
        if (wordStart && !std::isupper(u) && !std::isdigit(u)) return false;
        wordStart = c == ' ';
    }
    // At least one letter is needed, so "42" and empty text are not names.
    return letters;
}

// Lints one script's statements in code order. message_ carries the window's state from statement
// to statement, so a page kept by one statement is laid out further by the next; every result goes
// into report_.
class ScriptLinter {
public:
    ScriptLinter(const LintInput& input, const LintSettings& settings, LintMetrics& metrics, LintReport& report)
        : input_(input), settings_(settings), metrics_(metrics), report_(report) {}

    // Characters and speaker are checked on the raw text before layOut, which records the
    // statement in the report.
    void textStatement(int32_t index, std::string_view text) {
        checkCharacters(index, text, true);
        checkSpeaker(index, text);
        layOut(index, text);
    }

    // A choice is recorded as one line on one page and measured in the text font against the
    // choice box; its finding has byte -1, so it carries no column.
    void choice(int32_t index, std::string_view text) {
        checkCharacters(index, text, false);
        LintStatement statement;
        statement.stringIndex = index;
        statement.choice = true;
        statement.pages = 1;
        LintLine line;
        line.page = line.line = 1;
        line.end = static_cast<int32_t>(text.size());
        line.text = std::string(text);
        line.width = metrics_.width(LintMetrics::Font::Text, text);
        statement.lines.push_back(line);
        report_.statements.push_back(statement);
        if (line.width > settings_.choiceBoxWidth) {
            add(index, -1, "choice-width",
                "choice " + quoted(text) + " is " + std::to_string(line.width) + " px wide; its box is " +
                    std::to_string(settings_.choiceBoxWidth) + " px");
        }
    }

    // The scene ends: the window starts the next one empty.
    void sceneEnd() { message_ = MessageText{}; }

private:
    // A name before 「 that the speaker table does not hold: the window shows it as text and puts
    // no plate up. Text is taken for a name where the line was spoken in the original, or where it
    // is a name in Latin letters (a translated name); other text before 「 may be a sentence.
    void checkSpeaker(int32_t index, std::string_view text) {
        // Nothing is checked without a speaker table, or when the text already begins with a known
        // speaker (matchSpeaker gives that speaker's index, or a negative value).
        if (settings_.speakers.empty() || matchSpeaker(text, settings_.speakers) >= 0) return;
        const size_t at = static_cast<size_t>(index);
        // An index past the originals uses an empty view in place of the original.
        const std::string_view original = at < input_.originals.size() ? std::string_view(input_.originals[at]) : "";
        const int32_t originalSpeaker = matchSpeaker(original, settings_.speakers);
        const std::string_view name = nameBeforeQuote(text);
        // A name-like prefix is reported as a missing speaker only when it is in Latin letters or
        // the original line had a speaker.
        if (!name.empty() && (isLatinName(name) || originalSpeaker >= 0)) {
            add(index, 0, "speaker",
                quoted(name) + " before 「 is not a speaker of the story data: the window shows it as text and no name "
                               "plate (add \"speaker " + gbkAsUtf8(name) + "\" to " + kStoryDataMember + ")",
                text);
        } else if (name.empty() && originalSpeaker >= 0) {
            add(index, 0, "speaker",
                "the original is spoken by " + quoted(settings_.speakers[static_cast<size_t>(originalSpeaker)]) +
                    " (its name plate); this text does not begin with a speaker of the story data followed by 「, "
                    "so no plate appears",
                text);
        }
    }

    // The plate of a speaker is a text image centred on the plate: a wider name runs past it.
    void checkPlate(int32_t index, const std::string& speaker) {
        // set::insert returns false for a speaker already seen, so each speaker's plate is checked
        // once per linter.
        if (!platesChecked_.insert(speaker).second) return;
        const int32_t width = metrics_.width(LintMetrics::Font::Text, speaker);
        if (width <= settings_.plateWidth) return;
        // The left edge of the centred name: with a centre of 100 and a width of 260, left is -30,
        // reported as starting 30 px left of the window.
        const int32_t left = kLintPlateCentre - width / 2;
        add(index, -1, "plate-width",
            "speaker " + quoted(speaker) + " is " + std::to_string(width) + " px wide; its name plate holds " +
                std::to_string(settings_.plateWidth) + " px" +
                (left < 0 ? " and the name starts " + std::to_string(-left) + " px left of the window" : ""));
    }

    // A byte of -1 marks a finding about the whole statement: it gets no column. Text input also
    // gets the one-based text line of the string.
    void add(int32_t index, int32_t byte, std::string kind, std::string message, std::string_view text = {}) {
        LintFinding finding;
        finding.stringIndex = index;
        finding.byte = byte;
        if (byte >= 0) finding.column = gbkColumn(text, static_cast<size_t>(byte));
        if (input_.fromText) finding.textLine = index + 1;
        finding.kind = std::move(kind);
        finding.message = std::move(message);
        report_.findings.push_back(std::move(finding));
    }

    // Bytes that are not GBK, characters the font cannot draw and escapes the window does not
    // know (escapes only in message text; a choice is drawn as it is).
    void checkCharacters(int32_t index, std::string_view text, bool message) {
        // Each missing glyph is reported once per statement, at its first occurrence.
        std::set<char32_t> reported;
        const std::vector<GbkChar> chars = gbkChars(text);
        for (size_t i = 0; i < chars.size(); ++i) {
            const GbkChar& c = chars[i];
            // The finding shows the one offending byte in hex; gbkChars already made it a one-byte
            // character.
            if (!c.valid) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[c.at]));
                add(index, static_cast<int32_t>(c.at), "not-gbk",
                    std::string("byte ") + hex + " is not GBK text", text);
                continue;
            }
            if (message && c.bytes == 1 && text[c.at] == '\\') {
                // A backslash as the last character is reported and ends the scan.
                if (i + 1 >= chars.size()) {
                    add(index, static_cast<int32_t>(c.at), "unknown-escape",
                        "a backslash ends the text; the window drops it", text);
                    break;
                }
                const GbkChar& next = chars[i + 1];
                // A two-byte character after a backslash gives no letter, so it is always an
                // unknown escape.
                const char letter = next.bytes == 1 ? text[next.at] : '\0';
                if (!knownEscape(letter)) {
                    const std::string shown = gbkAsUtf8(text.substr(next.at, static_cast<size_t>(next.bytes)));
                    add(index, static_cast<int32_t>(c.at), "unknown-escape",
                        "\\" + shown + " is no escape the window knows; it drops the backslash and shows \"" + shown + "\"",
                        text);
                }
                // The letter of an escape is not drawn, and a backslash or bracket after one starts
                // nothing; any other character after a backslash is drawn.
                if (knownEscape(letter)) ++i;
                // The backslash itself is never checked for a glyph; after an unknown escape the
                // next character is checked on the next iteration.
                continue;
            }
            // A bracket in message text is checked as a possible ruby form, then for its glyph
            // like any character.
            if (message && c.bytes == 1 && text[c.at] == '(') checkRubyForm(index, text, c.at);
            if (!metrics_.hasGlyph(c.codePoint) && reported.insert(c.codePoint).second) {
                add(index, static_cast<int32_t>(c.at), "no-glyph",
                    quoted(text.substr(c.at, static_cast<size_t>(c.bytes))) + " (" + codePointName(c.codePoint) +
                        ") has no glyph in " + metrics_.faceName(),
                    text);
            }
        }
    }

    // Bracketed ASCII text with a comma and a space, as prose writes it, reads as a ruby form:
    // the layout would draw the part after the comma small above the part before it.
    void checkRubyForm(int32_t index, std::string_view text, size_t at) {
        std::string_view base, ruby;
        const size_t length = parseRubyForm(text.substr(at), &base, &ruby);
        // Only forms whose base and ruby are both ASCII are reported.
        if (length == 0 || !isAscii(base) || !isAscii(ruby)) return;
        // Forms with no space in either part are not reported.
        if (base.find(' ') == std::string_view::npos && ruby.find(' ') == std::string_view::npos) return;
        add(index, static_cast<int32_t>(at), "ruby-text",
            quoted(text.substr(at, length)) + " reads as a ruby: " + quoted(ruby) + " drawn small above " + quoted(base) +
                "; write \\( to show the bracket as text",
            text);
    }

    // The statement through the window's layout, page by page, as showMessage runs it without
    // waiting for the reader.
    void layOut(int32_t index, std::string_view text) {
        LintStatement statement;
        statement.stringIndex = index;
        std::vector<int32_t> origins;
        // Appends the statement to message_.pending; origins gets, for each appended byte, the
        // byte of text it came from. The loop keeps origins aligned with pending by erasing from
        // its front whatever each page takes.
        appendMessageText(message_, text, &origins);
        std::vector<LintLine> pageStarts;  // the first line of each page holding this statement
        // Each pass lays out one page; a statement that fills a page moves on to a cleared one.
        for (int32_t pass = 0; pass < kMaxPages; ++pass) {
            // Snapshots of each line before the pass, so lines continued from a kept page count
            // only what this pass adds.
            int32_t consumedBefore[kPageLines];
            size_t rubiesBefore[kPageLines];
            for (int32_t i = 0; i < kPageLines; ++i) {
                consumedBefore[i] = message_.page.lines[i].consumed;
                rubiesBefore[i] = message_.page.lines[i].rubies.size();
            }
            // A copy of pending as it stands before this pass, read by rubyFormsIn with the same
            // offsets as origins.
            std::string pending = message_.pending;
            const size_t sizeBefore = message_.pending.size();
            // When layoutMessagePage returns true it has taken a speaker name from the front of
            // pending; the copy and origins drop the same number of bytes so their offsets still
            // match what the lines consume.
            if (layoutMessagePage(message_, settings_.speakers, settings_.latinWordWrap)) {
                checkPlate(index, message_.speaker);
                pending.erase(0, message_.speaker.size());
                origins.erase(origins.begin(), origins.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(message_.speaker.size(), origins.size())));
            }
            const PageText& page = message_.page;
            if (page.keepPage) statement.keepsPage = true;
            // Recorded on the statement and cleared, so a later pass sets it afresh.
            message_.page.keepPage = false;
            size_t taken = 0;  // bytes of pending laid out on this page so far
            bool holdsText = false;
            for (int32_t i = 0; i < kPageLines; ++i) {
                const PageLine& pageLine = page.lines[i];
                const int32_t consumed = pageLine.consumed - consumedBefore[i];
                // Lines that took nothing new on this pass belong to no part of this statement.
                if (consumed <= 0) continue;
                // The first line with new text on a pass opens a new page of the statement.
                if (!holdsText) ++statement.pages;
                holdsText = true;
                LintLine line;
                line.page = statement.pages;
                line.line = i + 1;
                // Maps the line's pending bytes back to text: with taken 10 and consumed 5, the
                // line spans text from origins[10] to origins[14] + 1. Bytes past the end of
                // origins map to the end of the text.
                line.start = taken < origins.size() ? origins[taken] : static_cast<int32_t>(text.size());
                const size_t last = taken + static_cast<size_t>(consumed) - 1;
                line.end = last < origins.size() ? origins[last] + 1 : static_cast<int32_t>(text.size());
                // The line already held text before this pass, so it continues it.
                line.continues = consumedBefore[i] > 0;
                line.text = pageLine.text;
                // The font follows message_'s italic state after the page is laid out.
                line.width = metrics_.width(message_.italic ? LintMetrics::Font::Italic : LintMetrics::Font::Text,
                                            pageLine.text);
                line.rubies = pageLine.rubies;
                // The ruby forms among this line's pending bytes are compared with the rubies the
                // layout actually placed.
                checkLine(index, text, line, pageLine, rubiesBefore[i],
                          rubyFormsIn(pending, taken, taken + static_cast<size_t>(consumed)));
                statement.lines.push_back(line);
                taken += static_cast<size_t>(consumed);
            }
            // Keeps origins[0] matching the first byte still pending.
            origins.erase(origins.begin(), origins.begin() + static_cast<std::ptrdiff_t>(std::min(taken, origins.size())));
            if (message_.pending.empty()) break;
            // Stops when a pass took nothing and left the page empty.
            if (message_.pending.size() == sizeBefore && !holdsText && page.allEmpty()) break;  // no progress
            clearMessagePage(message_);
        }
        statement.speaker = message_.speaker;
        // A kept page stays for the next statement with its reveal line stepped back by one;
        // otherwise the page and the speaker are cleared.
        if (statement.keepsPage) {
            if (message_.page.revealLine > 0) --message_.page.revealLine;
        } else {
            clearMessagePage(message_);
            message_.speaker.clear();
        }
        // A statement of several pages is reported at the byte where page 2 starts, with its first
        // six characters.
        if (statement.pages > 1) {
            const auto second = std::find_if(statement.lines.begin(), statement.lines.end(),
                                             [](const LintLine& l) { return l.page == 2; });
            const int32_t at = second != statement.lines.end() ? second->start : 0;
            add(index, at, "pages",
                "needs " + std::to_string(statement.pages) + " pages; page 2 starts at byte " + std::to_string(at) +
                    " with " + quoted(leadingChars(text.substr(static_cast<size_t>(at)), 6)),
                text);
        }
        report_.statements.push_back(std::move(statement));
    }

    void checkLine(int32_t index, std::string_view text, const LintLine& line, const PageLine& pageLine,
                   size_t rubiesBefore, int32_t forms) {
        // The room from the line's left edge to the window's buttons.
        const int32_t room = kLintButtonX - kLintLineX;
        if (line.width > room) {
            add(index, line.start, "line-width",
                "page " + std::to_string(line.page) + " line " + std::to_string(line.line) + " is " +
                    std::to_string(line.width) + " px wide and runs under the window's buttons (room: " +
                    std::to_string(room) + " px)",
                text);
        }
        // Only rubies placed on this pass; those from an earlier statement on a continued line are
        // excluded.
        const int32_t added = static_cast<int32_t>(pageLine.rubies.size() - rubiesBefore);
        if (forms > added) {
            // A full line and a base longer than a line are the two causes the message tells
            // apart.
            const bool full = static_cast<int32_t>(pageLine.rubies.size()) >= kMaxRubies;
            add(index, line.start, "ruby-dropped",
                std::to_string(forms - added) + (forms - added == 1 ? " ruby" : " rubies") + " on page " +
                    std::to_string(line.page) + " line " + std::to_string(line.line) +
                    (full ? " past the 32 a line holds: the base is shown without its ruby"
                          : " with a base longer than a line: the form is shown as plain text"),
                text);
        }
        // The rightmost ruby end so far, old rubies included, so a new ruby overlapping one from
        // an earlier pass is caught.
        int32_t previousEnd = -1;
        for (size_t r = 0; r < pageLine.rubies.size(); ++r) {
            const Ruby& ruby = pageLine.rubies[r];
            const int32_t width = metrics_.width(LintMetrics::Font::Ruby, ruby.text);
            const int32_t x = rubyX(ruby, width);
            // Only rubies placed on this pass are reported.
            if (r >= rubiesBefore) {
                if (x < 0 || x + width > kLintButtonX) {
                    add(index, line.start, "ruby",
                        "ruby " + quoted(ruby.text) + " over " + quoted(ruby.base) + " on page " +
                            std::to_string(line.page) + " line " + std::to_string(line.line) + " spans x " +
                            std::to_string(x) + ".." + std::to_string(x + width) +
                            ", past the window's text area (0.." + std::to_string(kLintButtonX) + ")",
                        text);
                } else if (x < previousEnd) {
                    add(index, line.start, "ruby",
                        "ruby " + quoted(ruby.text) + " over " + quoted(ruby.base) + " on page " +
                            std::to_string(line.page) + " line " + std::to_string(line.line) +
                            " overlaps the ruby before it by " + std::to_string(previousEnd - x) + " px",
                        text);
                }
            }
            previousEnd = std::max(previousEnd, x + width);
        }
    }

    const LintInput& input_;
    const LintSettings& settings_;
    LintMetrics& metrics_;
    LintReport& report_;
    MessageText message_;
    std::set<std::string> platesChecked_;  // a name's plate is reported once a script
};

// Keeps the first of any findings equal in string index, byte, kind and message, in their original
// order.
void dropRepeats(std::vector<LintFinding>& findings) {
    std::set<std::tuple<int32_t, int32_t, std::string, std::string>> seen;
    std::vector<LintFinding> kept;
    for (LintFinding& f : findings) {
        if (seen.insert({f.stringIndex, f.byte, f.kind, f.message}).second) kept.push_back(std::move(f));
    }
    findings = std::move(kept);
}

}  // namespace

// Counts the characters that start before byte, one-based: in "ab" followed by a two-byte
// character, byte 2 is column 3, and byte 3, inside that character, is column 4.
int32_t gbkColumn(std::string_view gbk, size_t byte) {
    int32_t column = 1;
    for (size_t at = 0; at < byte && at < gbk.size(); at += static_cast<size_t>(gbkCharBytes(gbk, at))) ++column;
    return column;
}

LintReport lintScript(const LintInput& input, const LintSettings& settings, LintMetrics& metrics) {
    LintReport report;
    report.name = input.name;
    report.path = input.path;
    report.fromText = input.fromText;
    ScbScript script;
    std::string error;
    // A script that does not parse gives a report with only its error: the input's findings are
    // not copied.
    if (!parseScb(input.script, script, &error)) {
        report.error = error;
        return report;
    }
    // Findings from the text input (format and conversion) come first; the linter appends its own.
    report.findings = input.findings;
    ScriptLinter linter(input, settings, metrics, report);
    const std::span<const uint8_t> code = script.code();
    // Only the first missing string sets the report's error; the instruction is skipped and the
    // walk goes on.
    const auto stringAt = [&](uint16_t index, std::string_view& text) {
        const std::optional<std::string_view> found = script.string(index);
        if (!found) {
            if (report.error.empty())
                report.error = "string " + std::to_string(index) + " that the code uses lies outside the script";
            return false;
        }
        text = *found;
        return true;
    };
    Instruction instruction;
    for (uint32_t offset = 0; offset < code.size();) {
        if (!decodeInstruction(code, offset, instruction)) {
            ++offset;  // not code: the disassembler shows such bytes as data and goes on
            continue;
        }
        offset += instruction.length;
        std::string_view text;
        if (instruction.opcode == kOpText) {
            // Operand 0 of a text instruction is the string index.
            if (stringAt(instruction.operands[0].value, text)) linter.textStatement(instruction.operands[0].value, text);
        } else if (instruction.opcode == kOpChoice) {
            // Choice operands are read in pairs from operand 1, the first of each pair being a
            // string index: with five operands, indices come from operands 1 and 3.
            for (size_t i = 1; i + 1 < instruction.operands.size(); i += 2) {
                const uint16_t index = instruction.operands[i].value;
                if (stringAt(index, text)) linter.choice(index, text);
            }
        } else if (instruction.opcode == kOpLoadScript || instruction.opcode == kOpEndScript) {
            // Loading or ending a script resets the message window.
            linter.sceneEnd();
        }
    }
    dropRepeats(report.findings);
    // A stable sort by string index and byte: findings at the same byte keep their order of
    // discovery, and whole-statement findings (byte -1) come before those at a byte of the same
    // string.
    std::stable_sort(report.findings.begin(), report.findings.end(), [](const LintFinding& a, const LintFinding& b) {
        return std::tie(a.stringIndex, a.byte) < std::tie(b.stringIndex, b.byte);
    });
    return report;
}

namespace {

// Decodes one UTF-8 character at text[at]: its length, or 0 when the bytes are not UTF-8.
size_t utf8Length(std::string_view text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte picks the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4; any
    // other byte of 0x80 or above gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // Each continuation byte must be 10xxxxxx.
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    return length;
}

// A UTF-8 line in GBK; what GBK cannot hold becomes "？" and a finding.
std::string lineToGbk(std::string_view line, int32_t lineNumber, std::vector<LintFinding>& findings) {
    std::string gbk;
    // The whole line converts at once in the common case; otherwise it is redone one character at
    // a time.
    if (utf8ToGbk(line, gbk)) return gbk;
    gbk.clear();
    int32_t column = 1;
    // Columns count characters, one per iteration; each bad byte or unconvertible character gives
    // one finding and a two-byte "？" in its place.
    for (size_t at = 0; at < line.size(); ++column) {
        const size_t length = utf8Length(line, at);
        LintFinding finding;
        finding.stringIndex = lineNumber - 1;
        finding.textLine = lineNumber;
        finding.column = column;
        if (length == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(line[at]));
            finding.kind = "not-utf8";
            finding.message = std::string("byte ") + hex + " is not UTF-8 text";
            findings.push_back(finding);
            gbk += kGbkQuestionMark;
            at += 1;
            continue;
        }
        std::string one;
        if (utf8ToGbk(line.substr(at, length), one)) {
            gbk += one;
        } else {
            finding.kind = "not-gbk";
            finding.message = "\"" + std::string(line.substr(at, length)) + "\" cannot be written in GBK";
            findings.push_back(finding);
            gbk += kGbkQuestionMark;
        }
        at += length;
    }
    return gbk;
}

}  // namespace

bool lintInputFromText(const std::string& name, const std::string& textPath, std::string_view text,
                       std::span<const uint8_t> script, bool utf8, LintInput& input, std::string& error) {
    // Resets the input, so nothing from an earlier call survives.
    input = LintInput{};
    input.name = name;
    input.path = textPath;
    input.fromText = true;
    // Format problems become findings at their first text line.
    for (const TextFormatProblem& problem : textFormatProblems(text, utf8)) {
        LintFinding finding;
        finding.kind = "text-format";
        finding.textLine = static_cast<int32_t>(problem.firstLine);
        finding.message = problem.message;
        input.findings.push_back(finding);
    }
    std::string body(text);
    // The UTF-8 byte-order mark is removed only in UTF-8 mode.
    if (utf8 && body.starts_with("\xEF\xBB\xBF")) body.erase(0, 3);
    std::vector<std::string> lines = splitTextLines(body);
    if (utf8) {
        // Each line is converted on its own, so a finding carries its one-based line number.
        for (size_t i = 0; i < lines.size(); ++i) lines[i] = lineToGbk(lines[i], static_cast<int32_t>(i + 1), input.findings);
    }
    ScbScript parsed;
    if (!parseScb(script, parsed, &error)) return false;
    const ScbHeader& header = parsed.header;
    // The old script's strings, kept for checkSpeaker; a string that cannot be read becomes empty.
    for (uint32_t i = 0; i < header.stringCount; ++i) input.originals.emplace_back(parsed.string(i).value_or(""));
    // scbinsert steps over one NUL-terminated run of the old script for each string.
    const size_t afterCode = kScbHeaderSize + header.codeSize;
    // Counts the zero bytes from the end of the code to the end of the script; fewer than the
    // string count means the pool ends early.
    if (static_cast<size_t>(std::count(script.begin() + static_cast<std::ptrdiff_t>(afterCode), script.end(), 0)) <
        header.stringCount) {
        error = "the script's string pool ends before its last string";
        return false;
    }
    // Too few lines: the finding names the shortfall and the lines are padded with empty strings,
    // so the rebuild gets one line per string.
    if (lines.size() < header.stringCount) {
        LintFinding finding;
        finding.kind = "text-lines";
        finding.message = std::to_string(header.stringCount - lines.size()) + " of " +
                          std::to_string(header.stringCount) + " lines missing: the script has " +
                          std::to_string(header.stringCount) + " strings, the text " + std::to_string(lines.size()) +
                          " lines (scbinsert refuses it)";
        input.findings.push_back(finding);
        lines.resize(header.stringCount);
    } else if (lines.size() > header.stringCount) {
        LintFinding finding;
        finding.kind = "text-lines";
        finding.textLine = static_cast<int32_t>(header.stringCount) + 1;
        finding.message = std::to_string(lines.size()) + " lines for " + std::to_string(header.stringCount) +
                          " strings: " + std::to_string(lines.size() - header.stringCount) +
                          " too many (a stray line break shifts every later string; scbinsert refuses it)";
        input.findings.push_back(finding);
        lines.resize(header.stringCount);
    }
    // The rebuild loads these lines as the script's new strings.
    const ScriptRebuild rebuilt = rebuildScriptStrings(
        script,
        [&](std::vector<std::string>& loaded) {
            loaded = lines;
            return true;
        },
        false);
    // Each changed name becomes a finding at its string's text line.
    for (const NameChange& change : rebuilt.nameChanges) {
        LintFinding finding;
        finding.kind = "name";
        finding.stringIndex = static_cast<int32_t>(change.index);
        finding.textLine = static_cast<int32_t>(change.index) + 1;
        finding.message = "a " + std::string(change.use) + " name, \"" + visibleText(gbkAsUtf8(change.before)) +
                          "\" in the script but \"" + visibleText(gbkAsUtf8(change.after)) +
                          "\" in the text: names stay as they are (scbinsert refuses it)";
        input.findings.push_back(finding);
    }
    // Changed names alone still let the lint go on with the rebuilt script; any other failure ends
    // it with an error.
    if (rebuilt.failure != ScriptRebuild::Failure::None && rebuilt.failure != ScriptRebuild::Failure::NamesChanged) {
        error = rebuilt.failure == ScriptRebuild::Failure::FewerLines ? "the script's strings are damaged"
                                                                      : "the script is shorter than its code";
        return false;
    }
    // The rebuilt script replaces the input's script, so lintScript checks the text's strings.
    input.script = rebuilt.output;
    return true;
}

std::string gbkAsUtf8(std::string_view gbk, BadByteStyle style) {
    std::string utf8;
    // Text that converts whole is returned as is.
    if (gbkToUtf8(gbk, utf8)) return utf8;
    // Damaged text: what converts, and a stand-in for each byte that does not.
    utf8.clear();
    for (size_t at = 0; at < gbk.size();) {
        const int32_t bytes = gbkCharBytes(gbk, at);
        std::string part;
        // One character at a time: each that converts is kept.
        if (gbkToUtf8(gbk.substr(at, static_cast<size_t>(bytes)), part)) {
            utf8 += part;
            at += static_cast<size_t>(bytes);
            continue;
        }
        if (style == BadByteStyle::Hex) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(gbk[at]));
            utf8 += hex;
        } else {
            utf8 += "\xEF\xBF\xBD";  // U+FFFD
        }
        // A bad byte advances one byte only, so the next byte is tried as the start of a
        // character.
        at += 1;
    }
    return utf8;
}
