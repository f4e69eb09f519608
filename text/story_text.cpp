// The story data member's parser and the table of the engine's own texts.
#include "text/story_text.h"

#include <cctype>

#include "text/codepage.h"

namespace {

// slot.chapter is the only entry that lists a number count, and engineTextFormatFits requires a
// translation to match that count.
constexpr EngineText kEngineTexts[] = {
    // The confirmation dialog's prompts, two lines each, by prompt number.
    {"confirm.0.1", "游戏结束"},
    {"confirm.0.2", "可以吗？"},
    {"confirm.1.1", "返回到标题画面"},
    {"confirm.1.2", "可以吗？"},
    {"confirm.2.1", "读取记录"},
    {"confirm.2.2", "可以吗？"},
    {"confirm.3.1", "在这里保存记录"},
    {"confirm.3.2", "可以吗？"},
    {"confirm.4.1", "覆盖已有的存档"},
    {"confirm.4.2", "可以吗？"},
    {"confirm.5.1", "返回到前一个选项"},
    {"confirm.5.2", "可以吗？"},
    {"confirm.6.1", "保存当前的进度"},
    {"confirm.6.2", "可以吗？"},
    {"confirm.7.1", "可以跳过第一话"},
    {"confirm.7.2", "要跳过吗？"},
    {"confirm.8.1", "返回到欣赏模式"},
    {"confirm.8.2", "可以吗？"},
    // The question before the window closes.
    {"quit-question", "要结束游戏吗？"},
    // The notice of a save that failed: the headline over the reason.
    {"save-failed", "无法保存记录"},
    {"save-failed.saving-off", "存档功能已关闭"},
    {"save-failed.disk-full", "磁盘空间已满"},
    {"save-failed.not-writable", "存档文件夹不可写入"},
    {"save-failed.folder-missing", "存档文件夹不存在"},
    {"save-failed.not-a-file", "存档位置被其他文件占用"},
    {"save-failed.write-error", "写入时发生错误"},
    // The save/load screen's slot labels.
    {"slot.chapter", "第%02d话", 1},
    {"slot.summer", "暑假"},
    {"slot.damaged", "存档损坏"},
    // Spoken when self-voicing is switched on.
    {"speech-on", "自动朗读已开启"},
};

// Strips blanks from both ends and also a trailing CR, so a line from a CR LF file still matches
// its key words.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// An empty value fails, so a bare voice-prefix line is counted as skipped. Only letters, digits
// and underscore pass.
bool asciiLetters(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// Splits "KEY VALUE" at the first blank.
std::pair<std::string_view, std::string_view> keyAndValue(std::string_view line) {
    // With no blank, the whole line is the key and the value is empty, and every key in
    // parseStoryData rejects an empty value.
    const size_t space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return {line, {}};
    return {line.substr(0, space), trim(line.substr(space))};
}

}  // namespace

std::span<const EngineText> engineTexts() { return kEngineTexts; }

const EngineText* findEngineText(std::string_view id) {
    for (const EngineText& entry : kEngineTexts)
        if (entry.id == id) return &entry;
    return nullptr;
}

// '%' is never part of a two-byte character, in GBK (whose trail bytes start at 0x40) or UTF-8.
bool engineTextFormatFits(const EngineText& entry, std::string_view text) {
    // Counts the %d conversions. %% is a literal and is skipped. The flags 0, -, + and space may
    // repeat, and the width may have at most two digits. Any other conversion letter, a third
    // width digit or a % at the end fails: "%02d" passes, while "%123d" and "%5.1f" fail.
    int32_t numbers = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') continue;
        ++at;
        if (at < text.size() && text[at] == '%') continue;
        while (at < text.size() && (text[at] == '0' || text[at] == '-' || text[at] == '+' || text[at] == ' ')) ++at;
        size_t digits = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 2) ++at, ++digits;
        if (at >= text.size() || text[at] != 'd') return false;
        ++numbers;
    }
    // A count differing from the entry's means the translation does not keep the original's
    // numbers.
    return numbers == entry.numbers;
}

StoryData parseStoryData(std::string_view text, int32_t* skipped) {
    StoryData data;
    int32_t bad = 0;
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);  // a byte-order mark
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // A last line without an LF is still read; after it, text is empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank lines and # comments are not counted in skipped.
        if (line.empty() || line.front() == '#') continue;
        const auto [key, value] = keyAndValue(line);
        if (key == "speaker") {
            std::string gbk;
            // Speakers are stored as GBK. A line past kMaxSpeakers, or one GBK cannot hold, falls
            // through and is counted as skipped.
            if (!value.empty() && static_cast<int32_t>(data.speakers.size()) < kMaxSpeakers && utf8ToGbk(value, gbk)) {
                data.speakers.push_back(std::move(gbk));
                continue;
            }
        } else if (key == "voice-prefix") {
            if (asciiLetters(value) && static_cast<int32_t>(data.voicePrefixes.size()) < kMaxVoicePrefixes) {
                data.voicePrefixes.emplace_back(value);
                continue;
            }
        } else if (key == "word-wrap") {
            // Any other word is skipped; when the key repeats, the last line wins.
            if (value == "latin" || value == "off") {
                data.latinWordWrap = value == "latin";
                continue;
            }
        } else if (key == "text") {
            // The value splits again: "text slot.chapter Chapter %d" gives id slot.chapter and
            // translation "Chapter %d", which passes with one number. A later line for the same id
            // replaces an earlier one.
            const auto [id, translation] = keyAndValue(value);
            const EngineText* entry = findEngineText(id);
            std::string gbk;
            if (entry && !translation.empty() && engineTextFormatFits(*entry, translation) &&
                utf8ToGbk(translation, gbk)) {
                data.texts.insert_or_assign(std::string(id), std::move(gbk));
                continue;
            }
        }
        // Reached once by each unknown key, and by each known key whose value fails its check.
        ++bad;
    }
    if (skipped) *skipped = bad;
    return data;
}

std::string engineTextGbk(const StoryData& data, std::string_view id) {
    // A loaded translation wins. Otherwise the original is converted on every call, and an id not
    // in the table gives an empty string.
    if (const auto found = data.texts.find(id); found != data.texts.end()) return found->second;
    std::string gbk;
    if (const EngineText* entry = findEngineText(id)) utf8ToGbk(entry->original, gbk);
    return gbk;
}
