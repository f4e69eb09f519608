// The software sound device: mixing, volume, resampling, looping, duplicates, play cursors.
#include <gtest/gtest.h>

#include <vector>

#include "sound/sound_device.h"

namespace {

// Opens the device in Manual mode at 44100 Hz, stereo, 16-bit, so output advances only when mix()
// is called and every result is exact.
class Mixer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.open(SoundDeviceMode::Manual, SoundFormat{44100, 2, 16})); }
    void TearDown() override { device.close(); }

    // Sizes are in bytes: two per 16-bit sample, so the whole vector is written at offset 0.
    SoundBuffer* buffer16(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
        SoundBuffer* buffer = device.createBuffer(SoundFormat{rate, channels, 16}, static_cast<int32_t>(samples.size() * 2), 0, nullptr);
        buffer->write(0, samples.data(), static_cast<int32_t>(samples.size() * 2));
        return buffer;
    }
    // The device is stereo, so each frame yields two samples.
    std::vector<int16_t> mix(int32_t frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        device.mix(out.data(), frames);
        return out;
    }

    SoundDevice device;
};

TEST_F(Mixer, SumsPlayingBuffersAtTheirVolume) {
    SoundBuffer* a = buffer16({1000, -1000, 1000, -1000}, 2, 44100);
    SoundBuffer* b = buffer16({30000, 30000}, 1, 44100);
    a->play(kPlayLooping);
    b->play(kPlayLooping);
    // A mono buffer is copied to both channels: 1000+30000 = 31000 and -1000+30000 = 29000.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{31000, 29000, 31000, 29000}));
    b->setVolume(-2000);  // a tenth
    // -2000 scales b to 3000, giving 1000+3000 and -1000+3000.
    EXPECT_EQ(mix(1), (std::vector<int16_t>{4000, 2000}));
    b->setVolume(0);
    a->setVolume(kVolumeSilent);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{30000, 30000})) << "-10000 is silence, not merely quiet";
    a->setVolume(0);
    SoundBuffer* c = buffer16({20000, 20000}, 1, 44100);
    c->play(kPlayLooping);
    // 1000+30000+20000 = 51000 and -1000+30000+20000 = 49000; both clip to 32767.
    EXPECT_EQ(mix(1), (std::vector<int16_t>{32767, 32767})) << "sums clip";
    EXPECT_EQ(a->setVolume(1), kSoundInvalidParam);
    EXPECT_EQ(a->setVolume(-10001), kSoundInvalidParam);
    // -600 hundredths of a decibel is -6 dB, a gain of 10^(-6/20).
    EXPECT_FLOAT_EQ(volumeGain(-600), 0.50118723f);
}

TEST_F(Mixer, NonLoopingBuffersStopAtTheirEndAndLoopingOnesWrap) {
    SoundBuffer* once = buffer16({1, 1, 2, 2, 3, 3}, 2, 44100);
    SoundBuffer* loop = buffer16({10, 20}, 1, 44100);
    once->play(0);
    loop->play(kPlayLooping);
    EXPECT_EQ(once->status(), kStatusPlaying);
    EXPECT_EQ(loop->status(), kStatusPlaying | kStatusLooping);
    // Frames (1,1) and (2,2) plus 10 and 20.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{11, 11, 22, 22}));
    // Cursors count bytes: 2 frames × 4 bytes = 8.
    EXPECT_EQ(once->currentPosition(), 8);
    // The loop wraps to 10, so 3+10 = 13; `once` then ends, leaving 20 and 10.
    EXPECT_EQ(mix(3), (std::vector<int16_t>{13, 13, 20, 20, 10, 10}));
    EXPECT_EQ(once->status(), 0u) << "ended";
    // Byte 4 is frame 1 of `once` (2,2), and the loop is on its frame 1 (20) again.
    once->setCurrentPosition(4);
    once->play(0);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{22, 22})) << "frame 1 of each";
    once->stop();
    EXPECT_EQ(once->currentPosition(), 8) << "stop keeps the cursor";
    // 24 is past the 12-byte buffer.
    EXPECT_EQ(once->setCurrentPosition(24), kSoundInvalidParam);
}

TEST_F(Mixer, OtherRatesAreResampledAndByteFormatsWidened) {
    SoundBuffer* half = buffer16({0, 100, 200, 300}, 1, 22050);
    half->play(0);
    const std::vector<int16_t> out = mix(8);
    // At 22050 Hz each source frame covers two output frames: the odd ones are midpoints, e.g.
    // (0+100)/2 = 50, and mono is copied to both channels.
    const std::vector<int16_t> expected = {0, 0, 50, 50, 100, 100, 150, 150, 200, 200, 250, 250, 300, 300, 300, 300};
    EXPECT_EQ(out, expected) << "linear between frames; the last frame holds";
    EXPECT_EQ(half->status(), 0u);

    SoundBuffer* bytes = device.createBuffer(SoundFormat{44100, 1, 8}, 2, 0, nullptr);
    const uint8_t pcm[2] = {0x80 + 10, 0x80 - 10};
    bytes->write(0, pcm, 2);
    bytes->play(0);
    // 8-bit samples are unsigned around 0x80 and are widened by a shift of 8: 10 × 256 = 2560.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{2560, 2560, -2560, -2560}));
}

TEST_F(Mixer, DuplicatesShareMemoryButNotCursors) {
    SoundBuffer* original = buffer16({5, 6, 7}, 1, 44100);
    original->setVolume(-100);
    int32_t result = -1;
    // A duplicate takes its volume from the original but starts stopped with its cursor at 0.
    SoundBuffer* copy = device.duplicateBuffer(original, &result);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(result, kSoundOk);
    EXPECT_EQ(copy->volume(), -100);
    EXPECT_EQ(copy->status(), 0u);
    copy->setVolume(0);
    const int16_t changed = 9;
    original->write(2, &changed, 2);
    copy->play(0);
    // Byte offset 2 is frame 1, and the copy hears the write because the two buffers share memory.
    EXPECT_EQ(mix(3), (std::vector<int16_t>{5, 5, 9, 9, 7, 7}));
    device.releaseBuffer(original);
    copy->setCurrentPosition(0);
    copy->play(0);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{5, 5})) << "the memory outlives the original";
}

TEST_F(Mixer, WritesWrapAndBadBuffersAreRefused) {
    SoundBuffer* ring = buffer16({0, 0, 0, 0}, 1, 44100);
    const int16_t values[3] = {1, 2, 3};
    // The 6 bytes at offset 4 in an 8-byte buffer fill bytes 4–7, then wrap to bytes 0–1.
    EXPECT_EQ(ring->write(4, values, 6), kSoundOk);  // frames 2, 3 and then 0
    ring->play(0);
    EXPECT_EQ(mix(4), (std::vector<int16_t>{3, 3, 0, 0, 1, 1, 2, 2}));
    // Offset 8 equals the buffer size, so it is refused rather than wrapped.
    EXPECT_EQ(ring->write(8, values, 2), kSoundInvalidParam);

    int32_t result = 0;
    // The 24-bit format and zero rate report kSoundBadFormat; a zero size or one above
    // kMaxBufferBytes reports kSoundInvalidParam.
    EXPECT_EQ(device.createBuffer(SoundFormat{44100, 2, 24}, 600, 0, &result), nullptr);
    EXPECT_EQ(result, kSoundBadFormat);
    EXPECT_EQ(device.createBuffer(SoundFormat{0, 2, 16}, 600, 0, &result), nullptr);
    EXPECT_EQ(result, kSoundBadFormat);
    EXPECT_EQ(device.createBuffer(SoundFormat{44100, 2, 16}, 0, 0, &result), nullptr);
    EXPECT_EQ(result, kSoundInvalidParam);
    EXPECT_EQ(device.createBuffer(SoundFormat{44100, 2, 16}, kMaxBufferBytes + 1, 0, &result), nullptr);
    EXPECT_EQ(result, kSoundInvalidParam);
}

}  // namespace
