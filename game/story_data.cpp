/*
 * Keeps one process-wide story table. loadStoryData rebuilds it from the archive member, storyData
 * and setStoryData read and replace it, and isProtagonistVoice matches voice names against its
 * prefixes.
 */
#include "game/story_data.h"

#include <cctype>

#include "res/fatal.h"
#include "res/resource.h"
#include "res/stream.h"

namespace {

StoryData& table() {
    static StoryData data;
    return data;
}

}  // namespace

void loadStoryData() {
    // Cleared first, so a missing or unopenable member leaves an empty table instead of an earlier
    // load's contents.
    table() = StoryData{};
    if (!resourceExists(kStoryDataMember)) return;
    StreamRef stream(openResource(kStoryDataMember));
    if (!stream) return;
    const std::vector<uint8_t> bytes = readStreamRest(stream.get());
    const std::string text(bytes.begin(), bytes.end());
    int32_t skipped = 0;
    table() = parseStoryData(text, &skipped);
    if (skipped != 0) debugTrace("loadStoryData: %d lines skipped", skipped);
}

const StoryData& storyData() { return table(); }

void setStoryData(StoryData data) { table() = std::move(data); }

// The comparison is a case-insensitive prefix test, and it stops at the first prefix that matches.
// An empty prefix matches every name, because its loop never runs and `same` stays true.
bool isProtagonistVoice(std::string_view voiceName) {
    for (const std::string& prefix : table().voicePrefixes) {
        if (voiceName.size() < prefix.size()) continue;
        bool same = true;
        for (size_t i = 0; i < prefix.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(voiceName[i])) ==
                   std::tolower(static_cast<unsigned char>(prefix[i]));
        }
        if (same) return true;
    }
    return false;
}
