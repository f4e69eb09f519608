// Message text as pages: escapes, the speaker match, line breaking, rubies and the reveal.
#include "text/text_layout.h"

#include <algorithm>

#include "text/codepage.h"

bool PageText::allEmpty() const {
    for (const PageLine& line : lines) {
        if (!line.text.empty()) return false;
    }
    return true;
}

int32_t gbkCharBytes(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    if (isGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) return 2;
    return 1;
}

bool charInTable(std::string_view table, std::string_view text, size_t at) {
    if (gbkCharBytes(text, at) != 2) return false;
    for (size_t i = 0; i + 1 < table.size(); i += 2) {
        if (table[i] == text[at] && table[i + 1] == text[at + 1]) return true;
    }
    return false;
}

AppendResult appendStatementText(std::string& pending, std::string_view text, std::vector<int32_t>* origins) {
    AppendResult result;
    pending.reserve(pending.size() + text.size());
    const auto keep = [&](size_t from, size_t count) {
        count = std::min(count, text.size() - from);
        pending.append(text.substr(from, count));
        if (origins) {
            for (size_t i = 0; i < count; ++i) origins->push_back(static_cast<int32_t>(from + i));
        }
    };
    size_t at = 0;
    while (at < text.size()) {
        const int32_t bytes = gbkCharBytes(text, at);
        if (bytes == 1 && text[at] == '\\' && at + 1 < text.size()) {
            const char letter = text[at + 1];
            if (letter == 'I' || letter == 'i') {
                result.italic = true;
                at += 2;
                continue;
            }
            if (letter == 'V' || letter == 'v') {
                result.voiceContinue = true;
                at += 2;
                continue;
            }
            // Kept for the layout: the backslash and the whole character after it.
            const int32_t next = gbkCharBytes(text, at + 1);
            keep(at, 1 + static_cast<size_t>(next));
            at += 1 + static_cast<size_t>(next);
            continue;
        }
        keep(at, static_cast<size_t>(bytes));
        at += static_cast<size_t>(bytes);
    }
    return result;
}

int32_t matchSpeaker(std::string_view text, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() || text.size() < name.size() + kOpenQuote.size()) continue;
        if (text.substr(0, name.size()) == name && text.substr(name.size(), kOpenQuote.size()) == kOpenQuote) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// An unclosed form never reads past the end.
size_t parseRubyForm(std::string_view text, std::string_view* base, std::string_view* ruby) {
    if (text.empty() || text[0] != '(') return 0;
    size_t at = 1;
    size_t comma = 0;
    while (at < text.size()) {
        const int32_t bytes = gbkCharBytes(text, at);
        if (bytes == 1) {
            if (text[at] == ')') {
                if (comma == 0) return 0;
                *base = text.substr(1, comma - 1);
                *ruby = text.substr(comma + 1, at - comma - 1);
                return at + 1;
            }
            if (text[at] == ',' && comma == 0) comma = at;
        }
        at += static_cast<size_t>(bytes);
    }
    return 0;
}

namespace {

// A line holding nothing but its indent takes any item, so that text which can never fit the
// rules (a run of no-line-start characters longer than a line, a huge ruby base) still moves on
// instead of breaking empty lines for ever.
bool lineIsFresh(const PageLine& line) { return line.text.empty() || line.text == kIndent; }

// A byte of a Latin word under word wrap ("(" may open a ruby and a backslash an escape, so both
// end a word).
bool isWordByte(char c) { return c > ' ' && c < 0x7f && c != '\\' && c != '('; }

int32_t wordBytes(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && isWordByte(text[end])) ++end;
    return static_cast<int32_t>(end - at);
}

}  // namespace

void layoutPage(PageText& page, std::string& pending, bool speakerSet, bool latinWordWrap) {
    const std::string_view all = pending;
    size_t at = 0;
    bool inWord = false;  // the last item placed was a byte of a Latin word
    while (at < all.size() && page.layoutLine < kPageLines) {
        PageLine& line = page.lines[page.layoutLine];
        const size_t itemStart = at;
        std::string_view rest = all.substr(at);
        if (line.text.empty() && speakerSet && !rest.starts_with(kOpenQuote) && !rest.starts_with(kIndent)) {
            line.text.append(kIndent);
        }
        bool breakRequested = false;
        bool breakEscape = false;  // an N escape: the next line keeps its spaces
        bool placedWordByte = false;
        bool literal = false;  // the character after a dropped backslash
        bool place = true;
        if (rest[0] == '\\') {
            const char letter = rest.size() > 1 ? rest[1] : '\0';
            place = false;
            if (letter == 'K' || letter == 'k') {
                page.keepPage = true;
                at += 2;
            } else if (letter == 'N' || letter == 'n') {
                breakRequested = true;
                breakEscape = true;
                at += 2;
            } else {
                at += 1;  // dropped; what follows is laid out as a plain character
                literal = true;
                place = at < all.size();
                rest = all.substr(at);
            }
        }
        if (place) {
            std::string_view base;
            std::string_view rubyText;
            const int32_t bytes = gbkCharBytes(all, at);
            size_t form = 0;
            if (!literal && rest[0] == '(') form = parseRubyForm(rest, &base, &rubyText);
            const int32_t baseBytes = static_cast<int32_t>(base.size());
            if (form != 0 && line.length() + baseBytes > kLineHardLimit && lineIsFresh(line)) {
                form = 0;  // can never fit: shown as its plain characters
            }
            if (form != 0) {
                if (line.length() + baseBytes <= kLineHardLimit) {
                    // Past the last record the base is still laid out, as plain text.
                    if (static_cast<int32_t>(line.rubies.size()) < kMaxRubies) {
                        line.rubies.push_back(
                            Ruby{line.length(), baseBytes, std::string(base), std::string(rubyText)});
                    }
                    line.text.append(base);
                    at += form;
                } else {
                    breakRequested = true;
                }
            } else if (bytes == 2) {
                int32_t run = 0;
                for (size_t p = at + 2; charInTable(kNoLineStart, all, p); p += 2) run += 2;
                // A run that could not share even an empty line with its character (the next
                // line, indented when it would begin with this character) is not waited for.
                const bool nextIndented =
                    speakerSet && !rest.starts_with(kOpenQuote) && !rest.starts_with(kIndent);
                const int32_t emptyLine = nextIndented ? static_cast<int32_t>(kIndent.size()) : 0;
                if (emptyLine + run > kLineSoftLimit) run = 0;
                if (line.length() + run <= kLineSoftLimit || lineIsFresh(line)) {
                    line.text.append(all.substr(at, 2));
                    at += 2;
                } else {
                    breakRequested = true;
                }
            } else {
                const bool wordByte = latinWordWrap && !literal && isWordByte(all[at]);
                if (wordByte && !inWord && !lineIsFresh(line)) {
                    // A word starts: it goes down whole unless even an empty line cannot hold it.
                    const int32_t word = wordBytes(all, at);
                    const int32_t emptyLine = speakerSet ? static_cast<int32_t>(kIndent.size()) : 0;
                    if (line.length() + word > kLineSoftLimit && emptyLine + word <= kLineSoftLimit) {
                        breakRequested = true;
                    }
                }
                if (!breakRequested) {
                    line.text.push_back(all[at]);
                    at += 1;
                    placedWordByte = wordByte;
                }
            }
        }
        inWord = placedWordByte;
        line.consumed += static_cast<int32_t>(at - itemStart);
        if (at < all.size()) {
            const bool nextNoStart = charInTable(kNoLineStart, all, at);
            if ((line.length() >= kLineSoftLimit && !nextNoStart) || line.length() >= kLineHardLimit ||
                breakRequested) {
                ++page.layoutLine;
                inWord = false;
                if (latinWordWrap && !breakEscape) {
                    // The spaces where the line was broken end it instead of starting the next.
                    const size_t spaces = at;
                    while (at < all.size() && all[at] == ' ') ++at;
                    line.consumed += static_cast<int32_t>(at - spaces);
                    line.spaceDropped = at != spaces;
                }
            }
        }
    }
    pending.erase(0, at);
}

AppendResult appendMessageText(MessageText& text, std::string_view statement, std::vector<int32_t>* origins) {
    const AppendResult appended = appendStatementText(text.pending, statement, origins);
    if (appended.italic) text.italic = true;
    return appended;
}

bool layoutMessagePage(MessageText& text, const std::vector<std::string>& speakers, bool latinWordWrap) {
    bool speakerSet = false;
    if (text.speaker.empty() && text.page.lines[0].text.empty()) {
        const int32_t found = matchSpeaker(text.pending, speakers);
        if (found >= 0) {
            text.speaker = speakers[static_cast<size_t>(found)];
            text.pending.erase(0, text.speaker.size());
            speakerSet = true;
        }
    }
    layoutPage(text.page, text.pending, !text.speaker.empty(), latinWordWrap);
    return speakerSet;
}

void clearMessagePage(MessageText& text) {
    text.page = PageText{};
    text.italic = false;
}

bool allRevealed(const PageText& page) {
    for (const PageLine& line : page.lines) {
        if (line.revealed != line.length()) return false;
    }
    return true;
}

bool revealStep(PageText& page, bool instant) {
    if (allRevealed(page)) return false;
    if (instant) {
        for (PageLine& line : page.lines) line.revealed = line.length();
        return true;
    }
    // Lines with nothing left (a blank line between breaks) are passed over.
    while (page.revealLine < kPageLines &&
           page.lines[page.revealLine].revealed >= page.lines[page.revealLine].length()) {
        ++page.revealLine;
    }
    if (page.revealLine >= kPageLines) {
        // Text above the reveal line that was never revealed (cannot happen through layoutPage).
        for (PageLine& line : page.lines) line.revealed = line.length();
        return true;
    }
    PageLine& line = page.lines[page.revealLine];
    for (;;) {
        const size_t at = static_cast<size_t>(line.revealed);
        const bool withNext = charInTable(kRevealWithNext, line.text, at);
        line.revealed += gbkCharBytes(line.text, at);
        if (line.revealed >= line.length()) {
            ++page.revealLine;
            break;
        }
        if (!withNext) break;
    }
    return true;
}

std::string pageText(const PageText& page) {
    std::string text;
    for (const PageLine& line : page.lines) {
        std::string_view part = line.text;
        if (part.starts_with(kIndent)) part.remove_prefix(kIndent.size());
        text.append(part);
        if (line.spaceDropped) text.push_back(' ');
    }
    return text;
}
