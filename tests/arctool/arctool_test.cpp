// arctool as a user runs it: LZE streams on standard streams, create/list/cat/extract, errors.
#include <gtest/gtest.h>

#include <random>

#include "res/archive.h"
#include "support/run_program.h"

namespace {

// hexOf writes each byte as two uppercase hex digits and a space, so "ab" becomes "61 62". The
// buffer has room for three characters and the terminating zero, the trailing space is dropped,
// and empty input gives an empty string.
std::string hexOf(const std::string& bytes) {
    std::string hex;
    char digits[4];
    for (const unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        hex += digits;
    }
    if (!hex.empty()) hex.pop_back();
    return hex;
}

TEST(Arctool, LzeCompressReproducesTheExampleStreamsAndDecompressInvertsThem) {
    ScratchDir dir("arctool_lze");
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "6C 7A 00 00 00 03 7A 65 00 03 23 0B 13 18"},
        {"aaaaaaaa", "6C 7A 00 00 00 08 7A 65 00 08 4C 33 80 00"},
        {"", "6C 7A 00 00 00 00 7A 65 00 00"},
    };
    // Each input is given as arctool's standard input. The compressed output must match the
    // expected bytes exactly, and decompressing it must give the input back.
    for (const auto& [input, expected] : cases) {
        writeFileText(dir / "in", input);
        const ProgramResult compressed = runProgram("arctool", {"lze", "compress"}, dir.path(), (dir / "in").string());
        EXPECT_EQ(compressed.exitCode, 0) << compressed.err;
        EXPECT_EQ(hexOf(compressed.out), expected) << "input \"" << input << "\"";
        writeFileText(dir / "packed", compressed.out);
        const ProgramResult back = runProgram("arctool", {"lze", "decompress"}, dir.path(), (dir / "packed").string());
        EXPECT_EQ(back.exitCode, 0) << back.err;
        EXPECT_EQ(back.out, input);
    }
    // 32768 identical bytes: a full block, then the empty block.
    writeFileText(dir / "in", std::string(32768, 'z'));
    const ProgramResult full = runProgram("arctool", {"lze", "compress"}, dir.path(), (dir / "in").string());
    ASSERT_GE(full.out.size(), 14u);
    // Only the head and the last four bytes are pinned, so the compressed body between them may
    // vary as long as it decompresses to the same 32768 bytes.
    EXPECT_EQ(hexOf(full.out.substr(0, 10)), "6C 7A 00 00 80 00 7A 65 80 00");
    EXPECT_EQ(hexOf(full.out.substr(full.out.size() - 4)), "7A 65 00 00");
    writeFileText(dir / "packed", full.out);
    EXPECT_EQ(runProgram("arctool", {"lze", "decompress"}, dir.path(), (dir / "packed").string()).out, std::string(32768, 'z'));

    // Input that is not LZE must fail with a nonzero exit and name the reason.
    writeFileText(dir / "packed", "not lze at all");
    const ProgramResult bad = runProgram("arctool", {"lze", "decompress"}, dir.path(), (dir / "packed").string());
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.err.find("stream is not lze"), std::string::npos) << bad.err;
}

// One create configuration, each field passed to arctool as a command-line string.
struct CreateCase {
    std::string mode;
    std::string version;
    std::string blockSize;
};

TEST(Arctool, CreatedArchivesReadBackThroughListCatExtractAndTheReader) {
    ScratchDir dir("arctool_create");
    std::filesystem::create_directories(dir / "files");
    // The fixed seed 5 makes the 240 files the same on every run.
    std::mt19937 random(5);
    std::vector<std::pair<std::string, std::string>> files;
    // Even i gives .ogg and odd i gives .png, and every 40th file (0, 40 … 200, six in all) gets a
    // long .scb name. Sizes run from 0 to 4999 bytes, mostly 'k' with about a quarter random
    // bytes, so the data compresses but not trivially.
    for (int i = 0; i < 240; ++i) {
        std::string name = "f" + std::to_string(i) + (i % 2 ? ".png" : ".ogg");
        if (i % 40 == 0) name = "long_member_name_" + std::to_string(i) + ".scb";
        std::string content(static_cast<size_t>(random() % 5000), '\0');
        for (char& c : content) c = static_cast<char>(random() % 4 == 0 ? random() : 'k');
        writeFileText(dir / "files" / name, content);
        files.emplace_back(name, content);
    }
    // The six cases cover four modes, versions 0 and 2, and block sizes from 64 to 32768.
    const CreateCase cases[] = {{"stored", "0", "64"},    {"lzvarint", "2", "512"}, {"inverted", "0", "2048"},
                                {"lze", "2", "32768"},   {"stored", "2", "256"},   {"lze", "0", "4096"}};
    const std::vector<std::pair<std::string, std::string>> allFiles = files;
    for (const CreateCase& createCase : cases) {
        // Version 0 keys hold at most 15 characters: leave the long names to version 2.
        files.clear();
        for (const auto& file : allFiles) {
            // Version 0 cases keep only files whose archiveKey fits in 15 characters; version 2
            // cases keep all 240.
            if (createCase.version == "2" || archiveKey(file.first).size() <= 15) files.push_back(file);
        }
        std::vector<std::string> args = {"create", "out.bin", "--mode", createCase.mode, "--version", createCase.version,
                                         "--block-size", createCase.blockSize};
        for (const auto& [name, content] : files) args.push_back("files/" + name);
        // Because the last file always carries the "=lze" override, the listing must show " lze "
        // even in a stored or inverted archive.
        args.back() += "=lze";  // a per-file override: one archive holds two modes
        const ProgramResult created = runProgram("arctool", args, dir.path());
        ASSERT_EQ(created.exitCode, 0) << created.err;

        const ProgramResult listed = runProgram("arctool", {"list", "out.bin"}, dir.path());
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        for (const auto& [name, content] : files) {
            EXPECT_NE(listed.out.find(" " + name + "\n"), std::string::npos) << name << " missing from the listing";
        }
        EXPECT_NE(listed.out.find(" lze "), std::string::npos);

        // The reader, with its own lookup.
        StreamRef file(lmfStreamOpenFile((dir / "out.bin").c_str()));
        // The library reader checks the archive independently of arctool's own list, cat and
        // extract.
        lmfARCHIVE* archive = lmfArchiveOpen(file.get());
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, content] : files) {
            StreamRef member(lmfArchiveOpenMember(archive, name.c_str(), kStreamWindowSize));
            // The buffer is one byte longer than the content, so a member that reads too long
            // shows up as a mismatch; a negative read result is clamped to zero length.
            std::string got(content.size() + 1, '\0');
            got.resize(static_cast<size_t>(std::max(0, lmfStreamRead(member.get(), got.data(), static_cast<int32_t>(got.size())))));
            EXPECT_EQ(got, content) << name << " mode " << createCase.mode;
        }
        lmfArchiveClose(archive);

        // cat checks every 37th file: 0, 37, 74 and so on.
        for (size_t i = 0; i < files.size(); i += 37) {
            const ProgramResult cat = runProgram("arctool", {"cat", "out.bin", files[i].first}, dir.path());
            EXPECT_EQ(cat.exitCode, 0) << cat.err;
            EXPECT_EQ(cat.out, files[i].second) << files[i].first;
        }

        // x is removed before each extraction, so files from the previous case cannot be counted.
        std::filesystem::remove_all(dir / "x");
        const ProgramResult extracted = runProgram("arctool", {"extract", "out.bin", "-C", "x"}, dir.path());
        EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "x")) {
            ++count;
            (void)entry;
        }
        EXPECT_EQ(count, files.size()) << "every member once, no long-name map";
        for (const auto& [name, content] : files) EXPECT_EQ(readFileText(dir / "x" / name), content) << name;
    }
}

TEST(Arctool, ClearErrorsAndExitCodes) {
    ScratchDir dir("arctool_errors");
    // The junk file is long enough to be read as a header but is not an archive, so list fails on
    // the format rather than on a short read.
    writeFileText(dir / "junk.bin", "this is not an archive at all, not even close; long enough for a header.");
    writeFileText(dir / "a.png", "a");
    writeFileText(dir / "A.PNG.txt", "b");
    struct ErrorCase {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // find("") returns 0, so the case with an empty message checks only the exit code.
    const ErrorCase cases[] = {
        {{"list", "junk.bin"}, 1, "Not an arc3 file"},
        {{"list", "missing.bin"}, 1, "missing.bin: No such file or directory"},
        {{"frobnicate"}, 2, "unknown command frobnicate"},
        {{"create", "out.bin", "--block-size", "100", "a.png"}, 2, "power of two"},
        {{"create", "out.bin", "nothere.png"}, 1, "nothere.png: No such file or directory"},
        {{"create", "out.bin", "a_rather_long_base_name.png"}, 1, ""},
        {{"lze", "sideways"}, 2, "compress or decompress"},
    };
    for (const ErrorCase& errorCase : cases) {
        const ProgramResult result = runProgram("arctool", errorCase.args, dir.path());
        EXPECT_EQ(result.exitCode, errorCase.exitCode) << errorCase.args[0] << ": " << result.err;
        EXPECT_NE(result.err.find(errorCase.message), std::string::npos) << result.err;
    }
    // Now that the file exists, the create without --version fails on the name's length alone,
    // suggests --version 2, and must leave no v0.bin behind.
    writeFileText(dir / "a_rather_long_base_name.png", "x");
    const ProgramResult tooLong = runProgram("arctool", {"create", "v0.bin", "a_rather_long_base_name.png"}, dir.path());
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("use --version 2"), std::string::npos) << tooLong.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "v0.bin")) << "nothing written on failure";

    ASSERT_EQ(runProgram("arctool", {"create", "ok.bin", "a.png"}, dir.path()).exitCode, 0);
    // cat of a member the archive lacks exits 1 and names both the member and the archive.
    const ProgramResult absent = runProgram("arctool", {"cat", "ok.bin", "b.png"}, dir.path());
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_NE(absent.err.find("b.png: not in ok.bin"), std::string::npos) << absent.err;
    EXPECT_EQ(runProgram("arctool", {"--help"}, dir.path()).exitCode, 0);
}

TEST(Arctool, OutputsNeverGoThroughLinksPlantedBeforehand) {
    ScratchDir dir("arctool_links");
    writeFileText(dir / "victim", "precious");
    writeFileText(dir / "a.png", "member a");
    // The temporary file of create: a link at the old fixed temporary name must not be written through.
    std::filesystem::create_symlink("victim", dir / "out.bin.tmp");
    const ProgramResult created = runProgram("arctool", {"create", "out.bin", "a.png"}, dir.path());
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(readFileText(dir / "victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.bin.tmp"));
    EXPECT_EQ(runProgram("arctool", {"cat", "out.bin", "a.png"}, dir.path()).out, "member a");
    // A create that fails half-way leaves the archive as it was and no temporary file.
    const std::vector<std::string> before = dir.files();
    // The snapshot taken before this failing create must equal the one after it: no temporary file
    // is left, and out.bin still holds a.png.
    EXPECT_EQ(runProgram("arctool", {"create", "out.bin", "a.png", "missing.png"}, dir.path()).exitCode, 1);
    EXPECT_EQ(dir.files(), before);
    EXPECT_EQ(runProgram("arctool", {"cat", "out.bin", "a.png"}, dir.path()).out, "member a");

    // extract, of everything and of one name: a link where the member's file goes is refused.
    std::filesystem::create_directories(dir / "x");
    // The relative target ../victim resolves from x to the victim file beside it.
    std::filesystem::create_symlink("../victim", dir / "x" / "a.png");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"extract", "out.bin", "-C", "x"},
                                                 std::vector<std::string>{"extract", "out.bin", "a.png", "-C", "x"}}) {
        const ProgramResult extracted = runProgram("arctool", args, dir.path());
        EXPECT_EQ(extracted.exitCode, 1) << extracted.err;
        EXPECT_NE(extracted.err.find("a.png: refusing to write through a symbolic link"), std::string::npos) << extracted.err;
        EXPECT_EQ(readFileText(dir / "victim"), "precious");
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "x" / "a.png"));
    }
}

TEST(Arctool, DamagedMembersAndStreamsFailNamingTheMember) {
    ScratchDir dir("arctool_damage");
    std::string text;
    // The numbers i × 7919 % 1000 repeat in a scattered order, for example 0, 919, 838, so the
    // text is long and compressible without being uniform.
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the member\n";
    writeFileText(dir / "packed.txt", text);
    writeFileText(dir / "plain.png", text);
    // packed.txt is forced to LZE by the override, while plain.png is added without one.
    ASSERT_EQ(runProgram("arctool", {"create", "lze.bin", "packed.txt=lze"}, dir.path()).exitCode, 0);
    ASSERT_EQ(runProgram("arctool", {"create", "plain.bin", "plain.png"}, dir.path()).exitCode, 0);
    const std::string lzeArchive = readFileText(dir / "lze.bin");
    const std::string plainArchive = readFileText(dir / "plain.bin");
    // Each archive holds one member, last: cutting the file cuts the member's data.
    struct DamageCase {
        std::string archive;
        std::string member;
        std::string message;
    };
    // Cutting 100 bytes, or 3, from the end cuts into the only member's data, because that member
    // is last.
    writeFileText(dir / "plain_cut.bin", plainArchive.substr(0, plainArchive.size() - 100));
    writeFileText(dir / "lze_cut.bin", lzeArchive.substr(0, lzeArchive.size() - 3));
    // The LZE stream cut inside the member: its stored length says the archive holds it all.
    std::string shortStream = lzeArchive;
    {
        StreamRef file(lmfStreamOpenMemory(lzeArchive.data(), static_cast<int32_t>(lzeArchive.size())));
        lmfARCHIVE* archive = lmfArchiveOpen(file.get());
        ASSERT_NE(archive, nullptr);
        // The member starts at (baseBlock + index) × blockSize. The two bytes at +6 and +7 are
        // read as one big-endian number.
        const size_t at = static_cast<size_t>((archive->baseBlock + lmfArchiveFind(archive, "packed.txt")) * archive->blockSize);
        lmfArchiveClose(archive);
        // That number is lowered by 5 and written back high byte first, and the file loses its
        // last 5 bytes. For example, 300 becomes 295, written as 1 and 39. The value still fits
        // inside the archive, so the LZE decoder, not the archive bounds check, must catch it.
        const uint32_t stored = (static_cast<uint8_t>(lzeArchive[at + 6]) << 8) | static_cast<uint8_t>(lzeArchive[at + 7]);
        shortStream[at + 6] = static_cast<char>((stored - 5) >> 8);
        shortStream[at + 7] = static_cast<char>(stored - 5);
        shortStream.resize(shortStream.size() - 5);
    }
    writeFileText(dir / "lze_short.bin", shortStream);
    // The first two cases fail on the archive's bounds, the third on the stream itself, and each
    // message must name the member.
    const DamageCase cases[] = {{"plain_cut.bin", "plain.png", "past the end of the archive"},
                                {"lze_cut.bin", "packed.txt", "past the end of the archive"},
                                {"lze_short.bin", "packed.txt", "truncated lze stream"}};
    for (const DamageCase& damage : cases) {
        std::filesystem::remove_all(dir / "x");
        const ProgramResult extracted = runProgram("arctool", {"extract", damage.archive, "-C", "x"}, dir.path());
        EXPECT_EQ(extracted.exitCode, 1) << damage.archive;
        EXPECT_NE(extracted.err.find("arctool: " + damage.member + ": "), std::string::npos) << extracted.err;
        EXPECT_NE(extracted.err.find(damage.message), std::string::npos) << extracted.err;
        // extract must leave no partial file. cat may print some bytes first, but they must be a
        // prefix of the true text.
        EXPECT_FALSE(std::filesystem::exists(dir / "x" / damage.member)) << "no short file left";
        const ProgramResult cat = runProgram("arctool", {"cat", damage.archive, damage.member}, dir.path());
        EXPECT_EQ(cat.exitCode, 1) << damage.archive;
        EXPECT_NE(cat.err.find("arctool: " + damage.member + ": "), std::string::npos) << cat.err;
        EXPECT_TRUE(text.starts_with(cat.out)) << "only correct bytes";
    }

    // lze decompress: a stream cut anywhere fails, including inside its last word.
    writeFileText(dir / "in", text);
    const std::string stream = runProgram("arctool", {"lze", "compress"}, dir.path(), (dir / "in").string()).out;
    // The stream is cut after 1 byte, after 4, at half and one byte short of the end; every cut
    // must exit 1 with the truncation message.
    for (const size_t cut : {size_t{1}, size_t{4}, stream.size() / 2, stream.size() - 1}) {
        writeFileText(dir / "cut", stream.substr(0, cut));
        const ProgramResult back = runProgram("arctool", {"lze", "decompress"}, dir.path(), (dir / "cut").string());
        EXPECT_EQ(back.exitCode, 1) << "cut at " << cut;
        EXPECT_NE(back.err.find("truncated lze stream"), std::string::npos) << back.err;
        // Standard output must stay empty, so a failed stream yields no decompressed bytes at all.
        EXPECT_TRUE(back.out.empty()) << "nothing written for a failed stream";
    }
}

}  // namespace
