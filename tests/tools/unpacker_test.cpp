// unpacker: the command line run on archives made in code, and its naming, decoding and text dump.
#include <gtest/gtest.h>

#include "res/lze.h"
#include "tool_support.h"
#include "tools/unpacker/unpacker.h"

using namespace tooltest;

namespace {

const std::string kBanner =
    "\nProduct:\tNoctura\nPackge:\t\tbin\nProgram:\tunpacker\nAuthor:\t\tvnplayer developers\nRevision:\t1.7\n"
    "Date:\t\t2006.10.28\nUsage:\t\tunpacker.exe *.bin [-i, -t, -q, -d, -f filename]\n";

// Puts 0x89 'P' 'N' 'G' over the first four bytes of seeded filler, so content-typed "$$$" members
// get the .png extension. The same size and seed always give the same bytes, so a test can call it
// again to get the expected content. The copy has no size check, so size must be at least 4.
Bytes pngBytes(size_t size, uint32_t seed) {
    Bytes bytes = patternBytes(size, seed);
    const Bytes magic = {0x89, 'P', 'N', 'G'};
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return bytes;
}
// Same as pngBytes with any magic. The magic must be no longer than size, because it is copied
// over the start of the filler unchecked.
Bytes withMagic(std::string_view magic, size_t size, uint32_t seed) {
    Bytes bytes = patternBytes(size, seed);
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return bytes;
}

// One member of the standard test archive and the file the unpacker writes for it.
struct Expected {
    // The name handed to the archive writer.
    std::string name;
    EncodeMode mode;
    // The content before the writer applies mode.
    Bytes content;
    // The expected output name. For the keys in these tests it is the key plus "." plus the key's
    // first three characters, for example "pngbg01" gives "pngbg01.png". Content-typed keys
    // instead have their "*" turned into "_" and get an extension chosen from the data.
    std::string fileName;
};

// Ten members: each encode mode, a name without an extension, three content-typed members with
// OggS, PNG and RIFF heads, and a two-byte member.
std::vector<Expected> standardMembers() {
    const Bytes script = makeScript({0, 0, 0, 0, 1, 0, 29}, {"first", "second line", "third"});
    return {
        {"bg01.png", EncodeMode::Stored, pngBytes(3000, 1), "pngbg01.png"},
        {"bgm01.ogg", EncodeMode::Inverted, withMagic("OggS", 5000, 2), "oggbgm01.ogg"},
        {"1n.scb", EncodeMode::Lze, script, "scb1n.scb"},
        {"2n.scb", EncodeMode::Stored, makeScript({0, 0, 0}, {"only"}), "scb2n.scb"},
        {"packed.dat", EncodeMode::LzVarint, patternBytes(700, 3), "datpacked.dat"},
        {"readme", EncodeMode::Stored, bytesOf("no extension"), "   readme.   "},
        {"*0001.$$$", EncodeMode::Stored, withMagic("OggS", 90, 4), "$$$_0001.ogg"},
        {"*0002.$$$", EncodeMode::Stored, pngBytes(80, 5), "$$$_0002.png"},
        {"*0003.$$$", EncodeMode::Stored, withMagic("RIFF", 70, 6), "$$$_0003.wav"},
        {"zz.zzz", EncodeMode::Stored, bytesOf("ab"), "zzzzz.zzz"},  // last, shorter than 4 bytes
    };
}

std::vector<ArchiveMemberInput> inputsOf(const std::vector<Expected>& members) {
    std::vector<ArchiveMemberInput> inputs;
    // Keeps the order of members and drops fileName, which only the checks use.
    for (const Expected& member : members) inputs.push_back({member.name, member.content, member.mode});
    return inputs;
}

// What the unpacker writes for a member without -d: the stored bytes, inverted ones restored.
Bytes storedForm(const Expected& member) {
    // The stored bytes of encoded members are rebuilt with the same compressors. The comparison
    // holds only while the archive writer encodes a given input to these exact bytes. Stored and
    // Inverted members fall through to the plain content.
    switch (member.mode) {
        case EncodeMode::Lze: return lzeCompress(member.content);
        case EncodeMode::LzVarint: return lzVarintEncode(member.content);
        default: return member.content;
    }
}

// Each test gets a fresh scratch folder, and the archive is always data.bin, so output names such
// as data.bin.idx are known in advance.
class UnpackerRun : public ::testing::Test {
protected:
    ScratchDir dir;
    // Replaces data.bin, so one test can run several archives in turn. Files extracted earlier
    // stay in the folder.
    void putArchive(const Bytes& archive) { writeFile(dir / "data.bin", archive); }
    RunResult unpack(std::vector<std::string> options) {
        // The archive path must come first, ahead of the options.
        options.insert(options.begin(), "data.bin");
        return runIn(dir.path(), "unpacker", options);
    }
};

}  // namespace

TEST_F(UnpackerRun, BannerAlwaysAndMinusOneWithoutArchiveOrFilterName) {
    // With no arguments at all, only the banner is printed. Exit code 255 is -1 seen as an 8-bit
    // exit status.
    RunResult run = runIn(dir.path(), "unpacker", {});
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.exitCode, 255);
    // "-f" as the last argument leaves no filter name, so the run stops after the banner.
    run = runIn(dir.path(), "unpacker", {"data.bin", "-f"});
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.exitCode, 255);
    // No archive has been written yet, so opening data.bin fails. The banner still goes to stdout
    // and the error to stderr.
    run = unpack({});
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "data.bin: Can't open file.\n");
    EXPECT_EQ(run.exitCode, 255);
}

TEST_F(UnpackerRun, RejectsAnythingButArc3) {
    writeFile(dir / "data.bin", bytesOf(std::string("PK\x03\x04") + std::string(60, '\0')));
    RunResult run = unpack({});
    // The bytes 'P' 'K' 03 04, read as a little-endian 32-bit number, print as 04034b50.
    EXPECT_EQ(run.err, "data.bin: Invalid pac magic(04034b50)\n");
    EXPECT_EQ(run.exitCode, 255);
    // The magic alone passes the check, but the header read that follows runs short.
    writeFile(dir / "data.bin", bytesOf("arc3"));
    run = unpack({});
    EXPECT_EQ(run.err, "Short of read file.\n");
    EXPECT_EQ(run.exitCode, 255);
}

TEST_F(UnpackerRun, IndexModeWritesHeaderAndDirectoryOnly) {
    const Bytes archive = makeArchive(inputsOf(standardMembers()), 0, 256);
    putArchive(archive);
    // Index mode takes over the other options: no member file is written, as the file list below
    // shows.
    const RunResult run = unpack({"-q", "-i", "-d", "-t"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The directory length is the big-endian 32-bit field at offset 28, the same field
    // makeRawArchive writes.
    const uint32_t directoryLength = (archive[28] << 24) | (archive[29] << 16) | (archive[30] << 8) | archive[31];
    Bytes expected(archive.begin(), archive.begin() + 48);
    // The index is the first 48 header bytes followed by the directory, which starts at block 1,
    // that is offset 256 for this block size.
    expected.insert(expected.end(), archive.begin() + 256, archive.begin() + 256 + directoryLength);
    EXPECT_EQ(readFileBytes(dir / "data.bin.idx"), expected);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"data.bin", "data.bin.idx"}));
    EXPECT_NE(run.out.find("data.bin.idx: Outputing index ...\n"), std::string::npos);
    EXPECT_NE(run.out.find("data.bin: version 0, block size 256 bytes, diretory length " +
                           std::to_string(directoryLength) + " bytes, total blocks"),
              std::string::npos);
}

TEST_F(UnpackerRun, IndexNameIsTheWholeArchivePathAndSuffix) {
    // At 63 characters a name cut to 63 would be the archive itself.
    const Bytes archive = makeArchive(inputsOf(standardMembers()));
    const uint32_t directoryLength = (archive[28] << 24) | (archive[29] << 16) | (archive[30] << 8) | archive[31];
    fs::create_directories(dir / "install");
    for (const size_t length : {size_t{59}, size_t{63}, size_t{64}, size_t{200}}) {
        // "install/" is 8 characters and ".bin" is 4, so length - 12 letters make the path exactly
        // length long: 64 gives 52 letters.
        const std::string path = "install/" + std::string(length - 12, 'a') + ".bin";
        ASSERT_EQ(path.size(), length);
        writeFile(dir / path, archive);
        const RunResult run = runIn(dir.path(), "unpacker", {path, "-i"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The archive must come through unchanged, so the index was not written over it.
        EXPECT_EQ(readFileBytes(dir / path), archive) << length;
        const Bytes index = readFileBytes(dir / (path + ".idx"));
        // The index size must not depend on how long the path is.
        EXPECT_EQ(index.size(), 48u + directoryLength) << length;
        EXPECT_NE(run.out.find(path + ".idx: Outputing index ...\n"), std::string::npos) << run.out;
    }
}

// Each parameter is an archive version and a block size.
class UnpackerExtraction : public ::testing::TestWithParam<std::pair<uint32_t, int32_t>> {};

TEST_P(UnpackerExtraction, WritesEveryMemberUnderItsNameWithItsStoredBytes) {
    const auto [version, blockSize] = GetParam();
    ScratchDir dir;
    std::vector<Expected> members = standardMembers();
    // Anchor interval 3 instead of the default 16.
    writeFile(dir / "data.bin", makeArchive(inputsOf(members), version, blockSize, 3));
    const RunResult run = runIn(dir.path(), "unpacker", {"data.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The summary line must come last in the output.
    EXPECT_TRUE(run.out.ends_with("data.bin: extract OK\n")) << run.out;
    for (const Expected& member : members) {
        EXPECT_EQ(readFileBytes(dir / member.fileName), storedForm(member)) << member.fileName;
        EXPECT_NE(run.out.find(member.fileName + ": extracting OK\n"), std::string::npos) << member.fileName;
    }
    // The listing prints Stored as mode 0 and Inverted as mode 2.
    EXPECT_NE(run.out.find("pngbg01.png: encode mode 0, length 3000, offset "), std::string::npos);
    EXPECT_NE(run.out.find("oggbgm01.ogg: encode mode 2, length 5000, offset "), std::string::npos);
    // The "$$$" members are announced under the key's own name, then written by content.
    EXPECT_NE(run.out.find("$$$*0001.$$$: encode mode 0, length 90"), std::string::npos);
    // Only a version 2 archive is expected to hold the long-name map member.
    if (version == 2) {
        EXPECT_TRUE(fs::exists(dir / "$$$longinfo.$$$"));
    }
}

// The three parameter sets cover archive versions 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(VersionsAndBlockSizes, UnpackerExtraction,
                         ::testing::Values(std::pair<uint32_t, int32_t>{0, 64}, std::pair<uint32_t, int32_t>{1, 2048},
                                           std::pair<uint32_t, int32_t>{2, 512}));

TEST_F(UnpackerRun, DataOffsetIsPrintedInHex) {
    putArchive(makeArchive({{"a.png", pngBytes(10, 1), EncodeMode::Stored}}, 0, 2048));
    const RunResult run = unpack({});
    // Directory at block 1, base block 2: the data follows the 32-byte header at 0x1000.
    EXPECT_NE(run.out.find("pnga.png: encode mode 0, length 10, offset 1020\n"), std::string::npos) << run.out;
}

TEST_F(UnpackerRun, QuietListsWithoutWriting) {
    const std::vector<Expected> members = standardMembers();
    putArchive(makeArchive(inputsOf(members)));
    // -q still announces every member as extracted, but the folder keeps only the archive.
    const RunResult run = unpack({"-q"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{"data.bin"});
    for (const Expected& member : members)
        EXPECT_NE(run.out.find(member.fileName + ": extracting OK\n"), std::string::npos) << member.fileName;
}

TEST_F(UnpackerRun, FilterExtractsTheKeysThatBeginTheName) {
    putArchive(makeArchive(inputsOf(standardMembers())));
    RunResult run = unpack({"-f", "pngbg01"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"data.bin", "pngbg01.png"}));
    fs::remove(dir / "pngbg01.png");
    // With -t only scripts are written, so the png member gives no file.
    run = unpack({"-f", "pngbg01", "-t"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{"data.bin"});
    // The name is not a prefix of keys: "png" selects no member, "pngbg01.png" selects pngbg01.
    run = unpack({"-f", "png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{"data.bin"});
    // "pngbg01.png" begins with the key "pngbg01", so it selects that member.
    run = unpack({"-f", "pngbg01.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"data.bin", "pngbg01.png"}));
}

TEST_F(UnpackerRun, DecodeWritesWholeLzeStreamsAndLeavesOtherDataAlone) {
    const Bytes big = patternBytes(100000, 9);  // four blocks
    // 70000 bytes span three 32768-byte LZE blocks, and the five-byte cycle makes each block
    // compress to very little.
    Bytes repetitive(70000);
    for (size_t i = 0; i < repetitive.size(); ++i) repetitive[i] = static_cast<uint8_t>("abcab"[i % 5]);
    putArchive(makeArchive({{"big.dat", big, EncodeMode::Lze},
                            {"rep.dat", repetitive, EncodeMode::Lze},
                            {"empty.dat", {}, EncodeMode::Lze},
                            {"plain.dat", bytesOf("plain"), EncodeMode::Stored}}));
    const RunResult run = unpack({"-d"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFileBytes(dir / "datbig.dat"), big);
    EXPECT_EQ(readFileBytes(dir / "datrep.dat"), repetitive);
    EXPECT_EQ(readFileBytes(dir / "datempty.dat"), Bytes{});
    // -d leaves a Stored member's bytes as they are.
    EXPECT_EQ(readFileBytes(dir / "datplain.dat"), bytesOf("plain"));
    EXPECT_NE(run.out.find("datbig.dat: lze decode 100000 bytes...\n"), std::string::npos);
    EXPECT_NE(run.out.find("datempty.dat: lze decode 0 bytes...\n"), std::string::npos);
}

TEST_F(UnpackerRun, DecodeWritesMembersAsTheGameReadsThem) {
    // What the packer stores as it finds it must be what the game reads from the archive: the
    // archive's own encodings undone, and content the game decodes itself (animations, the
    // long-name map) left as the LZE stream it expects.
    const Bytes picture = pngBytes(5000, 7);
    const Bytes script = makeScript({0, 0, 0, 29}, {"line"});
    // The animation content is already an LZE stream. After -d each .anb file must equal it, so
    // only the archive's own encoding layer is removed, whether that is Lze or Inverted.
    const Bytes animation = lzeCompress(patternBytes(300, 8));
    struct Case {
        std::string name;
        Bytes content;
        EncodeMode mode;
        std::string fileName;
    };
    const std::vector<Case> cases = {
        {"bg02.png", picture, EncodeMode::LzVarint, "pngbg02.png"},
        {"global.scb", script, EncodeMode::LzVarint, "scbglobal.scb"},
        {"bg03.png", picture, EncodeMode::Lze, "pngbg03.png"},
        {"lamp.anb", animation, EncodeMode::Stored, "anblamp.anb"},
        {"lamp_go.anb", animation, EncodeMode::Lze, "anblamp_go.anb"},
        {"swing.anb", animation, EncodeMode::Inverted, "anbswing.anb"},
    };
    std::vector<ArchiveMemberInput> inputs;
    for (const Case& c : cases) inputs.push_back({c.name, c.content, c.mode});
    putArchive(makeArchive(inputs));
    const RunResult run = unpack({"-d"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const Case& c : cases) EXPECT_EQ(readFileBytes(dir / c.fileName), c.content) << c.name;
    // The LzVarint message gives the decoded size, which is the script's own size.
    EXPECT_NE(run.out.find("scbglobal.scb: lz-varint decode " + std::to_string(script.size()) + " bytes...\n"),
              std::string::npos) << run.out;

    // The long-name map of a version 2 archive stays LZE too; the rebuilt archive reads its long names.
    const Bytes sound = withMagic("OggS", 400, 9);
    // A version 2 archive whose key is long enough to go into the long-name map member.
    putArchive(makeArchive({{"a_rather_long_name.ogg", sound, EncodeMode::Stored}}, 2));
    ASSERT_EQ(unpack({"-d"}).exitCode, 0);
    const Bytes map = readFileBytes(dir / "$$$longinfo.$$$");
    // The map still begins with "lz", so -d left it as an LZE stream.
    ASSERT_TRUE(map.size() > 2 && map[0] == 'l' && map[1] == 'z') << "the long-name map is written decoded";
    ASSERT_EQ(unpack({"-i"}).exitCode, 0);
    // The packer builds new.bin from the index written by -i in the same folder. Reading the long
    // name back from it checks that the map kept its LZE form.
    ASSERT_EQ(runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"}).exitCode, 0);
    OpenArchive rebuilt(dir / "new.bin");
    ASSERT_NE(rebuilt.get(), nullptr);
    EXPECT_EQ(rebuilt.member("a_rather_long_name.ogg"), sound);

    // Text mode reads every script, whatever its encoding.
    putArchive(makeArchive({{"global.scb", script, EncodeMode::LzVarint}, {"sub.scb", script, EncodeMode::Inverted},
                            {"zz.scb", script, EncodeMode::Lze}}));
    fs::create_directories(dir / "text");
    // Run from a subfolder so that only the text dumps land there. The script's one ASCII string
    // is the same with or without -u.
    const RunResult text = runIn(dir / "text", "unpacker", {"../data.bin", "-t", "-d", "-u"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* name : {"scbglobal.scb", "scbsub.scb", "scbzz.scb"}) EXPECT_EQ(readFileBytes(dir / "text" / name), bytesOf("line\r\n")) << name;
}

TEST_F(UnpackerRun, UnknownDollarContentFailsAndStops) {
    putArchive(makeArchive({{"*0001.$$$", bytesOf("GIF89a"), EncodeMode::Stored},
                            {"zz.png", pngBytes(10, 1), EncodeMode::Stored}}));
    const RunResult run = unpack({});
    // The error shows the name built from the key with a "$$$" extension, because no type matched
    // "GIF89a". The run then ends with 255.
    EXPECT_EQ(run.err, "$$$_0001.$$$: unknown file type\n");
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_FALSE(fs::exists(dir / "zzzz.zz"));
}

TEST_F(UnpackerRun, RefusesNamesThatLeaveTheCurrentDirectory) {
    Bytes directory;
    // A directory record made by hand, so the key skips the archive writer's checks. Its output
    // name would climb two folders up.
    anchorRecord(directory, "png../../evil", 0);
    putArchive(makeRawArchive(directory, {pngBytes(40, 1)}, {0}));
    fs::create_directories(dir / "deep");
    const RunResult run = runIn(dir / "deep", "unpacker", {"..\\data.bin"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("png../../evil.png: refused"), std::string::npos) << run.err;
    // From deep, two levels up is the parent of the scratch folder, so a file there would show the
    // climb had happened.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.png"));
    EXPECT_TRUE(fs::is_empty(dir / "deep"));

    Bytes emptyKey;
    // A record with nothing shared and an empty rest gives a key of length zero. Its output name
    // is ".", which is refused too.
    prefixRecord(emptyKey, 0, "", 0);
    putArchive(makeRawArchive(emptyKey, {pngBytes(40, 1)}, {0}));
    const RunResult empty = unpack({});
    EXPECT_EQ(empty.exitCode, 255);
    EXPECT_NE(empty.err.find(".: refused"), std::string::npos) << empty.err;
}

TEST_F(UnpackerRun, CopyRecordsAreReadAsTheGameReadsThem) {
    // pngaa, a copy of it, then a prefix record sharing "png" and a successor.
    Bytes directory;
    anchorRecord(directory, "pngaa", 0);
    // The copy record adds no key of its own: it repeats "pngaa", at member index 2.
    copyRecord(directory, 2);
    prefixRecord(directory, 3, "bb", 4);
    // The successor record gives "pngbc", the key after "pngbb", as the expected file list shows.
    successorRecord(directory, 6);
    const Bytes a = pngBytes(50, 1), b = pngBytes(60, 2), c = pngBytes(70, 3);
    // Each member plus its 32-byte header takes at most 70 + 32 = 102 bytes, which fits in two
    // 64-byte blocks, so indexes two apart never overlap.
    putArchive(makeRawArchive(directory, {a, a, b, c}, {0, 2, 4, 6}));  // two 64-byte blocks each
    const RunResult run = unpack({});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The copy's member gives no file of its own.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"data.bin", "pngaa.png", "pngbb.png", "pngbc.png"}));
    EXPECT_EQ(readFileBytes(dir / "pngbb.png"), b);
    EXPECT_EQ(readFileBytes(dir / "pngbc.png"), c);
    // Extracted once, not twice.
    size_t announcements = 0;
    for (size_t at = run.out.find("pngaa.png: extracting OK"); at != std::string::npos;
         at = run.out.find("pngaa.png: extracting OK", at + 1))
        ++announcements;
    EXPECT_EQ(announcements, 1u);
}

TEST_F(UnpackerRun, LengthMismatchOfAStoredMemberFails) {
    Bytes directory;
    anchorRecord(directory, "pngaa", 0);
    Bytes archive = makeRawArchive(directory, {pngBytes(50, 1)}, {0});
    // One anchor record makes a 12-byte directory (1 + 5 + 3 + 3), which fits in block 1. The base
    // block is therefore 2, and the member header starts at 2 * 64. The field at offset 8 is
    // changed to 49 while the stored length stays 50.
    writeBE32(archive.data() + 2 * 64 + 8, 49);  // size differs from the stored length
    putArchive(archive);
    const RunResult run = unpack({});
    EXPECT_EQ(run.err, "pngaa.png: length miss-match 50 VS 49\n");
    EXPECT_EQ(run.exitCode, 255);
}

TEST_F(UnpackerRun, TruncatedMemberIsAShortRead) {
    Bytes archive = makeArchive({{"a.png", pngBytes(3000, 1), EncodeMode::Stored}}, 0, 64);
    // Cutting off 100 bytes ends the file inside the member's 3000 bytes of data, and no partial
    // output may be left.
    archive.resize(archive.size() - 100);
    putArchive(archive);
    const RunResult run = unpack({});
    EXPECT_EQ(run.err, "Short of read file.\n");
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_FALSE(fs::exists(dir / "pnga.png"));
}

TEST_F(UnpackerRun, TextModeDumpsScriptStringsWithCrLf) {
    const Bytes gbkLine = {0xC4, 0xE3, 0xBA, 0xC3};  // 你好
    // A script with no strings gives an empty dump, and the png member gives no file in text mode.
    putArchive(makeArchive({{"1n.scb", makeScript({0, 0, 0}, {"one", "two two", textOf(gbkLine)}), EncodeMode::Stored},
                            {"empty.scb", makeScript({29}, {}), EncodeMode::Stored},
                            {"bg.png", pngBytes(10, 1), EncodeMode::Stored}}));
    RunResult run = unpack({"-t"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFileBytes(dir / "scb1n.scb"), bytesOf("one\r\ntwo two\r\n" + textOf(gbkLine) + "\r\n"));
    EXPECT_EQ(readFileBytes(dir / "scbempty.scb"), Bytes{});
    EXPECT_FALSE(fs::exists(dir / "pngbg.png"));
    run = unpack({"-t", "-u"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // -u turns the dump into UTF-8, as the expected literal shows.
    EXPECT_EQ(textOf(readFileBytes(dir / "scb1n.scb")), "one\r\ntwo two\r\n你好\r\n");
}

TEST_F(UnpackerRun, TextModeNeedsDecodedScripts) {
    const Bytes script = makeScript({0, 0, 0}, {"line"});
    putArchive(makeArchive({{"1n.scb", script, EncodeMode::Lze}}));
    // The LZE-encoded script can't be read without -d, so the text dump fails with 255. With -d it
    // is decoded first.
    RunResult run = unpack({"-t"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("scb1n.scb: can't dump text"), std::string::npos) << run.err;
    run = unpack({"-t", "-d"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFileBytes(dir / "scb1n.scb"), bytesOf("line\r\n"));
}

TEST_F(UnpackerRun, OldEncoderOverrunFailsWithItsText) {
    // One block of length 3: gamma(2), literal 'a', D = gamma(1), N = gamma(5) runs past the end.
    // Bits: 010 01100001 1 00101, padded: 0100 1100 0011 0010 1000 0000 0000 0000.
    const Bytes stream = {'l', 'z', 0, 0, 0, 3, 'z', 'e', 0, 3, 0x4C, 0x32, 0x80, 0x00};
    // Stored as it is, so only -d's LZE decoding meets the stream.
    putArchive(makeArchive({{"old.dat", stream, EncodeMode::Stored}}));
    const RunResult run = unpack({"-d"});
    // The error text is compared whole, with no trailing newline.
    EXPECT_EQ(run.err, "lze_decode: 古いlze.exeで圧縮した?");
    EXPECT_EQ(run.exitCode, 255);
}

TEST_F(UnpackerRun, TruncatedLzeStreamIsAFailure) {
    // A stream cut inside its first block, between blocks and inside a later block: the member is
    // named, nothing is written for it, the walk stops and the run fails.
    const Bytes data = patternBytes(40000, 5);
    const Bytes stream = lzeCompress(data);
    const Bytes firstOnly = lzeCompress(Bytes(data.begin(), data.begin() + 32768));
    const size_t firstEnd = firstOnly.size() - 4;  // a one-block stream ends with an empty block header
    // The cut points are: inside the first block, exactly at the end of the first block, inside
    // the second block, and one byte short of the end.
    for (const size_t cut : {size_t{20}, firstEnd, firstEnd + 8, stream.size() - 1}) {
        const Bytes truncated(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        putArchive(makeArchive({{"cut.dat", truncated, EncodeMode::Stored}, {"zz.png", pngBytes(10, 1), EncodeMode::Stored}}));
        const RunResult run = unpack({"-d"});
        EXPECT_EQ(run.exitCode, 255) << cut;
        EXPECT_NE(run.err.find("datcut.dat: truncated lze stream"), std::string::npos) << cut << ": " << run.err;
        EXPECT_FALSE(fs::exists(dir / "datcut.dat")) << cut;
        // The second member must not be written either, which shows the walk stopped at the broken
        // one.
        EXPECT_FALSE(fs::exists(dir / "pngzz.png")) << cut;
        EXPECT_EQ(run.out.find("extract OK"), std::string::npos) << cut;
    }
    // Without -d the stored bytes are written as they are.
    const RunResult run = unpack({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(UnpackerRun, ExistingOutputsAreReplacedWholeAndLinksAreNotFollowed) {
    putArchive(makeArchive({{"a.png", pngBytes(100, 1), EncodeMode::Stored}}));
    fs::create_directories(dir / "elsewhere");
    writeFile(dir / "elsewhere/kept.png", "not to be overwritten");
    // pnga.png starts out as a link to a file outside the output names. The run must replace the
    // link and leave its target alone.
    fs::create_symlink("elsewhere/kept.png", dir / "pnga.png");
    // A stale index must be replaced, not added to.
    writeFile(dir / "data.bin.idx", "old index");
    RunResult run = unpack({});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(dir / "pnga.png"));
    EXPECT_EQ(readFileBytes(dir / "pnga.png"), pngBytes(100, 1));
    EXPECT_EQ(readFileBytes(dir / "elsewhere/kept.png"), bytesOf("not to be overwritten"));
    run = unpack({"-i"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Byte 31 is the lowest byte of the directory length. This is enough because a one-member
    // directory is under 256 bytes, so the three upper bytes are zero.
    EXPECT_EQ(readFileBytes(dir / "data.bin.idx").size(), 48u + readFileBytes(dir / "data.bin")[31]);
    // No temporary file is left beside the outputs.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"data.bin", "data.bin.idx", "pnga.png"}));
}

// ---- naming and decoding, called directly ---------------------------------------------------------

TEST(UnpackerNaming, MemberFileNames) {
    EXPECT_EQ(memberFileName("pngbg01"), "pngbg01.png");
    // Leading spaces are kept, and the three-space start becomes the extension.
    EXPECT_EQ(memberFileName("   readme"), "   readme.   ");
    const struct {
        const char* key;
        Bytes head;
        bool known;
        const char* name;
    } cases[] = {
        {"$$$*0001", bytesOf("OggS"), true, "$$$_0001.ogg"},
        {"$$$*0001", {0x89, 'P', 'N', 'G'}, true, "$$$_0001.png"},
        {"$$$a", bytesOf("RIFF"), true, "$$$a.wav"},
        {"$$$longinfo", bytesOf("lz\0\0"), true, "$$$longinfo.$$$"},
        {"$$$x", bytesOf("lz"), true, "$$$x.$$$"},
        {"$$$x", bytesOf("Ogg"), false, ""},
        {"$$$x", {}, false, ""},
    };
    // The name is checked only for known heads. "lz" counts with two bytes, while "Ogg" and an
    // empty head are unknown, so the other types need their whole magic.
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(contentTypedFileName(c.key, c.head, name), c.known) << c.key;
        if (c.known) {
            EXPECT_EQ(name, c.name) << c.key;
        }
    }
    // The tests expect "ogg$$$x" to count as content-typed, while "$$x", with two dollar signs,
    // does not.
    EXPECT_TRUE(isContentTypedKey("ogg$$$x"));
    EXPECT_FALSE(isContentTypedKey("$$x"));
}

TEST(UnpackerArguments, EveryArgumentIsComparedWithTheOptions) {
    const char* argv[] = {"unpacker", "-q", "-f", "-d", "x"};
    UnpackerOptions options;
    // "-f" takes the next argument, "-d", as the filter name. "-d" still sets decode, and "x" sets
    // nothing.
    ASSERT_TRUE(parseUnpackerArguments(5, const_cast<char**>(argv), options));
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.filter);
    EXPECT_EQ(options.filterName, "-d");
    EXPECT_TRUE(options.decode);  // the filter's name is an option too
    EXPECT_FALSE(options.index);
}

TEST(UnpackerLze, DecodesLikeTheStreamReader) {
    // The sizes sit around the 32768-byte block: empty, one byte, exactly one block, one byte
    // over, and several blocks. The seed is the size.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{32768}, size_t{32769}, size_t{70000}}) {
        const Bytes data = patternBytes(size, static_cast<uint32_t>(size));
        Bytes decoded;
        EXPECT_EQ(decodeLzeContent(lzeCompress(data), decoded), LzeDecodeResult::Ok) << size;
        EXPECT_EQ(decoded, data) << size;
    }
    Bytes decoded;
    // A header cut to two bytes is Broken.
    EXPECT_EQ(decodeLzeContent(bytesOf("lz"), decoded), LzeDecodeResult::Broken);
    // A 10-byte header with other bytes where "ze" should be is Broken.
    EXPECT_EQ(decodeLzeContent(bytesOf(std::string("lz\0\0\0\5XX\0\5", 10)), decoded), LzeDecodeResult::Broken);
    // A header with "ze" in place but a body that doesn't decode is Broken too.
    EXPECT_EQ(decodeLzeContent(bytesOf(std::string("lz\0\0\0\5ze\x90\0", 10)), decoded), LzeDecodeResult::Broken);
}

TEST(UnpackerTextDump, MalformedScriptsAreRefused) {
    std::string text, reason;
    // Five bytes are too short for any script header.
    EXPECT_FALSE(scriptTextDump(bytesOf("short"), false, text, reason));
    Bytes script = makeScript({0, 0, 0}, {"a", "b"});
    Bytes badTable = script;
    badTable[6] = 0xF0;  // table offset far past the end
    EXPECT_FALSE(scriptTextDump(badTable, false, text, reason));
    Bytes badEntry = script;
    badEntry[26 + 3 + 4] = 0x7F;  // string 1 starts outside the file
    EXPECT_FALSE(scriptTextDump(badEntry, false, text, reason));
    Bytes noNul = script;
    noNul.pop_back();  // the last string loses its NUL
    EXPECT_FALSE(scriptTextDump(noNul, false, text, reason));
    // The unchanged script must pass, which shows each refusal above came from its own edit.
    EXPECT_TRUE(scriptTextDump(script, false, text, reason)) << reason;
    // Every string, including the last, ends with CR LF.
    EXPECT_EQ(text, "a\r\nb\r\n");
}
