// scbinsert: writes the lines of edited text files back into the string tables of scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct ScbInsertOptions {
    bool utf8Text = false;  // -u: text files are UTF-8, converted to GBK
};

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

// A script with its string table and pool replaced by lines (the header and bytecode kept).
struct ScriptRebuild {
    enum class Failure {
        None,
        OutOfBounds,     // the script is shorter than its header and bytecode (reported by the cursor)
        TextUnreadable,  // loadLines failed
        NotGbk,          // with UTF-8 text: a character GBK cannot hold (line, character, characterText)
        FewerLines,      // fewer lines than strings
    };
    Failure failure = Failure::None;
    std::vector<uint8_t> output;
    uint32_t strings = 0;    // the script's string count
    size_t linesRead = 0;    // the lines of the text (0 when it was not read)
    int linesWritten = 0;
    uint32_t line = 0;
    size_t character = 0;
    std::string characterText;
};
// loadLines is called only when the script has strings.
ScriptRebuild rebuildScriptStrings(std::span<const uint8_t> script,
                                   const std::function<bool(std::vector<std::string>&)>& loadLines, bool utf8Text);

// Rebuilds OUTPUT_dir/name from SCB_dir/name and TEXT_dir/name; prints progress and errors. The
// output is replaced only by a complete script: on any failure an earlier output stays as it was.
bool insertScriptText(const std::string& name, const ScbInsertOptions& options);

// The whole run in the current directory (banner, enumeration, each file); returns the exit code.
int runScbInsert(const ScbInsertOptions& options);
