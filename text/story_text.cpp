// The story data member's parser.
#include "text/story_text.h"

#include <cctype>

#include "text/codepage.h"

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool asciiLetters(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

}  // namespace

StoryData parseStoryData(std::string_view text, int32_t* skipped) {
    StoryData data;
    int32_t bad = 0;
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);  // a byte-order mark
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const size_t space = line.find_first_of(" \t");
        const std::string_view key = line.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
        if (key == "speaker") {
            std::string gbk;
            if (!value.empty() && static_cast<int32_t>(data.speakers.size()) < kMaxSpeakers && utf8ToGbk(value, gbk)) {
                data.speakers.push_back(std::move(gbk));
                continue;
            }
        } else if (key == "voice-prefix") {
            if (asciiLetters(value) && static_cast<int32_t>(data.voicePrefixes.size()) < kMaxVoicePrefixes) {
                data.voicePrefixes.emplace_back(value);
                continue;
            }
        }
        ++bad;
    }
    if (skipped) *skipped = bad;
    return data;
}
