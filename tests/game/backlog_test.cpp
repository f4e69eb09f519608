// The backlog store: page hand-over order, the 256-line window and clearing.
#include <gtest/gtest.h>

#include "game/backlog.h"

namespace {

// Builds a page line with its text and optional readings.
PageLine line(const std::string& text, std::vector<Ruby> rubies = {}) {
    PageLine l;
    l.text = text;
    l.rubies = std::move(rubies);
    return l;
}

TEST(Backlog, PageGoesInAsSeparatorNameAndLinesNewestFirst) {
    BacklogClear();
    const PageLine lines[] = {line("one", {Ruby{0, 2, "on", "r"}}), line("two")};
    // A page goes in as a separator, the speaker's name when there is one, then its lines, all
    // stored newest first; the voice is attached to the page's text lines only.
    BacklogAddPage("Ann", 2, lines, "v001");
    BacklogAddPage("", 1, lines, "");
    // Four entries for the named page (separator, name, two lines) and two for the unnamed one
    // with its single line.
    EXPECT_EQ(backlogLineCounter(), 6);
    // Newest first: the second page (separator, "one"), then the first page's lines.
    EXPECT_EQ(backlogLine(0).text, "one");
    EXPECT_FALSE(backlogLine(0).hasVoice);
    EXPECT_EQ(backlogLine(1).text, " ");
    EXPECT_EQ(backlogLine(2).text, "two");
    EXPECT_EQ(backlogLine(2).voice, "v001");
    EXPECT_EQ(backlogLine(3).text, "one");
    ASSERT_EQ(backlogLine(3).rubies.size(), 1u);
    EXPECT_EQ(backlogLine(3).rubies[0].text, "r");
    EXPECT_TRUE(backlogLine(3).hasVoice);
    // The name is wrapped in the two-byte marks shown.
    EXPECT_EQ(backlogLine(4).text, "\xa1\xbe" "Ann\xa1\xbf");
    EXPECT_FALSE(backlogLine(4).hasVoice);
    EXPECT_EQ(backlogLine(5).text, " ");
    // An index past the stored lines reports no text.
    EXPECT_FALSE(backlogLine(6).hasText);
}

TEST(Backlog, KeepsTheNewest256LinesAndClearEmptiesIt) {
    BacklogClear();
    for (int i = 0; i < 300; ++i) {
        const PageLine l = line(std::to_string(i));
        BacklogAddPage("", 1, &l, "");
    }
    // The counter keeps the total ever added, while only the newest 256 lines are held.
    EXPECT_EQ(backlogLineCounter(), 600);
    EXPECT_EQ(backlogLine(0).text, "299");
    EXPECT_EQ(backlogLine(254).text, "172");
    EXPECT_EQ(backlogLine(255).text, " ");
    EXPECT_FALSE(backlogLine(256).hasText);
    // A line longer than 511 bytes is cut at a character boundary.
    const PageLine longLine = line(std::string(509, 'a') + "\xb0\xa1\xb0\xa1");
    BacklogAddPage("", 1, &longLine, "");
    EXPECT_EQ(backlogLine(0).text.size(), 511u);
    BacklogClear();
    EXPECT_EQ(backlogLineCounter(), 0);
    EXPECT_FALSE(backlogLine(0).hasText);
    EXPECT_FALSE(backlogLine(255).hasText);
}

}  // namespace
