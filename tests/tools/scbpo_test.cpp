// scbpo run as a user runs it: templates that gettext accepts and merges, imports that change
// exactly the translated strings, and the errors that keep a script from being written.
#include <gtest/gtest.h>

#include <set>

#include "support/gbk_text.h"
#include "support/program_path.h"
#include "text/codepage.h"
#include "tool_support.h"
#include "tools/gametext/po.h"

using namespace tooltest;

namespace {

// Appends a 16-bit value with its low byte first.
void word(Bytes& code, uint16_t value) {
    code.push_back(static_cast<uint8_t>(value));
    code.push_back(static_cast<uint8_t>(value >> 8));
}

// A scene: an image, a voiced line with its speaker, a line with a ruby that keeps the page, a
// choice of two, and the script's end. lines replaces the shown strings (1..4) when given.
Bytes sceneScript(std::vector<std::string> shown = {}) {
    // The default scene has six strings: 0 is the voice name, 1 to 4 are the shown lines encoded
    // as GBK, and 5 is the picture.
    if (shown.empty()) shown = {"真琴「你好\\N世界」", "(漢字,かんじ)を読む\\K", "和她一起去学校", "回家"};
    std::vector<std::string> strings{"mak001"};
    for (const std::string& line : shown) strings.push_back(gbk(line));
    strings.push_back("bg01");
    // SHOW_IMAGE takes 9 bytes: opcode, layer, picture string 5, x and y.
    Bytes code{4};  // SHOW_IMAGE 0, "bg01", 0, 0
    word(code, 0);
    word(code, 5);
    word(code, 0);
    word(code, 0);
    code.push_back(20);  // VOICE
    word(code, 0);
    // TEXT shows strings 1 and 2 after VOICE names string 0. The code is now 18 bytes long.
    for (uint16_t text : {1, 2}) {
        code.push_back(0);  // TEXT
        word(code, text);
    }
    // CHOICE with two options takes 1 + 1 + 2 × 4 = 10 bytes. Both options therefore jump to
    // offset 18 + 10 = 28, where END_SCRIPT is placed.
    const uint16_t end = static_cast<uint16_t>(code.size() + 10);
    code.push_back(27);  // CHOICE 2 options
    code.push_back(2);
    for (uint16_t option : {3, 4}) {
        word(code, option);
        word(code, end);
    }
    code.push_back(29);  // END_SCRIPT
    return makeScript(code, strings);
}

// A second script with one TEXT line, string 0, so the tests cover a catalogue per script and a
// combined one.
Bytes otherScript() {
    Bytes code{0};
    word(code, 0);
    code.push_back(29);
    return makeScript(code, {gbk("第二幕")});
}

std::string scriptString(const Bytes& file, uint32_t index) {
    ScbScript script;
    EXPECT_TRUE(parseScb(file, script));
    const auto text = script.string(index);
    return text ? std::string(*text) : std::string("<none>");
}

// On a parse error the failure names the file, the line and the message. The partly read catalogue
// is still returned.
PoCatalogue readCatalogue(const fs::path& path) {
    PoCatalogue catalogue;
    PoError error;
    EXPECT_TRUE(readPo(readFileText(path), catalogue, error)) << path << ":" << error.line << ": " << error.message;
    return catalogue;
}

// Obsolete entries are skipped because msgmerge can keep an old entry with the same context beside
// the live one.
const PoEntry* findEntry(const PoCatalogue& catalogue, const std::string& context) {
    for (const PoEntry& e : catalogue.entries)
        if (e.context == context && !e.obsolete) return &e;
    return nullptr;
}

// The comment only has to start with the given text, so tests can check a label without its whole
// wording.
bool hasComment(const PoEntry& entry, const std::string& start) {
    for (const std::string& comment : entry.extractedComments)
        if (comment.rfind(start, 0) == 0) return true;
    return false;
}

class ScbpoTool : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "game");
        writeFile(dir / "game" / "1n.scb", sceneScript());
        writeFile(dir / "game" / "2n.scb", otherScript());
        // Story data that names the speaker. The template test expects it to show up as a
        // "speaker:" comment on the voiced line.
        writeFile(dir / "game" / "story.txt", "speaker 真琴\n");
    }
    RunResult scbpo(const std::vector<std::string>& args) { return runIn(dir.path(), "scbpo", args); }

    // The template of the game with every entry translated by translate (empty: left out).
    void translateTemplate(const fs::path& pot, const fs::path& po,
                           const std::function<std::string(const PoEntry&)>& translate) {
        PoCatalogue catalogue = readCatalogue(pot);
        for (PoEntry& e : catalogue.entries) {
            if (e.isHeader()) continue;
            e.str = translate(e);
        }
        writeFile(po, writePo(catalogue.entries));
    }

    ScratchDir dir{"scbpo"};
};

TEST_F(ScbpoTool, TemplatesHoldTheShownTextWithWhatTranslatorsNeed) {
    // "-o pot" writes one template per script. "--pot" writes a single template for the whole
    // game.
    RunResult run = scbpo({"export", "game", "-o", "pot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = scbpo({"export", "game", "--pot", "game.pot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const PoCatalogue scene = readCatalogue(dir / "pot" / "1n.pot");
    std::set<std::string> contexts;
    for (const PoEntry& e : scene.entries)
        if (!e.isHeader()) contexts.insert(*e.context);
    // The voice and picture names are not the reader's text.
    EXPECT_EQ(contexts, (std::set<std::string>{"1n.scb:1", "1n.scb:2", "1n.scb:3", "1n.scb:4"}));

    const PoEntry* voiced = findEntry(scene, "1n.scb:1");
    ASSERT_NE(voiced, nullptr);
    EXPECT_EQ(voiced->id, "真琴「你好\\N世界」");
    EXPECT_TRUE(voiced->str.empty());
    // The voiced line carries its speaker, its voice name, the line that follows and a note on
    // each escape it uses. It has no "previous:" comment because it is the first line.
    for (const char* comment : {"speaker: 真琴", "voice: mak001", "next: (漢字,かんじ)を読む\\K", "\\N: line break"})
        EXPECT_TRUE(hasComment(*voiced, comment)) << comment;
    EXPECT_FALSE(hasComment(*voiced, "previous:"));
    const PoEntry* ruby = findEntry(scene, "1n.scb:2");
    ASSERT_NE(ruby, nullptr);
    for (const char* comment : {"(漢字,かんじ): ruby \"かんじ\" shown small above \"漢字\"", "\\K: keep the page",
                                "previous: 真琴「你好\\N世界」"})
        EXPECT_TRUE(hasComment(*ruby, comment)) << comment;
    // Speaker and voice belong only to the line that VOICE comes before, not to the line after it.
    EXPECT_FALSE(hasComment(*ruby, "speaker:"));
    EXPECT_FALSE(hasComment(*ruby, "voice:"));
    const PoEntry* option = findEntry(scene, "1n.scb:4");
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(hasComment(*option, "choice option 2 of 2"));

    const PoCatalogue whole = readCatalogue(dir / "game.pot");
    EXPECT_NE(findEntry(whole, "1n.scb:3"), nullptr);
    EXPECT_NE(findEntry(whole, "2n.scb:0"), nullptr);

    const std::string msgfmt = programOnPath("msgfmt");
    // The skip comes after the template checks, so those checks still run when gettext is absent.
    if (msgfmt.empty()) GTEST_SKIP() << "msgfmt is not installed (gettext): the templates were not checked with it";
    for (const char* file : {"pot/1n.pot", "pot/2n.pot", "game.pot"}) {
        const RunResult check = runIn(dir.path(), msgfmt, {"--check", "-o", "/dev/null", file});
        EXPECT_EQ(check.exitCode, 0) << file << "\n" << check.err;
    }
}

TEST_F(ScbpoTool, ImportPutsInTranslationsAndKeepsTheRest) {
    ASSERT_EQ(scbpo({"export", "game", "-o", "pot"}).exitCode, 0);
    // Untranslated templates give the scripts back byte for byte, as scripts and as text files.
    RunResult run = scbpo({"import", "game", "-o", "same", "pot/1n.pot", "pot/2n.pot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With no translations, import rebuilds each script byte for byte.
    for (const char* name : {"1n.scb", "2n.scb"})
        EXPECT_EQ(readFileBytes(dir / "same" / name), readFileBytes(dir / "game" / name)) << name;
    run = scbpo({"import", "--text", "game", "-o", "text", "pot/1n.pot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only 1n.pot is given, yet 2n.scb is still written with its original string, one line ending
    // in CR LF.
    EXPECT_EQ(readFileText(dir / "text" / "2n.scb"), gbk("第二幕") + "\r\n");

    fs::create_directories(dir / "po");
    translateTemplate(dir / "pot" / "1n.pot", dir / "po" / "1n.po", [](const PoEntry& e) -> std::string {
        if (*e.context == "1n.scb:1") return "真琴「Hello\\Nworld」";
        if (*e.context == "1n.scb:3") return "To school";
        return "";
    });
    // A fuzzy translation is not used.
    std::string po = readFileText(dir / "po" / "1n.po");
    const size_t at = po.find("msgctxt \"1n.scb:3\"");
    ASSERT_NE(at, std::string::npos);
    // The flag is inserted just before the msgctxt, so it belongs to entry 3 only. String 3 must
    // then keep its original text.
    po.insert(at, "#, fuzzy\n");
    writeFileText(dir / "po" / "1n.po", po);
    translateTemplate(dir / "pot" / "2n.pot", dir / "po" / "2n.po", [](const PoEntry&) { return "Act two"; });

    run = scbpo({"import", "game", "-o", "out", "po"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes scene = readFileBytes(dir / "out" / "1n.scb");
    const Bytes original = sceneScript();
    EXPECT_EQ(scriptString(scene, 1), gbk("真琴「Hello\\Nworld」"));
    // Apart from string 1, every string stays as it was, including the untranslated 2 and 4, the
    // fuzzy 3 and the names 0 and 5.
    for (uint32_t kept : {0u, 2u, 3u, 4u, 5u})
        EXPECT_EQ(scriptString(scene, kept), scriptString(original, kept)) << "string " << kept;
    EXPECT_EQ(scriptString(readFileBytes(dir / "out" / "2n.scb"), 0), "Act two");
    ScbScript before, after;
    ASSERT_TRUE(parseScb(original, before));
    ASSERT_TRUE(parseScb(scene, after));
    // Changing string lengths moves only the table and pool. The code and the build stamp stay the
    // same.
    EXPECT_TRUE(std::equal(before.code().begin(), before.code().end(), after.code().begin(), after.code().end()));
    EXPECT_EQ(before.header.buildStamp, after.header.buildStamp);
}

TEST_F(ScbpoTool, TextGbkCannotHoldKeepsItsScriptUnwritten) {
    ASSERT_EQ(scbpo({"export", "game", "-o", "pot"}).exitCode, 0);
    fs::create_directories(dir / "po");
    translateTemplate(dir / "pot" / "1n.pot", dir / "po" / "1n.po", [](const PoEntry& e) -> std::string {
        return *e.context == "1n.scb:2" ? "Read 😀 it" : "fine";
    });
    translateTemplate(dir / "pot" / "2n.pot", dir / "po" / "2n.po", [](const PoEntry&) { return "Act two"; });
    const std::string po = readFileText(dir / "po" / "1n.po");
    const size_t at = po.find("msgstr \"Read");
    ASSERT_NE(at, std::string::npos);
    // The error's line number is found by counting the newlines before the msgstr and adding one.
    const int line = static_cast<int>(std::count(po.begin(), po.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;

    const RunResult run = scbpo({"import", "game", "-o", "out", "po"});
    // In `msgstr "Read ` the emoji follows 13 characters, which makes it column 14. The failing
    // script is not written, while 2n.scb still is.
    EXPECT_EQ(run.exitCode, 1);
    // The emoji is the 14th character of its line: msgstr "Read 😀
    EXPECT_NE(run.err.find("po/1n.po:" + std::to_string(line) + ":14: error: GBK cannot hold \"😀\""), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "1n.scb"));
    EXPECT_EQ(scriptString(readFileBytes(dir / "out" / "2n.scb"), 0), "Act two");
}

TEST_F(ScbpoTool, BadCatalogueWritesNothing) {
    fs::create_directories(dir / "po");
    writeFile(dir / "po" / "1n.po", "msgctxt \"1n.scb:1\"\nmsgid \"x\"\nmsgstr \"y\n");
    const RunResult run = scbpo({"import", "game", "-o", "out", "po"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("po/1n.po:3:8: error: unterminated string"), std::string::npos) << run.err;
    // A catalogue that does not parse stops the whole import before the output folder is created.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(ScbpoTool, MsgmergeMarksExactlyTheChangedLinesFuzzy) {
    const std::string msgmerge = programOnPath("msgmerge");
    if (msgmerge.empty()) GTEST_SKIP() << "msgmerge is not installed (gettext)";
    ASSERT_EQ(scbpo({"export", "game", "-o", "pot"}).exitCode, 0);
    // Every entry is translated as "T " followed by its source text.
    translateTemplate(dir / "pot" / "1n.pot", dir / "1n.po", [](const PoEntry& e) { return "T " + e.id; });

    // A patched release changes two lines a little.
    writeFile(dir / "game" / "1n.scb", sceneScript({"真琴「你好\\N大世界」", "(漢字,かんじ)を読む\\K", "和她一起去学校吧", "回家"}));
    ASSERT_EQ(scbpo({"export", "game", "-o", "pot2"}).exitCode, 0);
    const RunResult merge = runIn(dir.path(), msgmerge, {"--previous", "-o", "merged.po", "1n.po", "pot2/1n.pot"});
    ASSERT_EQ(merge.exitCode, 0) << merge.err;

    const PoCatalogue merged = readCatalogue(dir / "merged.po");
    std::set<std::string> fuzzy, translated;
    for (const PoEntry& e : merged.entries) {
        if (e.isHeader() || e.obsolete) continue;
        (e.fuzzy() ? fuzzy : translated).insert(*e.context);
    }
    EXPECT_EQ(fuzzy, (std::set<std::string>{"1n.scb:1", "1n.scb:3"})) << readFileText(dir / "merged.po");
    EXPECT_EQ(translated, (std::set<std::string>{"1n.scb:2", "1n.scb:4"}));

    // The fuzzy lines keep the original; the others go in.
    const RunResult run = scbpo({"import", "game", "-o", "out", "merged.po"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes scene = readFileBytes(dir / "out" / "1n.scb");
    EXPECT_EQ(scriptString(scene, 1), gbk("真琴「你好\\N大世界」"));
    EXPECT_EQ(scriptString(scene, 4), gbk("T 回家"));
}

TEST_F(ScbpoTool, StatusCountsAndNamesTranslationsThatDoNotFit) {
    ASSERT_EQ(scbpo({"export", "game", "-o", "pot"}).exitCode, 0);
    fs::create_directories(dir / "po");
    const std::string tooLong(300, 'a');
    translateTemplate(dir / "pot" / "1n.pot", dir / "po" / "1n.po", [&](const PoEntry& e) -> std::string {
        // A line of 300 letters is too long to fit. It is counted as "not fitting" and makes
        // status exit with 1.
        if (*e.context == "1n.scb:1") return "真琴「" + tooLong + "」";
        if (*e.context == "1n.scb:2") return "short";
        return "";
    });
    const std::string po = readFileText(dir / "po" / "1n.po");
    const size_t at = po.find("msgctxt \"1n.scb:1\"");
    ASSERT_NE(at, std::string::npos);
    const int line = static_cast<int>(std::count(po.begin(), po.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;

    const RunResult run = scbpo({"status", "game", "po"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Strings 1 and 2 are translated, while 3 and 4 are left empty.
    EXPECT_NE(run.out.find("1n.scb: 2 translated, 0 fuzzy, 2 untranslated, 1 not fitting\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("game: 2 translated, 0 fuzzy, 2 untranslated, 1 not fitting\n"), std::string::npos) << run.out;
    // The report points at the line of the entry's msgctxt in the catalogue.
    EXPECT_NE(run.out.find("po/1n.po:" + std::to_string(line) + ": pages: 1n.scb:1: "), std::string::npos) << run.out;
}

// Twenty words of nine letters: 199 bytes fill three lines when lines break anywhere, but only
// six words go on a line between words, so with the story data's word wrap they need a second page.
TEST_F(ScbpoTool, StatusLaysTranslationsOutWithTheStoryDataWordWrap) {
    ASSERT_EQ(scbpo({"export", "game", "-o", "pot"}).exitCode, 0);
    fs::create_directories(dir / "po");
    std::string words;
    // The text is 20 × 9 letters plus 19 spaces, 199 bytes in all.
    for (int i = 0; i < 20; ++i) words += (i ? " " : "") + std::string("abcdefghi");
    translateTemplate(dir / "pot" / "1n.pot", dir / "po" / "1n.po",
                      [&](const PoEntry& e) { return *e.context == "1n.scb:2" ? words : std::string(); });
    // Without word wrap the text fits, so status passes.
    const RunResult plain = scbpo({"status", "game", "po"});
    EXPECT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    // The story file names the speaker again and adds the word-wrap setting, which is then passed
    // with --story.
    writeFile(dir / "wrap.txt", std::string("speaker 真琴\nword-wrap latin\n"));
    const RunResult wrapped = scbpo({"status", "--story", "wrap.txt", "game", "po"});
    EXPECT_EQ(wrapped.exitCode, 1) << wrapped.out << wrapped.err;
    EXPECT_NE(wrapped.out.find(": pages: 1n.scb:2: "), std::string::npos) << wrapped.out;
}

}  // namespace
