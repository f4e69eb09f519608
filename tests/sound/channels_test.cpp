// The channels: name resolution, music with its loop point against an independent decoder (run
// through soundcapture), voices, effect slots, interface sounds and volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/frame.h"
#include "platform/speech.h"
#include "res/archive.h"
#include "res/archive_writer.h"
#include "res/resource.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "sound/sound_config.h"
#include "sound/sound_device.h"
#include "support/run_program.h"

namespace {

// kBgmFrames is two seconds of stereo at 44100 Hz. kLoopFrame is the same frame as the loop
// comment written into bgm01, so each repeat covers the second half. kVoiceFrames is half a
// second, which is why the voice test still hears the voice at 400 ms and not at 700 ms.
constexpr int32_t kBgmFrames = 88200;
constexpr int32_t kLoopFrame = 44100;
constexpr int32_t kVoiceFrames = 22050;
// Every sample of every interface sound has this value, so the mix can be read as a count: sixteen
// clicks at once sum to 1600.
constexpr int16_t kClickValue = 100;

struct GameData {
    std::string folder;
    std::vector<uint8_t> bgm;
    GameData() = default;
    // The moved-from folder is cleared so that its destructor does not delete the directory the
    // new object now owns.
    GameData(GameData&& other) noexcept : folder(std::move(other.folder)), bgm(std::move(other.bgm)) { other.folder.clear(); }
    ~GameData() {
        // The instance lives in a function static, so the temporary folder is removed once, at
        // program exit.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

// A data folder with system.bin (the interface sounds) and sound2.bin (music, voice, effects).
const GameData& gameData() {
    // Built on first use by any test and shared by all of them, the SoundCapture tests included.
    static const GameData data = [] {
        GameData made;
        made.folder = makeTempDir("vn-sound");
        OggOptions looped;
        // The loop frame given here must equal kLoopFrame, or the SoundCapture comparison expects
        // the wrong frame order.
        looped.comments = {"COMMENT=loop=44100"};
        made.bgm = encodeOgg(testSignal(kBgmFrames, 2, 44100, 11), looped);
        std::vector<ArchiveMemberInput> system;
        // Each interface sound is 2205 stereo frames, about 50 ms at 44100 Hz, and holds the
        // constant kClickValue.
        for (const char* name : {"sys_cancel.wav", "sys_click.wav", "sys_over.wav"})
            system.push_back({name, makePcmWave(std::vector<int16_t>(2 * 2205, kClickValue), 2, 44100)});
        // bgm02 is 30000 frames, about 680 ms, so it ends within the 1500 ms run of the restart
        // test. se.hit is 8000 mono frames at 22050 Hz, about 363 ms.
        std::vector<ArchiveMemberInput> sound = {
            {"bgm01.ogg", made.bgm},
            {"bgm02.ogg", encodeOgg(testSignal(30000, 2, 44100, 12), {})},
            {"voice01.ogg", encodeOgg(testSignal(kVoiceFrames, 2, 44100, 13), {})},
            {"se.hit.ogg", encodeOgg(testSignal(8000, 1, 22050, 14), {})},
        };
        std::vector<uint8_t> bytes;
        std::string error;
        // ADD_FAILURE is used rather than ASSERT because gtest's ASSERT macros only work in
        // functions returning void, and this lambda returns GameData. bytes and error are reused
        // for the second archive.
        if (!buildArchive(system, {}, bytes, error)) ADD_FAILURE() << error;
        writeFile(made.folder + "/system.bin", bytes);
        if (!buildArchive(sound, {}, bytes, error)) ADD_FAILURE() << error;
        writeFile(made.folder + "/sound2.bin", bytes);
        // A loose copy of the same bytes, for oggdec to decode as the reference.
        writeFile(made.folder + "/bgm01.ogg", made.bgm);
        return made;
    }();
    return data;
}

// A global, so tests can change single words between calls. SetUp resets words 4 to 6 to 100
// before each fixture test. Tests that change words 4, 5 and 6 call ApplyVoiceVolume,
// ApplyBgmVolume and ApplySeVolume respectively.
int32_t configWords[8] = {50, 50, 0, 1, 85, 65, 80, 0};
struct TestSettings : SoundSettings {
    // Returns the array entry for the requested word, so later edits to configWords are seen on
    // the next read.
    int32_t configWord(int32_t word) const override { return configWords[word]; }
} settings;

class Channels : public testing::Test {
protected:
    void SetUp() override {
        const GameData& data = gameData();
        for (int32_t slot = 0; slot < 2; ++slot) {
            // The first two archive slots are mounted from the files gameData wrote, under the
            // names in kArchiveNames.
            const std::string path = data.folder + "/" + kArchiveNames[static_cast<size_t>(slot)] + ".bin";
            StreamRef file(lmfStreamOpenFileBuffered(path.c_str(), kStreamWindowSize));
            mountArchive(static_cast<ArchiveSlot>(slot), lmfArchiveOpen(file.get()));
        }
        // Reset so that a volume lowered by one test does not carry into the next.
        configWords[4] = configWords[5] = configWords[6] = 100;
        setSoundSettings(&settings);
        // A virtual clock starting at one second, so that runFor moves time forward exactly
        // instead of sleeping.
        clockSetVirtual(true, 1000000);
        SoundInit();
        // Capture must be on for captured() to hold the mixed output the tests inspect.
        soundDevice().setCapture(true);
    }
    void TearDown() override {
        // Every channel is stopped before SoundTerm. The archives and settings pointer are
        // released afterwards, and the clock goes back to real time last.
        StopBgm();
        StopVoice();
        StopAllSe();
        SoundTerm();
        closeArchives();
        setSoundSettings(nullptr);
        threadContextReset();
        clockSetVirtual(false);
    }
    // lmfWait takes microseconds. With no anchor, each call waits the full span from now.
    static void runFor(int32_t ms) { lmfWait(ms * 1000, nullptr); }
};

TEST(ChannelNames, MusicAndVoicesCutAtTheFirstDotEffectsKeepTheirs) {
    // 260 bytes: the 400-character name below comes back as 259 characters plus the terminator.
    char resolved[260];
    resolveCutName("bgm12", resolved);
    EXPECT_STREQ(resolved, "bgm12.ogg");
    resolveCutName("v01.a.b", resolved);
    EXPECT_STREQ(resolved, "v01.ogg");
    resolveWholeName("se.hit", resolved);
    EXPECT_STREQ(resolved, "se.hit.ogg");
    resolveWholeName("se.hit.ogg", resolved);
    // A whole name is never checked for an existing extension, so .ogg is appended a second time.
    EXPECT_STREQ(resolved, "se.hit.ogg.ogg");
    const std::string longName(400, 'x');
    resolveWholeName(longName.c_str(), resolved);
    EXPECT_EQ(std::string(resolved).size(), 259u) << "cut to the buffer, never past it";
}

TEST_F(Channels, TheSameMusicIsNotRestartedUntilStopped) {
    EXPECT_TRUE(PlayBgm("bgm02", false));
    EXPECT_STREQ(CurrentBgmName(), "bgm02.ogg");
    // "bgm02.xyz.abc" is cut at its first dot, giving bgm02.ogg, which is the music already
    // playing.
    EXPECT_FALSE(PlayBgm("bgm02.xyz.abc", false)) << "same resolved name";
    EXPECT_FALSE(PlayBgm("missing", true)) << "no archive has it";
    EXPECT_TRUE(IsBgmActive()) << "a missing name stops nothing";
    // bgm02 lasts about 680 ms, so after 1500 ms it has played out.
    runFor(1500);
    EXPECT_FALSE(IsBgmActive()) << "ran out";
    EXPECT_FALSE(PlayBgm("bgm02", false)) << "the name is remembered after the end";
    StopBgm();
    EXPECT_STREQ(CurrentBgmName(), "");
    EXPECT_TRUE(PlayBgm("bgm02", false));
    EXPECT_TRUE(PlayBgm("bgm01", true)) << "another name replaces it";
    EXPECT_STREQ(CurrentBgmName(), "bgm01.ogg");
}

TEST_F(Channels, FadeOutKeepsTheMusicActiveUntilStopped) {
    // With no music loaded, the fade is ignored and no fading state is entered.
    FadeOutBgm(500);  // nothing to fade
    EXPECT_FALSE(IsBgmFading());
    ASSERT_TRUE(PlayBgm("bgm01", true));
    FadeOutBgm(500);
    EXPECT_TRUE(IsBgmFading());
    // A 500 ms fade is still running at 450 ms and finished by 550 ms.
    runFor(450);
    EXPECT_TRUE(IsBgmFading());
    runFor(100);
    EXPECT_FALSE(IsBgmFading()) << "50 ticks of 10 ms";
    EXPECT_TRUE(IsBgmActive());
    EXPECT_TRUE(IsBgmFadeRested());
    // Everything captured after this point was mixed after the fade came to rest.
    const size_t silentFrom = soundDevice().captured().size();
    runFor(500);
    const std::vector<int16_t> mixed = soundDevice().captured();
    for (size_t i = silentFrom; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], 0) << "silent after the fade";
    StopBgm();
    EXPECT_FALSE(IsBgmActive());
}

TEST_F(Channels, AShortVoicePlaysToItsEndAndStaysInItsChannel) {
    EXPECT_FALSE(PlayVoice("nothere"));
    EXPECT_EQ(GetVoiceLength(), 0);
    // Voice names are cut at the first dot, so "voice01.x" finds voice01.ogg.
    ASSERT_TRUE(PlayVoice("voice01.x"));
    EXPECT_EQ(GetVoiceLength(), kVoiceFrames);
    EXPECT_TRUE(IsVoicePlaying());
    runFor(400);
    EXPECT_TRUE(IsVoicePlaying());
    runFor(300);
    EXPECT_FALSE(IsVoicePlaying());
    EXPECT_EQ(GetVoiceLength(), kVoiceFrames) << "the finished voice stays until replaced";
    const std::vector<int16_t> mixed = soundDevice().captured();
    size_t sounding = 0;
    // Only the left sample of each stereo frame is counted. The count therefore compares with
    // frames: above 90% of the voice, and no more than its length, since nothing else is playing.
    for (size_t i = 0; i < mixed.size(); i += 2) sounding += mixed[i] != 0 ? 1 : 0;
    EXPECT_GT(sounding, static_cast<size_t>(kVoiceFrames * 9 / 10));
    EXPECT_LE(sounding, static_cast<size_t>(kVoiceFrames));
    StopVoice();
    EXPECT_FALSE(IsVoicePlaying());
}

TEST_F(Channels, EffectSlotsKeepWholeNamesAndEmptyOnAMiss) {
    // Slot 2 starts se.hit, which runs about 363 ms, so without the miss it would still sound
    // during the 300 ms check below.
    EXPECT_TRUE(PlaySe("se.hit", 2, true));
    runFor(100);
    EXPECT_FALSE(PlaySe("se.miss", 2, false));
    const size_t quietFrom = soundDevice().captured().size();
    runFor(300);
    const std::vector<int16_t> mixed = soundDevice().captured();
    for (size_t i = quietFrom; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], 0) << "the miss emptied the slot";
    // Effects keep their whole name, so "se" looks for se.ogg, which no archive holds.
    EXPECT_FALSE(PlaySe("se", 0, false));
    EXPECT_TRUE(PlaySe("se.hit", 4, false));
    StopAllSe();
}

TEST_F(Channels, SeventeenClicksInOneFramePlaySixteen) {
    configWords[6] = 100;
    // captured() is interleaved stereo, so halving its size gives the frame where the clicks
    // start.
    const size_t start = soundDevice().captured().size() / 2;
    for (int i = 0; i < 17; ++i) PlaySystemSe(1);
    // Only three interface sounds exist. The exact sum of sixteen clicks checked below shows that
    // indices 3 and -1 add nothing.
    PlaySystemSe(3);
    PlaySystemSe(-1);
    runFor(100);
    const std::vector<int16_t> mixed = soundDevice().captured();
    // The first frame and frame 2204, the last of each 2205-frame click, both hold the sum of
    // sixteen. Frame 2205 is silent again.
    EXPECT_EQ(mixed[2 * start], 16 * kClickValue);
    EXPECT_EQ(mixed[2 * (start + 2204) + 1], 16 * kClickValue);
    EXPECT_EQ(mixed[2 * (start + 2205)], 0);
    // After a further 100 ms, well past the 50 ms clicks, every interface channel has finished.
    runFor(100);
    PlaySystemSe(1);  // all sixteen idle again
    runFor(10);
    EXPECT_EQ(soundDevice().captured().back(), kClickValue);
}

TEST_F(Channels, AVolumeOfZeroIsSilence) {
    // Each volume is zeroed before its channel starts, so that no sample escapes the check at any
    // level.
    configWords[5] = 0;
    ASSERT_TRUE(PlayBgm("bgm01", true));
    configWords[6] = 0;
    ApplySeVolume();
    PlaySystemSe(0);
    configWords[4] = 0;
    ASSERT_TRUE(PlayVoice("voice01"));
    ASSERT_TRUE(PlaySe("se.hit", 1, false));
    runFor(300);
    for (int16_t sample : soundDevice().captured()) ASSERT_EQ(sample, 0);
    // Only the music volume is raised. The music kept running at zero volume, so it sounds within
    // 50 ms.
    configWords[5] = 100;
    ApplyBgmVolume();
    runFor(50);
    const std::vector<int16_t> mixed = soundDevice().captured();
    EXPECT_NE(*std::max_element(mixed.begin(), mixed.end()), 0) << "audible again at once";
}

// Samples of the capture from frame `from` (stereo frames) on that are not zero.
size_t soundingSince(size_t from) {
    const std::vector<int16_t> mixed = soundDevice().captured();
    size_t sounding = 0;
    // Starts at 2 * from because the capture interleaves two samples per frame. Both samples of a
    // frame are counted.
    for (size_t i = 2 * from; i < mixed.size(); ++i) sounding += mixed[i] != 0 ? 1 : 0;
    return sounding;
}

constexpr const char* kSpeechText = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3";  // 你好，世界。

// The synthesiser carries a little state from one utterance to the next (the same text comes out
// a few samples longer or shorter), so a run is repeatable only as a whole: the demo tests
// compare whole runs.
TEST(Speech, MandarinTextBecomesSpeechOfItsLength) {
    const auto speak = [](const char* utf8) {
        SpeechPcm pcm;
        EXPECT_TRUE(synthesizeSpeech(utf8, pcm)) << utf8;
        // Every utterance must come out at 8000 Hz or faster.
        EXPECT_GE(pcm.rate, 8000);
        return pcm;
    };
    const SpeechPcm short_ = speak("\xE4\xBD\xA0\xE5\xA5\xBD");  // 你好
    const SpeechPcm long_ = speak("\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82"
                                  "\xE4\xBB\x8A\xE5\xA4\xA9\xE6\x98\xAF\xE6\x98\x9F\xE7\x81\xAF\xE8\x8A\x82");  // 你好，世界。今天是星灯节
    // Counts samples more than 1000 away from zero in either direction.
    const size_t loud = static_cast<size_t>(std::count_if(long_.samples.begin(), long_.samples.end(),
                                                          [](int16_t v) { return v > 1000 || v < -1000; }));
    // More than rate / 4 samples means the two syllables last over a quarter of a second.
    EXPECT_GT(short_.samples.size(), static_cast<size_t>(short_.rate / 4)) << "two syllables last a while";
    EXPECT_GT(long_.samples.size(), 3 * short_.samples.size()) << "ten syllables and a pause last longer";
    EXPECT_GT(loud, long_.samples.size() / 20) << "speech, not near-silence";
    SpeechPcm empty;
    // The synthesiser accepts empty text and returns no samples, while SpeakText("") returns
    // false.
    ASSERT_TRUE(synthesizeSpeech("", empty));
    EXPECT_TRUE(empty.samples.empty());
}

TEST_F(Channels, SpeechPlaysOnTheVoicePathAndGivesWayToAVoice) {
    EXPECT_FALSE(SpeakText("")) << "nothing to say";
    EXPECT_FALSE(SpeakText("\xFF\xFF")) << "nothing GBK can read";
    ASSERT_TRUE(SpeakText(kSpeechText));
    EXPECT_TRUE(IsSpeechPlaying());
    runFor(300);
    // More than 10000 non-zero samples within 300 ms show the speech is in the mix and not only
    // queued.
    EXPECT_GT(soundingSince(0), 10000u) << "speech reaches the mix";

    // It follows the voice volume, set at once.
    configWords[4] = 0;
    ApplyVoiceVolume();
    // 20 ms pass before the mark is taken, so the volume change has reached the mix by then.
    runFor(20);
    const size_t mutedFrom = soundDevice().captured().size() / 2;
    runFor(200);
    EXPECT_TRUE(IsSpeechPlaying());
    EXPECT_EQ(soundingSince(mutedFrom), 0u) << "a voice volume of 0 silences speech";
    configWords[4] = 100;
    ApplyVoiceVolume();

    // A voice stops it, and nothing is spoken over a playing voice.
    ASSERT_TRUE(PlayVoice("voice01"));
    EXPECT_FALSE(IsSpeechPlaying());
    EXPECT_FALSE(SpeakText(kSpeechText));
    EXPECT_FALSE(IsSpeechPlaying());
    // voice01 is 500 ms long, so it has ended by 700 ms.
    runFor(700);
    EXPECT_FALSE(IsVoicePlaying());
    EXPECT_TRUE(SpeakText(kSpeechText)) << "once the voice has ended";
    runFor(100);
    StopSpeech();
    EXPECT_FALSE(IsSpeechPlaying());
    const size_t quietFrom = soundDevice().captured().size() / 2;
    runFor(200);
    EXPECT_EQ(soundingSince(quietFrom), 0u) << "stopped speech is silent at once";

    // Speech runs to its end by itself.
    ASSERT_TRUE(SpeakText(kSpeechText));
    // Five seconds is longer than this text takes to speak.
    runFor(5000);
    EXPECT_FALSE(IsSpeechPlaying());
}

// Real time: SpeakText hands the text to the synthesiser's own thread and returns at once; the
// frames go on, and the speech starts from the frame pump when it is ready. A stop while it is
// synthesised leaves nothing to play.
TEST_F(Channels, SpeechIsSynthesisedWhileTheFramesGoOn) {
    // This test needs the real clock, so sound is restarted without the virtual clock. The dummy
    // SDL driver is set only if none was chosen, since setenv with 0 does not overwrite.
    SoundTerm();
    clockSetVirtual(false);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundInit();
    soundDevice().setCapture(true);
    std::string page;
    // Eight copies of the text give several seconds of speech, so synthesis is still running when
    // SpeakText returns.
    for (int i = 0; i < 8; ++i) page += kSpeechText;  // several seconds of speech
    ASSERT_TRUE(speechAvailable());

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(SpeakText(page.c_str()));
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::milliseconds(20)) << "SpeakText does not wait for the synthesis";
    EXPECT_TRUE(IsSpeechPlaying()) << "speech being synthesised counts as playing";
    int32_t anchor = 0;
    int32_t frames = 0;
    // Waits up to 600 frames for the first non-zero sample. Every frame before it must still
    // report speech as playing.
    while (frames < 600 && soundingSince(0) == 0) {
        lmfWait(kFrameMicros, &anchor);
        ++frames;
        ASSERT_TRUE(IsSpeechPlaying()) << "frame " << frames;
    }
    EXPECT_GT(soundingSince(0), 0u) << "the speech starts once it is ready";
    StopSpeech();

    // The stop comes straight after the request, while synthesis is still under way.
    ASSERT_TRUE(SpeakText(page.c_str()));
    StopSpeech();
    EXPECT_FALSE(IsSpeechPlaying());
    const size_t quietFrom = soundDevice().captured().size() / 2;
    for (int frame = 0; frame < 60; ++frame) lmfWait(kFrameMicros, &anchor);
    EXPECT_EQ(soundingSince(quietFrom), 0u) << "speech stopped while it was synthesised never plays";
    SoundTerm();
    // The virtual clock is restored as SetUp left it.
    clockSetVirtual(true, 1000000);
}

// Runs soundcapture and compares its output sample by sample with oggdec's decode of the file.
TEST(SoundCapture, LoopingMusicMatchesAnIndependentDecodeAcrossTheLoopPoint) {
    const GameData& data = gameData();
    ScratchDir scratch("soundcapture_loop");
    const std::string captured = (scratch / "loop.wav").string();
    const std::string reference = (scratch / "reference.wav").string();
    // Volumes follow the order VOICE BGM SE named in the error messages, so the music plays at
    // 100. A 5000 ms wait covers the file once and the loop section several times.
    writeFileText(scratch / "loop.txt", "# the music, its loop point twice over\ndata " + data.folder +
                                            "\nvolume 85 100 80\nbgm bgm01 1\nwait 5000\ncapture " + captured + "\n");
    const ProgramResult run = runProgram("soundcapture", {"loop.txt"}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "bgm bgm01 -> 1\n");
    // oggdec decodes the loose copy of the same bytes, quietly, into the reference file.
    ASSERT_EQ(std::system(("oggdec -Q -o " + shellQuote(reference) + " " + shellQuote(data.folder + "/bgm01.ogg")).c_str()), 0);

    std::vector<int16_t> mixed, decoded;
    int32_t channels = 0, rate = 0;
    ASSERT_TRUE(readPcmWave(captured, mixed, channels, rate));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    ASSERT_TRUE(readPcmWave(reference, decoded, channels, rate));
    ASSERT_EQ(decoded.size(), static_cast<size_t>(kBgmFrames) * 2);
    // Five seconds of 44100 Hz stereo, as the wait in the script asked for.
    ASSERT_EQ(mixed.size(), static_cast<size_t>(44100) * 5 * 2) << "five seconds of output";

    // The expected frame order: the whole file, then from the loop frame to the end, again and again.
    int worst = 0;
    int mismatches = 0;
    for (size_t frame = 0; frame < mixed.size() / 2; ++frame) {
        size_t source = frame;
        // From kBgmFrames on, playback restarts at kLoopFrame and cycles through a 44100-frame
        // section. Frame 88200 maps to 44100, frame 100000 to 55900, and frame 132300 to 44100
        // again.
        if (source >= static_cast<size_t>(kBgmFrames))
            source = kLoopFrame + (source - kBgmFrames) % static_cast<size_t>(kBgmFrames - kLoopFrame);
        for (size_t channel = 0; channel < 2; ++channel) {
            const int difference = std::abs(mixed[2 * frame + channel] - decoded[2 * source + channel]);
            worst = std::max(worst, difference);
            // A difference of 1 is tolerated. Larger differences fail, and only the first five are
            // reported.
            if (difference > 1 && mismatches++ < 5)
                ADD_FAILURE() << "frame " << frame << " channel " << channel << ": " << mixed[2 * frame + channel]
                              << " vs " << decoded[2 * source + channel];
        }
    }
    EXPECT_LE(worst, 1) << "no gap and no click at the loop point";
}

TEST(SoundCapture, TheSameScriptGivesTheSameSoundBitForBit) {
    ScratchDir scratch("soundcapture_twice");
    // A script that uses every channel, a fade, a volume change and a second piece of music, so
    // that any run-to-run difference would show in the bytes.
    const std::string script = "data " + gameData().folder +
                               "\nvolume 70 90 60\nbgm bgm01 1\nwait 200\nvoice voice01\nse se.hit 0 1\nsyse 1\nsyse 1\n"
                               "wait 333\nsyse 2\nfadeoutbgm 700\nwait 400\nstopse 0\nvolume 70 90 20\nse se.hit 3 0\n"
                               "wait 900\nstopbgm\nbgm bgm02 0\nwait 250\ncapture out.wav\n";
    writeFileText(scratch / "busy.txt", script);
    std::string first;
    for (int run = 0; run < 2; ++run) {
        const ProgramResult result = runProgram("soundcapture", {"busy.txt"}, scratch.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string wave = readFileText(scratch / "out.wav");
        // The 44-byte header plus more than two seconds of 4-byte stereo frames. The waits add up
        // to 2083 ms.
        ASSERT_GT(wave.size(), 44u + 2 * 44100 * 4);
        if (run == 0) first = wave;
        else EXPECT_TRUE(wave == first) << "the two captures differ";
    }
}

TEST(SoundCapture, ReportsPlayResultsAndBadLines) {
    ScratchDir scratch("soundcapture_lines");
    writeFileText(scratch / "ok.txt", "data " + gameData().folder +
                                          "\nvoice voice01\nbgm nothere 1\nse se.hit 1 0\nwait 100\nstatus\n");
    const ProgramResult ok = runProgram("soundcapture", {"ok.txt"}, scratch.path());
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    // The music name fails, so the status shows no music and an empty name, while the voice still
    // plays and reports its 22050 frames.
    EXPECT_EQ(ok.out,
              "voice voice01 -> 1\nbgm nothere -> 0\nse se.hit 1 -> 1\n"
              "bgm active=0 fading=0 rested=0 name= voice playing=1 length=22050\n");

    struct Case {
        const char* script;
        const char* error;
        int exitCode;
    };
    // Script errors exit with 2 and give the line number. The missing interface sound is fatal to
    // the game itself, and exits with 1.
    for (const Case& item : {Case{"wait 1\nbgm x 1\n", "line 2: 'bgm' before 'data'\n", 2},
                             Case{"# fine\nvolume 1 2\n", "line 2: volume needs VOICE BGM SE\n", 2},
                             Case{"jump 3\n", "line 1: 'jump' before 'data'\n", 2},
                             // The interface sounds are required: the game's own fatal message.
                             Case{"data /nonexistent-folder\n", "sys_cancel.wav を開く事ができませんでした\n", 1}}) {
        writeFileText(scratch / "bad.txt", item.script);
        const ProgramResult bad = runProgram("soundcapture", {"bad.txt"}, scratch.path());
        EXPECT_EQ(bad.exitCode, item.exitCode) << item.script;
        EXPECT_EQ(bad.err, item.error) << item.script;
    }
}

}  // namespace
