// The backlog store: a finished page becomes a blank line, the speaker's name and its lines, newest
// first; each line is cut to the byte limit without splitting a two-byte character.
#include "game/backlog.h"

#include <array>

#include "game/engine.h"

namespace {

BacklogStore& store() { return engine().backlog(); }

// Cuts text to at most kBacklogLineBytes without splitting a two-byte character.
std::string cutLine(const std::string& text) {
    if (static_cast<int32_t>(text.size()) <= kBacklogLineBytes) return text;
    size_t at = 0;
    while (at < text.size()) {
        const size_t bytes = static_cast<size_t>(gbkCharBytes(text, at));
        if (at + bytes > static_cast<size_t>(kBacklogLineBytes)) break;
        at += bytes;
    }
    return text.substr(0, at);
}

void addLine(const std::string& text, bool isName, const std::vector<Ruby>& rubies, const std::string& voice) {
    BacklogStore& s = store();
    ++s.counter;
    for (int32_t i = kBacklogLines - 1; i > 0; --i) s.records[i] = std::move(s.records[i - 1]);
    BacklogLine& line = s.records[0];
    line = BacklogLine{};
    line.hasText = true;
    line.text = cutLine(isName ? "\xa1\xbe" + text + "\xa1\xbf" : text);  // 【%s】
    line.rubies = rubies;
    if (line.rubies.size() > static_cast<size_t>(kMaxRubies)) line.rubies.resize(kMaxRubies);
    line.hasVoice = !voice.empty();
    line.voice = voice;
}

}  // namespace

void BacklogAddPage(const std::string& speaker, int32_t lineCount, const PageLine* lines, const std::string& voice) {
    addLine(" ", false, {}, {});
    if (!speaker.empty()) addLine(speaker, true, {}, {});
    for (int32_t i = 0; i < lineCount; ++i) addLine(lines[i].text, false, lines[i].rubies, voice);
}

void BacklogClear() {
    BacklogStore& s = store();
    s.counter = 0;
    for (BacklogLine& line : s.records) line = BacklogLine{};
}

int32_t backlogLineCounter() { return store().counter; }

const BacklogLine& backlogLine(int32_t index) {
    static const BacklogLine empty;
    if (index < 0 || index >= kBacklogLines) return empty;
    return store().records[index];
}
