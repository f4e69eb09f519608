// Story data the engine does not fix: the speaker names of the message window's plate and the
// protagonist's voice-name prefixes that the voice exclusion setting silences. Read from the
// archive member "story.txt" (format in game/README.md); without it there are neither.
#pragma once

#include <string_view>

#include "text/story_text.h"

// Reads the member from the archives into the table storyData() returns (empty when absent).
void loadStoryData();
const StoryData& storyData();
// Replaces the table (tests, tools).
void setStoryData(StoryData data);

// The voice name begins, without regard to case, with one of the protagonist's prefixes.
bool isProtagonistVoice(std::string_view voiceName);
