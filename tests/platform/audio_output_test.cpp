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
    const auto removed = std::chrono::steady_clock::now();
    const int64_t before = pulled;
    pushDeviceEvent(SDL_AUDIODEVICEREMOVED, device);
    pushDeviceEvent(SDL_AUDIODEVICEREMOVED, device);  // told twice, said once
    settle();
    EXPECT_TRUE(audioOutputDeviceLost());
    EXPECT_TRUE(audioOutputIsOpen()) << "the game's output stays open without a device";

    // Without a device the frames still go at the rate, so what plays keeps its place: never
    // ahead of the clock (one device block of slack), and caught up after a stall of the machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - removed).count();
    EXPECT_LE(pulled - before, seconds * kRate + 2048) << "frames pulled without a device in " << seconds << " s";
    // A machine under load may hold the pacer back for a while; once it runs it is level with the
    // clock again (a pacer at half the rate never is).
    bool level = false;
    double lastSeconds = seconds;
    for (int i = 0; i < 300 && !level; ++i) {
        lastSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - removed).count();
        level = pulled - before >= (lastSeconds - 0.05) * kRate * 0.9;
        if (!level) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(level) << "frames pulled without a device: " << pulled - before << " after " << lastSeconds << " s";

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
