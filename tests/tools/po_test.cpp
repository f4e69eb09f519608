// The PO reader and writer: entries survive a write and a read, bad catalogues are refused with
// their line, and bytes of a translation are found again by line and column.
#include <gtest/gtest.h>

#include "tools/gametext/po.h"

namespace {

// Builds an entry with only context, id and str set.
PoEntry entry(std::optional<std::string> context, std::string id, std::string str) {
    PoEntry e;
    e.context = std::move(context);
    e.id = std::move(id);
    e.str = std::move(str);
    return e;
}

TEST(PoCatalogue, EntriesSurviveWriteAndRead) {
    std::vector<PoEntry> entries;
    PoEntry header = entry(std::nullopt, "", "Content-Type: text/plain; charset=UTF-8\nLanguage: en\n");
    header.flags = {"fuzzy"};
    // The empty translator comment must survive as its own line.
    header.translatorComments = {"first", ""};
    entries.push_back(header);
    // The id holds a backslash-N pair and CJK text, the str a quote and a tab, so escaping is
    // tested both ways.
    PoEntry full = entry("1n.scb:3", "真琴「你好\\N世界」(漢字,かんじ)", "Makoto: \"hello\"\tworld");
    full.extractedComments = {"speaker: 真琴", "voice: mak001"};
    full.references = {"1n.scb:3"};
    full.flags = {"fuzzy", "no-c-format"};
    full.previousContext = "1n.scb:2";
    full.previousId = "old\ntext";
    entries.push_back(full);
    entries.push_back(entry("1n.scb:4", "two\nlines\n", "zwei\nZeilen\n"));
    entries.push_back(entry(std::nullopt, "no context", ""));
    PoEntry gone = entry("1n.scb:9", "removed", "entfernt");
    gone.obsolete = true;
    entries.push_back(gone);

    PoCatalogue catalogue;
    PoError error;
    // On failure the written text is printed, to show what the reader refused.
    ASSERT_TRUE(readPo(writePo(entries), catalogue, error)) << error.line << ": " << error.message << "\n" << writePo(entries);
    ASSERT_EQ(catalogue.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const PoEntry& want = entries[i];
        const PoEntry& got = catalogue.entries[i];
        EXPECT_EQ(got.context, want.context) << i;
        EXPECT_EQ(got.id, want.id) << i;
        EXPECT_EQ(got.str, want.str) << i;
        EXPECT_EQ(got.flags, want.flags) << i;
        EXPECT_EQ(got.translatorComments, want.translatorComments) << i;
        EXPECT_EQ(got.extractedComments, want.extractedComments) << i;
        EXPECT_EQ(got.references, want.references) << i;
        EXPECT_EQ(got.previousContext, want.previousContext) << i;
        EXPECT_EQ(got.previousId, want.previousId) << i;
        EXPECT_EQ(got.obsolete, want.obsolete) << i;
    }
    EXPECT_TRUE(catalogue.entries[1].fuzzy());
    EXPECT_FALSE(catalogue.entries[2].fuzzy());
    // header() finds the entry with an empty msgid, which here is the first one.
    ASSERT_NE(catalogue.header(), nullptr);
    EXPECT_EQ(catalogue.header()->str, header.str);
}

TEST(PoCatalogue, ReadsWhatGettextWrites) {
    // The leading UTF-8 byte order mark must be skipped.
    const std::string text =
        "\xEF\xBB\xBF# translator\n"
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Content-Type: text/plain; charset=utf-8\\n\"\n"
        "\n"
        "#. comment\n"
        "#, fuzzy\n"
        "#| msgctxt \"a:1\"\n"
        "#| msgid \"\"\n"
        "#| \"old\"\n"
        "msgctxt \"a:1\"\n"
        "msgid \"\"\n"
        "\"new \"\n"
        "\"text\"\n"
        "msgstr \"\\x41\\102\\\\\"\n"
        "#~ msgctxt \"a:2\"\n"
        "#~ msgid \"gone\"\n"
        "#~ msgstr \"\"\n"
        "#~ \"weg\"\n";
    PoCatalogue catalogue;
    PoError error;
    ASSERT_TRUE(readPo(text, catalogue, error)) << error.line << ": " << error.message;
    ASSERT_EQ(catalogue.entries.size(), 3u);
    EXPECT_EQ(catalogue.entries[0].translatorComments, std::vector<std::string>{"translator"});
    const PoEntry& message = catalogue.entries[1];
    EXPECT_EQ(message.id, "new text");
    EXPECT_EQ(message.str, "AB\\");
    EXPECT_EQ(message.previousId, "old");
    EXPECT_EQ(message.line, 11);
    EXPECT_TRUE(message.fuzzy());
    EXPECT_TRUE(catalogue.entries[2].obsolete);
    EXPECT_EQ(catalogue.entries[2].str, "weg");
}

struct BadCatalogue {
    const char* name;
    std::string text;
    int32_t line;
    // The error message must contain this text, not equal it.
    const char* message;  // part of the error
};

TEST(PoCatalogue, BadCataloguesAreRefusedWithTheirLine) {
    // An error in one string is reported on that string's line. When a whole entry is wrong, as
    // with a duplicate, a bad charset, or an escape that makes bad UTF-8, the line is where the
    // entry starts.
    const BadCatalogue cases[] = {
        {"unterminated", "msgid \"a\"\nmsgstr \"open\n", 2, "unterminated"},
        {"unterminated by escape", "msgid \"a\\\"\nmsgstr \"\"\n", 1, "unterminated"},
        {"bad escape", "msgid \"a\"\nmsgstr \"x\\qy\"\n", 2, "bad escape \\q"},
        {"plural id", "msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"\"\n", 2, "plural"},
        {"plural str", "msgid \"a\"\nmsgstr[0] \"\"\n", 2, "plural"},
        {"charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=GBK\\n\"\n", 1, "only UTF-8"},
        {"not utf-8", "msgid \"a\"\nmsgstr \"\"\n\nmsgid \"b\"\nmsgstr \"\xC4\xE3\"\n", 5, "not UTF-8"},
        {"escape makes bad utf-8", "msgid \"a\"\nmsgstr \"\\xff\"\n", 1, "not UTF-8"},
        {"id without str", "msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"\n", 1, "without msgstr"},
        {"str without id", "msgstr \"a\"\n", 1, "msgstr without msgid"},
        {"duplicate", "msgctxt \"c\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"c\"\nmsgid \"a\"\nmsgstr \"\"\n", 5, "duplicate"},
        {"unknown keyword", "msgid \"a\"\nmsgtext \"\"\n", 2, "unknown keyword"},
        {"after the quote", "msgid \"a\" x\nmsgstr \"\"\n", 1, "after the closing quote"},
        {"stray string", "\"a\"\n", 1, "continues no keyword"},
        {"nul", "msgid \"a\"\nmsgstr \"\\0\"\n", 2, "octal"},
    };
    for (const BadCatalogue& bad : cases) {
        PoCatalogue catalogue;
        PoError error;
        EXPECT_FALSE(readPo(bad.text, catalogue, error)) << bad.name;
        EXPECT_EQ(error.line, bad.line) << bad.name << ": " << error.message;
        EXPECT_NE(error.message.find(bad.message), std::string::npos) << bad.name << ": " << error.message;
        // A refused catalogue keeps no entries, not even the ones read before the error.
        EXPECT_TRUE(catalogue.entries.empty()) << bad.name;
    }
}

TEST(PoCatalogue, BytesOfATranslationAreLocatedByLineAndColumn) {
    // The translation "ab\"ü€xy" over two lines; columns count characters.
    const std::string text =
        "msgid \"k\"\n"
        "msgstr \"ab\\\"\"\n"
        "\"ü€xy\"\n";
    PoCatalogue catalogue;
    PoError error;
    ASSERT_TRUE(readPo(text, catalogue, error)) << error.message;
    const PoEntry& e = catalogue.entries.at(0);
    ASSERT_EQ(e.str, "ab\"ü€xy");
    struct Case {
        size_t byte;
        int32_t line, column;
    };
    const Case cases[] = {{0, 2, 9}, {1, 2, 10}, {2, 2, 11}, {3, 3, 2}, {5, 3, 3}, {8, 3, 4}};
    for (const Case& c : cases) {
        int32_t line = 0, column = 0;
        locateInStr(catalogue, e, c.byte, line, column);
        EXPECT_EQ(line, c.line) << "byte " << c.byte;
        EXPECT_EQ(column, c.column) << "byte " << c.byte;
    }
}

}  // namespace
