// The audio output losing its device during play: it goes on pulling frames at the device's rate
// without one, says so once, and plays again on the default device when one is added.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/audio_output.h"
#include "pump_fixture.h"

namespace {

constexpr int32_t kRate = 44100;
std::atomic<int64_t> pulled{0};

void countFrames(void*, int16_t* samples, int32_t frames) {
    std::fill(samples, samples + static_cast<size_t>(frames) * 2, int16_t{0});
    pulled += frames;
}

// Waits (real time, bounded) until the output has pulled more than frames.
bool pulledBeyond(int64_t frames) {
    for (int i = 0; i < 300 && pulled <= frames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pulled > frames;
}

void pushDeviceEvent(uint32_t type, uint32_t which) {
    SDL_Event event{};
    event.type = type;
    event.adevice.which = which;
    event.adevice.iscapture = 0;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class AudioOutputLoss : public PumpTest {
protected:
    void SetUp() override {
        PumpTest::SetUp();
        clockSetVirtual(false);
        settle();
    }
    void TearDown() override {
        audioOutputClose();
        PumpTest::TearDown();
    }
};

TEST_F(AudioOutputLoss, GoesOnSilentlyAtTheDeviceRateAndReopensWhenADeviceIsAdded) {
    pulled = 0;
    ASSERT_TRUE(audioOutputOpen(kRate, 2, countFrames, nullptr));
    const uint32_t device = audioOutputDeviceId();
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(pulledBeyond(0)) << "the device pulls frames";

    testing::internal::CaptureStderr();
    pushDeviceEvent(SDL_AUDIODEVICEREMOVED, device + 1000);  // another device: nothing happens
    settle();
    EXPECT_FALSE(audioOutputDeviceLost());
    pushDeviceEvent(SDL_AUDIODEVICEREMOVED, device);
    pushDeviceEvent(SDL_AUDIODEVICEREMOVED, device);  // told twice, said once
    settle();
    EXPECT_TRUE(audioOutputDeviceLost());
    EXPECT_TRUE(audioOutputIsOpen()) << "the game's output stays open without a device";

    // Without a device the frames still go at the rate, so what plays keeps its place.
    const auto start = std::chrono::steady_clock::now();
    const int64_t before = pulled;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t frames = pulled - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(frames, seconds * kRate * 0.8) << "frames pulled without a device in " << seconds << " s";
    EXPECT_LT(frames, seconds * kRate * 1.2 + 1024) << "frames pulled without a device in " << seconds << " s";

    pushDeviceEvent(SDL_AUDIODEVICEADDED, 0);
    settle();
    EXPECT_FALSE(audioOutputDeviceLost());
    EXPECT_NE(audioOutputDeviceId(), 0u) << "the default device opened again";
    EXPECT_TRUE(pulledBeyond(pulled + kRate / 10)) << "the new device pulls frames";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "the sound device went away"), 1u) << said;
    EXPECT_EQ(occurrences(said, "a sound device is back"), 1u) << said;
}

}  // namespace
