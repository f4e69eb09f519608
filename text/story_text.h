// The story data member's format: the speaker names of the message window's plate, the
// protagonist's voice-name prefixes, the layout's word wrap for Latin text and the translations of
// the engine's own texts, parsed from the member's UTF-8 text (format in game/README.md). The
// game loads the member; vnlint and scbpo read the same text from a file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kStoryDataMember = "story.txt";
inline constexpr int32_t kMaxSpeakers = 45;
inline constexpr int32_t kMaxVoicePrefixes = 2;

// One text the engine shows of its own (a dialog's prompt, the quit question, a notice): the id
// a translation names it by and the original text (UTF-8). A text with a number in it holds
// exactly `numbers` printf conversions "%d" (flags and width allowed) and no other "%" but "%%".
struct EngineText {
    std::string_view id;
    std::string_view original;
    int32_t numbers = 0;
};

// Every engine text, in the order the README lists them.
std::span<const EngineText> engineTexts();
// The entry of an id, or null for an id the engine does not know.
const EngineText* findEngineText(std::string_view id);
// Whether a text (GBK or UTF-8) may stand for the entry: its number conversions are the original's.
bool engineTextFormatFits(const EngineText& entry, std::string_view text);

struct StoryData {
    std::vector<std::string> speakers;       // GBK, in table order
    std::vector<std::string> voicePrefixes;  // ASCII letters
    // Lines break between words of Latin letters (see text_layout.h); off for data that does not
    // ask for it.
    bool latinWordWrap = false;
    std::map<std::string, std::string, std::less<>> texts;  // engine text id -> translation (GBK)
};

// Parses the member's text (UTF-8). Lines that do not follow the format are skipped; the number
// of skipped lines is returned through `skipped` when given.
StoryData parseStoryData(std::string_view text, int32_t* skipped = nullptr);

// The engine text of the id in GBK: the data's translation, else the original text.
std::string engineTextGbk(const StoryData& data, std::string_view id);
