// scbinsert: write-back of dumped and edited text, its line rules, exit codes and UTF-8 input.
#include <gtest/gtest.h>

#include "tool_support.h"
#include "tools/scbinsert/scbinsert.h"

using namespace tooltest;

namespace {

// Every run must begin its standard output with this text, so the tests compare it as a prefix and
// let the per-file progress lines follow.
const std::string kBanner =
    "\nProduct:\tNoctura\nPackge:\t\tscb\nProgram:\tscbinsert\nAuthor:\t\tvnplayer developers\nRevision:\t1.1\n"
    "Date:\t\t2006.10.19\nUsage:\t\tscbinsert.exe\n";

// Bytecode shared by most tests here. Its 13 bytes set where the string table starts in a script
// built by makeScript: 26 header bytes plus 13 gives offset 39.
const Bytes kCode = {0, 0, 0, 0, 1, 0, 27, 1, 2, 0, 0, 0, 29};

// Each test gets a fresh scratch folder that holds the three folders scbinsert works with. The
// tool runs with that folder as its working directory, so the relative names in its messages start
// with these folder names.
class ScbInsertRun : public ::testing::Test {
protected:
    ScratchDir dir;
    // The tool expects the folders to exist already, and the exit-code test relies on TEXT_dir
    // being present but empty.
    void SetUp() override {
        fs::create_directories(dir / "TEXT_dir");
        fs::create_directories(dir / "SCB_dir");
        fs::create_directories(dir / "OUTPUT_dir");
    }
    // The tool pairs a script with its text by giving both the same file name in SCB_dir and
    // TEXT_dir.
    void putScript(const std::string& name, const Bytes& script, const std::string& text) {
        writeFile(dir / "SCB_dir" / name, script);
        writeFile(dir / "TEXT_dir" / name, text);
    }
    RunResult insert(std::vector<std::string> args = {}) { return runIn(dir.path(), "scbinsert", args); }
    Bytes output(const std::string& name) { return readFileBytes(dir / "OUTPUT_dir" / name); }
};

}  // namespace

TEST_F(ScbInsertRun, UnchangedDumpGivesIdenticalScripts) {
    // Scripts dumped by the unpacker, written back with their text untouched.
    const Bytes gbk = {0xC4, 0xE3, 0xBA, 0xC3};
    // The three scripts cover several strings including an empty one, a script with no strings,
    // and one string of 5000 bytes.
    const std::vector<std::pair<std::string, Bytes>> scripts = {
        {"1n.scb", makeScript(kCode, {"alpha", textOf(gbk), "", "last line"})},
        {"2n.scb", makeScript({29}, {})},
        {"3n.scb", makeScript({0, 0, 0}, {std::string(5000, 'x')})},
    };
    std::vector<ArchiveMemberInput> members;
    for (const auto& [name, bytes] : scripts) members.push_back({name, bytes, EncodeMode::Stored});
    writeFile(dir / "data.bin", makeArchive(members));
    // The unpacker run with -t in TEXT_dir gives the text dumps. Run without it in SCB_dir, it
    // gives the scripts. Both must succeed, or the comparisons below would be checking missing
    // files.
    ASSERT_EQ(runIn(dir / "TEXT_dir", "unpacker", {"../data.bin", "-t"}).exitCode, 0);
    ASSERT_EQ(runIn(dir / "SCB_dir", "unpacker", {"../data.bin"}).exitCode, 0);
    const RunResult run = insert();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(kBanner)) << run.out;
    // The count in each message is the number of strings written: 4 for the first script and 0 for
    // the one without strings.
    EXPECT_NE(run.out.find("OUTPUT_dir/scb1n.scb: Write back file 4 lines ...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("OUTPUT_dir/scb2n.scb: Write back file 0 lines ...\n"), std::string::npos) << run.out;
    // The dumped files carry a "scb" prefix, so "1n.scb" is written back as "scb1n.scb". Each
    // output must equal the script that went into the archive.
    for (const auto& [name, bytes] : scripts)
        EXPECT_EQ(output("scb" + name.substr(0, 2) + ".scb"), bytes) << name;
}

TEST_F(ScbInsertRun, EditedLinesBecomeTheStrings) {
    // CR LF and LF mixed, a longer and a shorter line, and a last line without a line break.
    putScript("a.scb", makeScript(kCode, {"one", "two", "three"}), "one, now much longer\r\nt\nlast");
    const RunResult run = insert();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The code bytes are kept and only the table and pool are rebuilt. A final line without a
    // break still counts as a line.
    EXPECT_EQ(output("a.scb"), makeScript(kCode, {"one, now much longer", "t", "last"}));
    // Table entries: 0, len1 + 1, len1 + len2 + 2.
    const Bytes out = output("a.scb");
    // Each table entry is 4 bytes. The entries are 0, then 20 + 1 = 21 after "one, now much
    // longer" and its NUL, then 21 + 1 + 1 = 23 after "t". Only the low byte of each entry is
    // checked.
    const size_t table = 26 + kCode.size();
    EXPECT_EQ(out[table + 4], 21);
    EXPECT_EQ(out[table + 8], 23);
}

TEST_F(ScbInsertRun, LinesLongerThanTwiceTheScriptStayWhole) {
    const std::string longLine(10000, 'L');
    // The script's own strings are one byte each, so the line length of the text is not limited by
    // the size of the script.
    putScript("a.scb", makeScript({0, 0, 0}, {"x", "y"}), longLine + "\r\n" + longLine + "y\r\n");
    const RunResult run = insert();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(output("a.scb"), makeScript({0, 0, 0}, {longLine, longLine + "y"}));
}

TEST_F(ScbInsertRun, ExitCodesFollowTheFirstFailureAndTheOthersAreStillWritten) {
    // With TEXT_dir empty there is nothing to pair, and the tool exits with 255.
    RunResult run = insert();
    EXPECT_EQ(run.err, "find text file error occured.\n");
    EXPECT_EQ(run.exitCode, 255);

    // Names are processed in order: "a" fails first, "b" is written all the same. What is missing
    // is said before the design's message, and the end counts the scripts.
    putScript("a.scb", makeScript(kCode, {"one", "two"}), "only one line\r\n");
    putScript("b.scb", makeScript(kCode, {"one"}), "fine\r\n");
    run = insert();
    // The script has 2 strings but the text has 1 line, so "a" fails. Its missing-line message
    // comes before the write error.
    EXPECT_TRUE(run.err.starts_with("TEXT_dir/a.scb: 1 of 2 lines missing")) << run.err;
    EXPECT_NE(run.err.find("left as it was.\nOUTPUT_dir/a.scb: write error occured\n"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("1 of 2 scripts written; 1 failed: a.scb.\n")) << run.err;
    EXPECT_EQ(run.exitCode, 255);
    // Nothing is written for a failed script, not even a partial file.
    EXPECT_FALSE(fs::exists(dir / "OUTPUT_dir/a.scb"));
    EXPECT_EQ(output("b.scb"), makeScript(kCode, {"fine"}));

    // A later failure gives 1.
    fs::remove(dir / "OUTPUT_dir/b.scb");
    // Renamed to "c", the failing pair is processed after "b". A failure that is not first gives
    // exit code 1 instead of 255.
    fs::rename(dir / "TEXT_dir/a.scb", dir / "TEXT_dir/c.scb");
    fs::rename(dir / "SCB_dir/a.scb", dir / "SCB_dir/c.scb");
    run = insert();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(output("b.scb"), makeScript(kCode, {"fine"}));

    // A missing script and a truncated one.
    fs::remove(dir / "SCB_dir/c.scb");
    run = insert();
    EXPECT_EQ(run.err, "SCB_dir/c.scb: Can't open scb file.\n1 of 2 scripts written; 1 failed: c.scb.\n");
    // These 10 bytes are shorter than the 26-byte header, so reading the header runs past the end
    // of the buffer.
    writeFile(dir / "SCB_dir/c.scb", Bytes{5, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    run = insert();
    EXPECT_EQ(run.err, "Out of mbm end boundary to access buffer.\n1 of 2 scripts written; 1 failed: c.scb.\n");
    EXPECT_EQ(run.exitCode, 1);

    // Every script written: the count goes with the progress.
    fs::remove(dir / "TEXT_dir/c.scb");
    run = insert();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // When nothing fails, the summary goes to standard output instead of standard error.
    EXPECT_TRUE(run.out.ends_with("1 of 1 scripts written.\n")) << run.out;
}

TEST_F(ScbInsertRun, MissingLinesLeaveThePreviousOutputAlone) {
    putScript("a.scb", makeScript(kCode, {"one", "two", "three"}), "uno\r\ndos\r\ntres\r\n");
    ASSERT_EQ(insert().exitCode, 0);
    const Bytes previous = output("a.scb");
    ASSERT_EQ(previous, makeScript(kCode, {"uno", "dos", "tres"}));
    // Two lines lost: the output of the last good run stays, and the message says what is missing.
    writeFile(dir / "TEXT_dir/a.scb", "eins\r\n");
    const RunResult run = insert();
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(output("a.scb"), previous);
    EXPECT_NE(run.err.find("TEXT_dir/a.scb: 2 of 3 lines missing"), std::string::npos) << run.err;
    // The failed run leaves no stray file in the scratch folder. OUTPUT_dir holds only the earlier
    // a.scb.
    EXPECT_EQ(dir.files(), std::vector<std::string>{}) << "nothing left beside the folders";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "OUTPUT_dir"), fs::directory_iterator()), 1);
}

TEST_F(ScbInsertRun, ExtraLinesAreRefusedAsMissingOnesAre) {
    putScript("a.scb", makeScript(kCode, {"one", "two"}), "uno\r\ndos\r\n");
    ASSERT_EQ(insert().exitCode, 0);
    const Bytes previous = output("a.scb");
    // A stray line break shifts every later string: nothing is written for the script.
    writeFile(dir / "TEXT_dir/a.scb", "one\r\n\r\ntwo\r\n");
    const RunResult run = insert();
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(output("a.scb"), previous);
    // The message gives the surplus and both counts: 3 lines against 2 strings.
    EXPECT_TRUE(run.err.starts_with("TEXT_dir/a.scb: 1 lines too many (SCB_dir/a.scb has 2 strings, the text 3 lines"))
        << run.err;
    EXPECT_NE(run.err.find("OUTPUT_dir/a.scb: write error occured\n"), std::string::npos) << run.err;
    // A text that matches gives no message.
    writeFile(dir / "TEXT_dir/a.scb", "one\r\ntwo\r\n");
    // A matching text produces no message at all, not even a warning.
    EXPECT_EQ(insert().err, "");
}

TEST_F(ScbInsertRun, NamesTheScriptUsesMustStayAsTheyAre) {
    // SHOW_IMAGE 0, BGM_PLAY 1, VOICE 2, TEXT 3, LOAD_SCRIPT 4, SET_STRING_REGISTER with 5,
    // SE_PLAY 6, ANIMATION 7, END_SCRIPT.
    const Bytes code = {4,  0, 0, 0, 0, 0, 0, 0, 0, 21, 1, 0, 1, 0, 20, 2, 0, 0, 3, 0, 18, 4, 0, 38, 3,
                        0,  5, 0, 24, 6, 0, 0, 0, 0, 0, 41, 1, 0, 7, 0, 0, 0, 0, 0, 29};
    const std::vector<std::string> strings = {"bg01", "bgm01", "lin001", "Hello there", "2n", "ev001", "se_door", "lamp"};
    const std::vector<const char*> uses = {"picture", "music", "voice", "", "script", "register", "sound effect", "animation"};
    // Every line, the last one included, is followed by the given line end. This lets the slips
    // below put a bad ending on all 8 lines.
    const auto textOfLines = [](const std::vector<std::string>& lines, const std::string& end) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        return text;
    };
    // Only string 3 is shown text for TEXT, so it is the only one that may change.
    std::vector<std::string> translated = strings;
    translated[3] = "Bonjour";
    putScript("a.scb", makeScript(code, strings), textOfLines(translated, "\r\n"));
    RunResult run = insert();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes good = output("a.scb");
    EXPECT_EQ(good, makeScript(code, translated));

    // Each name changed in turn: refused, naming the line, the use and both texts.
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i == 3) continue;
        std::vector<std::string> lines = translated;
        lines[i] = "Translated";
        writeFile(dir / "TEXT_dir/a.scb", textOfLines(lines, "\r\n"));
        run = insert();
        EXPECT_EQ(run.exitCode, 255) << i;
        EXPECT_EQ(output("a.scb"), good) << i;
        const std::string expected = "TEXT_dir/a.scb: line " + std::to_string(i + 1) + ": string " + std::to_string(i) +
                                     " is a " + uses[i] + " name, \"" + strings[i] +
                                     "\" in SCB_dir/a.scb but \"Translated\" in the text";
        EXPECT_TRUE(run.err.starts_with(expected)) << i << ": " << run.err;
    }

    // Line-end and encoding slips that change every string are refused with the fix.
    struct Slip {
        std::string text;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Slip> slips = {
        {textOfLines(translated, "\r\r\n"), {}, "TEXT_dir/a.scb: 8 lines end with CR CR LF, first line 1"},
        {textOfLines(translated, "\r\r\n"), {"-u"}, "TEXT_dir/a.scb: 8 lines end with CR CR LF, first line 1"},
        {"\xEF\xBB\xBF" + textOfLines(translated, "\r\n"), {}, "TEXT_dir/a.scb: starts with a UTF-8 byte-order mark"},
    };
    for (const Slip& slip : slips) {
        writeFile(dir / "TEXT_dir/a.scb", slip.text);
        run = insert(slip.args);
        EXPECT_EQ(run.exitCode, 255) << slip.message;
        EXPECT_EQ(output("a.scb"), good) << slip.message;
        EXPECT_TRUE(run.err.starts_with(slip.message)) << run.err;
    }
}

TEST_F(ScbInsertRun, Utf8TextIsConvertedAndUnwritableCharactersAreReported) {
    // With -u the byte-order mark is dropped and the text is converted from UTF-8 to GBK before it
    // is written.
    putScript("a.scb", makeScript(kCode, {"x", "y"}), "\xEF\xBB\xBF你好\r\nplain\r\n");
    RunResult run = insert({"-u"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(output("a.scb"), makeScript(kCode, {"\xC4\xE3\xBA\xC3", "plain"}));

    putScript("a.scb", makeScript(kCode, {"x", "y"}), "fine\r\nab😀c\r\n");
    run = insert({"-u"});
    EXPECT_EQ(run.err, "TEXT_dir/a.scb: line 2, character 3: \"😀\" cannot be written in GBK\n"
                       "0 of 1 scripts written; 1 failed: a.scb.\n");
    EXPECT_EQ(run.exitCode, 255);
    // No broken script is written: the last good output stays.
    EXPECT_EQ(output("a.scb"), makeScript(kCode, {"\xC4\xE3\xBA\xC3", "plain"}));
}

TEST(ScbInsertLines, TextModeLineSplitting) {
    // Both CR LF and LF end a line, and the last line needs no break.
    EXPECT_EQ(splitTextLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // A break at the very end adds no empty line, but an empty line between two breaks is kept.
    EXPECT_EQ(splitTextLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    // A lone CR does not end a line and stays inside the string.
    EXPECT_EQ(splitTextLines("a\rb\n"), (std::vector<std::string>{"a\rb"}));
    // An empty text has no lines at all, not one empty line.
    EXPECT_EQ(splitTextLines(""), std::vector<std::string>{});
}
