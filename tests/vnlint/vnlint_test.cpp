// vnlint: the layout and findings of small scripts (a table of cases over fixed metrics), edited
// text files with their line and column, the program's exit statuses, and --layout against what
// the message window draws in a headless screenshot of the same statement.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "game/story_fixture.h"
#include "gfx/loaders.h"
#include "gfx/text.h"
#include "platform/backend.h"
#include "support/gbk_text.h"
#include "tools/gametext/translations.h"
#include "tools/vnlint/lint.h"
#include "tools/vnlint/lint_po.h"

namespace {

namespace fs = std::filesystem;

// A listing string literal of UTF-8 text (backslashes as the listing writes them).
std::string literal(std::string_view utf8) {
    // Escapes only backslashes and double quotes, so a\b becomes "a\\b". An escape written in the
    // text, such as \n, therefore reaches the script as written.
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A script of TEXT statements and, optionally, one choice.
std::vector<uint8_t> textScript(const std::vector<std::string>& texts, const std::vector<std::string>& choices = {}) {
    // Every statement line is indented by one space. With choices {"a", "b"}, the listing gains "
    // CHOICE 2, "a", done, "b", done", and every choice jumps to the label placed just before
    // END_SCRIPT.
    std::string listing;
    for (const std::string& text : texts) listing += " TEXT " + literal(text) + "\n";
    if (!choices.empty()) {
        listing += " CHOICE " + std::to_string(choices.size());
        for (const std::string& choice : choices) listing += ", " + literal(choice) + ", done";
        listing += "\ndone:\n";
    }
    return assemble(listing + " END_SCRIPT\n");
}

std::string kinds(const LintReport& report) {
    std::string out;
    // Kinds are joined with single spaces in report order, giving "" when there are no findings,
    // so tests that compare the whole string also check the order.
    for (const LintFinding& f : report.findings) out += (out.empty() ? "" : " ") + f.kind;
    return out;
}

// "page.line start-end" of every line of the statement.
std::string lineRanges(const LintStatement& statement) {
    std::string out;
    for (const LintLine& l : statement.lines) {
        out += (out.empty() ? "" : " ") + std::to_string(l.page) + "." + std::to_string(l.line) + " " +
               std::to_string(l.start) + "-" + std::to_string(l.end);
    }
    return out;
}

struct LayoutCase {
    const char* name;
    std::vector<std::string> texts;  // UTF-8, TEXT statements in order
    std::string ranges;              // lineRanges of the last statement
    std::string kinds;               // the findings
};

// Per the case names, a line holds 68 bytes, so 34 of these fill it exactly.
const std::string kHan = "星";  // two bytes in GBK

TEST(VnlintLayout, StatementsAsTheWindowLaysThemOut) {
    const std::string longRuby = "(星灯," + repeat("x", 20) + ")";
    // Ranges count the raw bytes, ruby markup included. In "a ruby ends a line at 70", 33 Han (66
    // bytes) plus a base of 4 bytes reach 70, but the ruby "(星灯,xing deng)" takes 16 bytes, so the
    // line runs 0-82. Four lines are 3 × 68 + 4 = 208 bytes, and page 2 begins at 204.
    const std::vector<LayoutCase> cases = {
        {"fits exactly at 68 bytes", {repeat(kHan, 34)}, "1.1 0-68", ""},
        {"two bytes more break the line", {repeat(kHan, 35)}, "1.1 0-68 1.2 68-70", ""},
        {"a no-line-start character rides on to 70", {repeat(kHan, 34) + "。" + kHan}, "1.1 0-70 1.2 70-72", ""},
        {"four lines are two pages", {repeat(kHan, 34 * 3 + 2)}, "1.1 0-68 1.2 68-136 1.3 136-204 2.1 204-208", "pages"},
        {"a ruby ends a line at 70", {repeat(kHan, 33) + "(星灯,xing deng)" + kHan}, "1.1 0-82 1.2 82-84", ""},
        {"a ruby that does not fit goes to the next line", {repeat(kHan, 34) + "(星灯,xing deng)"}, "1.1 0-68 1.2 68-84", ""},
        {"a ruby at the end of a line running off the window", {repeat(kHan, 33) + longRuby}, "1.1 0-93", "ruby"},
        {"rubies wider than their bases overlap", {"(星,abcdefgh)(灯,abcdefgh)"}, "1.1 0-26", "ruby"},
        {"a ruby base longer than a line", {"(" + repeat(kHan, 40) + ",r)"}, "1.1 0-69 1.2 69-84", "ruby-dropped"},
        {"a line break and an unknown escape", {"你好\\n世\\q界"}, "1.1 0-6 1.2 6-12", "unknown-escape"},
        {"known escapes: backslash, bracket, italic, voice", {"\\\\a\\(b,c)\\I\\V"}, "1.1 0-9", ""},
        {"a kept page goes on on the same line", {"你好\\k", "世界"}, "1.1 0-4", ""},
    };
    FixedMetrics metrics;
    // Each case builds its own script, and the case name tags every failure; an ASSERT stops the
    // test at the first case that cannot be linted.
    for (const LayoutCase& c : cases) {
        LintInput input;
        input.name = input.path = "t.scb";
        input.script = textScript(c.texts);
        const LintReport report = lintScript(input, LintSettings{}, metrics);
        ASSERT_TRUE(report.error.empty()) << c.name << ": " << report.error;
        // Each TEXT statement yields one statement, and only the last one's ranges are compared.
        ASSERT_EQ(report.statements.size(), c.texts.size()) << c.name;
        EXPECT_EQ(lineRanges(report.statements.back()), c.ranges) << c.name;
        EXPECT_EQ(kinds(report), c.kinds) << c.name;
    }
}

TEST(VnlintLayout, FindingsSayWhereAndWhy) {
    FixedMetrics metrics;
    // The metrics treat 界 as a glyph the font lacks, which produces the no-glyph finding in the
    // second statement.
    metrics.missing = U"界";
    LintSettings settings;
    settings.speakers = {gbk("苏晴")};
    LintInput input;
    input.name = input.path = "t.scb";
    // Strings are numbered across both the statements and the choices: the two texts are 0 and 1,
    // and the first choice is 2. That choice is 28 Han (56 bytes), the second 27 Han and "a" (55
    // bytes).
    input.script = textScript({"苏晴「" + repeat(kHan, 34 * 3) + "」", "你好\\z世界"}, {repeat(kHan, 28), repeat(kHan, 27) + "a"});
    const LintReport report = lintScript(input, settings, metrics);
    ASSERT_TRUE(report.error.empty()) << report.error;
    ASSERT_EQ(kinds(report), "pages unknown-escape no-glyph choice-width");
    // The speaker's name leaves the text: the quote starts line 1, page 2 starts after three lines.
    EXPECT_EQ(report.statements[0].speaker, gbk("苏晴"));
    EXPECT_EQ(report.statements[0].lines[0].start, 4);
    EXPECT_EQ(report.findings[0].byte, 4 + 68 + 66 + 66);  // lines 2 and 3 begin with the indent
    EXPECT_NE(report.findings[0].message.find("needs 2 pages"), std::string::npos) << report.findings[0].message;
    // The escape and the glyph by byte and character; the choice by width (560 px in a 558 px box,
    // the one below it is 550 px).
    EXPECT_EQ(report.findings[1].stringIndex, 1);
    EXPECT_EQ(report.findings[1].byte, 4);
    // Columns count characters from 1: the backslash is the third character. 界 follows 你, 好, \, z
    // and 世, so it sits at byte 8 and column 6.
    EXPECT_EQ(report.findings[1].column, 3);
    EXPECT_EQ(report.findings[2].byte, 8);
    EXPECT_EQ(report.findings[2].column, 6);
    EXPECT_EQ(report.findings[3].stringIndex, 2);
    EXPECT_NE(report.findings[3].message.find("560 px"), std::string::npos) << report.findings[3].message;
}

TEST(VnlintLayout, LinesWiderThanTheWindowInAProportionalFont) {
    FixedMetrics metrics;
    // 66 W take 726 px and fit in 729; 68 W take 748 px, which only the second statement reaches.
    metrics.textByte = 11;  // 68 bytes are 748 px; the window has 729 before its buttons
    LintInput input;
    input.name = input.path = "t.scb";
    input.script = textScript({repeat("W", 66), repeat("W", 68)});
    const LintReport report = lintScript(input, LintSettings{}, metrics);
    ASSERT_EQ(kinds(report), "line-width");
    EXPECT_EQ(report.findings[0].stringIndex, 1);
    EXPECT_NE(report.findings[0].message.find("748 px"), std::string::npos) << report.findings[0].message;
}

TEST(VnlintText, EditedTextLinesGoThroughScbinsertsReader) {
    const std::vector<uint8_t> script = textScript({"一", "二", "三"});
    FixedMetrics metrics;
    struct TextCase {
        const char* name;
        std::string text;
        bool utf8;
        std::string kinds;
        int32_t line, column;  // of the first finding
    };
    const std::vector<TextCase> cases = {
        {"UTF-8 with a character GBK lacks", "\xEF\xBB\xBF一\r\n二二😀二\r\n三\r\n", true, "not-gbk", 2, 3},
        {"UTF-8 with a byte that is not UTF-8", "一\n二\xff\n三\n", true, "not-utf8", 2, 2},
        {"GBK with a byte that is not GBK", gbk("一") + "\n" + gbk("二") + "\xff\n" + gbk("三") + "\n", false, "not-gbk", 2, 2},
        {"a line missing", "一\n二\n", true, "text-lines", 0, 0},
        {"a line too many", "一\n二\n三\n四\n", true, "text-lines", 4, 0},
        {"clean", "一\r\n二\r\n三", true, "", 0, 0},
    };
    for (const TextCase& c : cases) {
        LintInput input;
        std::string error;
        // Takes the script's name, the text file's path, the edited text, the script and whether
        // the text is UTF-8; it fills input or returns false with error.
        ASSERT_TRUE(lintInputFromText("t.scb", "TEXT_dir/t.scb", c.text, script, c.utf8, input, error)) << c.name << error;
        const LintReport report = lintScript(input, LintSettings{}, metrics);
        EXPECT_EQ(kinds(report), c.kinds) << c.name;
        if (report.findings.empty()) continue;
        EXPECT_EQ(report.findings[0].textLine, c.line) << c.name;
        EXPECT_EQ(report.findings[0].column, c.column) << c.name;
    }
    // A damaged script is an error, not a crash.
    LintInput input;
    std::string error;
    // The first 30 bytes of a valid script stand for a damaged file.
    const std::vector<uint8_t> cut(script.begin(), script.begin() + 30);
    EXPECT_FALSE(lintInputFromText("t.scb", "t", "一\n", cut, true, input, error));
    EXPECT_FALSE(error.empty());
}

// ---- what a translation changes beyond the lines ----------------------------------------------------

TEST(VnlintTranslation, SpeakersPlatesAndBracketsAsTheWindowShowsThem) {
    // 林 × 10 is 20 GBK bytes. Two statements use this name, yet one plate-width finding is
    // expected, so the finding is made once per script.
    const std::string wideName = repeat("林", 10);  // 200 px at 10 px a byte; the plate holds 180
    struct Case {
        const char* name;
        std::vector<std::string> texts;      // TEXT statements
        std::vector<std::string> originals;  // the strings before translation, when known
        std::string kinds;
    };
    // A name is checked against settings.speakers, or against the original's speaker when
    // originals are given. A bracket holding a comma reads as a ruby unless the bracket is escaped
    // with \(.
    const std::vector<Case> cases = {
        {"a speaker of the story data", {"林晓「你好。」"}, {}, ""},
        {"a Latin name the story data lacks", {"Lin「Hello.」"}, {}, "speaker"},
        {"a Latin name of two words", {"Su Qing「Hello.」"}, {}, "speaker"},
        {"text before 「 that is no name", {"她低声说「你好。」", "He said「Hello.」"}, {}, ""},
        {"a translated name where the original had a speaker", {"小林「你好。」"}, {"林晓「你好。」"}, "speaker"},
        {"no name before 「 where the original had a speaker", {"Lin: Hello."}, {"林晓「你好。」"}, "speaker"},
        {"a name wider than its plate, once a script", {wideName + "「你好。」", wideName + "「再见。」"}, {}, "plate-width"},
        {"bracketed prose with a comma", {"Again (\"autumn\", she'd say)."}, {}, "ruby-text"},
        {"a ruby over a Latin word", {"(Hikari,light) shines."}, {}, ""},
        {"the bracket written as text", {"Again \\(\"autumn\", she'd say)."}, {}, ""},
        {"a ruby over Han characters", {"(漢字,kan ji)"}, {}, ""},
    };
    FixedMetrics metrics;
    LintSettings settings;
    settings.speakers = {gbk("林晓"), gbk(wideName)};
    for (const Case& c : cases) {
        LintInput input;
        input.name = input.path = "t.scb";
        input.script = textScript(c.texts);
        for (const std::string& original : c.originals) input.originals.push_back(gbk(original));
        const LintReport report = lintScript(input, settings, metrics);
        ASSERT_TRUE(report.error.empty()) << c.name << ": " << report.error;
        EXPECT_EQ(kinds(report), c.kinds) << c.name;
        // Every finding must carry a message.
        for (const LintFinding& f : report.findings) EXPECT_FALSE(f.message.empty()) << c.name;
    }
}

// A catalogue of four strings of t.scb: a translation with bracketed prose, one GBK cannot hold,
// a fuzzy one with an unknown escape (not used: the original stays), one that needs two pages.
const char* kCatalogue =
    "msgid \"\"\n"
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n"
    "msgctxt \"t.scb:0\"\n"
    "msgid \"你好。\"\n"
    "msgstr \"Hi (\\\"autumn\\\", she'd say).\"\n"
    "\n"
    "msgctxt \"t.scb:1\"\n"
    "msgid \"星。\"\n"
    "msgstr \"Star 😀\"\n"
    "\n"
    "#, fuzzy\n"
    "msgctxt \"t.scb:2\"\n"
    "msgid \"灯。\"\n"
    "msgstr \"Lamp\\\\q\"\n"
    "\n"
    "msgctxt \"t.scb:3\"\n"
    "msgid \"门。\"\n"
    "msgstr \"\"\n"
    "\"";

// The findings of a script with the translations of one catalogue, placed on the catalogue.
LintReport lintWithCatalogue(const std::vector<uint8_t>& script, const std::string& poText) {
    // A single script is read together with a single catalogue, and no import warning is expected.
    // table.at throws if the script has no table.
    GameInput game;
    game.scripts.push_back({"t.scb", "game/t.scb", script});
    std::vector<LoadedCatalogue> catalogues;
    catalogues.push_back({"t.po", std::make_unique<PoCatalogue>()});
    PoError error;
    EXPECT_TRUE(readPo(poText, *catalogues[0].catalogue, error)) << error.message;
    std::vector<ImportProblem> warnings;
    const TranslationTable table = translationsByScript(game, catalogues, warnings);
    EXPECT_TRUE(warnings.empty());
    const std::map<uint32_t, Translation>& translations = table.at(&game.scripts[0]);
    FixedMetrics metrics;
    // The same inUse set is handed to both calls below, and placeFindingsOnCatalogues uses it
    // together with the translations to move each finding from the script onto a line of the
    // catalogue.
    std::set<uint32_t> inUse;
    LintReport report = lintScript(lintInputFromCatalogues(game.scripts[0], translations, inUse), LintSettings{}, metrics);
    placeFindingsOnCatalogues(report, translations, inUse);
    EXPECT_TRUE(report.error.empty()) << report.error;
    return report;
}

TEST(VnlintCatalogue, TranslationsLintedOnTheirMsgstrLines) {
    const LintReport report =
        lintWithCatalogue(textScript({"你好。", "星。", "灯。", "门。"}), kCatalogue + repeat("door ", 50) + "\"\n");
    // The text GBK cannot hold keeps its string's original, and the rest is still laid out.
    ASSERT_EQ(kinds(report), "ruby-text not-gbk pages");
    struct Where {
        int32_t line, column;
    };
    // msgstr "Hi (: the bracket is character 12; page 2 starts at the 205th character of line 20.
    const Where expected[] = {{6, 12}, {10, 14}, {20, 206}};
    for (size_t i = 0; i < report.findings.size(); ++i) {
        EXPECT_EQ(report.findings[i].file, "t.po") << i;
        EXPECT_EQ(report.findings[i].textLine, expected[i].line) << i;
        EXPECT_EQ(report.findings[i].column, expected[i].column) << i;
    }
}

TEST(VnlintCatalogue, AnEntryLeftOutIsCheckedAsTheOriginal) {
    // The msgid is not the script's text (a catalogue not merged): import leaves the entry out, so
    // the original's unknown escape is found, and the translation's brackets are not.
    const LintReport report = lintWithCatalogue(textScript({"你好\\q。"}),
                                                "msgctxt \"t.scb:0\"\n"
                                                "msgid \"旧的。\"\n"
                                                "msgstr \"Old (\\\"a\\\", b c).\"\n");
    // The left-out entry gets a po-entry finding on its msgctxt line (1). The original's escape is
    // placed on the entry's msgstr line (3) at column 0, since the text checked is not the text
    // written there.
    ASSERT_EQ(kinds(report), "po-entry unknown-escape");
    EXPECT_EQ(report.findings[0].textLine, 1);
    EXPECT_EQ(report.findings[1].textLine, 3);
    EXPECT_EQ(report.findings[1].column, 0);
    EXPECT_NE(report.findings[1].message.find("left out"), std::string::npos) << report.findings[1].message;
}

// ---- the program ----------------------------------------------------------------------------------

class VnlintProgram : public ::testing::Test {
protected:
    ScratchDir dir{"vnlint"};
};

TEST_F(VnlintProgram, ExitStatusesAndMessages) {
    fs::create_directories(dir / "clean");
    // The folders cover clean, long, damaged, empty and bad-archive input. 300 Han are 600 bytes,
    // which need three pages of 204 bytes, with page 2 starting at byte 204.
    writeFile((dir / "clean" / "a.scb").string(), textScript({"你好。"}));
    fs::create_directories(dir / "long");
    writeFile((dir / "long" / "a.scb").string(), textScript({repeat(kHan, 300)}));
    fs::create_directories(dir / "damaged");
    writeFile((dir / "damaged" / "a.scb").string(), std::vector<uint8_t>{1, 2, 3});
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "badarc");
    // "arc3" followed by 60 filler bytes makes a data.bin the archive reader refuses.
    writeFileText(dir / "badarc" / "data.bin", "arc3" + std::string(60, 'x'));
    struct Run {
        std::vector<std::string> args;
        int status;
        const char* out;  // expected in standard output ("" for none)
        const char* err;  // expected in standard error
    };
    const std::vector<Run> runs = {
        {{"clean"}, 0, "", ""},
        {{"long"}, 1, "a.scb: string 0 (byte 204): pages: needs 3 pages", "1 finding in 1 of 1 scripts"},
        {{"long", "--json"}, 1, "\"kind\":\"pages\"", ""},
        {{"damaged"}, 2, "", "damaged/a.scb: shorter than"},
        {{"badarc"}, 2, "", "badarc/data.bin: "},
        {{}, 2, "", "no input given"},
        {{"--bogus", "clean"}, 2, "", "unknown option --bogus"},
        {{"missing"}, 2, "", "missing: no such file or folder"},
        {{"empty"}, 2, "", "holds no archives, no scripts"},
        {{"--text", "clean"}, 2, "", ""},
        {{"--help"}, 0, "Exit status: 0 nothing found, 1 findings, 2", ""},
    };
    for (const Run& run : runs) {
        const ProgramResult result = runProgram("vnlint", run.args, dir.path());
        // Runs are labelled by their first argument, or "(none)" when there is none.
        const std::string label = run.args.empty() ? "(none)" : run.args[0];
        EXPECT_EQ(result.exitCode, run.status) << label << "\n" << result.out << result.err;
        // An empty expectation always matches, because find("") returns 0; only the exit status is
        // really checked for those outputs.
        EXPECT_NE(result.out.find(run.out), std::string::npos) << label << "\n" << result.out;
        EXPECT_NE(result.err.find(run.err), std::string::npos) << label << "\n" << result.err;
        if (run.status == 2) {
            // Every run that ends with status 2 must write exactly one line to standard error.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << label << "\n" << result.err;
        }
    }
}

TEST_F(VnlintProgram, RoundTripTextFilesReportLineAndColumn) {
    // unpacker -t -u writes the text; a translator puts in a character GBK lacks.
    fs::create_directories(dir / "work" / "SCB_dir");
    fs::create_directories(dir / "work" / "TEXT_dir");
    writeFile((dir / "work" / "SCB_dir" / "scb1n.scb").string(), textScript({"一", "二", "三"}));
    writeFileText(dir / "work" / "TEXT_dir" / "scb1n.scb", "一\r\n二二😀\r\n三\r\n");
    const ProgramResult result = runProgram("vnlint", {"-u", "work"}, dir.path());
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "work/TEXT_dir/scb1n.scb:2:3: string 1: not-gbk: \"😀\" cannot be written in GBK\n");
    // The same named folders with --text.
    const ProgramResult named = runProgram("vnlint", {"-u", "--text", "work/TEXT_dir", "work/SCB_dir"}, dir.path());
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_NE(named.out.find(":2:3: string 1: not-gbk"), std::string::npos) << named.out;
}

TEST_F(VnlintProgram, RoundTripFolderAsUnpackerLeavesIt) {
    // unpacker names the story data txtstory.txt; the script shows a picture and a speaker's line.
    fs::create_directories(dir / "work" / "SCB_dir");
    fs::create_directories(dir / "work" / "TEXT_dir");
    writeFileText(dir / "work" / "txtstory.txt", "speaker 苏晴\n");
    writeFile((dir / "work" / "SCB_dir" / "scb1n.scb").string(),
              assemble(" SHOW_IMAGE 0, \"bg01\", 0, 0\n TEXT " + literal("苏晴「星。」") + "\n END_SCRIPT\n"));
    struct Case {
        const char* name;
        std::string text;
        int status;
        std::string out;  // expected in standard output
    };
    const std::vector<Case> cases = {
        {"the speaker from txtstory.txt", "bg01\r\n苏晴「灯。」\r\n", 0, "string 1: 1 page, speaker 苏晴"},
        {"a name changed", "bg01 \r\n苏晴「灯。」\r\n", 1,
         "scb1n.scb:1: string 0: name: a picture name, \"bg01\" in the script but \"bg01 \" in the text"},
        {"CR CR LF", "bg01\r\r\n苏晴「灯。」\r\r\n", 1, "scb1n.scb:1: text-format: 2 lines end with CR CR LF"},
        {"a byte-order mark read as GBK", "\xEF\xBB\xBF" + gbk("bg01\r\n苏晴「灯。」\r\n"), 1,
         "scb1n.scb:1: text-format: starts with a UTF-8 byte-order mark"},
    };
    for (const Case& c : cases) {
        writeFileText(dir / "work" / "TEXT_dir" / "scb1n.scb", c.text);
        // A text that starts with a byte-order mark is read as GBK (no -u), so the mark itself is
        // reported.
        const bool utf8 = !c.text.starts_with("\xEF\xBB\xBF");
        std::vector<std::string> args = {"--layout", "work"};
        if (utf8) args.insert(args.begin(), "-u");
        const ProgramResult result = runProgram("vnlint", args, dir.path());
        EXPECT_EQ(result.exitCode, c.status) << c.name << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.name << "\n" << result.out;
    }
}

TEST_F(VnlintProgram, CataloguesWithTheGameTheyTranslate) {
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "po");
    writeFile((dir / "game" / "t.scb").string(), textScript({"你好。", "星。", "灯。", "门。"}));
    writeFileText(dir / "po" / "t.po", kCatalogue + repeat("door ", 50) + "\"\n");
    // The msgid's closing quote is missing, so reading fails with a file:line error.
    writeFileText(dir / "bad.po", "msgid \"a\nmsgstr \"b\"\n");
    struct Run {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    };
    const std::vector<Run> runs = {
        {{"game", "po"}, 1, "po/t.po:6:12: string 0: ruby-text: \"(\"autumn\", she'd say)\" reads as a ruby", "in 1 of 1 scripts"},
        {{"game", "po/t.po"}, 1, "po/t.po:20:206: string 3: pages: needs 2 pages", ""},
        {{"game", "po", "--json"}, 1, "\"path\":\"po/t.po\",\"script\":\"t.scb\",\"string\":1,\"line\":10,\"column\":14", ""},
        {{"game", "bad.po"}, 2, "", "vnlint: bad.po:1:"},
        {{"game", "game"}, 2, "", "game: holds no .po file"},
        {{"po/t.po"}, 2, "", "a catalogue needs the game it translates"},
    };
    for (const Run& run : runs) {
        const ProgramResult result = runProgram("vnlint", run.args, dir.path());
        // Runs are labelled by their last argument.
        const std::string label = run.args.back();
        EXPECT_EQ(result.exitCode, run.status) << label << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find(run.out), std::string::npos) << label << "\n" << result.out;
        EXPECT_NE(result.err.find(run.err), std::string::npos) << label << "\n" << result.err;
    }
}

TEST_F(VnlintProgram, TheDemoIsClean) {
    const fs::path demo = fs::path(binDir()) / ".." / "demo";
    // Skipped, not failed, when the demo data has not been built beside the binaries.
    if (!fs::exists(demo / "data.bin")) GTEST_SKIP() << "the demo data is not built";
    const ProgramResult result = runProgram("vnlint", {demo.string()}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    const ProgramResult layout = runProgram("vnlint", {"--layout", demo.string()}, dir.path());
    EXPECT_NE(layout.out.find("1n.scb: string 8: 1 page, speaker 苏晴"), std::string::npos) << layout.out;
}

// ---- --layout against the window ------------------------------------------------------------------

// The screenshot as 0x00RRGGBB, rows top-down.
std::vector<uint32_t> readShot(const fs::path& path) {
    // The PNG decoder's rows are bottom-up, with four bytes per pixel in blue, green, red order.
    // They are flipped to top-down and packed as 0x00RRGGBB. A decode failure returns an empty
    // vector, which the size assert then catches.
    const std::string bytes = readFileText(path);
    std::vector<uint32_t> pixels;
    StreamRef stream(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    lmfIMAGE_PNG* image = stream ? lmfImageCreatePng(stream.get()) : nullptr;
    if (!image) return pixels;
    pixels.resize(static_cast<size_t>(image->width) * image->height);
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* row = image->pixels + static_cast<size_t>(image->height - 1 - y) * image->stride;
        for (int32_t x = 0; x < image->width; ++x) {
            const uint8_t* p = row + x * 4;
            pixels[static_cast<size_t>(y) * image->width + x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    lmfImageRelease(image);
    return pixels;
}

// Text drawn over the frame: the least coverage (28 of 255) moves a channel by about 20; the
// compositor's rounding moves it by a unit or two under any sprite.
bool inked(uint32_t pixel, uint32_t frame) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((frame >> shift) & 0xFF);
        // A channel difference over 8 falls between the rounding shift (1 or 2) and the least
        // coverage (about 20).
        if (std::abs(a - b) > 8) return true;
    }
    return false;
}

TEST_F(VnlintProgram, LayoutAgreesWithTheWindowOnScreen) {
    // A white window frame, a speaker, and a statement whose first line reaches 68 bytes before a
    // "。" (which stays on it), then a line break escape and a third line.
    auto members = baseStory();
    // A plain white frame gives every row the same background to compare ink against.
    members["message_00.png"] = solidPng(800, 185, 255, 255, 255);
    const std::string story = "speaker 苏晴\n";
    members["story.txt"] = std::vector<uint8_t>(story.begin(), story.end());
    // 「 plus 33 星 make 68 bytes; the 。 that follows stays on that line, which makes 70.
    const std::string text = "苏晴「" + repeat("星", 33) + "。灯笼在风里轻轻地摇晃着，" + repeat("河", 10) +
                             "一盏一盏地亮起来。\\n她笑了。」";
    members["talk.scb"] = assemble(" TEXT " + literal(text) + "\n END_SCRIPT\n");
    writeDataFolder(dir / "data", members);
    writeFileText(dir / "clicks.txt", "60 click left\n");
    const ProgramResult play = runProgram(
        "vnplayer", {"--data", (dir / "data").string(), "--save-dir", (dir / "saves").string(), "--start", "talk",
                     "--headless", "--virtual-time", "--input", (dir / "clicks.txt").string(), "--screenshot",
                     "90:" + (dir / "shot.png").string(), "--frames", "100"},
        dir.path());
    ASSERT_EQ(play.exitCode, 0) << play.err;
    const ProgramResult lint = runProgram("vnlint", {"--layout", (dir / "data").string()}, dir.path());
    ASSERT_EQ(lint.exitCode, 0) << lint.out << lint.err;

    // The lines vnlint reports for the statement.
    std::vector<std::string> lines;
    // Matches the lines of statement 1, capturing the text between the bars. The text is converted
    // to GBK so its size counts bytes as the window does.
    const std::regex lineForm(R"(^  1\.(\d) bytes \d+-\d+ \((\d+) columns, \d+ px\) \|(.*)\|$)");
    std::istringstream out(lint.out);
    for (std::string row; std::getline(out, row);) {
        std::smatch match;
        if (std::regex_match(row, match, lineForm)) lines.push_back(gbk(match[3].str()));
    }
    ASSERT_EQ(lines.size(), 3u) << lint.out;
    EXPECT_EQ(lines[0].size(), 70u) << "the 。 stays on the first line";
    EXPECT_TRUE(lines[1].starts_with(gbk("　"))) << "the indent after a speaker";

    // Each window line's ink, column by column, is that of its text drawn in the game's font.
    if (const char* keep = std::getenv("VN_VNLINT_SHOTS")) {
        fs::create_directories(keep);
        fs::copy_file(dir / "shot.png", fs::path(keep) / "layout_window.png", fs::copy_options::overwrite_existing);
    }
    const std::vector<uint32_t> shot = readShot(dir / "shot.png");
    ASSERT_EQ(shot.size(), 800u * 600u);
    ASSERT_TRUE(platformStart("headless"));
    GameFont* font = createGameFont("\xba\xda\xcc\xe5", 20, false);
    ASSERT_NE(font, nullptr);
    // Checks four window lines; the fourth has no text, so any ink on it differs from the expected
    // all-false row.
    for (int32_t line = 0; line < 4; ++line) {
        // With the 185-pixel frame, a top of 415 puts its bottom at row 600. Text lines then start
        // 57 pixels lower and 32 apart (472, 504, 536, 568), and each is scanned 30 rows deep,
        // clipped at row 600.
        const int32_t top = 415 + 57 + 32 * line;
        std::vector<bool> onScreen(774, false), expected(774, false);
        for (int32_t y = top; y < top + 30 && y < 600; ++y) {
            const uint32_t frame = shot[static_cast<size_t>(y) * 800 + 5];  // the frame left of the text
            // A column counts as inked if any row of the band differs from that row's frame pixel
            // at x 5.
            for (int32_t x = 0; x < 774; ++x) onScreen[x] = onScreen[x] || inked(shot[static_cast<size_t>(y) * 800 + x], frame);
        }
        if (line < static_cast<int32_t>(lines.size())) {
            // The reported line is drawn in the text colour, any nonzero pixel counts as ink, and
            // it is shifted 45 pixels right and clipped at column 774 to line up with the window.
            lmfIMAGE_TEXT* image = lmfImageCreateText(font, lines[line].c_str(), 0x232B52, false);
            for (int32_t y = 0; y < image->height; ++y)
                for (int32_t x = 0; x < image->width && 45 + x < 774; ++x)
                    if (image->pixels[static_cast<size_t>(y) * image->stride + x] != 0) expected[45 + x] = true;
            lmfImageRelease(image);
        }
        std::string differing;
        for (int32_t x = 0; x < 774; ++x)
            if (onScreen[x] != expected[x]) differing += " " + std::to_string(x) + (onScreen[x] ? "+" : "-");
        EXPECT_EQ(differing, "") << "window line " << line + 1 << ": columns with ink on screen only (+) or in the text only (-)";
    }
    deleteGameFont(font);
}

}  // namespace
