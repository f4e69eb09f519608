// Message text as pages: the statement escapes, the speaker match, line breaking with the
// punctuation rules, rubies, the indent and the reveal. Pure functions over GBK bytes (a lead
// byte 0x81..0xFE starts a two-byte character); the message window draws what they produce.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kPageLines = 3;
inline constexpr int32_t kMaxRubies = 32;
// A two-byte character is placed while the line stays within this many bytes (counting the
// no-line-start characters right after it); after reaching it, only those may follow.
inline constexpr int32_t kLineSoftLimit = 68;
inline constexpr int32_t kLineHardLimit = 70;
// The pending text of a statement; a statement that would pass it grows the buffer instead of
// being dropped.
inline constexpr int32_t kPendingCapacity = 1023;

// GBK strings of two-byte characters.
inline constexpr std::string_view kNoLineStart =
    "\xa1\xa2\xa1\xa3\xa4\xc3\xa4\xe3\xa4\xe5\xa4\xe7\xa4\xa1\xa4\xa3\xa4\xa5\xa4\xa7\xa4\xa9"
    "\xa1\xb9\xa1\xbb\xa9\x60\xa9\xa4\xa1\xab\xa3\xa1\xa3\xbf\xa1\xad";  // 、。っゃゅょぁぃぅぇぉ」』ー─～！？…
inline constexpr std::string_view kRevealWithNext =
    "\xa1\xb8\xa1\xb9\xa1\xa2\xa1\xa3\xa3\xa1\xa3\xbf\xa1\xef\xa1\xee";  // 「」、。！？★☆
inline constexpr std::string_view kOpenQuote = "\xa1\xb8";                 // 「
inline constexpr std::string_view kIndent = "\xa1\xa1";                    // 　 (ideographic space)

// One ruby: the base text starts at byte `position` of its line and is `baseLength` bytes long.
struct Ruby {
    int32_t position = 0;
    int32_t baseLength = 0;
    std::string base;
    std::string text;
    bool operator==(const Ruby&) const = default;
};

struct PageLine {
    std::string text;
    std::vector<Ruby> rubies;  // at most kMaxRubies
    int32_t revealed = 0;      // bytes shown so far
    int32_t drawn = 0;         // the revealed count last drawn
    int32_t consumed = 0;      // bytes of pending text the layout took for this line
    bool spaceDropped = false; // word wrap dropped the spaces after the line
    int32_t length() const { return static_cast<int32_t>(text.size()); }
};

struct PageText {
    PageLine lines[kPageLines];
    int32_t layoutLine = 0;  // 0..3, the line receiving text
    int32_t revealLine = 0;  // 0..3
    bool keepPage = false;   // a K escape was laid out
    bool allEmpty() const;
};

// Bytes of the character at text[at]: 2 for a lead byte followed by a trail byte, else 1; 0 at
// the end. A lead byte that ends the text counts as one byte.
int32_t gbkCharBytes(std::string_view text, size_t at);

// Whether the two-byte character at text[at] is in the table.
bool charInTable(std::string_view table, std::string_view text, size_t at);

// What appending a statement's text found besides the text.
struct AppendResult {
    bool italic = false;        // an I escape
    bool voiceContinue = false; // a V escape
};
// Appends a statement to the pending text: I and V escapes are acted on and removed, any other
// escape is kept for the layout. A lone backslash or lead byte at the very end is kept as it is
// (the layout never reads past it). With origins, the offset in text of every byte appended is
// added to it.
AppendResult appendStatementText(std::string& pending, std::string_view text, std::vector<int32_t>* origins = nullptr);

// The speaker whose name, followed by "「", begins the text; -1 when none.
int32_t matchSpeaker(std::string_view text, const std::vector<std::string>& names);

// "(" base "," ruby ")" at the start of text, characters taken as units: the bytes of the whole
// form with its base and ruby, or 0 when the text does not begin with one.
size_t parseRubyForm(std::string_view text, std::string_view* base, std::string_view* ruby);

// Fills the page from the pending text, taking off what was laid out. speakerSet turns on the
// indent of lines that do not begin with "「" or "　".
// latinWordWrap (declared by the story data for Latin-script text): a word, a run of printable
// ASCII characters other than the space, the backslash and "(" (letters, digits, apostrophes and
// the punctuation that clings to them), goes to the next line whole when it does not fit on the
// current one but would on an empty one (a longer word is broken where the line ends), and the
// spaces where a line was broken are dropped instead of starting the next line. Off, the layout
// counts bytes and breaks anywhere.
void layoutPage(PageText& page, std::string& pending, bool speakerSet, bool latinWordWrap = false);

// The text side of the message window: the page, the statement text not yet laid out, the
// speaker on the plate and the italic flag. The window draws it; vnlint lays statements out with
// it and no window.
struct MessageText {
    PageText page;
    std::string pending;
    std::string speaker;  // empty when none
    bool italic = false;  // until the page is cleared
};
// Appends a statement's text; an I escape turns italic on.
AppendResult appendMessageText(MessageText& text, std::string_view statement,
                               std::vector<int32_t>* origins = nullptr);
// The first step of each page: with no speaker set and line 0 empty, a speaker name that begins
// the pending text becomes the speaker and leaves the text; then the page is filled. True when
// this call set the speaker.
bool layoutMessagePage(MessageText& text, const std::vector<std::string>& speakers, bool latinWordWrap = false);
// Empties the page and turns italic off (the speaker stays).
void clearMessagePage(MessageText& text);

// One reveal step (or all at once when instant) on the reveal line; false when all was revealed
// already.
bool revealStep(PageText& page, bool instant);
bool allRevealed(const PageText& page);

// The page's non-empty lines concatenated, each without a leading "　"; a line whose closing
// spaces word wrap dropped is followed by one.
std::string pageText(const PageText& page);

// Where a ruby image of the width lies over its line at (45, lineY).
inline int32_t rubyX(const Ruby& ruby, int32_t rubyWidth) {
    return (ruby.baseLength * 10 - rubyWidth) / 2 + ruby.position * 10 + 45;
}
