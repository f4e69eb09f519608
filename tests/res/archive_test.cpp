// arc3: keys, directory records, lookup (anchors, successors, copies, long names), members in
// every encode mode, presence, concurrency, and malformed archives.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <random>
#include <thread>

#include "res/archive_writer.h"
#include "res/ascii_case.h"
#include "res/endian.h"
#include "res/lze.h"
#include "support/fatal_capture.h"

namespace {

// Names compare blind to the case of ASCII letters only: GBK bytes must not fold, and a limit
// compares a prefix as the read-text record's fixed-size names do.
TEST(AsciiCase, NamesCompareBlindToAsciiCaseOnly) {
    // a and b are compared up to limit bytes, and equal says what the comparison must answer.
    struct Case {
        const char* a;
        const char* b;
        size_t limit;
        bool equal;
    };
    const Case cases[] = {
        {"Script01.SCB", "script01.scb", SIZE_MAX, true},
        {"abc", "abcd", SIZE_MAX, false},
        {"abcd", "abc", SIZE_MAX, false},
        {"abcX", "ABCy", 3, true},
        {"abcX", "ABCy", 4, false},
        {"\xC1\xD6", "\xE1\xF6", SIZE_MAX, false},  // 0xC1/0xE1 differ as Latin-1 letters would fold
        {"\xC1\xD6" "a", "\xC1\xD6" "A", SIZE_MAX, true},
        {"", "", SIZE_MAX, true},
        {"[x]", "{x}", SIZE_MAX, false},  // '[' and '{' are 0x20 apart but not letters
    };
    for (const Case& c : cases) EXPECT_EQ(equalNoCase(c.a, c.b, c.limit), c.equal) << c.a << " / " << c.b << " limit " << c.limit;
}

// The string's bytes without a terminator.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// An archive held in memory, opened through a memory stream.
class MemoryArchive {
public:
    // The memory stream reads straight from bytes_, so tests that patch bytes() after opening
    // change what the archive reads; the LzVarint test relies on this. The local StreamRef drops
    // its reference when the constructor ends, and the archive holds its own. archive_ stays null
    // when opening fails.
    explicit MemoryArchive(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        StreamRef file(lmfStreamOpenMemory(bytes_.data(), static_cast<int32_t>(bytes_.size())));
        archive_ = lmfArchiveOpen(file.get());
    }
    ~MemoryArchive() { lmfArchiveClose(archive_); }
    lmfARCHIVE* get() const { return archive_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

    // Returns an empty vector when the member cannot be opened. Otherwise it reads 4 KiB chunks
    // until a read returns 0 or less.
    std::vector<uint8_t> read(const char* name) const {
        StreamRef member(lmfArchiveOpenMember(archive_, name, kStreamWindowSize));
        std::vector<uint8_t> out;
        if (!member) return out;
        uint8_t chunk[4096];
        int32_t got;
        while ((got = lmfStreamRead(member.get(), chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    lmfARCHIVE* archive_ = nullptr;
};

// A failed build is only reported, and the buffer is returned as it stands.
std::vector<uint8_t> build(std::vector<ArchiveMemberInput> members, ArchiveBuildOptions options = {}) {
    std::vector<uint8_t> archive;
    std::string error;
    EXPECT_TRUE(buildArchive(std::move(members), options, archive, error)) << error;
    return archive;
}

// The key is the extension, cut or padded to 3 characters, followed by the base name. So "a.jpeg"
// gives "jpe" + "a", and "noext" gives three spaces + "noext". With several dots only the text
// after the last one counts, as "x.b.c" shows.
TEST(ArchiveKey, ExtensionFirstThenBase) {
    const std::pair<const char*, const char*> cases[] = {
        {"bg01.png", "pngbg01"}, {"noext", "   noext"}, {"trail.", "   trail"},
        {"a.jpeg", "jpea"},      {"x.b.c", "c  x.b"},    {"voice.ogg", "oggvoice"},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(archiveKey(name), key) << name;
    // Keys compare without regard to ASCII case, a prefix sorts before its longer key, and bytes
    // compare unsigned, so 0xE0 sorts after 'z'.
    EXPECT_EQ(compareKeys("PNGBG01", "pngbg01"), 0);
    EXPECT_LT(compareKeys("pngbg0", "pngbg01"), 0);
    EXPECT_GT(compareKeys("png\xE0", "pngz"), 0) << "bytes compare unsigned";
}

TEST(ArchiveDirectory, SuccessorRecordIncrementsTheLastCharacter) {
    // bg09 then the key whose last character follows '9' (':'), then bg10 (a prefix record).
    const std::vector<DirectoryEntry> entries = {{"pngbg09", 0}, {"pngbg0:", 1}, {"pngbg10", 2}};
    std::vector<uint8_t> directory;
    std::string error;
    ASSERT_TRUE(encodeDirectory(entries, 16, directory, error)) << error;
    DirectoryWalker walker(directory);
    DirectoryRecord record;
    std::vector<std::pair<RecordKind, std::string>> seen;
    while (walker.next(record)) seen.emplace_back(record.kind, std::string(record.key));
    // The walk ended at the end of the data, not on an error.
    EXPECT_FALSE(walker.failed());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(RecordKind::Anchor, std::string("pngbg09")));
    EXPECT_EQ(seen[1], std::make_pair(RecordKind::Successor, std::string("pngbg0:")));
    EXPECT_EQ(seen[2], std::make_pair(RecordKind::Prefix, std::string("pngbg10")));
}

TEST(ArchiveDirectory, MalformedDirectoriesStopTheWalk) {
    const std::vector<std::vector<uint8_t>> malformed = {
        {0xF3, 'a', 'b'},                      // anchor running past the end
        {0xF1, 'a', 0, 0, 0, 0, 0, 0, 0x25},   // prefix of 2 after a 1-character key
        {0xF1, 'a', 0, 0, 0, 0, 0, 0, 0x1F, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0, 0, 0},
        {0xFF, 0, 0, 1},                       // successor with no key before it
        {0xF0, 0, 0, 1},                       // copy with no key before it
    };
    // Each directory must end its walk with failed() set, not run past its bytes.
    for (size_t i = 0; i < malformed.size(); ++i) {
        DirectoryWalker walker(malformed[i]);
        DirectoryRecord record;
        while (walker.next(record)) {
        }
        EXPECT_TRUE(walker.failed()) << "case " << i;
    }
}

// One build configuration: encode mode, archive version, block size and anchor interval.
struct ModeCase {
    EncodeMode mode;
    uint32_t version;
    int32_t blockSize;
    int32_t anchorInterval;
};

TEST(Archive, ManyMembersReadBackInEveryModeVersionAndBlockSize) {
    const ModeCase cases[] = {
        {EncodeMode::Stored, 0, 64, 1},     {EncodeMode::LzVarint, 0, 256, 4}, {EncodeMode::Inverted, 2, 2048, 16},
        {EncodeMode::Lze, 2, 4096, 32},     {EncodeMode::Lze, 0, 64, 7},       {EncodeMode::Stored, 2, 65536, 100},
    };
    // A fixed seed gives the same members on every run.
    std::mt19937 random(99);
    for (const ModeCase& modeCase : cases) {
        std::vector<ArchiveMemberInput> members;
        for (int i = 0; i < 300; ++i) {
            std::string name = "m" + std::to_string(i) + (i % 3 == 0 ? ".png" : i % 3 == 1 ? ".ogg" : ".scb");
            // Only version 2 gets long names, one member in ten.
            if (modeCase.version == 2 && i % 10 == 0) name = "a_rather_long_name_" + std::to_string(i) + ".jpeg";
            // Sizes from 0 to 2999, so empty members are included.
            std::vector<uint8_t> data(static_cast<size_t>(random() % 3000));
            // Every 17th byte is random and the rest repeat 'a'..'e', so the compressing modes
            // find both matches and literals.
            for (size_t j = 0; j < data.size(); ++j) data[j] = static_cast<uint8_t>(j % 17 == 0 ? random() : 'a' + (j % 5));
            members.push_back({name, data, modeCase.mode});
        }
        ArchiveBuildOptions options;
        options.version = modeCase.version;
        options.blockSize = modeCase.blockSize;
        options.anchorInterval = modeCase.anchorInterval;
        MemoryArchive archive(build(members, options));
        ASSERT_NE(archive.get(), nullptr);
        for (const ArchiveMemberInput& member : members) {
            EXPECT_EQ(archive.read(member.name.c_str()), member.data)
                << member.name << " mode " << static_cast<int>(modeCase.mode) << " block " << modeCase.blockSize;
        }
    }
}

TEST(Archive, LookupIgnoresCaseAndMissesWhatIsNotThere) {
    MemoryArchive archive(build({{"bg01.png", bytesOf("one"), EncodeMode::Stored},
                                 {"bg02.png", bytesOf("two"), EncodeMode::Stored},
                                 {"title.scb", bytesOf("script"), EncodeMode::Stored}}));
    EXPECT_EQ(archive.read("BG01.PNG"), bytesOf("one"));
    EXPECT_GE(lmfArchiveFind(archive.get(), "Bg02.Png"), 0);
    // Names that sort before the first record or after the last one must miss without reading
    // outside the directory.
    EXPECT_EQ(lmfArchiveFind(archive.get(), "aaa.aaa"), -1) << "sorts before the first anchor";
    EXPECT_EQ(lmfArchiveFind(archive.get(), "zzz.zzz"), -1) << "beyond the last record";
    EXPECT_EQ(lmfArchiveFind(archive.get(), "bg03.png"), -1);
    // A key too long for the directory is never found.
    EXPECT_EQ(lmfArchiveFind(archive.get(), "a_name_whose_key_is_far_too_long.png"), -1);
}

// Builds "arc3" by hand: block size 64, directory at block 1, members given by raw index.
std::vector<uint8_t> handMadeArchive(const std::vector<uint8_t>& directory, const std::vector<std::pair<int32_t, std::string>>& members,
                                     int32_t baseBlock) {
    // Room for baseBlock + 64 blocks of 64 bytes. Each header value fits only one byte, because of
    // the uint8_t casts, so baseBlock and the directory size must stay under 256.
    std::vector<uint8_t> bytes(static_cast<size_t>(64 * (baseBlock + 64)), 0);
    std::memcpy(bytes.data(), "arc3", 4);
    bytes[11] = 64;
    bytes[15] = static_cast<uint8_t>(baseBlock);
    bytes[27] = 1;
    bytes[31] = static_cast<uint8_t>(directory.size());
    std::memcpy(bytes.data() + 64, directory.data(), directory.size());
    for (const auto& [index, content] : members) {
        MemberHeader header;
        header.storedLength = header.size = static_cast<int32_t>(content.size());
        // Member i sits at block baseBlock + i, its header first and the content right after it.
        uint8_t* at = bytes.data() + 64 * (baseBlock + index);
        writeMemberHeader(header, at);
        std::memcpy(at + kMemberHeaderSize, content.data(), content.size());
    }
    return bytes;
}

TEST(Archive, CopyRecordsChooseTheNearestBlockAndTheEarlierOnATie) {
    // "   a" at index 0 with copies at 10 and 20; "   b" at 30.
    const std::vector<uint8_t> directory = {0xF4, ' ', ' ', ' ', 'a', 0, 0, 0, 0, 0, 0, 0xF0, 0, 0, 10,
                                            0xF0, 0, 0, 20, 0x31, 'b', 0, 0, 30};
    // With baseBlock 2, the copies of "a" lie at absolute blocks 2, 12 and 22.
    MemoryArchive archive(handMadeArchive(directory, {{0, "zero"}, {10, "ten"}, {20, "twenty"}, {30, "b"}}, 2));
    ASSERT_NE(archive.get(), nullptr);
    const std::pair<int32_t, int32_t> cases[] = {
        {2 + 0, 0}, {2 + 9, 10}, {2 + 19, 20}, {2 + 25, 20}, {2 + 15, 10} /* tie between 10 and 20 */, {2 + 5, 0} /* tie 0/10 */,
    };
    // currentBlock 11 (2 + 9) is nearest 12, giving index 10. currentBlock 17 is 5 from both 12
    // and 22, so the earlier one, index 10, wins. currentBlock 7 is 5 from both 2 and 12, which
    // gives index 0.
    for (const auto& [current, expected] : cases) {
        archive.get()->currentBlock = current;
        EXPECT_EQ(lmfArchiveFind(archive.get(), "a"), expected) << "current block " << current;
    }
    // Reset so the lookup of "b" does not depend on the last case.
    archive.get()->currentBlock = 0;
    EXPECT_EQ(lmfArchiveFind(archive.get(), "b"), 30) << "the record after the copies";
    EXPECT_EQ(archive.read("b"), bytesOf("b"));
}

TEST(Archive, LongNamesGoThroughTheMap) {
    MemoryArchive archive(build({{"VeryLongName.png", bytesOf("long"), EncodeMode::Lze},
                                 {"short.png", bytesOf("short"), EncodeMode::Stored}},
                                {2, 2048, 16}));
    ASSERT_NE(archive.get(), nullptr);
    // A name too long for its key forces a long-name map into the archive.
    EXPECT_TRUE(archive.get()->hasLongNames);
    EXPECT_EQ(archive.read("verylongname.png"), bytesOf("long"));
    EXPECT_EQ(archive.read("VERYLONGNAME.PNG"), bytesOf("long"));
    EXPECT_EQ(lmfArchiveFind(archive.get(), "missinglongname.png"), -1);
    EXPECT_EQ(archive.read("short.png"), bytesOf("short"));
}

TEST(Archive, LongNameMissingFromTheMapIsLookedUpLowerCased) {
    // A version 2 archive holding "abcdefghij" under its own (over-long for the map) key.
    std::vector<DirectoryEntry> entries = {{archiveKey("longinfo.$$$"), 1}, {archiveKey("abcdefghij"), 0}};
    std::sort(entries.begin(), entries.end(), [](const auto& l, const auto& r) { return compareKeys(l.key, r.key) < 0; });
    std::vector<uint8_t> directory;
    std::string error;
    ASSERT_TRUE(encodeDirectory(entries, 16, directory, error)) << error;
    // The map is four zero bytes compressed, so it holds a count of 0 and no entries.
    const std::vector<uint8_t> map = lzeCompress(std::vector<uint8_t>{0, 0, 0, 0});
    std::vector<uint8_t> bytes = handMadeArchive(directory, {{0, "plain"}, {1, std::string(map.begin(), map.end())}}, 2);
    // Byte 7 is the archive version, as withVersion in FatalErrorsOfOpeningAndReading shows.
    bytes[7] = 2;
    MemoryArchive archive(bytes);
    ASSERT_NE(archive.get(), nullptr);
    // The name is not in the empty map, so it is looked up by its own lower-cased key and still
    // found.
    EXPECT_EQ(archive.read("ABCDEFGHIJ"), bytesOf("plain"));
}

// A version 2 archive of a few KiB whose long-name map claims a huge count and decoded size.
std::vector<uint8_t> archiveWithMapClaims(uint32_t count, uint32_t total, std::vector<uint8_t> tail = {}) {
    // The map's content starts with count as four bytes, lowest first, followed by tail. After
    // compression, the four bytes at offset 2 of the stream are replaced with total, highest byte
    // first.
    std::vector<DirectoryEntry> entries = {{archiveKey("longinfo.$$$"), 1}, {archiveKey("a.png"), 0}};
    std::sort(entries.begin(), entries.end(), [](const auto& l, const auto& r) { return compareKeys(l.key, r.key) < 0; });
    std::vector<uint8_t> directory;
    std::string error;
    EXPECT_TRUE(encodeDirectory(entries, 16, directory, error)) << error;
    std::vector<uint8_t> content = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                    static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    content.insert(content.end(), tail.begin(), tail.end());
    std::vector<uint8_t> map = lzeCompress(content);
    for (int i = 0; i < 4; ++i) map[2 + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
    std::vector<uint8_t> bytes = handMadeArchive(directory, {{0, "a"}, {1, std::string(map.begin(), map.end())}}, 2);
    bytes[7] = 2;
    return bytes;
}

#if defined(__SANITIZE_ADDRESS__)
// Set under the GCC and the Clang address-sanitizer checks; it skips the child below, whose
// address-space limit would also bind the sanitizer's own large reservations.
#define VN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VN_UNDER_ASAN 1
#endif
#endif

TEST(Archive, LongNameMapClaimsCostOnlyWhatTheArchiveHolds) {
    // Count and decoded size near 4 GiB in a 4 KiB archive; the data holds one real entry.
    std::vector<uint8_t> pairs = {0, 0, 0, 0, 6, 0, 0, 0};
    const std::string pool = std::string("a.png", 6) + std::string("shortnames.png", 15);
    pairs.insert(pairs.end(), pool.begin(), pool.end());
    // Each claim pairs a count far beyond the data with a decoded size near the 32-bit limit,
    // except the second, which claims a count of only 1.
    const std::pair<uint32_t, uint32_t> claims[] = {{0x1FFFFFFDu, 0xFFFFFFF0u}, {1, 0xFFFFFFF0u}, {0x7FFFFFFFu, 0x7FFFFFFFu}};
    for (const auto& [count, total] : claims) {
        const std::vector<uint8_t> bytes = archiveWithMapClaims(count, total, pairs);
#ifndef VN_UNDER_ASAN
        // In a child with 256 MiB more address space than now: trusting the claims throws bad_alloc.
        EXPECT_EXIT(
            {
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                std::ifstream status("/proc/self/statm");
                size_t pages = 0;
                status >> pages;
                limit.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
                setrlimit(RLIMIT_AS, &limit);
                MemoryArchive archive(bytes);
                std::exit(archive.get() ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << "count " << count << ", size " << total;
#endif
        // The archive opens with whatever map entries its data really holds, and the pool is never
        // larger than the archive's own bytes.
        MemoryArchive archive(bytes);
        ASSERT_NE(archive.get(), nullptr);
        EXPECT_TRUE(archive.get()->hasLongNames);
        EXPECT_LE(archive.get()->stringPool.size(), bytes.size());
        EXPECT_EQ(archive.read("a.png"), bytesOf("a"));
        // With a count of 1 the one entry is complete and still works; otherwise the table is cut.
        EXPECT_EQ(lmfArchiveFind(archive.get(), "ShortNames.png"), count == 1 ? 0 : -1) << count;
    }
}

// Reads until the stream returns 0 or less.
std::vector<uint8_t> readAll(lmfSTREAM* stream) {
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    int32_t got;
    while ((got = lmfStreamRead(stream, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
    return out;
}

TEST(Archive, MembersKeepTheirArchiveOpenAfterItIsClosed) {
    const std::vector<uint8_t> text = bytesOf("member text, long enough to matter in every mode of the archive");
    const std::vector<uint8_t> bytes = build({{"s.png", text, EncodeMode::Stored},
                                              {"v.scb", text, EncodeMode::LzVarint},
                                              {"i.ogg", text, EncodeMode::Inverted},
                                              {"z.txt", text, EncodeMode::Lze}});
    StreamRef file(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    lmfARCHIVE* archive = lmfArchiveOpen(file.get());
    ASSERT_NE(archive, nullptr);
    int unlocked = 0;
    // The test counts how often the media unlock runs.
    archive->unlockMedia = [&] { ++unlocked; };
    std::vector<StreamRef> members;
    for (const char* name : {"s.png", "v.scb", "i.ogg", "z.txt"}) {
        members.emplace_back(lmfArchiveOpenMember(archive, name, kStreamWindowSize));
    }
    StreamRef raw(lmfArchiveOpenRawMember(archive, "s.png"));
    lmfArchiveClose(archive);
    // The two references are the local StreamRef and the archive, which keeps the file while
    // members of it are open.
    EXPECT_EQ(file->references, 2) << "the archive still holds its file while members are open";
    EXPECT_EQ(unlocked, 0);
    for (const StreamRef& member : members) EXPECT_EQ(readAll(member.get()), text);
    EXPECT_EQ(readAll(raw.get()), text);
    // Dropping the four member streams leaves the raw stream open, so no unlock runs yet.
    members.clear();
    EXPECT_EQ(unlocked, 0);
    raw.reset();
    EXPECT_EQ(unlocked, 1) << "the media unlock runs once, with the last member";
    // Only the local StreamRef is left.
    EXPECT_EQ(file->references, 1);
}

// A seek is clamped to 0..size of the member and returns the position reached. INT32_MIN and
// INT32_MAX must clamp without overflow and without landing in "b.png".
TEST(Archive, RawMemberSeeksStayInsideTheMember) {
    MemoryArchive archive(build({{"a.png", bytesOf("abcdef"), EncodeMode::Stored}, {"b.png", bytesOf("next"), EncodeMode::Stored}}));
    StreamRef raw(lmfArchiveOpenRawMember(archive.get(), "a.png"));
    const struct {
        int32_t seek, landed;
        const char* rest;
    } cases[] = {{-32, 0, "abcdef"}, {-1, 0, "abcdef"}, {3, 3, "def"}, {6, 6, ""}, {100, 6, ""}, {INT32_MIN, 0, "abcdef"},
                 {INT32_MAX, 6, ""}};
    for (const auto& seekCase : cases) {
        EXPECT_EQ(lmfStreamSeek(raw.get(), seekCase.seek), seekCase.landed) << seekCase.seek;
        EXPECT_EQ(lmfStreamTell(raw.get()), seekCase.landed) << seekCase.seek;
        EXPECT_EQ(readAll(raw.get()), bytesOf(seekCase.rest)) << "after a seek to " << seekCase.seek;
    }
}

TEST(Archive, LongNamesAreFoundByKeyAndTheFirstEntryInMapOrderWins) {
    const std::pair<std::string, std::string> map[] = {
        {"b.png", "samename.long"}, {"a.png", "samename.long"}, {"A.PNG", "other.longname"}, {"c.png", "third.longname"}};
    // The first byte is the count (4), followed by 8 bytes per entry: the offsets of the short and
    // the long name in a pool of terminated strings that starts after the table.
    std::vector<uint8_t> content(4 + 8 * std::size(map));
    content[0] = static_cast<uint8_t>(std::size(map));
    std::string pool;
    for (size_t i = 0; i < std::size(map); ++i) {
        writeLE32(content.data() + 4 + 8 * i, static_cast<uint32_t>(pool.size()));
        pool += map[i].first + '\0';
        writeLE32(content.data() + 8 + 8 * i, static_cast<uint32_t>(pool.size()));
        pool += map[i].second + '\0';
    }
    content.insert(content.end(), pool.begin(), pool.end());
    std::vector<DirectoryEntry> entries = {
        {archiveKey("a.png"), 0}, {archiveKey("b.png"), 1}, {archiveKey("c.png"), 2}, {archiveKey("longinfo.$$$"), 3}};
    std::sort(entries.begin(), entries.end(), [](const auto& l, const auto& r) { return compareKeys(l.key, r.key) < 0; });
    std::vector<uint8_t> directory;
    std::string error;
    ASSERT_TRUE(encodeDirectory(entries, 16, directory, error)) << error;
    const std::vector<uint8_t> lze = lzeCompress(content);
    std::vector<uint8_t> bytes =
        handMadeArchive(directory, {{0, "a"}, {1, "b"}, {2, "c"}, {3, std::string(lze.begin(), lze.end())}}, 2);
    bytes[7] = 2;
    MemoryArchive archive(bytes);
    ASSERT_NE(archive.get(), nullptr);
    // "samename.long" is listed under b.png first and under a.png second; b.png, first in map
    // order, wins.
    EXPECT_EQ(archive.read("SameName.Long"), bytesOf("b")) << "the first of two entries with one long name";
    // The short name A.PNG reaches the member stored as a.png, because keys ignore case.
    EXPECT_EQ(archive.read("other.longname"), bytesOf("a"));
    EXPECT_EQ(archive.read("third.longname"), bytesOf("c"));
    const std::pair<std::string, const char*> shown[] = {
        {archiveKey("a.png"), "samename.long"}, {archiveKey("B.png"), "samename.long"}, {archiveKey("c.png"), "third.longname"},
        {archiveKey("d.png"), nullptr}, {archiveKey("longinfo.$$$"), nullptr}};
    // The key of a.png finds its own entry, samename.long, before the entry of A.PNG. d.png is not
    // in the map, and the map's own key has no long name.
    for (const auto& [key, longName] : shown) {
        const LongNameEntry* entry = longNameForKey(archive.get(), key);
        EXPECT_EQ(entry ? std::string(entry->longName) : "(none)", longName ? longName : "(none)") << key;
    }
    ASSERT_NE(findLongName(archive.get(), "other.longname"), nullptr);
    EXPECT_STREQ(findLongName(archive.get(), "other.longname")->shortName, "A.PNG");
    // findLongName compares exactly, so "Other.longname" misses.
    EXPECT_EQ(findLongName(archive.get(), "Other.longname"), nullptr) << "the caller lower-cases";
}

TEST(Archive, StrictMemberReadsFailWhereTheReaderReadsShort) {
    std::vector<uint8_t> text(100000);
    // A sentence repeated over 100000 bytes, raised by one at every 1013th byte so the data is not
    // a pure repeat.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("strict reads of members "[i % 24] + (i % 1013 == 0));
    const std::vector<uint8_t> good = build({{"a.png", text, EncodeMode::Stored},
                                             {"b.scb", text, EncodeMode::LzVarint},
                                             {"c.ogg", text, EncodeMode::Inverted},
                                             {"d.txt", text, EncodeMode::Lze}},
                                            {0, 64, 16});
    // Collects everything the sink is handed; a true from the sink asks for more.
    auto strictRead = [](lmfARCHIVE* archive, const char* name, std::vector<uint8_t>& out, std::string& error) {
        out.clear();
        error.clear();
        return readMemberStrict(archive, lmfArchiveFind(archive, name), [&](const uint8_t* bytes, size_t count) {
            out.insert(out.end(), bytes, bytes + count);
            return true;
        }, error);
    };
    std::vector<uint8_t> out;
    std::string error;
    {
        MemoryArchive archive(good);
        for (const char* name : {"a.png", "b.scb", "c.ogg", "d.txt"}) {
            EXPECT_TRUE(strictRead(archive.get(), name, out, error)) << name << ": " << error;
            EXPECT_EQ(out, text) << name;
        }
        // A sink that refuses its bytes ends the read with "write error".
        EXPECT_FALSE(readMemberStrict(archive.get(), lmfArchiveFind(archive.get(), "d.txt"),
                                      [](const uint8_t*, size_t) { return false; }, error));
        EXPECT_EQ(error, "write error");
    }
    // Damage one member at a time: its data cut at the end of the file, its header's length, its bytes.
    const auto memberAt = [&](const char* name) {
        MemoryArchive archive(good);
        // Opens a separate archive to find the member's byte offset, (baseBlock + index) ×
        // blockSize.
        return static_cast<size_t>((archive.get()->baseBlock + lmfArchiveFind(archive.get(), name)) * archive.get()->blockSize);
    };
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* message;
    };
    const Damage damages[] = {
        {"d.txt", [&](std::vector<uint8_t>& b) { b.resize(b.size() - 10); }, "its data lies past the end of the archive"},
        {"d.txt", [&](std::vector<uint8_t>& b) { writeBE32(b.data() + memberAt("d.txt") + 4, readBE32(b.data() + memberAt("d.txt") + 4) - 10); },
         "truncated lze stream: 98304 of 100000"},
        {"c.ogg", [&](std::vector<uint8_t>& b) { writeBE32(b.data() + memberAt("c.ogg") + 8, 0x7FFF0000); }, "past the end of the archive"},
        {"b.scb", [&](std::vector<uint8_t>& b) { writeBE32(b.data() + memberAt("b.scb") + 8, 100001); }, "does not decode to its size"},
        {"a.png", [&](std::vector<uint8_t>& b) { writeBE32(b.data() + memberAt("a.png") + 20, 7); }, "unknown encode mode 7"},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bytes = good;
        damage.apply(bytes);
        MemoryArchive archive(bytes);
        ASSERT_NE(archive.get(), nullptr);
        EXPECT_FALSE(strictRead(archive.get(), damage.name, out, error)) << damage.name << " " << damage.message;
        EXPECT_NE(error.find(damage.message), std::string::npos) << error;
        // Whatever the sink received before the failure must be the start of the real text.
        EXPECT_TRUE(out.size() <= text.size() && std::equal(out.begin(), out.end(), text.begin())) << "a correct prefix";
    }
}

TEST(Archive, PresenceNeedsStoredOrSecondLength) {
    MemoryArchive archive(build({{"empty.png", {}, EncodeMode::Stored}, {"full.png", bytesOf("x"), EncodeMode::Stored},
                                 {"emptylze.png", {}, EncodeMode::Lze}}));
    EXPECT_GE(lmfArchiveFind(archive.get(), "empty.png"), 0) << "the directory lists it";
    // Listed in the directory but with nothing stored, an empty stored member counts as absent.
    EXPECT_FALSE(lmfArchiveHasMember(archive.get(), "empty.png"));
    EXPECT_TRUE(lmfArchiveHasMember(archive.get(), "full.png"));
    EXPECT_TRUE(lmfArchiveHasMember(archive.get(), "emptylze.png")) << "an empty LZE stream still has stored bytes";
    EXPECT_FALSE(lmfArchiveHasMember(archive.get(), "nothere.png"));
}

TEST(Archive, TwoThreadsReadTwoMembersEachGettingTheirOwnBytes) {
    std::vector<uint8_t> first(200000), second(200000);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<uint8_t>(i * 7);
        second[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    MemoryArchive archive(build({{"first.ogg", first, EncodeMode::Stored}, {"second.ogg", second, EncodeMode::Inverted}}));
    std::vector<uint8_t> gotFirst, gotSecond;
    // Both threads share one archive and read at once, and each must get only its own member's
    // bytes.
    std::thread one([&] { gotFirst = archive.read("first.ogg"); });
    std::thread two([&] { gotSecond = archive.read("second.ogg"); });
    one.join();
    two.join();
    EXPECT_EQ(gotFirst, first);
    EXPECT_EQ(gotSecond, second);
}

TEST(Archive, LzVarintEdgeStreams) {
    struct Case {
        std::vector<uint8_t> stream;
        int32_t produced;
        const char* what;
    };
    // D and N are the copy distance and the copy count after the literals. In the second case, 2
    // literals "ab" with D = 2 and N = 4 copy from two bytes back into bytes still being written,
    // giving "ababab", six bytes. −1 means the stream was rejected.
    const Case cases[] = {
        {{0, 0, 0}, 0, "no literals, D = 0, N = 0"},
        {{2, 'a', 'b', 2, 4, 0, 0, 0}, 6, "overlapping copy"},
        {{1, 'a', 2, 1, 0, 0}, -1, "distance before the first byte"},
        {{1, 'a', 1, 40, 0, 0}, -1, "overrun of the member size"},
        {{0x81, 0x00, 'a'}, -1, "literals past the input"},  // base-128: 0x81 0x00 is 128
        {{0x88, 0x80, 0x80, 0x80, 0x00}, -1, "number of 2^31"},
        {{1, 'a', 1, 15, 0, 0, 0}, 16, "a copy up to the member size"},
        {{1, 'a', 1, 0x81, 0x80, 0x80, 0x80, 0x00, 0, 0, 0}, -1, "a few bytes claiming 256 MiB"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> output(16);
        // The decoder, the size counter and the whole decoder must agree on every case under the
        // same 16-byte limit.
        EXPECT_EQ(lzVarintDecode(c.stream, output), c.produced) << c.what;
        EXPECT_EQ(lzVarintDecodedSize(c.stream, 16), c.produced) << c.what << ": counted without decoding";
        const std::optional<std::vector<uint8_t>> whole = lzVarintDecodeAll(c.stream, 16);
        EXPECT_EQ(whole ? static_cast<int32_t>(whole->size()) : -1, c.produced) << c.what << ": decoded whole";
    }
    std::vector<uint8_t> output(16);
    lzVarintDecode(std::vector<uint8_t>{2, 'a', 'b', 2, 4, 0, 0, 0}, output);
    EXPECT_EQ(std::string(output.begin(), output.begin() + 6), "ababab");
    EXPECT_EQ(lzVarintDecodeAll(std::vector<uint8_t>{2, 'a', 'b', 2, 4, 0, 0, 0}, 16), (std::vector<uint8_t>{'a', 'b', 'a', 'b', 'a', 'b'}));
    // With the limit at INT32_MAX the counter reports the full 256 MiB plus the literal without
    // allocating it.
    EXPECT_EQ(lzVarintDecodedSize(std::vector<uint8_t>{1, 'a', 1, 0x81, 0x80, 0x80, 0x80, 0x00, 0, 0, 0}, INT32_MAX),
              (256 << 20) + 1)
        << "counted in full without writing 256 MiB";
    std::vector<uint8_t> big(300, 'q');
    std::vector<uint8_t> bigOut(300);
    // 300 bytes is more than a single 7-bit number can hold, so the round trip crosses the
    // base-128 boundary.
    EXPECT_EQ(lzVarintDecode(lzVarintEncode(big), bigOut), 300);
    EXPECT_EQ(bigOut, big);

    // An undecodable member reads as empty.
    MemoryArchive archive(build({{"bad.scb", bytesOf("x"), EncodeMode::LzVarint}}));
    const int32_t index = lmfArchiveFind(archive.get(), "bad.scb");
    const size_t dataAt = static_cast<size_t>((archive.get()->baseBlock + index) * archive.get()->blockSize + kMemberHeaderSize);
    archive.bytes()[dataAt] = 0x7F;  // 127 literals in a 4-byte input
    EXPECT_TRUE(archive.read("bad.scb").empty());
}

TEST(Archive, FatalErrorsOfOpeningAndReading) {
    std::vector<uint8_t> good = build({{"a.png", bytesOf("a"), EncodeMode::Stored}});
    auto withVersion = [&](uint8_t version) {
        std::vector<uint8_t> bytes = good;
        bytes[7] = version;
        return bytes;
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'A';
    std::vector<uint8_t> shortDirectory = good;
    // Byte 30 belongs to the directory size, set here far past what the file holds.
    shortDirectory[30] = 0x7F;
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 45), "arc3 header read error"},
        {badMagic, "Not an arc3 file"},
        {withVersion(3), "Arc3 version not supported: 3"},
        {shortDirectory, "arc3 directory read error"},
        {withVersion(2), "longinfo.$$$: file not found"},
    };
    for (const auto& [bytes, message] : cases) {
        FatalCapture capture;
        MemoryArchive archive(bytes);
        EXPECT_EQ(archive.get(), nullptr) << message;
        ASSERT_FALSE(FatalCapture::messages().empty()) << message;
        EXPECT_EQ(FatalCapture::messages().front(), message);
    }
    {
        FatalCapture capture;
        MemoryArchive archive(good);
        EXPECT_EQ(lmfArchiveOpenMember(archive.get(), "b.png", kStreamWindowSize), nullptr);
        ASSERT_EQ(FatalCapture::messages().size(), 1u);
        EXPECT_EQ(FatalCapture::messages()[0], "b.png: file not found");
        // The mode byte at offset 23 of the first member's header is patched after opening, so the
        // failure comes from opening the member.
        const size_t modeAt = static_cast<size_t>(archive.get()->baseBlock * archive.get()->blockSize + 23);
        archive.bytes()[modeAt] = 9;
        EXPECT_EQ(lmfArchiveOpenMember(archive.get(), "a.png", kStreamWindowSize), nullptr);
        ASSERT_EQ(FatalCapture::messages().size(), 2u);
        EXPECT_EQ(FatalCapture::messages()[1], "a.png: Unknown member type 9");
    }
}

TEST(Archive, VersionIsComparedUnsigned) {
    std::vector<uint8_t> bytes = build({{"a.png", bytesOf("a"), EncodeMode::Stored}});
    // Byte 4 is the highest byte of the version field, so the value read is at least 0xFF000000.
    // It must fail the version check as too large.
    bytes[4] = 0xFF;  // a negative number if read signed
    FatalCapture capture;
    MemoryArchive archive(bytes);
    EXPECT_EQ(archive.get(), nullptr);
    ASSERT_FALSE(FatalCapture::messages().empty());
    // rfind at position 0 checks that the message starts with this text.
    EXPECT_EQ(FatalCapture::messages().front().rfind("Arc3 version not supported", 0), 0u);
}

}  // namespace
