// The software sound device: PCM buffers with play cursors, volume and looping, all playing
// buffers mixed (and resampled) into one output, with a capture of that output.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Result codes, numbered as the engine has always known them.
inline constexpr int32_t kSoundOk = 0;
inline constexpr int32_t kSoundInvalidParam = static_cast<int32_t>(0x80070057);
inline constexpr int32_t kSoundBadFormat = static_cast<int32_t>(0x88780064);
inline constexpr int32_t kSoundOutOfMemory = static_cast<int32_t>(0x8007000E);
inline constexpr int32_t kSoundNotOpen = static_cast<int32_t>(0x88780078);

// Buffer creation flags. Only kBufferStatic changes anything here; the others are recorded.
inline constexpr uint32_t kBufferStatic = 0x2;
inline constexpr uint32_t kBufferSoftware = 0x8;
inline constexpr uint32_t kBufferControlPan = 0x40;
inline constexpr uint32_t kBufferControlVolume = 0x80;
inline constexpr uint32_t kBufferStickyFocus = 0x4000;
inline constexpr uint32_t kBufferGlobalFocus = 0x8000;
inline constexpr uint32_t kBufferPrecisePosition = 0x10000;

// Status bits and play flags.
inline constexpr uint32_t kStatusPlaying = 0x1;
inline constexpr uint32_t kStatusBufferLost = 0x2;  // never reported: buffers here are never lost
inline constexpr uint32_t kStatusLooping = 0x4;
inline constexpr uint32_t kPlayLooping = 0x1;

// Volume in hundredths of a decibel: 0 is full, -10000 is silence.
inline constexpr int32_t kVolumeSilent = -10000;
inline constexpr int32_t kVolumeFull = 0;
// The largest buffer a device accepts.
inline constexpr int32_t kMaxBufferBytes = 0x0FFFFFFF;

struct SoundFormat {
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t bits = 16;
    int32_t frameBytes() const { return bits * channels / 8; }
};

// The gain of a volume: 10^(volume / 2000), exactly 0 at -10000 and below, exactly 1 at 0.
float volumeGain(int32_t volume);

class SoundDevice;

// One buffer of PCM with its own play cursor. Duplicates share the memory of their original.
// Every operation is safe from any thread; the device serialises them.
class SoundBuffer {
public:
    int32_t play(uint32_t flags);
    int32_t stop();
    uint32_t status();
    // The play cursor in bytes from the buffer's start.
    int32_t currentPosition();
    int32_t setCurrentPosition(int32_t bytes);
    int32_t setVolume(int32_t volume);
    int32_t volume();
    // Copies bytes into the buffer at offset, wrapping to the start past the end (the two
    // regions of a lock). Bytes beyond the buffer's size are not written.
    int32_t write(int32_t offset, const void* data, int32_t bytes);
    // Lost buffers never happen on this device; kept for the callers that handle them.
    int32_t restore() { return kSoundOk; }

    int32_t size() const { return bytes_; }
    const SoundFormat& format() const { return format_; }
    uint32_t flags() const { return flags_; }

private:
    friend class SoundDevice;
    SoundBuffer(SoundDevice* device, std::shared_ptr<std::vector<uint8_t>> memory, const SoundFormat& format,
                uint32_t flags);
    // Adds frames of this buffer into the accumulator (device channel count); device lock held.
    void mixInto(float* accumulator, int32_t frames, int32_t outputChannels, int32_t outputRate);

    SoundDevice* device_;
    std::shared_ptr<std::vector<uint8_t>> memory_;
    SoundFormat format_;
    uint32_t flags_;
    int32_t bytes_;
    int64_t frames_;
    bool playing_ = false;
    bool looping_ = false;
    uint64_t position_ = 0;  // frames, 32.32 fixed point
    int32_t volume_ = kVolumeFull;
    float gain_ = 1.0f;
};

enum class SoundDeviceMode {
    Output,   // mixed on demand of the audio back end (SDL)
    Virtual,  // headless; the output advances with the virtual clock
    Manual,   // headless; mixes only when mix() is called (benchmarks, mixer tests)
};

class SoundDevice {
public:
    SoundDevice() = default;
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Starts the device with the output format (16-bit; rate and channels as given). Output
    // mode fails (false, reason in error) when no audio device opens.
    bool open(SoundDeviceMode mode, const SoundFormat& format, const char** error = nullptr);
    // Stops the output and frees every buffer still alive.
    void close();
    bool isOpen() const { return open_; }
    SoundDeviceMode mode() const { return mode_; }
    const SoundFormat& format() const { return format_; }

    // Creates a silent buffer of bytes; null with the reason in result on a format the device
    // cannot play (8 or 16 bits, at least one channel, a rate of 1 to 384000 Hz) or a bad size.
    SoundBuffer* createBuffer(const SoundFormat& format, int32_t bytes, uint32_t flags, int32_t* result);
    // A new buffer over the same memory, stopped, with the original's volume.
    SoundBuffer* duplicateBuffer(SoundBuffer* original, int32_t* result);
    void releaseBuffer(SoundBuffer* buffer);

    // Mixes the next frames of every playing buffer into out (interleaved 16-bit, device channels).
    void mix(int16_t* out, int32_t frames);

    // Capture of everything mixed from now on (Virtual and Output modes).
    void setCapture(bool on);
    // Writes what was captured as a 16-bit PCM WAVE file; false when the file cannot be written.
    bool writeCapture(const char* path);
    // A copy of what was captured (brought up to date with the virtual clock first).
    std::vector<int16_t> captured();
    // Frames mixed since the device opened.
    int64_t framesMixed();

private:
    friend class SoundBuffer;
    void catchUpLocked();  // Virtual mode: mixes up to the clock's present
    void mixLocked(int16_t* out, int32_t frames);
    static void outputCallback(void* user, int16_t* samples, int32_t frames);

    std::mutex mutex_;
    bool open_ = false;
    SoundDeviceMode mode_ = SoundDeviceMode::Manual;
    SoundFormat format_;
    std::vector<std::unique_ptr<SoundBuffer>> buffers_;
    std::vector<float> accumulator_;
    std::vector<int16_t> scratch_;
    uint32_t lastMicros_ = 0;
    uint64_t elapsedMicros_ = 0;
    int64_t framesMixed_ = 0;
    bool capturing_ = false;
    std::vector<int16_t> capture_;
};

// The device the sound objects use.
SoundDevice& soundDevice();
