// Story data the engine does not fix: the speaker names of the message window's plate and the
// protagonist's voice-name prefixes that the voice exclusion setting silences. Read from the
// archive member "story.txt" (format in game/README.md); without it there are neither.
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

// Reads the member from the archives into the table storyData() returns (empty when absent).
void loadStoryData();
const StoryData& storyData();
// Replaces the table (tests, tools).
void setStoryData(StoryData data);

// The voice name begins, without regard to case, with one of the protagonist's prefixes.
bool isProtagonistVoice(std::string_view voiceName);
