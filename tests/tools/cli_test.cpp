// The tools' command lines: --help and --version answer before any work, unknown options are
// refused, and neither touches a file of the working folder.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "tool_support.h"
#include "vn_version.h"

using namespace tooltest;

namespace {

// Every file below a folder with its size, modification time and content.
using FolderState = std::map<std::string, std::tuple<uintmax_t, fs::file_time_type, Bytes>>;

FolderState folderState(const fs::path& folder) {
    FolderState state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        state[fs::relative(entry.path(), folder).string()] = {entry.file_size(), entry.last_write_time(),
                                                              readFileBytes(entry.path())};
    }
    return state;
}

// A working folder as a translator has it: an archive with its index and extracted members, the
// three scbinsert folders (OUTPUT_dir with an earlier result) and a file to patch in.
class ToolFolder : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        const Bytes script = makeScript({0, 0, 0}, {"one", "two"});
        writeFile(dir / "data.bin", makeArchive({{"bg01.png", patternBytes(300, 1), EncodeMode::Stored},
                                                 {"1n.scb", script, EncodeMode::Stored}}));
        ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
        writeFile(dir / "pngbg01.png", patternBytes(300, 1));
        writeFile(dir / "scb1n.scb", script);
        writeFile(dir / "bg01.png", patternBytes(80, 2));
        for (const char* folder : {"TEXT_dir", "SCB_dir", "OUTPUT_dir"}) fs::create_directories(dir / folder);
        writeFile(dir / "SCB_dir" / "scb1n.scb", script);
        writeFile(dir / "TEXT_dir" / "scb1n.scb", "uno\r\ndos\r\n");
        writeFile(dir / "OUTPUT_dir" / "scb1n.scb", "an earlier result");
    }
};

struct CliCase {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // the start of standard output ("" for none)
    const char* err;  // text standard error contains ("" for none)
};

std::string describe(const CliCase& c) {
    std::string text = c.program;
    for (const std::string& arg : c.args) text += " " + arg;
    return text;
}

}  // namespace

TEST_F(ToolFolder, HelpVersionAndUnknownOptionsChangeNoFile) {
    const std::string version = std::string(" ") + vn::kVersionText + "\n";
    const CliCase cases[] = {
        // --help and --version print and end the run, wherever they stand.
        {"unpacker", {"--help"}, 0, "usage: unpacker ARCHIVE.bin", ""},
        {"unpacker", {"data.bin", "--help"}, 0, "usage: unpacker ARCHIVE.bin", ""},
        {"unpacker", {"data.bin", "-d", "-t", "-h"}, 0, "usage: unpacker ARCHIVE.bin", ""},
        {"unpacker", {"data.bin", "-d", "--version"}, 0, "unpacker", ""},
        {"packer", {"--help"}, 0, "usage: packer NEW.bin ARCHIVE.bin.idx", ""},
        {"packer", {"new.bin", "data.bin.idx", "--help"}, 0, "usage: packer", ""},
        {"packer", {"data.bin", "data.bin.idx", "--version"}, 0, "packer", ""},
        {"scbinsert", {"--help"}, 0, "usage: scbinsert [-u]", ""},
        {"scbinsert", {"-u", "--version"}, 0, "scbinsert", ""},
        {"patchrun", {"--help"}, 0, "usage: patchrun ARCHIVE.bin FILE", ""},
        {"patchrun", {"data.bin", "bg01.png", "--help"}, 0, "usage: patchrun", ""},
        {"patchrun", {"data.bin", "bg01.png", "--version"}, 0, "patchrun", ""},
        {"scbtool", {"--help"}, 0, "usage: scbtool disasm", ""},
        {"scbtool", {"--version"}, 0, "scbtool", ""},
        {"arctool", {"--version"}, 0, "arctool", ""},
        {"vnlint", {"--version"}, 0, "vnlint", ""},
        {"scbpo", {"--help"}, 0, "usage: scbpo export", ""},
        {"scbpo", {"import", "game", "-o", "out", "--version"}, 0, "scbpo", ""},
        {"scbpo", {"export", "game", "-x"}, 2, "", "scbpo: unknown option -x\nusage: scbpo"},
        {"scbpo", {"translate", "game"}, 2, "", "scbpo: unknown command translate\nusage: scbpo"},
        // Unknown options are refused with the usage, before the banner.
        {"unpacker", {"data.bin", "-x"}, 255, "", "unpacker: unknown option -x\nusage: unpacker"},
        {"unpacker", {"data.bin", "-d", "--decode"}, 255, "", "unpacker: unknown option --decode\n"},
        {"unpacker", {"-z", "data.bin"}, 255, "", "unpacker: unknown option -z\n"},
        {"packer", {"new.bin", "data.bin.idx", "-v"}, 255, "", "packer: unknown option -v\nusage: packer"},
        {"scbinsert", {"-x"}, 255, "", "scbinsert: unknown option -x\nusage: scbinsert"},
        {"scbinsert", {"OUTPUT_dir"}, 255, "", "scbinsert: unexpected argument OUTPUT_dir\n"},
        {"patchrun", {"data.bin", "bg01.png", "-f"}, 2, "", "patchrun: unknown option -f\nusage: patchrun"},
        // The name after -f is not an option; -q lists without writing.
        {"unpacker", {"data.bin", "-q", "-f", "-x"}, 0, "\nProduct:", ""},
    };
    for (const CliCase& c : cases) {
        const FolderState before = folderState(dir.path());
        const RunResult run = runIn(dir.path(), c.program, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(c) << "\n" << run.err;
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << describe(c) << ": standard output\n" << run.out;
        if (*c.err) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << describe(c) << ": standard error\n" << run.err;
        } else {
            EXPECT_EQ(run.err, "") << describe(c);
        }
        if (c.args.back() == "--version") {
            EXPECT_EQ(run.out, c.program + version) << describe(c);
        }
        EXPECT_TRUE(folderState(dir.path()) == before) << describe(c) << " changed the working folder";
    }
}

TEST_F(ToolFolder, TheToolsWithoutHelpDoChangeTheFolder) {
    // The same folder without --help: the snapshot sees what the tools write.
    for (const CliCase& c : {CliCase{"scbinsert", {"-u"}, 0, "", ""}, CliCase{"unpacker", {"data.bin"}, 0, "", ""},
                             CliCase{"packer", {"new.bin", "data.bin.idx"}, 0, "", ""},
                             CliCase{"patchrun", {"data.bin", "bg01.png"}, 0, "", ""}}) {
        const FolderState before = folderState(dir.path());
        const RunResult run = runIn(dir.path(), c.program, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(c) << "\n" << run.err;
        EXPECT_FALSE(folderState(dir.path()) == before) << describe(c);
    }
}
