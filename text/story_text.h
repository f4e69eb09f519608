// The story data member's format: the speaker names of the message window's plate and the
// protagonist's voice-name prefixes, parsed from the member's UTF-8 text (format in
// game/README.md). The game loads the member; vnlint reads the same text from a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kStoryDataMember = "story.txt";
inline constexpr int32_t kMaxSpeakers = 45;
inline constexpr int32_t kMaxVoicePrefixes = 2;

struct StoryData {
    std::vector<std::string> speakers;       // GBK, in table order
    std::vector<std::string> voicePrefixes;  // ASCII letters
};

// Parses the member's text (UTF-8). Lines that do not follow the format are skipped; the number
// of skipped lines is returned through `skipped` when given.
StoryData parseStoryData(std::string_view text, int32_t* skipped = nullptr);
