// The translators' round on the demo's own archives, as tools/unpacker/README.md gives it: unpack
// with the index, dump the scripts' text, change every line the reader sees, check it with vnlint,
// write it back with scbinsert, rebuild with packer; the game then plays the rebuilt archives
// from the first scene to an ending.
#include <algorithm>

#include "demo_run.h"
#include "res/scb.h"
#include "text/codepage.h"

namespace {

using namespace demo_run;

constexpr uint8_t kOpText = 0;
constexpr uint8_t kOpChoice = 27;

ProgramResult run(const fs::path& folder, const std::string& program, const std::vector<std::string>& args) {
    return runProgram(program, args, folder);
}

// The string indexes a script shows the reader: TEXT statements and choice options.
std::vector<bool> readerStrings(const std::string& scriptBytes) {
    ScbScript script;
    EXPECT_TRUE(parseScb({reinterpret_cast<const uint8_t*>(scriptBytes.data()), scriptBytes.size()}, script));
    std::vector<bool> shown(script.header.stringCount, false);
    const std::span<const uint8_t> code = script.code();
    Instruction instruction;
    for (uint32_t offset = 0; offset < code.size();) {
        if (!decodeInstruction(code, offset, instruction)) {
            ++offset;
            continue;
        }
        offset += instruction.length;
        const auto mark = [&](uint16_t index) {
            if (index < shown.size()) shown[index] = true;
        };
        if (instruction.opcode == kOpText) mark(instruction.operands[0].value);
        if (instruction.opcode == kOpChoice)
            for (size_t i = 1; i < instruction.operands.size(); i += 2) mark(instruction.operands[i].value);
    }
    return shown;
}

// A pseudo-translation that keeps every line's layout: each CJK ideograph (three UTF-8 bytes, two
// in GBK) becomes a full-width Latin letter of the same sizes; the speaker before "「", the
// punctuation, escapes and rubies' syntax stay.
std::string pseudoTranslate(const std::string& line) {
    const std::string open = "「";
    const size_t speakerEnd = line.find(open);
    size_t at = speakerEnd == std::string::npos ? 0 : speakerEnd + open.size();
    std::string out = line.substr(0, at);
    int letter = 0;
    while (at < line.size()) {
        const unsigned char lead = static_cast<unsigned char>(line[at]);
        if (lead >= 0xE4 && lead <= 0xE9 && at + 3 <= line.size()) {  // U+4E00..U+9FFF
            const char32_t fullWidth = U'\xFF21' + static_cast<char32_t>(letter++ % 26);
            out += static_cast<char>(0xE0 | (fullWidth >> 12));
            out += static_cast<char>(0x80 | ((fullWidth >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (fullWidth & 0x3F));
            at += 3;
        } else {
            out += line[at++];
        }
    }
    return out;
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

struct RoundResult {
    size_t scripts = 0;     // the scripts unpacker extracted
    size_t textFiles = 0;   // the text files it dumped of them
    size_t translated = 0;  // lines changed
};

// The round in work_ARCHIVE/ up to the scripts written back.
RoundResult roundTrip(const fs::path& top, const std::string& archive) {
    RoundResult round;
    const fs::path work = top / ("work_" + archive);
    const fs::path text = work / "TEXT_dir";
    fs::create_directories(text);
    fs::create_directories(work / "SCB_dir");
    fs::create_directories(work / "OUTPUT_dir");
    const std::string source = "../" + archive + ".bin";

    ProgramResult result = run(work, "unpacker", {source, "-d"});
    EXPECT_EQ(result.exitCode, 0) << archive << ": " << result.err;
    result = run(work, "unpacker", {source, "-i"});
    EXPECT_EQ(result.exitCode, 0) << archive << ": " << result.err;
    result = run(text, "unpacker", {"../" + source, "-t", "-d", "-u"});
    EXPECT_EQ(result.exitCode, 0) << archive << ": " << result.err;

    std::vector<std::string> scripts;
    for (const auto& entry : fs::directory_iterator(text))
        if (entry.path().extension() == ".scb") scripts.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(work)) round.scripts += entry.path().extension() == ".scb";
    round.textFiles = scripts.size();
    for (const std::string& name : scripts) {
        fs::copy_file(work / name, work / "SCB_dir" / name);
        const std::vector<bool> shown = readerStrings(readFileText(work / name));
        std::vector<std::string> lines = textLines(readFileText(text / name));
        EXPECT_EQ(lines.size(), shown.size()) << name;
        std::string edited;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i < shown.size() && shown[i]) {
                const std::string before = lines[i];
                lines[i] = pseudoTranslate(lines[i]);
                EXPECT_NE(lines[i], before) << name << " line " << i + 1 << " stays as it was";
                ++round.translated;
            }
            edited += lines[i] + "\r\n";
        }
        writeFileText(text / name, edited);
    }
    if (scripts.empty()) return round;

    // vnlint reads the round's folder: no line count, line end or name is off.
    result = run(work, "vnlint", {"-u", "."});
    EXPECT_NE(result.exitCode, 2) << archive << ": " << result.err;
    for (const char* kind : {": text-lines:", ": text-format:", ": name:"})
        EXPECT_EQ(result.out.find(kind), std::string::npos) << archive << ": " << result.out;

    result = run(work, "scbinsert", {"-u"});
    EXPECT_EQ(result.exitCode, 0) << archive << ": " << result.err;
    for (const std::string& name : scripts) {
        EXPECT_TRUE(fs::exists(work / "OUTPUT_dir" / name)) << name;
        fs::copy_file(work / "OUTPUT_dir" / name, work / name, fs::copy_options::overwrite_existing);
    }
    return round;
}

}  // namespace

TEST(DemoRoundTrip, TranslatedArchivesPlayToAnEnding) {
    ScratchDir dir("roundtrip");
    for (const char* file : {"system.bin", "sound2.bin", "data.bin"})
        fs::copy_file(fs::path(VN_DEMO_DIR) / file, dir / file);
    RoundResult total;
    for (const std::string archive : {"system", "sound2", "data"}) {
        const RoundResult round = roundTrip(dir.path(), archive);
        EXPECT_EQ(round.textFiles, round.scripts) << archive << ": every script's text is dumped";
        total.scripts += round.scripts;
        total.translated += round.translated;
        const ProgramResult packed =
            run(dir / ("work_" + archive), "packer", {"../out/" + archive + ".bin", "../" + archive + ".bin.idx"});
        ASSERT_EQ(packed.exitCode, 0) << archive << ": " << packed.err;
    }
    EXPECT_GT(total.scripts, 0u);
    EXPECT_GT(total.translated, 0u);
    fs::copy_file(fs::path(VN_DEMO_DIR) / "all.mpg", dir / "out" / "all.mpg");

    // The rebuilt archive holds the edited text.
    fs::create_directories(dir / "check");
    const ProgramResult dumped = run(dir / "check", "unpacker", {"../out/data.bin", "-t", "-d", "-u"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    for (const auto& entry : fs::directory_iterator(dir / "work_data" / "TEXT_dir"))
        EXPECT_EQ(readFileText(dir / "check" / entry.path().filename()), readFileText(entry.path())) << entry.path();

    DemoOptions options;
    options.input = "play_first.input";
    options.start = "1n";
    options.dataDir = dir / "out";
    const DemoRun game = playDemo(dir / "play", options);
    ASSERT_EQ(game.result.exitCode, 0) << game.result.err;
    EXPECT_EQ(game.result.err, "");

    // The story reached the promise's ending, showing its pictures on the way.
    ASSERT_FALSE(game.systemFile.empty());
    const PersistentData data = savedData(game);
    EXPECT_EQ(data.flags[1], 1) << "ending 1";
    EXPECT_EQ(data.flags[22], 1) << "an ending unlocks the first extra scenario";
    EXPECT_EQ(data.gallerySeen[0][0], 1) << "ev001";
    EXPECT_EQ(data.gallerySeen[1][0], 1) << "ev002";
}
