// The game's text as PO catalogues: template entries of a script and translations put back.
#include "tools/gametext/catalogue.h"

#include <charconv>
#include <set>

#include "text/text_layout.h"
#include "text/codepage.h"

namespace {

constexpr uint8_t kOpText = 0;
constexpr uint8_t kOpVoice = 20;
constexpr uint8_t kOpChoice = 27;
constexpr size_t kNeighbourChars = 40;  // how much of the previous and next line a comment quotes

// Parses the raw bytes of one script; parseScb is handed error so that a failure can be reported
// to the caller with its reason.
bool readScript(const GameScript& input, ScbScript& script, std::string& error) {
    if (!parseScb(input.bytes, script, &error)) return false;
    return true;
}

// An index the script cannot resolve comes back as an empty string, so callers handle it the same
// way as an empty text; exportScript, for example, skips both.
std::string stringOf(const ScbScript& script, uint32_t index) {
    const std::optional<std::string_view> text = script.string(index);
    return text ? std::string(*text) : std::string();
}

// Every string of a script as UTF-8, converted in one pass (a conversion per string costs more
// than the rest of an export); strings that are not GBK fall back to one conversion each.
std::vector<std::string> stringsAsMsgids(const std::vector<std::string>& gbk, std::vector<bool>& lossy) {
    // Each string is followed by a NUL, so the converted text can be cut back into pieces that
    // line up one to one with the input strings.
    std::string joined;
    for (const std::string& text : gbk) {
        joined += text;
        joined += '\0';
    }
    std::vector<std::string> utf8;
    lossy.assign(gbk.size(), false);
    std::string converted;
    if (gbkToUtf8(joined, converted)) {
        size_t start = 0;
        // Collects at most gbk.size() pieces. If fewer NULs come back, the count check below
        // fails. For example, "a", "" and "b" join to "a\0\0b\0" and split back into exactly three
        // pieces.
        for (size_t end; utf8.size() < gbk.size() && (end = converted.find('\0', start)) != std::string::npos; start = end + 1)
            utf8.push_back(converted.substr(start, end - start));
        // Only a complete set of pieces is used. Otherwise the partial list is dropped, and lossy
        // stays all false until the per-string pass sets it.
        if (utf8.size() == gbk.size()) return utf8;
        utf8.clear();
    }
    // Per-string fallback: gbkToMsgid converts each string on its own and reports which ones held
    // bytes that are not GBK, so the export can add a note to those entries.
    for (size_t i = 0; i < gbk.size(); ++i) {
        bool bad = false;
        utf8.push_back(gbkToMsgid(gbk[i], &bad));
        lossy[i] = bad;
    }
    return utf8;
}

std::vector<std::string> allStrings(const ScbScript& script) {
    std::vector<std::string> strings;
    strings.reserve(script.header.stringCount);
    for (uint32_t i = 0; i < script.header.stringCount; ++i) strings.push_back(stringOf(script, i));
    return strings;
}

// The first characters of a line, for the previous/next comments.
std::string shortened(const std::string& utf8) {
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). A line
    // of 45 three-byte characters keeps its first 40 characters (120 bytes) plus "…". A line of
    // exactly 40 characters reaches the end and is returned whole, with no ellipsis.
    size_t chars = 0, at = 0;
    while (at < utf8.size() && chars < kNeighbourChars) {
        ++at;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
        ++chars;
    }
    return at < utf8.size() ? utf8.substr(0, at) + "…" : utf8;
}

// What the escapes and rubies of a text do, one comment each, in order of first appearance.
std::vector<std::string> escapeNotes(std::string_view gbk) {
    // seen holds the escape or ruby form as written, so a repeated \N yields one note. The switch
    // compares the letter in upper case, so \n and \N share a description but still get a note
    // each.
    std::vector<std::string> notes;
    std::set<std::string> seen;
    const auto note = [&](const std::string& key, std::string text) {
        if (seen.insert(key).second) notes.push_back(std::move(text));
    };
    for (size_t at = 0; at < gbk.size();) {
        const int32_t bytes = gbkCharBytes(gbk, at);
        // A backslash counts only when it stands as a one-byte character, so a trailing byte of a
        // two-byte GBK character is never taken for an escape. A backslash at the very end of the
        // text is left as ordinary text.
        if (bytes == 1 && gbk[at] == '\\' && at + 1 < gbk.size()) {
            // The width of the character after the backslash, so an escaped two-byte character is
            // skipped whole: the backslash plus two bytes advances at by 3.
            const size_t next = static_cast<size_t>(gbkCharBytes(gbk, at + 1));
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(gbk[at + 1])));
            const std::string escape = "\\" + gbkToMsgid(gbk.substr(at + 1, next));
            switch (letter) {
                case 'N': note(escape, escape + ": line break in the message window"); break;
                case 'K': note(escape, escape + ": keep the page: the next statement continues on it without a click"); break;
                case 'I': note(escape, escape + ": italic from here to the end of the page"); break;
                case 'V': note(escape, escape + ": the voice goes on playing into the next statement"); break;
                default: note(escape, escape + ": the backslash is dropped and the character after it shown"); break;
            }
            at += 1 + next;
            continue;
        }
        if (bytes == 1 && gbk[at] == '(') {
            std::string_view base, ruby;
            // A '(' starts a ruby only when parseRubyForm returns a nonzero length. Otherwise the
            // bracket falls through and is stepped over like any other character.
            const size_t length = parseRubyForm(gbk.substr(at), &base, &ruby);
            if (length > 0) {
                const std::string form = gbkToMsgid(gbk.substr(at, length));
                note(form, form + ": ruby \"" + gbkToMsgid(ruby) + "\" shown small above \"" + gbkToMsgid(base) +
                               "\" (keep the form (base,ruby) with ASCII brackets and comma)");
                at += length;
                continue;
            }
        }
        // Steps over a whole GBK character, so the tests above only ever look at character
        // boundaries.
        at += static_cast<size_t>(bytes);
    }
    return notes;
}

}  // namespace

std::vector<ShownString> shownStrings(const ScbScript& script, const std::vector<std::string>& speakers) {
    std::vector<ShownString> shown;
    std::map<uint16_t, size_t> position;  // string index -> entry in shown
    std::vector<uint16_t> order;          // the shown statements in code order, repeats included
    // code is walked once from the start. voice carries a VOICE statement's string forward to the
    // statement that follows it.
    const std::span<const uint8_t> code = script.code();
    std::string voice;
    Instruction instruction;
    // Every showing is appended to order, but an entry is created only the first time an index
    // appears. Later showings only raise uses, so the first showing's choice position, voice and
    // speaker are the ones kept.
    const auto add = [&](uint16_t index, bool choice, int32_t option, int32_t options, const std::string& voiceName) {
        order.push_back(index);
        const auto [it, inserted] = position.emplace(index, shown.size());
        if (!inserted) {
            ++shown[it->second].uses;
            return;
        }
        ShownString entry;
        entry.index = index;
        entry.choice = choice;
        entry.option = option;
        entry.options = options;
        entry.voice = voiceName;
        // Only TEXT strings are matched against the speaker names; a choice option never gets a
        // speaker.
        if (!choice) {
            const std::string text = stringOf(script, index);
            const int32_t speaker = matchSpeaker(text, speakers);
            if (speaker >= 0) entry.speaker = speakers[static_cast<size_t>(speaker)];
        }
        shown.push_back(std::move(entry));
    };
    for (uint32_t offset = 0; offset < code.size();) {
        // Bytes that do not decode are stepped over one at a time. The pending voice is dropped so
        // it cannot attach to a TEXT found after the gap.
        if (!decodeInstruction(code, offset, instruction)) {
            ++offset;
            voice.clear();
            continue;
        }
        offset += instruction.length;
        // A voice is kept only until the next decoded statement: every other statement clears it
        // at the bottom of the loop. It therefore reaches a TEXT only when that TEXT directly
        // follows the VOICE.
        if (instruction.opcode == kOpVoice) {
            voice = stringOf(script, instruction.operands[0].value);
            continue;
        }
        if (instruction.opcode == kOpText) {
            add(instruction.operands[0].value, false, 0, 0, voice);
        } else if (instruction.opcode == kOpChoice) {
            // The option strings sit at the odd operand positions. With 6 operands there are 3
            // options: positions 1, 3 and 5 become options 1, 2 and 3, since i / 2 + 1 gives 1, 2
            // and 3.
            const int32_t options = static_cast<int32_t>(instruction.operands.size() / 2);
            for (size_t i = 1; i < instruction.operands.size(); i += 2)
                add(instruction.operands[i].value, true, static_cast<int32_t>(i / 2 + 1), options, "");
        }
        voice.clear();
    }
    // Neighbours: the statements shown before and after the first showing of each string.
    std::set<uint16_t> placed;
    // order holds repeats, so placed lets only the first showing set the neighbours. For example,
    // order 5, 7, 5, 9 gives 5 no previous and next 7, gives 7 previous 5 and next 5, skips the
    // second 5, and gives 9 previous 5.
    for (size_t i = 0; i < order.size(); ++i) {
        if (!placed.insert(order[i]).second) continue;
        // Every index in order went through add, so position already holds it and this lookup
        // inserts nothing.
        ShownString& entry = shown[position[order[i]]];
        if (i > 0) entry.previous = order[i - 1];
        if (i + 1 < order.size()) entry.next = order[i + 1];
    }
    return shown;
}

std::string entryContext(std::string_view scriptName, uint32_t index) {
    return std::string(scriptName) + ":" + std::to_string(index);
}

// Splits at the last colon, so "a:b.scb:12" gives "a:b.scb" and 12. An empty name, an empty
// number, a sign, trailing characters or a value too large for uint32_t all give false, and
// scriptName is assigned only on success.
bool splitContext(std::string_view context, std::string& scriptName, uint32_t& index) {
    const size_t colon = context.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == context.size()) return false;
    const char* first = context.data() + colon + 1;
    const char* last = context.data() + context.size();
    const auto [end, problem] = std::from_chars(first, last, index);
    if (problem != std::errc() || end != last) return false;
    scriptName.assign(context.substr(0, colon));
    return true;
}

std::string gbkToMsgid(std::string_view gbk, bool* lossy) {
    std::string utf8;
    // Fast path: text that converts as a whole is returned unchanged, and lossy is set false.
    if (gbkToUtf8(gbk, utf8)) {
        if (lossy) *lossy = false;
        return utf8;
    }
    if (lossy) *lossy = true;
    utf8.clear();
    // Fallback: each code point from gbkToUtf32 is encoded by hand as 1 to 4 UTF-8 bytes. For
    // example, U+4E2D lies between 0x800 and 0x10000 and becomes E4 B8 AD.
    for (const char32_t c : gbkToUtf32(gbk)) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

PoEntry templateHeader(std::string_view title) {
    // The msgid is left empty and the entry is flagged fuzzy, with placeholder fields. The charset
    // is UTF-8, which readPo's header check accepts.
    PoEntry header;
    header.translatorComments.push_back("Translation template of the game's text: " + std::string(title) + ".");
    header.translatorComments.push_back("Each message is one string of a script, named by its context SCRIPT:INDEX.");
    header.flags.push_back("fuzzy");
    header.str =
        "Project-Id-Version: PACKAGE VERSION\n"
        "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
        "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
        "Language-Team: LANGUAGE <LL@li.org>\n"
        "Language: \n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: 8bit\n";
    return header;
}

bool exportScript(const GameScript& input, const std::vector<std::string>& speakers, std::vector<PoEntry>& entries,
                  std::string& error) {
    ScbScript script;
    if (!readScript(input, script, error)) return false;
    // The raw GBK strings are kept next to the UTF-8 ones because escapeNotes reads escapes and
    // rubies from the GBK bytes.
    const std::vector<std::string> strings = allStrings(script);
    std::vector<bool> lossyStrings;
    const std::vector<std::string> utf8 = stringsAsMsgids(strings, lossyStrings);
    // Neighbours are int32_t with -1 meaning none. A negative or out-of-range index quotes an
    // empty text.
    const auto utf8Of = [&](int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < utf8.size() ? utf8[static_cast<size_t>(index)] : std::string();
    };
    for (const ShownString& shown : shownStrings(script, speakers)) {
        // A TEXT operand may name an index past the string table. Such indexes and empty strings
        // get no entry.
        if (shown.index >= strings.size() || strings[shown.index].empty()) continue;  // nothing to translate
        const std::string& text = strings[shown.index];
        PoEntry entry;
        const bool lossy = lossyStrings[shown.index];
        // The msgid is the whole string converted by stringsAsMsgids. importScript converts the
        // script's strings the same way and requires the two to match.
        entry.id = utf8[shown.index];
        entry.context = entryContext(input.name, shown.index);
        auto& notes = entry.extractedComments;
        if (shown.choice) {
            notes.push_back("choice option " + std::to_string(shown.option) + " of " + std::to_string(shown.options) +
                            " (one line in the choice box)");
        }
        if (!shown.speaker.empty()) {
            notes.push_back("speaker: " + gbkToMsgid(shown.speaker) +
                            " (the name before 「 puts it on the name plate; it must stay as the story data has it)");
        }
        if (!shown.voice.empty()) notes.push_back("voice: " + gbkToMsgid(shown.voice));
        if (shown.uses > 1) notes.push_back("shown by " + std::to_string(shown.uses) + " statements");
        if (shown.previous >= 0) notes.push_back("previous: " + shortened(utf8Of(shown.previous)));
        if (shown.next >= 0) notes.push_back("next: " + shortened(utf8Of(shown.next)));
        for (std::string& note : escapeNotes(text)) notes.push_back(std::move(note));
        if (lossy) notes.push_back("the original holds bytes that are not GBK; they show as U+FFFD");
        entries.push_back(std::move(entry));
    }
    return true;
}

// Runs in four stages: filter the entries, convert every accepted translation to GBK, put them
// into the strings, then rebuild the script only if something changed. Any error stops before the
// strings are touched.
bool importScript(const GameScript& input, const std::map<uint32_t, Translation>& translations, ImportResult& result,
                  std::vector<ImportProblem>& problems) {
    // result is reset, so applied and changed count only this call.
    result = ImportResult{};
    ScbScript script;
    std::string error;
    if (!readScript(input, script, error)) {
        problems.push_back({input.path, 0, 0, "not a script: " + error});
        return false;
    }
    // Speaker names are not needed here, only which indexes a statement shows, so the list passed
    // in is empty.
    std::vector<bool> shown(script.header.stringCount, false);
    for (const ShownString& string : shownStrings(script, {}))
        if (string.index < shown.size()) shown[string.index] = true;
    result.strings = allStrings(script);
    std::vector<bool> lossy;
    // Converted exactly as exportScript converts them, so an unchanged msgid compares equal byte
    // for byte.
    const std::vector<std::string> originals = stringsAsMsgids(result.strings, lossy);

    bool failed = false;
    std::vector<std::pair<uint32_t, const Translation*>> pending;  // translations to put in
    for (const auto& item : translations) {
        // Named outside the binding: a lambda can't capture a structured binding in clang 14.
        const uint32_t index = item.first;
        const Translation& translation = item.second;
        const PoEntry& entry = *translation.entry;
        // Obsolete, fuzzy and untranslated entries keep the original text silently, without a
        // warning.
        if (entry.obsolete || entry.fuzzy() || entry.str.empty()) continue;
        const std::string& poPath = translation.poPath;
        const auto warn = [&](std::string message) {
            problems.push_back({poPath, entry.line, 1, std::move(message), false, static_cast<int32_t>(index)});
        };
        // A warning only: failed stays false, so the other translations still go in.
        if (index >= shown.size() || !shown[index]) {
            warn(input.name + " shows no string " + std::to_string(index) + "; the entry is left out");
            continue;
        }
        if (originals[index] != entry.id) {
            warn("the msgid is no longer the text of " + *entry.context +
                 "; the entry is left out (merge the catalogue with the new template: msgmerge)");
            continue;
        }
        // A translation equal to its msgid keeps the original bytes. Converting it back could fail
        // or alter the text where the original was lossy.
        if (entry.str == entry.id) continue;  // the original bytes stay, even where they are not GBK
        // Either "\r" or "\n" is refused. locateInStr turns the decoded offset of the first one
        // into the .po line and column.
        const size_t lineBreak = entry.str.find_first_of("\r\n");
        if (lineBreak != std::string::npos) {
            ImportProblem problem{translation.poPath, 0, 0, "a line break in the translation; the message window breaks lines at \\N",
                                  true, static_cast<int32_t>(index)};
            locateInStr(*translation.catalogue, entry, lineBreak, problem.line, problem.column);
            problems.push_back(std::move(problem));
            failed = true;
            continue;
        }
        // pending holds pointers into translations, which the caller keeps alive for this call.
        pending.push_back({index, &translation});
    }
    // The translations in one conversion; when one of them is not GBK, each on its own to name it.
    std::string joined;
    for (const auto& [index, translation] : pending) {
        joined += translation->entry->str;
        joined += '\0';
    }
    std::string converted;
    std::vector<std::string> gbkTexts;
    if (utf8ToGbk(joined, converted)) {
        size_t start = 0;
        // The NUL-splitting method of stringsAsMsgids. A failed conversion leaves gbkTexts short
        // and falls through to the per-entry pass.
        for (size_t end; gbkTexts.size() < pending.size() && (end = converted.find('\0', start)) != std::string::npos; start = end + 1)
            gbkTexts.push_back(converted.substr(start, end - start));
    }
    if (gbkTexts.size() != pending.size()) {
        gbkTexts.assign(pending.size(), std::string());
        for (size_t i = 0; i < pending.size(); ++i) {
            const Translation& translation = *pending[i].second;
            const PoEntry& entry = *translation.entry;
            size_t failedAt = 0;
            // failedAt is the offset in the UTF-8 msgstr where GBK conversion stopped; it is used
            // for both the quoted text and the location.
            if (utf8ToGbk(entry.str, gbkTexts[i], &failedAt)) continue;
            // Extends over the continuation bytes, so the message quotes the whole character that
            // starts at failedAt.
            size_t end = failedAt + 1;
            while (end < entry.str.size() && (static_cast<unsigned char>(entry.str[end]) & 0xC0) == 0x80) ++end;
            ImportProblem problem{translation.poPath, 0, 0,
                                  "GBK cannot hold \"" + entry.str.substr(failedAt, end - failedAt) + "\"", true,
                                  static_cast<int32_t>(pending[i].first)};
            locateInStr(*translation.catalogue, entry, failedAt, problem.line, problem.column);
            problems.push_back(std::move(problem));
            failed = true;
        }
    }
    // Skipped entirely when any error occurred. applied counts translations even when their GBK
    // bytes equal the current string, while changed is set only by a real difference.
    for (size_t i = 0; i < pending.size() && !failed; ++i) {
        std::string& text = result.strings[pending[i].first];
        if (gbkTexts[i] != text) {
            text = std::move(gbkTexts[i]);
            result.changed = true;
        }
        ++result.applied;
    }
    if (failed) return false;
    if (!result.changed) {
        // With nothing changed, the input bytes are returned as they are and no rebuild happens.
        result.script = input.bytes;
        return true;
    }
    const std::span<const uint8_t> code = script.code();
    // The rebuild reuses the original local count, build stamp and code, so only the string table
    // differs. It can still fail, for instance when the new strings do not fit.
    if (!buildScb(script.header.localCount, script.header.buildStamp, code, result.strings, result.script, &error)) {
        problems.push_back({input.path, 0, 0, "the script cannot hold the translation: " + error});
        return false;
    }
    return true;
}
