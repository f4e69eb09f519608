// The story data member: speaker names and the protagonist's voice prefixes.
#include <gtest/gtest.h>

#include "game/story_data.h"

namespace {

TEST(StoryData, ParsesSpeakersAndPrefixesAndSkipsWhatDoesNotFit) {
    int32_t skipped = 0;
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
    EXPECT_EQ(parseStoryData(many).speakers.size(), 45u);

    setStoryData(data);
    EXPECT_TRUE(isProtagonistVoice("MAK0012"));
    EXPECT_TRUE(isProtagonistVoice("mkt_01"));
    EXPECT_FALSE(isProtagonistVoice("ma"));
    EXPECT_FALSE(isProtagonistVoice("yuk001"));
    setStoryData({});
    EXPECT_FALSE(isProtagonistVoice("mak001"));
}

}  // namespace
