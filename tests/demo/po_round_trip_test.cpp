// The demo's text through PO catalogues: an untouched export imports to the same scripts byte for
// byte; a pseudo-translation that lengthens every line imports, goes into the archives with
// patchrun, and status names the lines that no longer fit by catalogue file and line.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <set>

#include "demo_run.h"
#include "res/archive.h"
#include "res/stream.h"
#include "tools/gametext/po.h"

namespace {

using namespace demo_run;

const char* const kArchives[] = {"system.bin", "sound2.bin", "data.bin"};  // the game's search order

// A member of the first archive that holds it, as the game reads it, with that archive's name.
bool readScript(const fs::path& folder, const std::string& name, std::vector<uint8_t>& bytes, std::string& archiveName) {
    for (const char* file : kArchives) {
        lmfSTREAM* stream = lmfStreamOpenFile((folder / file).c_str());
        if (!stream) continue;
        lmfARCHIVE* archive = lmfArchiveOpen(stream);
        lmfStreamRelease(stream);
        if (!archive) continue;
        bool found = false;
        if (lmfArchiveHasMember(archive, name.c_str())) {
            StreamRef member(lmfArchiveOpenMember(archive, name.c_str(), kStreamWindowSize));
            bytes.clear();
            uint8_t chunk[4096];
            for (int32_t done; member && (done = lmfStreamRead(member.get(), chunk, sizeof chunk)) > 0;)
                bytes.insert(bytes.end(), chunk, chunk + done);
            archiveName = file;
            found = true;
        }
        lmfArchiveClose(archive);
        if (found) return true;
    }
    return false;
}

std::vector<std::string> filesIn(const fs::path& folder, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each line five times as long: four times without its escapes, then the text itself, so that
// the line's own breaks and page keeping stay at its end.
std::string lengthen(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain + " " + plain + " " + plain + " " + plain + " " + text;
}

// UTF-8 to code points and back (the catalogues are valid UTF-8).
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < text.size(); ++k) cp = (cp << 6) | (text[i + static_cast<size_t>(k)] & 0x3F);
        out.push_back(cp);
        i += 1 + static_cast<size_t>(extra);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A pseudo-translation into Latin letters, four to five times as long: each Chinese character or
// kana becomes a word of eight letters; the sentence punctuation becomes ASCII; escapes, rubies'
// brackets, quotes and the rest stay. The same characters give the same letters, so a speaker's
// name at a line's start matches the name in the story data.
std::string pseudoLatin(const std::string& utf8) {
    static const char* const kConsonants = "bdfgklmnprstvz";
    static const char* const kVowels = "aeiou";
    std::string out;
    bool inWords = false; // the last character made a word
    bool capital = true;  // the next word starts a sentence
    for (const char32_t cp : decodeUtf8(utf8)) {
        const bool letter = (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3041 && cp <= 0x30FF);
        if (letter) {
            if (inWords) out.push_back(' ');
            const uint32_t mix = cp * 2654435761u;
            for (int i = 0; i < 8; ++i) {
                const uint32_t digit = (mix >> (4 * i)) & 0xF;
                const char c = i % 2 ? kVowels[digit % 5] : kConsonants[digit % 14];
                out.push_back(i == 0 && capital ? static_cast<char>(c - 'a' + 'A') : c);
            }
            capital = false;
            inWords = true;
            continue;
        }
        inWords = false;
        switch (cp) {
        case U'，': case U'、': out += ", "; break;
        case U'。': out += ". "; capital = true; break;
        case U'！': out += "! "; capital = true; break;
        case U'？': out += "? "; capital = true; break;
        case U'…': out += "."; break;
        case U'「': appendUtf8(out, cp); capital = true; break;
        case U'(': out += out.empty() || out.back() == ' ' ? "(" : " ("; break;  // a ruby is a word of its own
        case U')': out += ")"; inWords = true; break;
        default: appendUtf8(out, cp);
        }
    }
    // No blank before a closing quote, an escape or the end.
    std::string tidy;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ' && (i + 1 == out.size() || out[i + 1] == '\\' || out.compare(i + 1, 3, "\xe3\x80\x8d") == 0)) continue;
        tidy.push_back(out[i]);
    }
    return tidy;
}

bool wordByte(char c) { return c > ' ' && c < 0x7f && c != '\\' && c != '('; }

// What `vnlint --layout` shows of the lines: per statement, the text of each line (UTF-8, without
// the indent).
struct LaidLine {
    std::string text;
    bool spacesDropped = false;  // the line took more of the text than it shows
};
std::vector<std::vector<LaidLine>> laidOutStatements(const std::string& report) {
    std::vector<std::vector<LaidLine>> statements;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": string ") != std::string::npos && line[0] != ' ') {
            statements.emplace_back();
            continue;
        }
        const size_t columns = line.find(" columns, ");
        const size_t open = line.find('|');
        if (statements.empty() || line.rfind("  ", 0) != 0 || columns == std::string::npos || open == std::string::npos) continue;
        LaidLine laid;
        laid.text = line.substr(open + 1, line.size() - open - 2);
        // "  P.L bytes START-END (COLUMNS columns, ...": the indent shows two bytes it did not take.
        const size_t bytes = line.find(" bytes ");
        const int start = std::stoi(line.substr(bytes + 7));
        const int end = std::stoi(line.substr(line.find('-', bytes) + 1));
        int shown = std::stoi(line.substr(line.rfind('(', columns) + 1));
        if (laid.text.rfind("\xe3\x80\x80", 0) == 0) {
            laid.text.erase(0, 3);
            shown -= 2;
        }
        laid.spacesDropped = end - start > shown;
        statements.back().push_back(laid);
    }
    return statements;
}

// Pairs of lines of one statement where a word runs from one line into the next (no space was
// dropped between them), and lines that begin with a space.
std::pair<int, int> brokenWordsAndSpaceStarts(const std::string& report) {
    int broken = 0;
    int spaces = 0;
    for (const std::vector<LaidLine>& lines : laidOutStatements(report)) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].text.empty() && lines[i].text[0] == ' ') ++spaces;
            if (i > 0 && !lines[i - 1].text.empty() && !lines[i].text.empty() && !lines[i - 1].spacesDropped &&
                wordByte(lines[i - 1].text.back()) && wordByte(lines[i].text[0]))
                ++broken;
        }
    }
    return {broken, spaces};
}

}  // namespace

TEST(DemoPoRoundTrip, UntouchedImportIsIdenticalAndLongerTextIsPatchedInAndReported) {
    ScratchDir dir("po-roundtrip");
    for (const char* file : kArchives) fs::copy_file(fs::path(VN_DEMO_DIR) / file, dir / file);

    ProgramResult result = runProgram("scbpo", {"export", ".", "-o", "pot"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> templates = filesIn(dir / "pot", ".pot");
    ASSERT_FALSE(templates.empty());

    result = runProgram("scbpo", {"import", ".", "-o", "same", "pot"}, dir.path());
    // A folder of templates is read like one of catalogues only when they end in .po.
    ASSERT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("holds no .po file"), std::string::npos) << result.err;
    std::vector<std::string> untouched{"import", ".", "-o", "same"};
    for (const std::string& name : templates) untouched.push_back("pot/" + name);
    result = runProgram("scbpo", untouched, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> scripts = filesIn(dir / "same", ".scb");
    ASSERT_EQ(scripts.size(), templates.size());
    for (const std::string& name : scripts) {
        std::vector<uint8_t> original;
        std::string archive;
        ASSERT_TRUE(readScript(dir.path(), name, original, archive)) << name;
        const std::string imported = readFileText(dir / "same" / name);
        EXPECT_TRUE(imported == std::string(original.begin(), original.end())) << name << " changed";
    }

    // The pseudo-translation, written as translated catalogues.
    fs::create_directories(dir / "po");
    size_t translated = 0;
    std::set<std::string> withText;  // the scripts that show text
    for (const std::string& name : templates) {
        PoCatalogue catalogue;
        PoError error;
        ASSERT_TRUE(readPo(readFileText(dir / "pot" / name), catalogue, error)) << name << ":" << error.line;
        for (PoEntry& entry : catalogue.entries) {
            if (entry.isHeader()) continue;
            entry.str = lengthen(entry.id);
            ++translated;
            withText.insert(name.substr(0, name.size() - 4) + ".scb");
        }
        writeFileText(dir / "po" / (name.substr(0, name.size() - 4) + ".po"), writePo(catalogue.entries));
    }
    ASSERT_GT(translated, 0u);
    result = runProgram("scbpo", {"import", ".", "-o", "translated", "po"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // Every entry counts as translated; the lines made too long are named by catalogue and line,
    // and each such line is an entry's msgctxt.
    result = runProgram("scbpo", {"status", ".", "po"}, dir.path());
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.out.find("game: " + std::to_string(translated) + " translated, 0 fuzzy, 0 untranslated"),
              std::string::npos)
        << result.out << result.err;
    std::istringstream lines(result.out);
    size_t reported = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("po/", 0) != 0) continue;
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        const std::string file = line.substr(0, first);
        const int number = std::stoi(line.substr(first + 1, second - first - 1));
        std::istringstream po(readFileText(dir / file));
        std::string at;
        for (int i = 0; i < number; ++i) std::getline(po, at);
        EXPECT_EQ(at.rfind("msgctxt ", 0), 0u) << line << "\n" << at;
        ++reported;
    }
    EXPECT_GT(reported, 0u) << result.out;

    // Every script goes into the archive that holds it, and the archive then holds the new text.
    for (const std::string& name : scripts) {
        std::vector<uint8_t> original;
        std::string archive;
        ASSERT_TRUE(readScript(dir.path(), name, original, archive)) << name;
        result = runProgram("patchrun", {archive, "translated/" + name}, dir.path());
        ASSERT_EQ(result.exitCode, 0) << name << ": " << result.out << result.err;
        std::vector<uint8_t> patched;
        ASSERT_TRUE(readScript(dir.path(), name, patched, archive)) << name;
        const std::string expected = readFileText(dir / "translated" / name);
        EXPECT_TRUE(std::string(patched.begin(), patched.end()) == expected) << name << " was not patched in";
        EXPECT_EQ(patched != original, withText.count(name) > 0) << name;
    }
}

// The demo in a Latin pseudo-translation, with the story data's word wrap and the engine's texts
// translated: vnlint's layout (the game's) breaks lines only between words and starts none with a
// space, where without the word wrap words are cut; the game plays it through a page, the save
// prompt's dialog and a choice. VN_TRANSLATED_SHOTS=DIR keeps the run's screenshots there to be
// looked at.
TEST(DemoPoRoundTrip, LatinPseudoTranslationBreaksBetweenWordsAndPlays) {
    ScratchDir dir("po-latin");
    for (const char* file : kArchives) fs::copy_file(fs::path(VN_DEMO_DIR) / file, dir / file);
    ProgramResult result = runProgram("scbpo", {"export", ".", "-o", "pot"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    fs::create_directories(dir / "po");
    for (const std::string& name : filesIn(dir / "pot", ".pot")) {
        PoCatalogue catalogue;
        PoError error;
        ASSERT_TRUE(readPo(readFileText(dir / "pot" / name), catalogue, error)) << name << ":" << error.line;
        for (PoEntry& entry : catalogue.entries)
            if (!entry.isHeader()) entry.str = pseudoLatin(entry.id);
        writeFileText(dir / "po" / (name.substr(0, name.size() - 4) + ".po"), writePo(catalogue.entries));
    }
    result = runProgram("scbpo", {"import", ".", "-o", "translated", "po"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& name : filesIn(dir / "translated", ".scb")) {
        std::vector<uint8_t> original;
        std::string archive;
        ASSERT_TRUE(readScript(dir.path(), name, original, archive)) << name;
        result = runProgram("patchrun", {archive, "translated/" + name}, dir.path());
        ASSERT_EQ(result.exitCode, 0) << name << ": " << result.out << result.err;
    }

    // The story data: the speakers as the lines now name them, then the word wrap and the texts.
    std::vector<uint8_t> storyBytes;
    std::string storyArchive;
    ASSERT_TRUE(readScript(dir.path(), "story.txt", storyBytes, storyArchive));
    std::string story;
    std::istringstream original(std::string(storyBytes.begin(), storyBytes.end()));
    for (std::string line; std::getline(original, line);)
        story += line.rfind("speaker ", 0) == 0 ? "speaker " + pseudoLatin(line.substr(8)) + "\n" : line + "\n";
    writeFileText(dir / "plain.txt", story);
    story += "word-wrap latin\n"
             "text quit-question Quit the game?\n"
             "text confirm.6.1 Save your progress now?\n"
             "text confirm.6.2 Are you sure?\n";
    fs::create_directories(dir / "story");
    writeFileText(dir / "story" / "story.txt", story);

    // The layout vnlint shows is the game's: with the word wrap no word is cut and no line begins
    // with a space; without it (the same data, the old story data) words are cut.
    result = runProgram("vnlint", {"--layout", "--story", "plain.txt", "translated"}, dir.path());
    const auto [cutPlain, spacesPlain] = brokenWordsAndSpaceStarts(result.out);
    EXPECT_GT(cutPlain + spacesPlain, 0) << result.out;
    result = runProgram("vnlint", {"--layout", "--story", "story/story.txt", "translated"}, dir.path());
    const auto [cut, spaces] = brokenWordsAndSpaceStarts(result.out);
    EXPECT_EQ(cut, 0) << result.out;
    EXPECT_EQ(spaces, 0) << result.out;
    EXPECT_GT(laidOutStatements(result.out).size(), 20u) << result.out;

    result = runProgram("patchrun", {storyArchive, "story/story.txt"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    // Play: a click at the first choice, then one where the dialog's "no" lies, every 40 frames.
    std::string input = "0 move 400 220\n";
    for (int frame = 200; frame < 3000; frame += 40)
        input += std::to_string(frame) + " move 400 220\n" + std::to_string(frame + 1) + " click left\n" +
                 std::to_string(frame + 20) + " move 464 325\n" + std::to_string(frame + 21) + " click left\n";
    writeFileText(dir / "play.input", input);
    // A speaker's page with a ruby, the save prompt's dialog, the choice box.
    const std::vector<int> shots = {400, 600, 1030};
    std::vector<std::string> args = {"--headless", "--virtual-time", "--data", ".", "--save-dir", "saves", "--input",
                                     "play.input", "--frames", "3000", "--start", "1n"};
    for (int frame : shots) {
        args.push_back("--screenshot");
        args.push_back(std::to_string(frame) + ":shot" + std::to_string(frame) + ".png");
    }
    fs::create_directories(dir / "saves");
    result = runProgram("vnplayer", args, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const char* keep = std::getenv("VN_TRANSLATED_SHOTS");
    for (int frame : shots) {
        const fs::path shot = dir / ("shot" + std::to_string(frame) + ".png");
        EXPECT_TRUE(fs::exists(shot)) << frame;
        if (keep && fs::exists(shot)) {
            fs::create_directories(keep);
            fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
        }
    }
}
