// vnlint: lays every TEXT statement of a script out as the message window does and reports what a
// translator must fix: statements that need more than one page, rubies that do not fit their
// line, text GBK cannot hold or the font cannot draw, unknown escapes, choices wider than their
// box, and what a translation changes beyond the lines: a speaker name the story data does not
// know, a name wider than its plate, a ruby made by accident from bracketed text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_layout.h"

// The room of the message window and the choice box, in pixels.
inline constexpr int32_t kLintLineX = 45;         // where lines start on the window
inline constexpr int32_t kLintButtonX = 774;      // where the window's buttons start
inline constexpr int32_t kLintChoiceBoxWidth = 558;  // the box pictures' width when the data has none
inline constexpr int32_t kLintPlateCentre = 123;     // the speaker's name is centred on this x
inline constexpr int32_t kLintPlateWidth = 180;      // the name plate drawn on the window around it

// Pixel measures of the game's fonts. vnlint asks the platform's text rasteriser; tests and the
// fuzz target use FixedMetrics.
class LintMetrics {
public:
    enum class Font { Text, Italic, Ruby };
    virtual ~LintMetrics() = default;
    // The width of the text image the window would make of GBK text.
    virtual int32_t width(Font font, std::string_view gbk) = 0;
    // Whether the text face has a glyph of its own for the character.
    virtual bool hasGlyph(char32_t character) = 0;
    // The face's name, for messages.
    virtual std::string faceName() = 0;
};

// Ten pixels a byte (five for rubies), every glyph present except those listed.
class FixedMetrics : public LintMetrics {
public:
    std::u32string missing;
    int32_t textByte = 10;
    int32_t width(Font font, std::string_view gbk) override {
        return static_cast<int32_t>(gbk.size()) * (font == Font::Ruby ? 5 : textByte);
    }
    bool hasGlyph(char32_t character) override { return missing.find(character) == std::u32string::npos; }
    std::string faceName() override { return "fixed"; }
};

struct LintFinding {
    int32_t stringIndex = -1;  // -1: the script as a whole
    int32_t textLine = 0;      // the line of the text file or catalogue (text and .po input), else 0
    int32_t column = 0;        // the character (1-based) in the string or text line, 0 when none
    int32_t byte = -1;         // the byte offset in the string, -1 when none
    std::string kind;          // pages, line-width, ruby, ruby-dropped, not-gbk, not-utf8, no-glyph,
                               // unknown-escape, choice-width, text-lines, text-format, name,
                               // speaker, plate-width, ruby-text, po-entry
    std::string message;       // UTF-8
    std::string file;          // the catalogue the finding lies in, when not the report's path
};

// One window line of a statement as laid out.
struct LintLine {
    int32_t page = 0;           // 1-based, within the statement
    int32_t line = 0;           // 1..3, on the window
    int32_t start = 0;          // the statement bytes this line shows: start..end (end excluded)
    int32_t end = 0;
    bool continues = false;     // the line began with the text of a statement kept on the page
    std::string text;           // the line as drawn (GBK)
    int32_t width = 0;          // its pixels
    std::vector<Ruby> rubies;   // positions in the line
};

struct LintStatement {
    int32_t stringIndex = 0;
    bool choice = false;        // a choice option (one line, no layout)
    std::string speaker;        // GBK, empty when none
    int32_t pages = 0;
    bool keepsPage = false;     // a K escape: the next statement continues on this page
    std::vector<LintLine> lines;
};

// A script to check, from an archive, a file, or a file with the lines of an edited text file.
struct LintInput {
    std::string name;            // the script's member name ("1n.scb")
    std::string path;            // what reports name: the file, the text file, or ARCHIVE:MEMBER
    std::vector<uint8_t> script; // with text input: rebuilt with the text's lines as its strings
    bool fromText = false;       // string i is line i + 1 of the text file `path`
    std::vector<std::string> originals; // GBK, the strings before translation when known, else empty
    std::vector<LintFinding> findings;  // found while reading the text
};

struct LintReport {
    std::string name;
    std::string path;
    bool fromText = false;
    std::string error;           // the script cannot be read (nothing else is set)
    std::vector<LintStatement> statements;
    std::vector<LintFinding> findings;
};

struct LintSettings {
    std::vector<std::string> speakers;  // GBK, from the story data
    bool latinWordWrap = false;         // the story data's word wrap for Latin text
    int32_t choiceBoxWidth = kLintChoiceBoxWidth;
    int32_t plateWidth = kLintPlateWidth;
};

// Walks the script's code in order and checks every TEXT and CHOICE string.
LintReport lintScript(const LintInput& input, const LintSettings& settings, LintMetrics& metrics);

// The script with the lines of an edited text file as its strings, read as scbinsert reads it
// (utf8: the text is UTF-8 and converted to GBK). Characters GBK cannot hold and bytes that are
// not UTF-8 become findings with their line and column (and "？" in the script); a text with
// fewer lines than strings is a finding too (the missing strings stay empty). False with a
// reason when the script itself is damaged.
bool lintInputFromText(const std::string& name, const std::string& textPath, std::string_view text,
                       std::span<const uint8_t> script, bool utf8, LintInput& input, std::string& error);

// GBK text as UTF-8; bytes that do not convert become "\xNN" (findings name the byte) or U+FFFD
// (layouts and JSON).
enum class BadByteStyle { Hex, Replacement };
std::string gbkAsUtf8(std::string_view gbk, BadByteStyle style = BadByteStyle::Hex);

// The character (1-based) at a byte offset of GBK text.
int32_t gbkColumn(std::string_view gbk, size_t byte);
