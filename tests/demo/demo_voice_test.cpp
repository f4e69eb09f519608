// Self-voicing in the demo game: vnplayer plays the opening of "1n" headless twice with the same
// input script, with and without self-voicing, and the two sound captures are compared. The
// narration page that opens the scene has no voice and is read aloud; the lines after it are
// voiced, and there the captures are identical (no speech is mixed over a voice). F6 switches
// reading on during play and keeps the choice in vnplayer.ini.
#include "demo_run.h"

#include <cstring>

namespace {

using namespace demo_run;

// The opening page (narration, no voice) is on screen from about frame 65 until the click at
// frame 240; the voiced lines follow, one every 40 frames (play_second.input).
constexpr int32_t kNarrationFrom = 80;
constexpr int32_t kNarrationTo = 230;
constexpr int32_t kVoicedFrom = 250;
constexpr int32_t kFrames = 500;

std::vector<int16_t> samples(const std::string& wav) {
    const size_t data = wav.find("data");
    if (data == std::string::npos || data + 8 > wav.size()) return {};
    std::vector<int16_t> out((wav.size() - data - 8) / 2);
    std::memcpy(out.data(), wav.data() + data + 8, out.size() * 2);
    return out;
}

// Sum of absolute differences of two stereo 44100 Hz captures between two frames (60 a second).
int64_t difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int32_t from, int32_t to) {
    const auto at = [](int32_t frame) { return static_cast<size_t>(static_cast<int64_t>(frame) * 44100 / 60) * 2; };
    int64_t sum = 0;
    for (size_t i = at(from); i < at(to) && i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum;
}

DemoRun play(const ScratchDir& dir, const std::string& label, std::vector<std::string> extra) {
    DemoOptions options;
    options.input = "play_second.input";
    options.start = "1n";
    options.frames = kFrames;
    options.extraArgs = std::move(extra);
    return playDemo(dir / label, options);
}

TEST(DemoSelfVoicing, ReadsThePageWithoutAVoiceAndNothingOverVoicedLines) {
    ScratchDir dir("demo-voice");
    const DemoRun quiet = play(dir, "quiet", {"--self-voicing", "off"});
    const DemoRun spoken = play(dir, "spoken", {"--self-voicing", "on"});
    ASSERT_EQ(quiet.result.exitCode, 0) << quiet.result.err;
    ASSERT_EQ(spoken.result.exitCode, 0) << spoken.result.err;
    const std::vector<int16_t> a = samples(quiet.audio);
    const std::vector<int16_t> b = samples(spoken.audio);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), static_cast<size_t>(kFrames - 1) * 44100 / 60 * 2);

    EXPECT_EQ(difference(a, b, 0, 60), 0) << "nothing is read before the first page";
    // Speech is mixed in while the narration page is shown: on average far above the noise floor.
    const int64_t speech = difference(a, b, kNarrationFrom, kNarrationTo);
    EXPECT_GT(speech / ((kNarrationTo - kNarrationFrom) * 735 * 2), 200) << "mean absolute speech sample";
    EXPECT_EQ(difference(a, b, kVoicedFrom, kFrames), 0) << "no speech over the voiced lines";
    EXPECT_FALSE(std::filesystem::exists(spoken.saveDir / "vnplayer.ini")) << "the option is for one run";

    const DemoRun again = play(dir, "again", {"--self-voicing", "on"});
    EXPECT_TRUE(again.audio == spoken.audio) << "the same run, the same sound, speech included";
}

TEST(DemoSelfVoicing, F6SwitchesReadingOnAndKeepsIt) {
    ScratchDir dir("demo-voice");
    std::string input = readFileText(std::filesystem::path(VN_DEMO_SOURCE_DIR) / "play_second.input");
    input += "120 key f6\n";
    writeFileText(dir / "f6.input", input);
    const DemoRun quiet = play(dir, "quiet", {});
    const DemoRun toggled = play(dir, "toggled", {"--input", (dir / "f6.input").string()});
    ASSERT_EQ(toggled.result.exitCode, 0) << toggled.result.err;
    const std::vector<int16_t> a = samples(quiet.audio);
    const std::vector<int16_t> b = samples(toggled.audio);
    EXPECT_EQ(difference(a, b, 0, 120), 0);
    EXPECT_GT(difference(a, b, 125, kNarrationTo), 0) << "the page on screen is read when reading is switched on";
    EXPECT_EQ(difference(a, b, kVoicedFrom, kFrames), 0);
    EXPECT_NE(readFileText(toggled.saveDir / "vnplayer.ini").find("self_voicing=on\n"), std::string::npos);

    // The next run starts with reading on, from the file.
    const DemoRun next = play(dir, "next", {"--save-dir", toggled.saveDir.string()});
    ASSERT_EQ(next.result.exitCode, 0) << next.result.err;
    EXPECT_GT(difference(a, samples(next.audio), kNarrationFrom, kNarrationTo), 0);
}

}  // namespace
