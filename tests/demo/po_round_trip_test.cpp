// The demo's text through PO catalogues: an untouched export imports to the same scripts byte for
// byte; a pseudo-translation that lengthens every line imports, goes into the archives with
// patchrun, and status names the lines that no longer fit by catalogue file and line.
#include <algorithm>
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
