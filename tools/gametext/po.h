// gettext PO catalogues: reading and writing UTF-8 .po and .pot files (contexts, flags, the
// comment kinds, previous strings and obsolete entries). Plural forms are refused: the game's
// text has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a quoted piece of a msgstr starts in the file, so that a byte of the decoded text can be
// named by line and column.
struct PoPiece {
    size_t decodedStart = 0;  // offset in the decoded msgstr
    size_t sourceStart = 0;   // offset of the character after the opening quote in the file
    int32_t line = 0;
};

struct PoEntry {
    std::vector<std::string> translatorComments;  // "# ..."
    std::vector<std::string> extractedComments;   // "#. ..."
    std::vector<std::string> references;          // "#: ...", one line each
    std::vector<std::string> flags;               // "#, a, b" split at the commas
    std::optional<std::string> previousContext;   // "#| msgctxt"
    std::optional<std::string> previousId;        // "#| msgid"
    std::optional<std::string> context;
    std::string id;
    std::string str;
    bool obsolete = false;  // "#~": kept by the writer, ignored by every use of the text
    int32_t line = 0;       // the line of the entry's first keyword
    std::vector<PoPiece> strPieces;

    bool hasFlag(std::string_view flag) const;
    bool fuzzy() const { return hasFlag("fuzzy"); }
    bool isHeader() const { return !context && id.empty() && !obsolete; }
};

struct PoCatalogue {
    std::string source;  // the file's text, for locating bytes of a msgstr
    std::vector<PoEntry> entries;

    const PoEntry* header() const;
};

struct PoError {
    int32_t line = 0;  // 1-based; 0 for the file as a whole
    int32_t column = 0;
    std::string message;
};

// Parses a catalogue. False with the first problem: text that is not UTF-8, an unterminated
// string, an unknown escape, plural forms, a keyword out of place, a duplicate message, a header
// that names a charset other than UTF-8.
bool readPo(std::string_view text, PoCatalogue& catalogue, PoError& error);
// The same, keeping the text itself as the catalogue's source instead of a copy.
bool readPo(std::string&& text, PoCatalogue& catalogue, PoError& error);

// The line and column (1-based, in characters) of a byte of an entry's decoded msgstr.
void locateInStr(const PoCatalogue& catalogue, const PoEntry& entry, size_t byte, int32_t& line, int32_t& column);

// The catalogue as PO text; readPo gives back the same entries.
std::string writePo(const std::vector<PoEntry>& entries);

// A string in PO notation, quotes included.
std::string quotePo(std::string_view text);
