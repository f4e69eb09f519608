// The tools killed half-way: packer, patchrun, arctool create and scbinsert, each killed with
// SIGKILL at moments drawn from a seed, must leave every archive and script as it was before the
// run or as the run writes it, never a third thing. VN_KILL_COUNT and VN_KILL_SEED (see
// support/kill_campaign.h) set the number of kills and the seed, for long runs by hand:
//
//     VN_KILL_COUNT=500 build/bin/test_kill
#include <gtest/gtest.h>

#include <algorithm>

#include "support/kill_campaign.h"
#include "tool_support.h"

using namespace tooltest;
using killtest::FileState;
using killtest::KillTarget;

namespace {

constexpr int kSuiteKills = 20;
constexpr size_t kMemberBytes = 256 * 1024;
constexpr int kMembers = 8;

std::string program(const std::string& name) { return binDir() + "/" + name; }

FileState stateOf(const Bytes& found, const Bytes& old, const Bytes& fresh) {
    if (found == old) return FileState::Old;
    if (found == fresh) return FileState::New;
    return FileState::Other;
}

std::vector<ArchiveMemberInput> pictureMembers(uint32_t seed) {
    std::vector<ArchiveMemberInput> members;
    for (int i = 0; i < kMembers; ++i) {
        const std::string name = "bg" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png";
        members.push_back({name, patternBytes(kMemberBytes, seed + static_cast<uint32_t>(i)), EncodeMode::Stored});
    }
    return members;
}

// Checks the figures: every file old or new, and the kills reached the writing itself.
void expectOnlyOldOrNew(const killtest::KillFigures& figures, const std::string& label) {
    EXPECT_EQ(figures.other, 0) << label << ": a kill left a file that is neither the old one nor the new one";
    EXPECT_GT(figures.kills, 0) << label << ": every run ended before its kill";
    EXPECT_GT(figures.unfinished, 0) << label << ": no kill landed while the writer was writing";
}

// A file that a run replaces whole: the target's old and new bytes, leftovers removed on reset.
KillTarget replacedFileTarget(const std::string& label, const fs::path& folder, std::vector<std::string> command,
                              const fs::path& target, const Bytes& old, const Bytes& fresh) {
    KillTarget kill;
    kill.label = label;
    kill.folder = folder;
    kill.command = std::move(command);
    kill.reset = [=] {
        killtest::removeTemporariesOf(target);
        writeFile(target, old);
    };
    kill.inspect = [=] { return std::vector<FileState>{stateOf(readFileBytes(target), old, fresh)}; };
    kill.leftUnfinished = [=] { return !killtest::temporariesOf(target).empty(); };
    return kill;
}

}  // namespace

TEST(KilledTools, PackerLeavesTheOldArchiveOrTheNewOne) {
    ScratchDir dir("kill-packer");
    writeFile(dir / "data.bin", makeArchive(pictureMembers(1)));
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin"}).exitCode, 0);
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
    ASSERT_EQ(runIn(dir.path(), "packer", {"out.bin", "data.bin.idx"}).exitCode, 0);
    const Bytes old = readFileBytes(dir / "out.bin");
    // New pictures in the loose files: the next run writes a different archive.
    for (int i = 0; i < kMembers; i += 2) {
        const std::string name = "pngbg" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png";
        writeFile(dir / name, patternBytes(kMemberBytes + 100, 100 + static_cast<uint32_t>(i)));
    }
    ASSERT_EQ(runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"}).exitCode, 0);
    const Bytes fresh = readFileBytes(dir / "new.bin");
    ASSERT_NE(old, fresh);
    const KillTarget target = replacedFileTarget("packer", dir.path(), {program("packer"), "out.bin", "data.bin.idx"},
                                                 dir / "out.bin", old, fresh);
    expectOnlyOldOrNew(killtest::killRepeatedly(target, killtest::killCount(kSuiteKills), killtest::killSeed()),
                       "packer");
}

TEST(KilledTools, ArctoolCreateLeavesTheOldArchiveOrTheNewOne) {
    ScratchDir dir("kill-arctool");
    std::vector<std::string> command = {program("arctool"), "create", "out.bin", "--mode", "lze"};
    for (const ArchiveMemberInput& member : pictureMembers(1)) {
        writeFile(dir / member.name, member.data);
        command.push_back(member.name);
    }
    ASSERT_EQ(runIn(dir.path(), "arctool", {"create", "old.bin", "bg00.png"}).exitCode, 0);
    const Bytes old = readFileBytes(dir / "old.bin");
    std::vector<std::string> freshArgs(command.begin() + 1, command.end());
    freshArgs[1] = "new.bin";
    ASSERT_EQ(runIn(dir.path(), "arctool", freshArgs).exitCode, 0);
    const Bytes fresh = readFileBytes(dir / "new.bin");
    const KillTarget target = replacedFileTarget("arctool create", dir.path(), command, dir / "out.bin", old, fresh);
    expectOnlyOldOrNew(killtest::killRepeatedly(target, killtest::killCount(kSuiteKills), killtest::killSeed()),
                       "arctool create");
}

// The patch writes into the archive itself. Old: the archive's bytes up to its old end unchanged
// (data a killed run appended past it is referenced by nothing); new: the patched archive.
TEST(KilledTools, PatchrunLeavesTheOldArchiveOrThePatchedOne) {
    ScratchDir dir("kill-patch");
    const Bytes old = makeArchive(pictureMembers(1));
    writeFile(dir / "data.bin", old);
    writeFile(dir / "bg05.png", patternBytes(8 * kMemberBytes, 500));
    ASSERT_EQ(runIn(dir.path(), "patchrun", {"data.bin", "bg05.png"}).exitCode, 0);
    const Bytes fresh = readFileBytes(dir / "data.bin");
    {
        OpenArchive patched(dir / "data.bin");
        ASSERT_EQ(patched.member("bg05.png"), patternBytes(8 * kMemberBytes, 500));
    }
    KillTarget target;
    target.label = "patchrun";
    target.folder = dir.path();
    target.command = {program("patchrun"), "data.bin", "bg05.png"};
    target.reset = [&] { writeFile(dir / "data.bin", old); };
    target.inspect = [&] {
        const Bytes found = readFileBytes(dir / "data.bin");
        if (found == fresh) return std::vector<FileState>{FileState::New};
        const bool oldKept = found.size() >= old.size() && std::equal(old.begin(), old.end(), found.begin());
        return std::vector<FileState>{oldKept ? FileState::Old : FileState::Other};
    };
    target.leftUnfinished = [&] {
        const auto size = fs::file_size(dir / "data.bin");
        return size > old.size() && readFileBytes(dir / "data.bin") != fresh;
    };
    expectOnlyOldOrNew(killtest::killRepeatedly(target, killtest::killCount(kSuiteKills), killtest::killSeed()),
                       "patchrun");
}

// Every script in OUTPUT_dir, each checked on its own: as the previous text made it, or as the
// new text makes it.
TEST(KilledTools, ScbinsertLeavesEveryScriptOldOrNew) {
    constexpr int kScripts = 10;
    ScratchDir dir("kill-scbinsert");
    for (const char* folder : {"SCB_dir", "TEXT_dir", "OUTPUT_dir"}) fs::create_directories(dir / folder);
    const Bytes code = {0, 0, 0, 0, 0, 0};
    std::vector<std::string> names;
    std::vector<Bytes> oldScripts, newScripts;
    for (int i = 0; i < kScripts; ++i) {
        const std::string name = std::to_string(i) + "n.scb";
        std::vector<std::string> before, after;
        for (int line = 0; line < 400; ++line) {
            before.push_back("line " + std::to_string(line) + std::string(200, 'a'));
            after.push_back("translated " + std::to_string(line) + std::string(260, 'b'));
        }
        oldScripts.push_back(makeScript(code, before));
        newScripts.push_back(makeScript(code, after));
        writeFile(dir / "SCB_dir" / name, oldScripts.back());
        std::string text;
        for (const std::string& line : after) text += line + "\n";
        writeFile(dir / "TEXT_dir" / name, text);
        names.push_back(name);
    }
    // The run itself must make the new scripts.
    ASSERT_EQ(runIn(dir.path(), "scbinsert", {}).exitCode, 0);
    for (int i = 0; i < kScripts; ++i) ASSERT_EQ(readFileBytes(dir / "OUTPUT_dir" / names[i]), newScripts[i]) << names[i];

    KillTarget target;
    target.label = "scbinsert";
    target.folder = dir.path();
    target.command = {program("scbinsert")};
    target.reset = [&] {
        for (int i = 0; i < kScripts; ++i) {
            killtest::removeTemporariesOf(dir / "OUTPUT_dir" / names[i]);
            writeFile(dir / "OUTPUT_dir" / names[i], oldScripts[i]);
        }
    };
    target.inspect = [&] {
        std::vector<FileState> states;
        for (int i = 0; i < kScripts; ++i)
            states.push_back(stateOf(readFileBytes(dir / "OUTPUT_dir" / names[i]), oldScripts[i], newScripts[i]));
        return states;
    };
    // Scripts are written in name order: the first new and the last old means the kill came
    // between two of them.
    const auto order = std::minmax_element(names.begin(), names.end());
    const size_t first = static_cast<size_t>(order.first - names.begin());
    const size_t last = static_cast<size_t>(order.second - names.begin());
    target.leftUnfinished = [&] {
        for (const std::string& name : names)
            if (!killtest::temporariesOf(dir / "OUTPUT_dir" / name).empty()) return true;
        return readFileBytes(dir / "OUTPUT_dir" / names[first]) == newScripts[first] &&
               readFileBytes(dir / "OUTPUT_dir" / names[last]) == oldScripts[last];
    };
    expectOnlyOldOrNew(killtest::killRepeatedly(target, killtest::killCount(kSuiteKills), killtest::killSeed()),
                       "scbinsert");
}
