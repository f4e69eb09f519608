// packer: rebuilding archives from the unpacker's output, block arithmetic, "$$$" lookup, failures.
#include <gtest/gtest.h>

#include "tool_support.h"
#include "tools/packer/packer.h"

using namespace tooltest;

namespace {

// Reads a big-endian 32-bit value at offset; the archive headers compared below store every field
// this way.
uint32_t be32(const Bytes& bytes, size_t offset) {
    return (static_cast<uint32_t>(bytes[offset]) << 24) | (bytes[offset + 1] << 16) | (bytes[offset + 2] << 8) |
           bytes[offset + 3];
}

// The directory starts at the block number stored at header offset 24 times the block size at
// offset 8, and runs for the byte length stored at offset 28.
Bytes directoryOf(const Bytes& archive) {
    const size_t start = static_cast<size_t>(be32(archive, 24)) * be32(archive, 8);
    return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(start),
                 archive.begin() + static_cast<std::ptrdiff_t>(start + be32(archive, 28)));
}

// Gives pattern bytes a recognisable leading signature by overwriting the first bytes with magic,
// so size must be at least the magic's length.
Bytes magicBytes(std::string_view magic, size_t size, uint32_t seed) {
    Bytes bytes = patternBytes(size, seed);
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return bytes;
}

// Extracts data.bin and its index in dir, then packs them into new.bin.
RunResult extractAndPack(const ScratchDir& dir, std::vector<std::string> unpackOptions = {}) {
    // Extra unpacker options such as "-d" go after the archive name, so the first run writes the
    // loose member files in the chosen form.
    unpackOptions.insert(unpackOptions.begin(), "data.bin");
    RunResult run = runIn(dir.path(), "unpacker", unpackOptions);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The second run, with "-i", writes data.bin.idx, the index the packer reads to know which
    // loose files to pack and where.
    run = runIn(dir.path(), "unpacker", {"data.bin", "-i"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The unpacker checks use EXPECT rather than ASSERT because a fatal assertion cannot return a
    // value from this helper; the caller checks the packer's result.
    return runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
}

// Each parameter pairs an archive version with a block size, so the same round trip runs at both a
// small and a large block.
class PackerRoundTrip : public ::testing::TestWithParam<std::pair<uint32_t, int32_t>> {};

}  // namespace

TEST_P(PackerRoundTrip, RebuildsTheDirectoryWithStoredMembers) {
    const auto [version, blockSize] = GetParam();
    const std::vector<ArchiveMemberInput> members = {
        {"bg01.png", magicBytes("\x89PNG", 3000, 1), EncodeMode::Stored},
        {"bgm01.ogg", magicBytes("OggS", 5000, 2), EncodeMode::Inverted},
        {"1n.scb", makeScript({0, 0, 0}, {"a", "b"}), EncodeMode::Lze},
        {"packed.dat", patternBytes(700, 3), EncodeMode::LzVarint},
        {"*0001.$$$", magicBytes("OggS", 90, 4), EncodeMode::Stored},
        {"*0002.$$$", magicBytes("\x89PNG", 80, 5), EncodeMode::Stored},  // successor of a "$$$*" key
        {"verylongname.png", magicBytes("\x89PNG", 100, 6), EncodeMode::Stored},
        {"readme", bytesOf("no extension"), EncodeMode::Stored},
        {"zz.zzz", bytesOf("ab"), EncodeMode::Stored},
    };
    ScratchDir dir;
    // The members cover every encode mode, "$$$" keys, a long name and a name without an
    // extension, so one rebuild exercises each way the packer names and stores a member.
    const Bytes original = makeArchive(members, version, blockSize, 3);
    writeFile(dir / "data.bin", original);
    const RunResult run = extractAndPack(dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only the tail of the standard output is checked, because the lines before it depend on how
    // many members were packed.
    EXPECT_TRUE(run.out.ends_with("\n补丁安装完毕\n")) << run.out;
    const Bytes rebuilt = readFileBytes(dir / "new.bin");

    // Header: everything but the total blocks is carried over.
    ASSERT_GE(rebuilt.size(), 48u);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 16, rebuilt.begin()));
    EXPECT_TRUE(std::equal(original.begin() + 20, original.begin() + 48, rebuilt.begin() + 20));

    // Directory: same records and keys; only the indexes may differ.
    const Bytes before = directoryOf(original), after = directoryOf(rebuilt);
    // Equal sizes are required before masking, since the index copy below writes into a copy of
    // the old directory at the old record's offsets.
    ASSERT_EQ(before.size(), after.size());
    DirectoryWalker oldWalk(before), newWalk(after);
    DirectoryRecord oldRecord, newRecord;
    // Starts from the old directory and copies the rebuilt directory's three index bytes over each
    // old record's index, so any difference left after the loop lies outside the indexes.
    Bytes masked = before;
    while (oldWalk.next(oldRecord)) {
        ASSERT_TRUE(newWalk.next(newRecord));
        EXPECT_EQ(oldRecord.key, newRecord.key);
        // Three bytes are copied, the width of an index in a directory record.
        std::copy(after.begin() + static_cast<std::ptrdiff_t>(newRecord.indexOffset),
                  after.begin() + static_cast<std::ptrdiff_t>(newRecord.indexOffset + 3),
                  masked.begin() + static_cast<std::ptrdiff_t>(oldRecord.indexOffset));
    }
    // If a key, a record layout or a record count differed, masked would still differ from after
    // here.
    EXPECT_EQ(masked, after);

    // Every member is stored (mode 0) and reads back as the bytes the unpacker wrote for it.
    OpenArchive reopened(dir / "new.bin");
    ASSERT_NE(reopened.get(), nullptr);
    OpenArchive source(dir / "data.bin");
    for (const ArchiveMemberInput& member : members) {
        const MemberHeader header = reopened.header(member.name);
        EXPECT_EQ(header.encodeMode, 0) << member.name;
        EXPECT_EQ(header.storedLength, header.size) << member.name;
        // Members made with Lze or LzVarint are expected back still encoded, as the unpacker
        // without "-d" writes them, while Inverted members come back as their plain bytes.
        Bytes expected = member.data;
        if (member.mode == EncodeMode::Lze) expected = lzeCompress(member.data);
        if (member.mode == EncodeMode::LzVarint) expected = lzVarintEncode(member.data);
        EXPECT_EQ(reopened.member(member.name), expected) << member.name;
        // The comparison with the source archive covers only the Stored and Inverted modes, where
        // reading the source returns the same bytes the packer stored.
        if (member.mode == EncodeMode::Stored || member.mode == EncodeMode::Inverted) {
            EXPECT_EQ(reopened.member(member.name), source.member(member.name)) << member.name;
        }
    }
    // Total blocks: the base block plus every member's blocks.
    EXPECT_EQ(be32(rebuilt, 16), be32(original, 16));
}

// Version 0 with 64-byte blocks and version 2 with 2048-byte blocks.
INSTANTIATE_TEST_SUITE_P(VersionsAndBlockSizes, PackerRoundTrip,
                         ::testing::Values(std::pair<uint32_t, int32_t>{0, 64}, std::pair<uint32_t, int32_t>{2, 2048}));

TEST(Packer, ArctoolArchiveThroughUnpackerAndPacker) {
    ScratchDir dir;
    fs::create_directories(dir / "src");
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"bg01.png", magicBytes("\x89PNG", 4000, 1)},
        {"voice01.ogg", magicBytes("OggS", 2000, 2)},
        {"a_rather_long_name.png", magicBytes("\x89PNG", 300, 3)},
        {"scene.scb", makeScript({0, 0, 0}, {"line"})},
    };
    for (const auto& [name, bytes] : files) writeFile(dir / "src" / name, bytes);
    // The "=inverted" and "=lze" suffixes pick the encode mode of a single file, so the archive
    // mixes stored, inverted and LZE members.
    const RunResult create = runIn(dir.path(), "arctool",
                                   {"create", "data.bin", "--version", "2", "--block-size", "256", "src/bg01.png",
                                    "src/voice01.ogg=inverted", "src/a_rather_long_name.png", "src/scene.scb=lze"});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    // -d writes the LZE script decoded and keeps the long-name map the LZE stream the game reads.
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-d"}).exitCode, 0);
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
    const RunResult pack = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    OpenArchive original(dir / "data.bin"), rebuilt(dir / "new.bin");
    ASSERT_NE(rebuilt.get(), nullptr);
    for (const auto& [name, bytes] : files) {
        // Every member, the LZE script included, must read back as the plain source bytes, and the
        // packer stores each one with mode 0.
        EXPECT_EQ(rebuilt.member(name), bytes) << name;
        EXPECT_EQ(rebuilt.member(name), original.member(name)) << name;
        EXPECT_EQ(rebuilt.header(name).encodeMode, 0) << name;
    }
}

TEST(Packer, UntouchedStoredArchiveIsRebuiltByteForByte) {
    ScratchDir dir;
    std::vector<ArchiveMemberInput> members;
    for (int i = 0; i < 40; ++i)
        members.push_back({"m" + std::to_string(i) + ".dat", patternBytes(static_cast<size_t>(i * 37), i), EncodeMode::Stored});
    const Bytes original = makeArchive(members, 1, 128, 5);
    writeFile(dir / "data.bin", original);
    const RunResult run = extractAndPack(dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One dot per member precedes the closing line: 40 members give 40 dots.
    EXPECT_EQ(run.out, std::string(40, '.') + "\n补丁安装完毕\n");
    // All members are stored and none changed, so the rebuilt archive must match the original in
    // every byte, header and padding included.
    EXPECT_EQ(readFileBytes(dir / "new.bin"), original);
}

TEST(Packer, RefusesAnimationsTheGameCannotRead) {
    // The game reads an animation only as an LZE stream: a decoded one would stop it.
    ScratchDir dir;
    // The archive holds an LZE stream stored as it is; unpacking with "-d" writes it decoded.
    const Bytes animation = lzeCompress(patternBytes(200, 1));
    writeFile(dir / "data.bin", makeArchive({{"lamp.anb", animation, EncodeMode::Stored}}));
    ASSERT_EQ(extractAndPack(dir, {"-d"}).exitCode, 0);
    // The loose file's name is the extension followed by the member name; filling it with the raw
    // pattern replaces the LZE stream with bytes that are not one.
    writeFile(dir / "anblamp.anb", patternBytes(200, 1));
    const RunResult run = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    // The packer exits with 255 on every refusal or error these tests provoke.
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("anblamp.anb: refused: not an lze stream"), std::string::npos) << run.err;
}

TEST(Packer, BlockArithmetic) {
    ScratchDir dir;
    // Block size 64: 32 bytes fill one block with the header, 33 take two, 0 still takes one.
    const std::vector<ArchiveMemberInput> members = {{"a.dat", patternBytes(32, 1), EncodeMode::Stored},
                                                     {"b.dat", patternBytes(33, 2), EncodeMode::Stored},
                                                     {"c.dat", {}, EncodeMode::Stored},
                                                     {"d.dat", patternBytes(5, 3), EncodeMode::Stored}};
    writeFile(dir / "data.bin", makeArchive(members, 0, 64));
    // With a 32-byte member header and 64-byte blocks: a.dat takes 32+32=64 bytes, one block at
    // index 0; b.dat takes 65, two blocks at 1 and 2; the empty c.dat still needs its header, one
    // block at 3; d.dat starts at 4.
    ASSERT_EQ(extractAndPack(dir).exitCode, 0);
    OpenArchive rebuilt(dir / "new.bin");
    EXPECT_EQ(lmfArchiveFind(rebuilt.get(), "a.dat"), 0);
    EXPECT_EQ(lmfArchiveFind(rebuilt.get(), "b.dat"), 1);
    EXPECT_EQ(lmfArchiveFind(rebuilt.get(), "c.dat"), 3);
    EXPECT_EQ(lmfArchiveFind(rebuilt.get(), "d.dat"), 4);
    const Bytes bytes = readFileBytes(dir / "new.bin");
    // The total block count is the base block plus the five member blocks worked out above.
    EXPECT_EQ(be32(bytes, 16), be32(bytes, 12) + 5);
    // The last member is not padded.
    EXPECT_EQ(bytes.size(), (be32(bytes, 12) + 4) * 64 + 32 + 5);
    // A zero-length member reads back empty although it holds a whole block.
    EXPECT_EQ(rebuilt.member("c.dat"), Bytes{});
}

TEST(Packer, CopyRecordsPointAtTheMemberTheyRepeat) {
    ScratchDir dir;
    Bytes directory;
    anchorRecord(directory, "pngaa", 0);
    copyRecord(directory, 2);
    prefixRecord(directory, 3, "bb", 4);
    const Bytes a = magicBytes("\x89PNG", 50, 1), b = magicBytes("\x89PNG", 60, 2);
    // The three members are laid out at indexes 0, 2 and 4, and the copy record repeats the first
    // one.
    writeFile(dir / "data.bin", makeRawArchive(directory, {a, a, b}, {0, 2, 4}));
    const RunResult run = extractAndPack(dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes rebuilt = readFileBytes(dir / "new.bin");
    const Bytes rebuiltDirectory = directoryOf(rebuilt);
    DirectoryWalker walker(rebuiltDirectory);
    DirectoryRecord record;
    std::vector<int32_t> indexes;
    while (walker.next(record)) indexes.push_back(record.index);
    // The copy record gets the same index as the member it repeats, and the repeated data is not
    // written a second time, so bb moves up to index 2.
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 0, 2}));
    OpenArchive reopened(dir / "new.bin");
    EXPECT_EQ(reopened.member("aa.png"), a);
    EXPECT_EQ(reopened.member("bb.png"), b);
}

TEST(Packer, DollarKeysFindTheirFileByExtension) {
    ScratchDir dir;
    Bytes directory;
    // A "$$$" key gives the member name "abc.$$$"; its loose file is found by searching for
    // "$$$abc" with any extension.
    anchorRecord(directory, "$$$abc", 0);
    writeFile(dir / "data.bin", makeRawArchive(directory, {bytesOf("x")}, {0}));
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);

    // None at all, one without a dot, one with another extension, then a .png.
    RunResult run = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    // With no matching file the error names the wildcard pattern it searched for.
    EXPECT_EQ(run.err, "./$$$abc.*: find file error occured.\n");
    EXPECT_EQ(run.exitCode, 255);
    writeFile(dir / "$$$abc", "no dot");
    run = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    // A file without a dot matches the name but gives no extension to use.
    EXPECT_EQ(run.err, "$$$abc: find suf error occured.\n");
    fs::remove(dir / "$$$abc");
    writeFile(dir / "$$$abc.lze", "lz");
    run = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    // With the .lze file present, the packer goes on to open "$$$abc.$$$", which does not exist,
    // so no file is read.
    EXPECT_EQ(run.err, "$$$abc.$$$: Can't open file.\n");
    fs::remove(dir / "$$$abc.lze");
    writeFile(dir / "$$$abc.png", "picture");
    run = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    OpenArchive reopened(dir / "new.bin");
    // The .png file is packed under the member's "$$$" name.
    EXPECT_EQ(reopened.member("abc.$$$"), bytesOf("picture"));

    std::string name;
    // The wildcard in "$$$*01" must match the "_" between the prefix and the digits.
    writeFile(dir / "$$$_01.ogg", "sound");
    const std::string cwd = fs::current_path();
    // findContentTypedFile searches the process's current directory, so the test enters the
    // scratch directory and returns to the old one afterwards.
    fs::current_path(dir.path());
    EXPECT_TRUE(findContentTypedFile("$$$*01", name));
    fs::current_path(cwd);
    EXPECT_EQ(name, "$$$_01.ogg");
}

TEST(Packer, FailureLeavesTheOldArchiveInPlace) {
    ScratchDir dir;
    writeFile(dir / "data.bin", makeArchive({{"a.png", bytesOf("aaaa"), EncodeMode::Stored},
                                             {"b.png", bytesOf("bbbb"), EncodeMode::Stored}}));
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
    // Only a's loose file exists, so the packer fails partway, when it reaches b.
    writeFile(dir / "pnga.png", "new a");
    writeFile(dir / "new.bin", "OLD ARCHIVE");
    const RunResult run = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    EXPECT_EQ(run.err, "pngb.png: Can't open file.\n");
    EXPECT_EQ(run.exitCode, 255);
    // The file at the output name keeps its old bytes, and the listing below shows the failed run
    // left no temporary file.
    EXPECT_EQ(readFileBytes(dir / "new.bin"), bytesOf("OLD ARCHIVE"));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"data.bin", "data.bin.idx", "new.bin", "pnga.png"}));

    // Packing over the archive the index came from replaces it only when complete.
    writeFile(dir / "pngb.png", "new b");
    // The output name here is the archive the index came from; the run succeeds and the member
    // reads back with the new bytes.
    ASSERT_EQ(runIn(dir.path(), "packer", {"data.bin", "data.bin.idx"}).exitCode, 0);
    OpenArchive reopened(dir / "data.bin");
    EXPECT_EQ(reopened.member("b.png"), bytesOf("new b"));
}

TEST(Packer, RefusesMemberNamesOutsideTheCurrentDirectory) {
    ScratchDir dir;
    Bytes directory;
    // The key decodes to the loose name "png../secret.png", which points one folder up from where
    // the packer runs.
    anchorRecord(directory, "png../secret", 0);
    writeFile(dir / "data.bin", makeRawArchive(directory, {bytesOf("x")}, {0}));
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
    fs::create_directories(dir / "work");
    writeFile(dir / "secret.png", "not for the archive");
    // The index moves into "work" so that "../secret.png" names a real file outside the packer's
    // folder: the refusal must come from the name, not from a missing file.
    fs::rename(dir / "data.bin.idx", dir / "work" / "data.bin.idx");
    const RunResult run = runIn(dir / "work", "packer", {"new.bin", "data.bin.idx"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("png../secret.png: refused"), std::string::npos) << run.err;
    // A refused name leaves no output archive behind.
    EXPECT_FALSE(fs::exists(dir / "work" / "new.bin"));
}

TEST(Packer, ArgumentsIndexAndFolders) {
    ScratchDir dir;
    // Zero, one and three arguments must all give the same usage error and print nothing on
    // standard output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"only.bin"}, {"a.bin", "b.idx", "extra"}}) {
        const RunResult run = runIn(dir.path(), "packer", args);
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "packer: needs two arguments, the archive to write and the index file "
                           "(usage: packer NEW.bin ARCHIVE.bin.idx)\n");
    }
    RunResult run = runIn(dir.path(), "packer", {"new.bin", "missing.idx"});
    EXPECT_EQ(run.err, "missing.idx: Can't open file.\n");
    // Forty-eight bytes is a whole header, but its magic is wrong; the error names the output
    // archive, not the index.
    writeFile(dir / "bad.idx", std::string(48, 'x'));
    run = runIn(dir.path(), "packer", {"new.bin", "bad.idx"});
    EXPECT_EQ(run.err, "new.bin: Invalid bin magic\n");
    EXPECT_EQ(run.exitCode, 255);

    writeFile(dir / "data.bin", makeArchive({{"a.png", bytesOf("aaaa"), EncodeMode::Stored}}));
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin"}).exitCode, 0);
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
    // A directory longer than the index holds is refused, not read past.
    Bytes index = readFileBytes(dir / "data.bin.idx");
    // Sets the directory length at offset 28 far beyond the bytes the index holds, so reading it
    // whole would go past the end of the file.
    writeBE32(index.data() + 28, 100000);
    writeFile(dir / "long.idx", index);
    run = runIn(dir.path(), "packer", {"new.bin", "long.idx"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("shorter than its directory"), std::string::npos) << run.err;

    // The backslash is read as a folder separator, and the missing "out/deeper" folders are
    // created.
    run = runIn(dir.path(), "packer", {"out\\deeper/new.bin", "data.bin.idx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    OpenArchive reopened(dir / "out/deeper/new.bin");
    EXPECT_EQ(reopened.member("a.png"), bytesOf("aaaa"));
}

namespace {

// An archive whose directory follows its members: base block 1, members stored one after another
// (each on a block boundary), then the directory on the next free block.
Bytes makeDirectoryLastArchive(const std::vector<std::pair<std::string, Bytes>>& members, uint32_t blockSize = 64) {
    // Each member takes ceil((size + 32) / blockSize) blocks and indexes count from the base
    // block: with 64-byte blocks, 50 bytes take 82, two blocks at index 0, and 60 take 92, two
    // more at index 2.
    std::vector<uint32_t> indexes;
    uint32_t next = 0;
    for (const auto& member : members) {
        indexes.push_back(next);
        next += static_cast<uint32_t>((member.second.size() + 32 + blockSize - 1) / blockSize);
    }
    Bytes directory;
    for (size_t i = 0; i < members.size(); ++i) {
        // The first record is an anchor record; every later record is written with prefixRecord
        // and 0 as its second argument.
        if (i == 0) anchorRecord(directory, members[i].first, indexes[i]);
        else prefixRecord(directory, 0, members[i].first, indexes[i]);
    }
    // The directory begins right after the last member's blocks: block 1 + 4 = 5 for the two
    // members above.
    const uint32_t baseBlock = 1, directoryBlock = baseBlock + next;
    // The archive ends where the directory ends; the directory block is not padded.
    Bytes archive(static_cast<size_t>(directoryBlock) * blockSize + directory.size(), 0);
    const std::string_view magic = "arc3";
    std::copy(magic.begin(), magic.end(), archive.begin());
    writeBE32(archive.data() + 8, blockSize);
    writeBE32(archive.data() + 12, baseBlock);
    writeBE32(archive.data() + 16, directoryBlock);
    // Offsets 16 and 24 both hold the directory block, the same value PackerRoundTrip treats as
    // the total block count.
    writeBE32(archive.data() + 24, directoryBlock);
    writeBE32(archive.data() + 28, static_cast<uint32_t>(directory.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        // A member starts at base block plus index, and its 32-byte header comes before its data.
        const size_t start = static_cast<size_t>(baseBlock + indexes[i]) * blockSize;
        MemberHeader header;
        header.storedLength = header.size = static_cast<int32_t>(members[i].second.size());
        writeMemberHeader(header, archive.data() + start);
        std::copy(members[i].second.begin(), members[i].second.end(),
                  archive.begin() + static_cast<std::ptrdiff_t>(start + 32));
    }
    std::copy(directory.begin(), directory.end(),
              archive.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(directoryBlock) * blockSize));
    return archive;
}

}  // namespace

TEST(Packer, DirectoryAfterTheMembersMovesPastAMemberThatGrew) {
    ScratchDir dir;
    const Bytes a = magicBytes("\x89PNG", 50, 1), b = magicBytes("\x89PNG", 60, 2);
    // Keys are the extension followed by the name, so "pngaa" reads back as "aa.png".
    const Bytes original = makeDirectoryLastArchive({{"pngaa", a}, {"pngbb", b}});
    writeFile(dir / "data.bin", original);
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin"}).exitCode, 0);
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);

    // Unchanged members end where the directory begins: it keeps its place, byte for byte.
    RunResult run = runIn(dir.path(), "packer", {"same.bin", "data.bin.idx"});
    // The unchanged members end exactly at block 5, where the directory starts, so the rebuild
    // matches the original byte for byte.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFileBytes(dir / "same.bin"), original);

    // A translated member that grew would run into the directory: the directory goes after the
    // last member and the header says where.
    const Bytes longer = magicBytes("\x89PNG", 500, 3);
    // 500 bytes plus the header take 9 blocks instead of 2, which would run past block 5 where the
    // directory sits.
    writeFile(dir / "pngaa.png", longer);
    run = runIn(dir.path(), "packer", {"new.bin", "data.bin.idx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes rebuilt = readFileBytes(dir / "new.bin");
    // 1 + ceil(532/64) + ceil(92/64) = 1 + 9 + 2 = 12, the block right after bb.
    const uint32_t lastMemberEnd = 1 + (500 + 32 + 63) / 64 + (60 + 32 + 63) / 64;
    EXPECT_EQ(be32(rebuilt, 24), lastMemberEnd);
    EXPECT_EQ(directoryOf(rebuilt).size(), be32(original, 28));
    OpenArchive reopened(dir / "new.bin");
    ASSERT_NE(reopened.get(), nullptr);
    EXPECT_EQ(reopened.member("aa.png"), longer);
    EXPECT_EQ(reopened.member("bb.png"), b);
}

TEST(Packer, RefusesAnIndexWhoseBlocksOverlap) {
    ScratchDir dir;
    // Directory at block 1, members from block 2 (block size 64).
    writeFile(dir / "data.bin", makeArchive({{"a.png", bytesOf("aaaa"), EncodeMode::Stored},
                                             {"b.png", bytesOf("bbbb"), EncodeMode::Stored}},
                                            0, 64));
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin"}).exitCode, 0);
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
    const Bytes index = readFileBytes(dir / "data.bin.idx");
    // The base block is 2, so the directory alone fills block 1 and the cases below can break each
    // bound by a small amount.
    ASSERT_EQ(be32(index, 12), 2u);
    // Each case writes one header field of a copy of the index and names the overlap it makes.
    const struct {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"members from block 0 would overwrite the header", 12, 0},
        {"a directory at block 0 would overwrite the header", 24, 0},
        {"a directory running into the members' first block", 28, 65},
    };
    for (const auto& c : cases) {
        Bytes broken = index;
        writeBE32(broken.data() + c.offset, c.value);
        // The index is enlarged to the 48-byte header plus the new directory length, so the
        // earlier "shorter than its directory" check passes and only the overlap can cause the
        // refusal.
        if (c.offset == 28) broken.resize(48 + c.value, 0);
        writeFile(dir / "broken.idx", broken);
        // A fresh placeholder before each case shows every refusal comes before the output is
        // touched.
        writeFile(dir / "new.bin", "OLD ARCHIVE");
        const RunResult run = runIn(dir.path(), "packer", {"new.bin", "broken.idx"});
        EXPECT_EQ(run.exitCode, 255) << c.what;
        EXPECT_NE(run.err.find("broken.idx: refused"), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(readFileBytes(dir / "new.bin"), bytesOf("OLD ARCHIVE")) << c.what;
    }
}

TEST(Packer, ReplacesTheFileALinkPointsToAndKeepsItsMode) {
    ScratchDir dir;
    writeFile(dir / "data.bin", makeArchive({{"a.png", bytesOf("aaaa"), EncodeMode::Stored}}));
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin"}).exitCode, 0);
    ASSERT_EQ(runIn(dir.path(), "unpacker", {"data.bin", "-i"}).exitCode, 0);
    fs::create_directories(dir / "install");
    writeFile(dir / "install/game.bin", "OLD ARCHIVE");
    // The target is read-only; afterwards the test checks this mode is still the same.
    fs::permissions(dir / "install/game.bin", fs::perms::owner_read | fs::perms::group_read);
    // A relative link in the scratch directory; the packer is given the link's name as its output.
    fs::create_symlink("install/game.bin", dir / "link.bin");
    writeFile(dir / "pnga.png", "new a");

    const RunResult run = runIn(dir.path(), "packer", {"link.bin", "data.bin.idx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The link stays a link with the same text, and the new archive lands in the file it points
    // to.
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_EQ(fs::read_symlink(dir / "link.bin"), "install/game.bin");
    EXPECT_EQ(fs::status(dir / "install/game.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read);
    OpenArchive reopened(dir / "install/game.bin");
    ASSERT_NE(reopened.get(), nullptr);
    EXPECT_EQ(reopened.member("a.png"), bytesOf("new a"));
    // Nothing is left beside either name.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"data.bin", "data.bin.idx", "link.bin", "pnga.png"}));
    // The install folder must still hold only game.bin, so no temporary file is left beside the
    // link's target either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "install"), fs::directory_iterator()), 1);
}
