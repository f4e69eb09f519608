// The layout rules of message pages: escapes, line breaking with the no-line-start table, rubies,
// the indent and the reveal, on GBK text written here in UTF-8.
#include <gtest/gtest.h>

#include "support/gbk_text.h"
#include "text/text_layout.h"

namespace {

TEST(TextLayout, AppendActsOnItalicAndVoiceAndKeepsLayoutEscapes) {
    std::string pending;
    const AppendResult r = appendStatementText(pending, "\\ia\\Vb\\Kc\\nd\\xe");
    EXPECT_TRUE(r.italic);
    EXPECT_TRUE(r.voiceContinue);
    EXPECT_EQ(pending, "ab\\Kc\\nd\\xe");
    // A trail byte 0x5C inside a two-byte character is no escape.
    pending.clear();
    const std::string twoByte = "\x95\x5c" "I";
    EXPECT_FALSE(appendStatementText(pending, twoByte).italic);
    EXPECT_EQ(pending, twoByte);
    // A longer statement than the buffer held is kept whole and appended after what waits.
    pending = std::string(1000, 'a');
    appendStatementText(pending, std::string(100, 'b'));
    EXPECT_EQ(pending.size(), 1100u);
}

TEST(TextLayout, TextEndingInAnEscapeLeadByteOrOpenRubyStopsAtItsEnd) {
    for (const std::string& tail : {std::string("\\"), std::string("\xb0"), std::string("(ab,c"), std::string("(")}) {
        std::string pending;
        appendStatementText(pending, "xy" + tail);
        PageText page;
        layoutPage(page, pending, false);
        EXPECT_TRUE(pending.empty());
        const std::string expected = tail == "\\" ? "xy" : "xy" + tail;
        EXPECT_EQ(page.lines[0].text, expected);
        EXPECT_TRUE(page.lines[0].rubies.empty());
        while (revealStep(page, false)) {
        }
        EXPECT_EQ(page.lines[0].revealed, page.lines[0].length());
    }
}

struct BreakCase {
    const char* name;
    int before;           // two-byte filler characters already on the line
    const char* tail;     // UTF-8 text after them
    std::string line0End; // UTF-8 end of line 0
    const char* line1;    // UTF-8 line 1
};

TEST(TextLayout, NoLineStartCharactersStayOnTheLineUpTo70Bytes) {
    const std::string fill = "\xe4\xb8\x80";  // 一
    const BreakCase cases[] = {
        // 66 bytes, then a character with "。！": 66 + 4 > 68, all three go down.
        {"at66", 33, "字。！后", "一", "字。！后"},
        // 64 bytes: 64 + 4 <= 68, all three stay (70 bytes).
        {"at64", 32, "字。！后", "字。！", "后"},
        // Reaching 68 the line still takes "。" and "」" up to 70.
        // Reaching 68 the line still takes one no-line-start character up to 70.
        {"reach68", 33, "字。后", "字。", "后"},
        {"closing", 33, "。」后", "一。」", "后"},
        {"exact68", 34, "后", "一", "后"},
    };
    for (const BreakCase& c : cases) {
        std::string pending = gbk(repeat(fill, c.before) + c.tail);
        PageText page;
        layoutPage(page, pending, false);
        std::string line0;
        gbkToUtf8(page.lines[0].text, line0);
        std::string line1;
        gbkToUtf8(page.lines[1].text, line1);
        EXPECT_TRUE(line0.ends_with(c.line0End)) << c.name << ": " << line0;
        EXPECT_EQ(line1, c.line1) << c.name;
        EXPECT_LE(page.lines[0].length(), kLineHardLimit) << c.name;
    }
    // One-byte text up to 68, then "」": it ends the line rather than starting the next.
    std::string pending = std::string(68, 'a') + gbk("」b");
    PageText page;
    layoutPage(page, pending, false);
    EXPECT_EQ(page.lines[0].text, std::string(68, 'a') + gbk("」"));
    EXPECT_EQ(page.lines[1].text, "b");
}

TEST(TextLayout, LineBreakKeepPageAndDroppedBackslash) {
    std::string pending = "ab\\ncd\\\\e\\(x,y)\\K";
    PageText page;
    layoutPage(page, pending, false);
    EXPECT_EQ(page.lines[0].text, "ab");
    EXPECT_EQ(page.lines[1].text, "cd\\e(x,y)");
    EXPECT_TRUE(page.lines[1].rubies.empty());
    EXPECT_TRUE(page.keepPage);
    EXPECT_EQ(page.layoutLine, 1);
    EXPECT_TRUE(pending.empty());
}

TEST(TextLayout, PageTakesThreeLinesAndLeavesTheRest) {
    std::string pending = std::string(70, 'a') + std::string(70, 'b') + std::string(70, 'c') + "dd";
    PageText page;
    layoutPage(page, pending, false);
    EXPECT_EQ(page.lines[0].text, std::string(68, 'a'));
    EXPECT_EQ(page.layoutLine, 3);
    EXPECT_EQ(pending.size(), 210u + 2 - 3 * 68);
    PageText next;
    layoutPage(next, pending, false);
    EXPECT_TRUE(pending.empty());
}

TEST(TextLayout, RubiesRecordPositionAndBaseAndCapAt32) {
    std::string pending = gbk("ab(漢字,かんじ)c(x,y)");
    PageText page;
    layoutPage(page, pending, false);
    ASSERT_EQ(page.lines[0].rubies.size(), 2u);
    const Ruby& r = page.lines[0].rubies[0];
    EXPECT_EQ(r.position, 2);
    EXPECT_EQ(r.baseLength, 4);
    EXPECT_EQ(r.base, gbk("漢字"));
    EXPECT_EQ(r.text, gbk("かんじ"));
    EXPECT_EQ(page.lines[0].rubies[1].position, 7);
    EXPECT_EQ(page.lines[0].text, gbk("ab漢字cx"));
    // Where the images go: a ruby over the first two characters, 20 pixels wide, lies at x = 55.
    EXPECT_EQ(rubyX(Ruby{0, 4, {}, {}}, 20), 55);
    EXPECT_EQ(rubyX(r, 30), (40 - 30) / 2 + 20 + 45);

    // A ruby base that would pass 70 bytes goes to the next line whole.
    pending = std::string(66, 'a') + gbk("(漢字字,x)");
    PageText wide;
    layoutPage(wide, pending, false);
    EXPECT_EQ(wide.lines[0].text, std::string(66, 'a'));
    ASSERT_EQ(wide.lines[1].rubies.size(), 1u);
    EXPECT_EQ(wide.lines[1].rubies[0].position, 0);

    // 34 rubies on one line: 32 records, the last two bases are plain text.
    pending = repeat("(a,b)", 34);
    PageText many;
    layoutPage(many, pending, false);
    EXPECT_EQ(many.lines[0].text, std::string(34, 'a'));
    EXPECT_EQ(many.lines[0].rubies.size(), 32u);
    // Not a ruby form: plain characters.
    pending = "(ab)";
    PageText plain;
    layoutPage(plain, pending, false);
    EXPECT_EQ(plain.lines[0].text, "(ab)");
    EXPECT_TRUE(plain.lines[0].rubies.empty());
}

TEST(TextLayout, IndentUnderASpeakerAndSpeakerMatch) {
    const std::vector<std::string> names = {gbk("真"), gbk("真琴"), gbk("優")};
    EXPECT_EQ(matchSpeaker(gbk("真琴「はい」"), names), 1);
    EXPECT_EQ(matchSpeaker(gbk("優「"), names), 2);
    EXPECT_EQ(matchSpeaker(gbk("優は「"), names), -1);
    EXPECT_EQ(matchSpeaker(gbk("真"), names), -1);

    std::string pending = gbk("「はい」\\nそう");
    PageText page;
    layoutPage(page, pending, true);
    EXPECT_EQ(page.lines[0].text, gbk("「はい」"));
    EXPECT_EQ(page.lines[1].text, gbk("　そう"));
    EXPECT_EQ(pageText(page), gbk("「はい」そう"));
    pending = gbk("　a");
    PageText indented;
    layoutPage(indented, pending, true);
    EXPECT_EQ(indented.lines[0].text, gbk("　a"));
}

TEST(TextLayout, CharacterGoesDownWithItsRunWhenAnEmptyLineHoldsBoth) {
    // Ten characters, then 字 and a run of "…", then 后. The run is waited for (字 starts the next
    // line with it) when the next line, with its indent under a speaker, holds 字 and the run
    // within the 68/70 rules; otherwise 字 ends the current line.
    struct Case {
        bool speaker;
        int run;  // characters of "…"
        int line0Run, line1Run;
        bool charOnLine0;
    };
    const Case cases[] = {
        {false, 33, 0, 33, false}, {false, 34, 0, 34, false}, {true, 33, 0, 33, false},
        {true, 34, 0, 34, true},   {false, 35, 0, 35, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.speaker ? "speaker, " : "") + std::to_string(c.run) + " x …";
        std::string pending = gbk(repeat("一", 10) + "字" + repeat("…", c.run) + "后");
        PageText page;
        layoutPage(page, pending, c.speaker);
        const std::string indent = c.speaker ? gbk("　") : "";
        const std::string head = indent + gbk(repeat("一", 10));
        EXPECT_EQ(page.lines[0].text, head + (c.charOnLine0 ? gbk("字") : "") + gbk(repeat("…", c.line0Run))) << what;
        EXPECT_EQ(page.lines[1].text, indent + (c.charOnLine0 ? "" : gbk("字")) + gbk(repeat("…", c.line1Run))) << what;
        EXPECT_EQ(page.lines[2].text, indent + gbk("后")) << what;
        for (const PageLine& line : page.lines) EXPECT_LE(line.length(), kLineHardLimit) << what;
    }
}

TEST(TextLayout, ALongRunOfNoLineStartCharactersStillMovesOn) {
    std::string pending = gbk(repeat("。", 60));
    PageText page;
    layoutPage(page, pending, false);
    EXPECT_EQ(page.lines[0].length() + page.lines[1].length(), 120);
    EXPECT_TRUE(pending.empty());
}

TEST(TextLayout, RevealStepsOneCharacterAndRunsOverRevealWithNext) {
    PageText page;
    std::string pending = gbk("a「い」、う") + "\\n" + gbk("え");
    layoutPage(page, pending, false);
    std::vector<int32_t> steps;
    while (revealStep(page, false)) steps.push_back(page.lines[0].revealed + 100 * page.lines[1].revealed);
    // a | 「い | 」、う (line end) | え
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 5, 11, 11 + 200}));
    EXPECT_TRUE(allRevealed(page));
    EXPECT_FALSE(revealStep(page, false));

    PageText instant;
    pending = std::string(100, 'x');
    layoutPage(instant, pending, false);
    EXPECT_TRUE(revealStep(instant, true));
    EXPECT_TRUE(allRevealed(instant));
}

}  // namespace

namespace {

struct WrapCase {
    const char* name;
    bool speaker;
    std::string text;
    // The three lines and what is left for the next page, without and with the word wrap.
    std::vector<std::string> plain;
    std::string plainLeft;
    std::vector<std::string> wrapped;
    std::string wrappedLeft;
};

}  // namespace

TEST(TextLayout, LatinWordWrapBreaksBetweenWordsOnlyWhenAsked) {
    const std::string a61 = std::string(60, 'a') + " ";
    const std::string in = gbk("　");
    const WrapCase cases[] = {
        {"a word that would cross the line goes down whole", false, a61 + "calendar day",
         {a61 + "calenda", "r day", ""}, "", {a61, "calendar day", ""}, ""},
        {"spaces where a full line ends do not start the next", false, std::string(68, 'a') + "  next",
         {std::string(68, 'a'), "  next", ""}, "", {std::string(68, 'a'), "next", ""}, ""},
        {"a word longer than a line still breaks", false, "go " + std::string(80, 'b'),
         {"go " + std::string(65, 'b'), std::string(15, 'b'), ""}, "",
         {"go " + std::string(65, 'b'), std::string(15, 'b'), ""}, ""},
        {"punctuation and apostrophes stay with their word", false, std::string(62, 'a') + " don't,",
         {std::string(62, 'a') + " don't", ",", ""}, "", {std::string(62, 'a') + " ", "don't,", ""}, ""},
        {"under a speaker the next line is indented", true, "x " + std::string(60, 'c') + " wordy",
         {in + "x " + std::string(60, 'c') + " wor", in + "dy", ""}, "",
         {in + "x " + std::string(60, 'c') + " ", in + "wordy", ""}, ""},
        {"a line break escape keeps the spaces after it", false, "ab\\N  cd",
         {"ab", "  cd", ""}, "", {"ab", "  cd", ""}, ""},
        {"the spaces at a page's end are dropped too", false,
         std::string(68, 'a') + " " + std::string(68, 'b') + " " + std::string(68, 'c') + "  dd",
         {std::string(68, 'a'), " " + std::string(67, 'b'), "b " + std::string(66, 'c')}, "cc  dd",
         {std::string(68, 'a'), std::string(68, 'b'), std::string(68, 'c')}, "dd"},
        {"two-byte text is laid out as before", false, gbk(repeat("一", 40)),
         {gbk(repeat("一", 34)), gbk(repeat("一", 6)), ""}, "",
         {gbk(repeat("一", 34)), gbk(repeat("一", 6)), ""}, ""},
        {"a word after a two-byte character", false, gbk(repeat("一", 32)) + "Paris",
         {gbk(repeat("一", 32)) + "Pari", "s", ""}, "",
         {gbk(repeat("一", 32)), "Paris", ""}, ""},
    };
    for (const WrapCase& c : cases) {
        for (const bool wrap : {false, true}) {
            std::string pending = c.text;
            PageText page;
            layoutPage(page, pending, c.speaker, wrap);
            const std::vector<std::string>& lines = wrap ? c.wrapped : c.plain;
            for (int32_t i = 0; i < kPageLines; ++i)
                EXPECT_EQ(page.lines[i].text, lines[static_cast<size_t>(i)]) << c.name << (wrap ? ", wrapped" : "") << ", line " << i;
            EXPECT_EQ(pending, wrap ? c.wrappedLeft : c.plainLeft) << c.name << (wrap ? ", wrapped" : "");
        }
    }
}

TEST(TextLayout, PageTextKeepsTheSpaceWordWrapDropped) {
    std::string pending = std::string(68, 'a') + "  next";
    PageText page;
    layoutPage(page, pending, false, true);
    EXPECT_EQ(pageText(page), std::string(68, 'a') + " next");
}
