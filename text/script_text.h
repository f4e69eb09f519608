// A script's strings and the lines of a text file for them: the string table rebuilt from the
// lines, the strings the code uses as names of data, and the line-end and encoding slips that
// shift every string. scbinsert writes scripts with it; vnlint checks text files with it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A bounded read cursor over the input script held in memory.
struct my_buffer_manager {
    const uint8_t* start = nullptr;
    size_t length = 0;
    size_t position = 0;

    // Copies count bytes to destination (when given) and advances; false (with the message on
    // standard error) when that would pass the end.
    bool read(size_t count, uint8_t* destination);
    // Steps past one NUL-terminated run of bytes; false when it would pass the end.
    bool skipString();
};

// Splits text into lines as a text-mode read gives them: each ends at LF, a CR right before the
// LF is dropped with it, and a last line without a line break is kept whole.
std::vector<std::string> splitTextLines(const std::string& text);

// A string the script's code uses as the name of data (a picture, an animation, a script, a
// voice, music, a sound effect, or a string register that image opcodes read through "@n"):
// never text for the reader, and the game finds nothing under a changed one.
struct NameString {
    uint32_t index = 0;
    const char* use = "";  // "picture", "animation", "script", "voice", "music", "sound effect", "register"
};
// The name strings of a script's code, by string index (the first use of each).
std::vector<NameString> scriptNameStrings(std::span<const uint8_t> code);

// A name string whose new text differs from the script's (both GBK).
struct NameChange {
    uint32_t index = 0;
    const char* use = "";
    std::string before;
    std::string after;
};
// The text with control bytes spelled out (\r, \n, \t, \xNN), for messages.
std::string visibleText(std::string_view text);

// Line-end and encoding slips that change every string: a UTF-8 byte-order mark in a text read
// as GBK (the mark joins the first string), and lines ending CR CR LF (each string keeps a CR).
struct TextFormatProblem {
    enum class Kind { ByteOrderMark, StrayCarriageReturn };
    Kind kind = Kind::ByteOrderMark;
    size_t lines = 0;      // lines affected
    size_t firstLine = 0;  // 1-based
    std::string message;   // what is wrong and the fix
};
std::vector<TextFormatProblem> textFormatProblems(std::string_view text, bool utf8Text);

// A script with its string table and pool replaced by lines (the header and bytecode kept).
struct ScriptRebuild {
    enum class Failure {
        None,
        OutOfBounds,     // the script is shorter than its header and bytecode (reported by the cursor)
        TextUnreadable,  // loadLines failed
        NotGbk,          // with UTF-8 text: a character GBK cannot hold (line, character, characterText)
        FewerLines,      // fewer lines than strings
        MoreLines,       // more lines than strings
        NamesChanged,    // name strings differ from the script's (nameChanges); the output is complete
    };
    Failure failure = Failure::None;
    std::vector<uint8_t> output;
    uint32_t strings = 0;    // the script's string count
    size_t linesRead = 0;    // the lines of the text (0 when it was not read)
    int linesWritten = 0;
    uint32_t line = 0;
    size_t character = 0;
    std::string characterText;
    std::vector<NameChange> nameChanges;  // with FewerLines, MoreLines and NamesChanged too
};
// loadLines is called only when the script has strings.
ScriptRebuild rebuildScriptStrings(std::span<const uint8_t> script,
                                   const std::function<bool(std::vector<std::string>&)>& loadLines, bool utf8Text);
