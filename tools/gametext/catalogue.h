// The game's text as PO catalogues: which strings of a script the reader sees, the template
// entries of a script with what a translator needs to know, and the translations of catalogues
// put back into scripts.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/scb.h"
#include "tools/gametext/po.h"

// One script of the game as read from the input.
struct GameScript {
    std::string name;   // the file or member name ("1n.scb")
    std::string path;   // for messages: the file, or ARCHIVE:MEMBER
    std::vector<uint8_t> bytes;
};

// A string a TEXT statement or a choice shows the reader.
struct ShownString {
    uint16_t index = 0;
    bool choice = false;
    int32_t option = 0, options = 0;  // choices: 1-based option and the number of options
    int32_t uses = 1;                 // statements that show it
    std::string voice;                // GBK, the VOICE right before the TEXT, else empty
    std::string speaker;              // GBK, from the speaker names, else empty
    int32_t previous = -1, next = -1; // string indexes of the neighbouring shown statements
};

// The strings shown to the reader, in the order the code first shows them.
std::vector<ShownString> shownStrings(const ScbScript& script, const std::vector<std::string>& speakers);

// "1n.scb:12", and back (false when the context is not of that form).
std::string entryContext(std::string_view scriptName, uint32_t index);
bool splitContext(std::string_view context, std::string& scriptName, uint32_t& index);

// GBK text as UTF-8 for a msgid; bytes that are not GBK become U+FFFD (lossy is true then).
std::string gbkToMsgid(std::string_view gbk, bool* lossy = nullptr);

// The header of the templates; title names what the catalogue holds.
PoEntry templateHeader(std::string_view title);

// The template entries of one script (without the header). False with a reason when the script
// cannot be read.
bool exportScript(const GameScript& script, const std::vector<std::string>& speakers, std::vector<PoEntry>& entries,
                  std::string& error);

// A translation for one string, with where it comes from.
struct Translation {
    const PoCatalogue* catalogue = nullptr;
    const PoEntry* entry = nullptr;
    std::string poPath;
};

struct ImportProblem {
    std::string poPath;
    int32_t line = 0, column = 0;
    std::string message;
    bool error = true;  // false: a warning, the entry is left out and the script still written
    int32_t stringIndex = -1;  // the string the entry translates; -1: the script or catalogue as a whole
};

struct ImportResult {
    std::vector<uint8_t> script;   // the rebuilt script (the original bytes when nothing changed)
    std::vector<std::string> strings;  // every string of the script after the import (GBK)
    int32_t applied = 0;           // translations put in
    bool changed = false;
};

// Puts the translations (by string index) into a script. An entry that is fuzzy, untranslated or
// obsolete keeps the original; one whose msgid is no longer the script's text is a warning and
// keeps it too. A translation GBK cannot hold, or one with a line break, is an error with the
// .po's line and column: the result is then not to be written. False on errors.
bool importScript(const GameScript& script, const std::map<uint32_t, Translation>& translations, ImportResult& result,
                  std::vector<ImportProblem>& problems);
