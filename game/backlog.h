// The backlog store: the newest 256 lines the message window handed over, newest first, each with
// its rubies and the voice spoken with it. Its screen is separate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text_layout.h"

inline constexpr int32_t kBacklogLines = 256;
// Longest line text kept (bytes); longer text is cut at a character boundary.
inline constexpr int32_t kBacklogLineBytes = 511;

struct BacklogLine {
    bool hasText = false;
    std::string text;
    std::vector<Ruby> rubies;
    bool hasVoice = false;
    std::string voice;
};

// One page: a separator line " ", the name line "【speaker】" when there is a speaker, then the
// text lines with their rubies, each with the voice (empty: none).
void BacklogAddPage(const std::string& speaker, int32_t lineCount, const PageLine* lines, const std::string& voice);
// Empties the store and the line counter.
void BacklogClear();

// Lines added since the last clear (not capped).
int32_t backlogLineCounter();
// Record index (0 newest .. 255); an empty record past the lines held.
const BacklogLine& backlogLine(int32_t index);
