// The story data member: speaker names and the protagonist's voice prefixes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "game/script.h"
#include "game/story_data.h"
#include "res/endian.h"
#include "res/lze.h"
#include "story_fixture.h"

namespace {

TEST(StoryData, ParsesSpeakersAndPrefixesAndSkipsWhatDoesNotFit) {
    int32_t skipped = 0;
    // The byte-order mark and the "#" line are not counted as skipped, and CRLF endings and
    // surrounding spaces are stripped. The four skips are "a-b" (not letters), the bare "speaker",
    // "colour" (unknown key) and "xyz" (beyond the two prefixes kept).
    const StoryData data = parseStoryData(
        "\xef\xbb\xbf# names\r\n"
        "speaker \xe7\x9c\x9f\xe7\x90\xb4\r\n"  // 真琴
        "speaker   Ann  \n"
        "voice-prefix mak\n"
        "voice-prefix a-b\n"      // not letters
        "speaker\n"               // no name
        "colour red\n"            // unknown key
        "voice-prefix MKT\n"
        "voice-prefix xyz\n",     // a third prefix
        &skipped);
    ASSERT_EQ(data.speakers.size(), 2u);
    EXPECT_EQ(data.speakers[0], "\xd5\xe6\xc7\xd9");  // GBK
    EXPECT_EQ(data.speakers[1], "Ann");
    EXPECT_EQ(data.voicePrefixes, (std::vector<std::string>{"mak", "MKT"}));
    EXPECT_EQ(skipped, 4);

    std::string many;
    for (int i = 0; i < 50; ++i) many += "speaker s" + std::to_string(i) + "\n";
    // Of 50 speaker lines, only 45 are kept.
    EXPECT_EQ(parseStoryData(many).speakers.size(), 45u);

    // Matching ignores case and needs the whole prefix: "mkt_01" matches "MKT", while "ma" is
    // shorter than any prefix. The empty data set at the end matches nothing and leaves the global
    // state empty for other tests.
    setStoryData(data);
    EXPECT_TRUE(isProtagonistVoice("MAK0012"));
    EXPECT_TRUE(isProtagonistVoice("mkt_01"));
    EXPECT_FALSE(isProtagonistVoice("ma"));
    EXPECT_FALSE(isProtagonistVoice("yuk001"));
    setStoryData({});
    EXPECT_FALSE(isProtagonistVoice("mak001"));
}

TEST(StoryData, WordWrapAndEngineTextsWithTheOriginalTextsAsDefault) {
    EXPECT_FALSE(parseStoryData("speaker Ann\n").latinWordWrap);
    struct Case {
        const char* line;
        bool kept;
    };
    // Each line is parsed alone. A text entry is kept only for a known id with non-empty text that
    // is encodable in GBK, carrying as many numeric conversions as its original. "%%" counts as
    // none, and a width such as %2d is allowed.
    const Case cases[] = {
        {"text confirm.7.1 Skip the prologue", true},
        {"text quit-question \xe7\xbb\x93\xe6\x9d\x9f?", true},  // 结束?
        {"text slot.chapter Chapter %d", true},
        {"text slot.chapter Ch. %2d (100%%)", true},
        {"text slot.chapter Chapter %s", false},  // not a number
        {"text slot.chapter Chapter", false},     // no number
        {"text slot.chapter %d of %d", false},    // two
        {"text save-failed Saving %d", false},    // a number where the original has none
        {"text confirm.9.1 No such prompt", false},
        {"text confirm.0.1", false},                   // no text
        {"text speech-on \xf0\x9f\x98\x80", false},  // not in GBK
        {"word-wrap latin", true},
        {"word-wrap off", true},
        {"word-wrap yes", false},
    };
    for (const Case& c : cases) {
        int32_t skipped = -1;
        parseStoryData(c.line, &skipped);
        EXPECT_EQ(skipped, c.kept ? 0 : 1) << c.line;
    }
    const StoryData data = parseStoryData(
        "word-wrap latin\ntext confirm.7.1 Skip the prologue\ntext quit-question \xe7\xbb\x93\xe6\x9d\x9f?\n");
    EXPECT_TRUE(data.latinWordWrap);
    EXPECT_FALSE(parseStoryData("word-wrap latin\nword-wrap off\n").latinWordWrap) << "the last one holds";
    // Overridden texts come back converted to GBK. An id without an override falls back to its
    // original text.
    EXPECT_EQ(engineTextGbk(data, "confirm.7.1"), "Skip the prologue");
    EXPECT_EQ(engineTextGbk(data, "quit-question"), "\xbd\xe1\xca\xf8?");           // GBK 结束?
    EXPECT_EQ(engineTextGbk(data, "confirm.7.2"), "\xd2\xaa\xcc\xf8\xb9\xfd\xc2\xf0\xa3\xbf");  // 要跳过吗？
    EXPECT_EQ(engineTextGbk(StoryData{}, "slot.chapter"), "\xb5\xda%02d\xbb\xb0");    // 第%02d话
    // Every id is known once and every original text has the numbers its entry claims.
    std::set<std::string_view> ids;
    for (const EngineText& entry : engineTexts()) {
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        EXPECT_TRUE(engineTextFormatFits(entry, entry.original)) << entry.id;
        EXPECT_FALSE(engineTextGbk(StoryData{}, entry.id).empty()) << entry.id;
    }
}

// Members read into memory take what arrives: an LZE member claiming 2 GiB but holding a few
// bytes loads with an address space far smaller than the claim.
class ClaimedSizes : public StoryTest {};

TEST_F(ClaimedSizes, MembersAreReadAsTheyArriveNotByTheClaimedTotal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    const std::vector<uint8_t> script = assemble(".locals 1\n TEXT \"line\"\n END_SCRIPT\n");
    const std::string story = "speaker Ann\n";
    std::vector<ArchiveMemberInput> inputs;
    // Base members stay stored, and only the script and the story data are LZE-encoded, so only
    // they carry the header patched below.
    for (auto& [name, data] : baseStory()) inputs.push_back({name, data, EncodeMode::Stored});
    inputs.push_back({"big.scb", script, EncodeMode::Lze});
    inputs.push_back({kStoryDataMember, std::vector<uint8_t>(story.begin(), story.end()), EncodeMode::Lze});
    std::string error;
    ArchiveBuildOptions options;
    options.version = 2;
    ASSERT_TRUE(buildArchive(inputs, options, archiveBytes, error)) << error;
    // Each member's LZE header claims 0x7FFFFFF0 bytes instead of its own size.
    int32_t patched = 0;
    for (const size_t size : {script.size(), story.size()}) {
        // The pattern searched for is the two magic bytes followed by the true size as big-endian
        // 32 bits; those size bytes are then overwritten with the claim.
        uint8_t header[6] = {static_cast<uint8_t>(kLzeStreamMagic >> 8), static_cast<uint8_t>(kLzeStreamMagic & 0xFF)};
        writeBE32(header + 2, static_cast<uint32_t>(size));
        const auto at = std::search(archiveBytes.begin(), archiveBytes.end(), header, header + 6);
        ASSERT_NE(at, archiveBytes.end());
        writeBE32(&*at + 2, 0x7FFFFFF0u);
        ++patched;
    }
    ASSERT_EQ(patched, 2);
    lmfSTREAM* stream = lmfStreamOpenMemory(archiveBytes.data(), static_cast<int32_t>(archiveBytes.size()));
    mountArchive(ArchiveSlot::System, lmfArchiveOpen(stream));
    lmfStreamRelease(stream);

    // EXPECT_EXIT runs this in a child process, so the lowered address-space limit never reaches
    // the test itself. /proc/self/statm starts with the program size in pages, taken as 4096 bytes
    // each. That puts the limit 512 MiB above the current size, far below the 2 GiB claim.
    const auto loadUnderLimit = [&] {
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = pages * 4096 + (size_t{512} << 20);  // half a GiB more than now
        setrlimit(RLIMIT_AS, &limit);
        const bool loaded = loadScriptIntoSlot(kMainSlot, "big");
        loadStoryData();
        // Success needs the whole script body (file size minus header) and the one speaker. The
        // result leaves the child as its exit code.
        const bool whole = loaded && gameState().slots[0].body.size() + kScbHeaderSize == script.size() &&
                           storyData().speakers.size() == 1;
        std::exit(whole ? 0 : 1);
    };
    EXPECT_EXIT(loadUnderLimit(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace

