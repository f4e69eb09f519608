// Sound objects on the headless device and the virtual clock: buffer sizing, fades, static
// sounds and duplicates, streams that start, end and loop, and the forced release at shut-down.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/frame.h"
#include "res/fatal.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

namespace {

constexpr uint32_t kInitFlags = 0xF0000007;
constexpr int32_t kRate = 44100;

std::vector<std::string> traces;
void keepTrace(const char* text) { traces.emplace_back(text); }

class SoundObjects : public testing::Test {
protected:
    void SetUp() override {
        clockSetVirtual(true, 1000000);
        ASSERT_EQ(lmfSoundInit(kInitFlags, nullptr), 3) << "the headless device";
        soundDevice().setCapture(true);
        traces.clear();
        setDebugTraceSink(keepTrace);
    }
    void TearDown() override {
        lmfSoundTerm();
        setDebugTraceSink(nullptr);
        threadContextReset();
        clockSetVirtual(false);
    }
    // Runs frames on the pump (so poll timers run) for at least ms milliseconds.
    void runFor(int32_t ms) {
        int32_t anchor = 0;
        for (int32_t elapsed = 0; elapsed < ms * 1000; elapsed += kFrameMicros) lmfWait(kFrameMicros, &anchor);
    }
    // Captured stereo frames from the device's start.
    std::vector<int16_t> capture() { return soundDevice().captured(); }
};

lmfSOUND_STREAM* streamFrom(const std::vector<uint8_t>& file, bool loop, int32_t ms) {
    StreamRef stream(lmfStreamOpenMemory(file.data(), static_cast<int32_t>(file.size())));
    return lmfSoundCreateStream(stream.get(), loop, ms);
}

lmfSOUND_STATIC* staticFrom(const std::vector<uint8_t>& file, bool loop) {
    StreamRef stream(lmfStreamOpenMemory(file.data(), static_cast<int32_t>(file.size())));
    return lmfSoundCreateStatic(stream.get(), loop);
}

const std::vector<uint8_t>& shortOgg() {
    static const std::vector<uint8_t> file = encodeOgg(testSignal(22050, 2, kRate, 3), {});  // 500 ms
    return file;
}

TEST_F(SoundObjects, RingBuffersAreSizedFromTheirDuration) {
    struct Case {
        int32_t ms, size, prefill, lowWater, feederMs;
    };
    for (const Case& item : {Case{4000, 708608, 531456, 177152, 502}, Case{300, 65536, 49152, 16384, 46},
                             Case{1000, 180224, 135168, 45056, 127}}) {
        lmfSOUND_STREAM* sound = streamFrom(shortOgg(), false, item.ms);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->size, item.size) << item.ms << " ms";
        EXPECT_EQ(sound->prefill, item.prefill) << item.ms << " ms";
        EXPECT_EQ(sound->lowWater, item.lowWater) << item.ms << " ms";
        EXPECT_EQ(sound->feederPeriodMs, item.feederMs) << item.ms << " ms";
        EXPECT_EQ(sound->watcherPeriodMs, std::min(item.feederMs, 100)) << item.ms << " ms";
        EXPECT_EQ(lmfSoundLength(sound), 22050);
        EXPECT_EQ(sound->lengthMs, 500);
        lmfSoundRelease(sound);
    }
}

TEST_F(SoundObjects, VolumeFadesStepEveryTenMilliseconds) {
    lmfSOUND_STREAM* sound = streamFrom(shortOgg(), true, 300);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(soundVolumeFromPercent(100), 0);
    EXPECT_EQ(soundVolumeFromPercent(50), -1500);
    EXPECT_EQ(soundVolumeFromPercent(1), -2970);
    EXPECT_EQ(soundVolumeFromPercent(0), -10000);

    // Full to silent over 500 ms: 50 ticks of -200.
    lmfSoundSetVolume(sound, 0, 500);
    EXPECT_EQ(sound->volumeStep, -200);
    EXPECT_TRUE(lmfSoundStatus(sound) & kSoundStatusFading);
    for (int tick = 1; tick <= 50; ++tick) {
        clockAdvanceMicros(10000);
        EXPECT_EQ(sound->volume, -200 * tick) << "tick " << tick;
    }
    EXPECT_EQ(sound->volumeStep, 0);
    EXPECT_EQ(sound->buffer->volume(), -10000);
    EXPECT_FALSE(lmfSoundStatus(sound) & kSoundStatusFading);

    // Back up to 50 % over a second: -15 per tick; the device hears only changes that cross a
    // 128-unit boundary, and the end.
    lmfSoundSetVolume(sound, 100, 0);
    EXPECT_EQ(sound->buffer->volume(), 0);
    lmfSoundSetVolume(sound, 50, 1000);
    EXPECT_EQ(sound->volumeStep, -15);
    std::vector<int32_t> heard;
    for (int tick = 1; tick <= 100; ++tick) {
        clockAdvanceMicros(10000);
        heard.push_back(sound->buffer->volume());
    }
    EXPECT_EQ(heard[0], -15) << "leaving 0 crosses every high bit";
    EXPECT_EQ(heard[7], -15) << "-120 is not sent";
    EXPECT_EQ(heard[8], -135) << "-135 crosses the next boundary";
    EXPECT_EQ(heard[99], -1500);
    EXPECT_EQ(sound->volume, -1500);

    // A step that would round to 0 moves one unit per tick; 1 ms completes in one tick.
    lmfSoundSetVolume(sound, 49, 10000);
    EXPECT_EQ(sound->volumeStep, -1);
    clockAdvanceMicros(30000);
    EXPECT_EQ(sound->volume, -1503);
    lmfSoundSetVolume(sound, 0, 1);
    clockAdvanceMicros(10000);
    EXPECT_EQ(sound->volume, -10000);
    EXPECT_EQ(sound->volumeStep, 0);
    EXPECT_TRUE(lmfSoundStatus(sound) & kSoundStatusRested);
    lmfSoundRelease(sound);
}

TEST_F(SoundObjects, StaticSoundsAndDuplicatesPlayTheirSamples) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 4410; ++i) {
        samples.push_back(static_cast<int16_t>(i * 3));
        samples.push_back(static_cast<int16_t>(-i * 2));
    }
    const std::vector<uint8_t> file = makePcmWave(samples, 2, kRate);
    lmfSOUND_STATIC* first = staticFrom(file, false);
    ASSERT_NE(first, nullptr);
    lmfSOUND_STATIC* second = lmfSoundDuplicate(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->references, 2) << "a duplicate holds its source";
    EXPECT_EQ(second->size, 4410 * 4);

    const size_t startFrame = capture().size() / 2;
    EXPECT_TRUE(lmfSoundPlay(first));
    EXPECT_TRUE(lmfSoundPlay(second));
    EXPECT_EQ(first->references, 3) << "playing holds a reference until the poll timer sees the end";
    EXPECT_EQ(lmfSoundStatus(first) & kSoundStatusPlaying, kSoundStatusPlaying);
    runFor(300);
    EXPECT_EQ(lmfSoundStatus(first) & kSoundStatusPlaying, 0);
    EXPECT_EQ(lmfSoundStatus(second) & kSoundStatusPlaying, 0);
    EXPECT_EQ(first->references, 2);
    EXPECT_EQ(first->pollTimer, nullptr);

    const std::vector<int16_t> mixed = capture();
    for (size_t frame = 0; frame < 4410; ++frame) {
        ASSERT_EQ(mixed[2 * (startFrame + frame)], samples[2 * frame] * 2) << "frame " << frame;
        ASSERT_EQ(mixed[2 * (startFrame + frame) + 1], samples[2 * frame + 1] * 2) << "frame " << frame;
    }
    EXPECT_EQ(mixed[2 * (startFrame + 4410)], 0) << "nothing after the end";

    // Replaying before the poll timer has noticed the end keeps one timer and one reference.
    lmfSoundPlay(first);
    runFor(100);
    lmfSoundPlay(first);
    EXPECT_EQ(first->references, 3);
    lmfSoundStop(first);
    EXPECT_EQ(first->references, 2);
    EXPECT_EQ(lmfSoundRelease(second), 0);
    EXPECT_EQ(first->references, 1);
    EXPECT_EQ(lmfSoundRelease(first), 0);
    EXPECT_EQ(soundCount(), 0);
}

TEST_F(SoundObjects, AStreamShorterThanItsBufferStartsAtOnceAndEnds) {
    const std::vector<uint8_t>& file = shortOgg();
    std::vector<int16_t> reference;
    for (float value : decodeWithVorbisfile(file)) reference.push_back(referenceSample(value));

    const size_t startFrame = capture().size() / 2;
    lmfSOUND_STREAM* sound = streamFrom(file, false, 1000);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->playing) << "the first block starts it";
    lmfSoundSetVolume(sound, 100, 0);
    ASSERT_TRUE(lmfSoundPlay(sound));
    runFor(400);
    EXPECT_TRUE(lmfSoundStatus(sound) & kSoundStatusPlaying);
    runFor(300);
    EXPECT_FALSE(lmfSoundStatus(sound) & kSoundStatusPlaying) << "ended after its 500 ms";
    EXPECT_EQ(sound->references, 1) << "the poll timer let go of it";

    const std::vector<int16_t> mixed = capture();
    ASSERT_GE(mixed.size(), (startFrame + 22050 + 4410) * 2);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), mixed.begin() + static_cast<ptrdiff_t>(startFrame * 2)))
        << "every sample as decoded, from the first frame";
    for (size_t i = (startFrame + 22050) * 2; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], 0) << "sample " << i;
    lmfSoundRelease(sound);
}

TEST_F(SoundObjects, StopClearsTheRequestSoTheStreamStaysStopped) {
    lmfSOUND_STREAM* sound = streamFrom(shortOgg(), true, 300);
    ASSERT_NE(sound, nullptr);
    lmfSoundPlay(sound);
    runFor(200);
    lmfSoundStop(sound);
    EXPECT_FALSE(sound->requested);
    EXPECT_FALSE(sound->playing);
    EXPECT_EQ(sound->references, 1) << "stop runs the poll timer at once";
    const size_t stoppedAt = capture().size();
    runFor(1000);
    const std::vector<int16_t> mixed = capture();
    for (size_t i = stoppedAt; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], 0) << "the feeder never restarts it";
    lmfSoundRelease(sound);
}

// An underrun is made by moving the play cursor up to just behind the write position, as a
// consumer running ahead of the feeder would.
TEST_F(SoundObjects, UnderrunPausesAndResumesOnlyWhileRequested) {
    for (const bool stopWhilePaused : {false, true}) {
        lmfSOUND_STREAM* sound = streamFrom(shortOgg(), true, 4000);
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(sound->feederPeriodMs, 502);
        lmfSoundPlay(sound);
        runFor(150);
        ASSERT_TRUE(sound->playing);
        sound->buffer->setCurrentPosition((sound->writePosition - 40000 + sound->size) % sound->size);
        runFor(100);  // the watcher's next round
        EXPECT_FALSE(sound->playing) << "paused below the low-water mark";
        EXPECT_TRUE(lmfSoundStatus(sound) & kSoundStatusPlaying) << "still requested";
        if (stopWhilePaused) lmfSoundStop(sound);
        runFor(400);  // past the feeder's next round
        EXPECT_EQ(sound->playing, !stopWhilePaused) << (stopWhilePaused ? "a stopped stream stays paused"
                                                                         : "refilled to the prefill and resumed");
        EXPECT_EQ(sound->requested, !stopWhilePaused);
        if (!stopWhilePaused) lmfSoundStop(sound);
        EXPECT_EQ(lmfSoundRelease(sound), 0);
    }
}

TEST_F(SoundObjects, ShutDownForceReleasesLeftovers) {
    lmfSOUND_STREAM* stream = streamFrom(shortOgg(), true, 300);
    const std::vector<uint8_t> clickFile = makePcmWave(std::vector<int16_t>(200, 5), 1, 22050);
    lmfSOUND_STATIC* click = staticFrom(clickFile, true);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(click, nullptr);
    lmfSoundPlay(click);
    lmfSoundSetVolume(stream, 10, 2000);
    runFor(100);
    EXPECT_EQ(soundCount(), 2);
    lmfSoundTerm();
    EXPECT_EQ(soundCount(), 0);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].rfind("未解放のlmfSOUND ", 0), 0u) << traces[0];
    EXPECT_NE(traces[0].find("を強制解放"), std::string::npos);
    EXPECT_EQ(lmfSoundCreateStream(nullptr, false, 100), nullptr) << "nothing is created without a device";
    ASSERT_EQ(lmfSoundInit(kInitFlags, nullptr), 3);
}

TEST_F(SoundObjects, BadFilesCreateNothing) {
    const std::vector<uint8_t> garbage(3000, 7);
    EXPECT_EQ(streamFrom(garbage, false, 300), nullptr);
    EXPECT_EQ(streamFrom(garbage, true, 300), nullptr);
    EXPECT_EQ(soundCount(), 0);
}

// Real time through the audio back end (SDL's dummy driver in the test environment): the feeder,
// the watcher, the fade thread and the audio callback all run at once.
TEST(SoundRealTime, StreamsPlayThroughTheOutputDevice) {
    clockSetVirtual(false);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless unless told otherwise
    ASSERT_NE(lmfSoundInit(kInitFlags, nullptr), 0) << "the output device opens";
    EXPECT_EQ(soundDevice().mode(), SoundDeviceMode::Output);
    lmfSOUND_STREAM* music = streamFrom(shortOgg(), true, 300);
    lmfSOUND_STREAM* voice = streamFrom(shortOgg(), false, 1000);
    ASSERT_NE(music, nullptr);
    ASSERT_NE(voice, nullptr);
    lmfSoundPlay(music);
    lmfSoundPlay(voice);
    lmfSoundSetVolume(music, 20, 200);
    int32_t anchor = 0;
    for (int frame = 0; frame < 24; ++frame) lmfWait(kFrameMicros, &anchor);
    EXPECT_TRUE(lmfSoundStatus(music) & kSoundStatusPlaying);
    EXPECT_GT(soundDevice().framesMixed(), 0) << "the output pulls mixed frames";
    lmfSoundStop(music);
    EXPECT_EQ(lmfSoundRelease(music), 0);
    lmfSoundTerm();  // the voice is still alive: released by force
    EXPECT_EQ(soundCount(), 0);
    threadContextReset();
}

// Real time: a stop holds against the feeder and the watcher running on their own. After each stop
// the test waits (by the threads' round counters, with a generous bound instead of a deadline)
// until both threads have gone round twice, then the buffer must be silent. Run under TSan too.
TEST(SoundRealTime, StopHoldsAgainstTheFeederAndTheWatcher) {
    clockSetVirtual(false);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_NE(lmfSoundInit(kInitFlags, nullptr), 0) << "the output device opens";
    auto settle = [](lmfSOUND_STREAM* sound) {
        const uint32_t feeder = sound->feederRounds, watcher = sound->watcherRounds;
        for (int wait = 0; wait < 40000; ++wait) {
            if (sound->feederRounds >= feeder + 2 && sound->watcherRounds >= watcher + 2) return true;
            clockSleepMicros(500);
        }
        return false;
    };
    for (int round = 0; round < 16; ++round) {
        // Stopped before its first block is in: the feeder's first round must not start it.
        lmfSOUND_STREAM* early = streamFrom(shortOgg(), true, 100);
        ASSERT_NE(early, nullptr);
        lmfSoundStop(early);
        ASSERT_TRUE(settle(early)) << "the threads go round";
        EXPECT_FALSE(early->playing) << "round " << round;
        EXPECT_FALSE(early->buffer->status() & kStatusPlaying) << "round " << round;
        EXPECT_EQ(lmfSoundRelease(early), 0);
        // Played, then stopped at a different moment of the threads' rounds each time.
        lmfSOUND_STREAM* sound = streamFrom(shortOgg(), true, 100);
        ASSERT_NE(sound, nullptr);
        lmfSoundPlay(sound);
        clockSleepMicros(static_cast<uint32_t>(1733 * round));
        lmfSoundStop(sound);
        ASSERT_TRUE(settle(sound)) << "the threads go round";
        EXPECT_FALSE(sound->playing) << "round " << round;
        EXPECT_FALSE(sound->buffer->status() & kStatusPlaying) << "round " << round;
        EXPECT_EQ(lmfSoundRelease(sound), 0);
    }
    lmfSoundTerm();
    threadContextReset();
}

// Real time: the slider sets the music's volume at the moment a fade step is under way (the fade
// thread has read the volume and not yet written the next one). The set must stay: the fade
// step may finish before it, never land after it. The hook holds the step open until the set
// is done, or 200 ms when the set waits for the step.
struct HeldFadeStep {
    std::mutex mutex;
    std::condition_variable changed;
    bool inStep = false;
    bool setDone = false;
};
HeldFadeStep heldStep;

void holdFadeStep(lmfSOUND*) {
    std::unique_lock<std::mutex> lock(heldStep.mutex);
    if (heldStep.inStep) return;  // only the first step
    heldStep.inStep = true;
    heldStep.changed.notify_all();
    heldStep.changed.wait_for(lock, std::chrono::milliseconds(200), [] { return heldStep.setDone; });
}

TEST(SoundRealTime, AVolumeSetDuringAFadeStepIsNotOverwritten) {
    clockSetVirtual(false);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_NE(lmfSoundInit(kInitFlags, nullptr), 0) << "the output device opens";
    lmfSOUND_STREAM* music = streamFrom(shortOgg(), true, 300);
    ASSERT_NE(music, nullptr);
    setFadeStepHook(holdFadeStep);
    lmfSoundSetVolume(music, 0, 10000);  // a slow fade out: -100 a tick
    {
        std::unique_lock<std::mutex> lock(heldStep.mutex);
        ASSERT_TRUE(heldStep.changed.wait_for(lock, std::chrono::seconds(10), [] { return heldStep.inStep; }))
            << "the fade thread steps";
    }
    lmfSoundSetVolume(music, 50, 0);
    {
        std::lock_guard<std::mutex> lock(heldStep.mutex);
        heldStep.setDone = true;
        heldStep.changed.notify_all();
    }
    clockSleepMicros(50000);  // the fade thread goes round a few more ticks
    setFadeStepHook(nullptr);
    EXPECT_EQ(music->volume, soundVolumeFromPercent(50));
    EXPECT_EQ(music->buffer->volume(), soundVolumeFromPercent(50)) << "the device has the set volume";
    EXPECT_FALSE(lmfSoundStatus(music) & kSoundStatusFading) << "the set ended the fade";
    EXPECT_EQ(lmfSoundRelease(music), 0);
    lmfSoundTerm();
    threadContextReset();
}

}  // namespace
