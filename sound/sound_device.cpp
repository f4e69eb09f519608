// The software sound device and its mixer.
#include "sound/sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "res/endian.h"

namespace {

// The highest rate createBuffer accepts for a buffer.
constexpr int32_t kMaxRate = 384000;
constexpr int32_t kMixBlockFrames = 1024;  // frames mixed per step of a long catch-up

// 16-bit samples are read in host order. 8-bit samples are unsigned around 128 and scaled to the
// 16-bit range, so 0 gives -32768 and 255 gives 32512.
inline float sampleAt(const uint8_t* frame, int32_t bits, int32_t channel) {
    if (bits == 16) {
        int16_t value;
        std::memcpy(&value, frame + channel * 2, sizeof value);
        return static_cast<float>(value);
    }
    return static_cast<float>((static_cast<int32_t>(frame[channel]) - 128) * 256);
}

// Clamps the summed mix to the 16-bit range and rounds to the nearest integer.
inline int16_t toOutput(float value) {
    value = value < 32767.0f ? value : 32767.0f;
    value = value > -32768.0f ? value : -32768.0f;
    return static_cast<int16_t>(std::lrint(value));
}


}  // namespace

// Converts hundredths of a decibel to an amplitude factor of 10^(volume/2000). For example, -1500
// gives about 0.178 and -3000 gives about 0.032. Silence gives exactly 0.
float volumeGain(int32_t volume) {
    if (volume <= kVolumeSilent) return 0.0f;
    if (volume >= kVolumeFull) return 1.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

// ---- buffers ------------------------------------------------------------------------------------

SoundBuffer::SoundBuffer(SoundDevice* device, std::shared_ptr<std::vector<uint8_t>> memory, const SoundFormat& format,
                         uint32_t flags)
    : device_(device),
      memory_(std::move(memory)),
      format_(format),
      flags_(flags),
      bytes_(static_cast<int32_t>(memory_->size())),
      frames_(static_cast<int64_t>(memory_->size()) / format.frameBytes()) {}

// Each buffer operation first catches up the virtual clock, so the time already elapsed is mixed
// under the old state. play keeps the position, so a stopped buffer resumes where it stopped. A
// buffer without frames never plays.
int32_t SoundBuffer::play(uint32_t flags) {
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->catchUpLocked();
    playing_ = frames_ > 0;
    looping_ = (flags & kPlayLooping) != 0;
    return kSoundOk;
}

int32_t SoundBuffer::stop() {
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->catchUpLocked();
    playing_ = false;
    return kSoundOk;
}

uint32_t SoundBuffer::status() {
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->catchUpLocked();
    if (!playing_) return 0;
    return kStatusPlaying | (looping_ ? kStatusLooping : 0);
}

// Takes the whole-frame part of the 32.32 fixed-point position and turns it into bytes.
int32_t SoundBuffer::currentPosition() {
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->catchUpLocked();
    return static_cast<int32_t>(static_cast<int64_t>(position_ >> 32) * format_.frameBytes());
}

int32_t SoundBuffer::setCurrentPosition(int32_t bytes) {
    if (bytes < 0 || bytes >= bytes_) return kSoundInvalidParam;
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->catchUpLocked();
    // Rounds down to a frame boundary.
    position_ = static_cast<uint64_t>(bytes / format_.frameBytes()) << 32;
    return kSoundOk;
}

int32_t SoundBuffer::setVolume(int32_t volume) {
    if (volume < kVolumeSilent || volume > kVolumeFull) return kSoundInvalidParam;
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->catchUpLocked();
    volume_ = volume;
    gain_ = volumeGain(volume);
    return kSoundOk;
}

// Only reads the volume, so it needs no catch-up.
int32_t SoundBuffer::volume() {
    std::lock_guard<std::mutex> lock(device_->mutex_);
    return volume_;
}

// Writes around the ring. For example, 300 bytes at offset 900 of a 1000-byte buffer put 100 bytes
// at 900 and 200 at 0. The count is capped at the buffer size.
int32_t SoundBuffer::write(int32_t offset, const void* data, int32_t bytes) {
    if (offset < 0 || offset >= bytes_ || bytes < 0) return kSoundInvalidParam;
    bytes = std::min(bytes, bytes_);
    std::lock_guard<std::mutex> lock(device_->mutex_);
    device_->catchUpLocked();
    const uint8_t* source = static_cast<const uint8_t*>(data);
    const int32_t first = std::min(bytes, bytes_ - offset);
    std::memcpy(memory_->data() + offset, source, static_cast<size_t>(first));
    if (bytes > first) std::memcpy(memory_->data(), source + first, static_cast<size_t>(bytes - first));
    return kSoundOk;
}

// Called with the device mutex held. The position is 32.32 fixed point in source frames. For
// example, 22050 Hz mixed into 44100 Hz gives a step of 0x80000000, half a frame per output frame.
void SoundBuffer::mixInto(float* accumulator, int32_t frames, int32_t outputChannels, int32_t outputRate) {
    if (!playing_ || frames_ <= 0) return;
    const uint8_t* data = memory_->data();
    const int32_t frameBytes = format_.frameBytes();
    const int32_t bits = format_.bits;
    const int32_t channels = format_.channels;
    const float gain = gain_;
    const uint64_t total = static_cast<uint64_t>(frames_) << 32;
    const uint64_t step = (static_cast<uint64_t>(format_.rate) << 32) / static_cast<uint64_t>(outputRate);
    const bool stereoOut = outputChannels >= 2;

    for (int32_t i = 0; i < frames; ++i) {
        // A one-shot sound stops and rewinds to 0. A looping sound wraps and keeps its fraction.
        if (position_ >= total) {
            if (!looping_) {
                playing_ = false;
                position_ = 0;
                return;
            }
            position_ %= total;
        }
        const int64_t index = static_cast<int64_t>(position_ >> 32);
        const uint8_t* frame = data + index * frameBytes;
        float left = sampleAt(frame, bits, 0);
        float right = channels >= 2 ? sampleAt(frame, bits, 1) : left;
        const uint32_t fraction = static_cast<uint32_t>(position_);
        if (fraction != 0) {
            // Linear interpolation towards the next frame (the first again when looping).
            int64_t nextIndex = index + 1;
            // The last frame interpolates towards frame 0 when looping, and otherwise towards
            // itself.
            if (nextIndex >= frames_) nextIndex = looping_ ? 0 : index;
            const uint8_t* next = data + nextIndex * frameBytes;
            const float weight = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
            const float nextLeft = sampleAt(next, bits, 0);
            const float nextRight = channels >= 2 ? sampleAt(next, bits, 1) : nextLeft;
            left += (nextLeft - left) * weight;
            right += (nextRight - right) * weight;
        }
        if (stereoOut) {
            accumulator[2 * i] += left * gain;
            accumulator[2 * i + 1] += right * gain;
        } else {
            // A mono output gets the average of both channels.
            accumulator[i] += (channels >= 2 ? (left + right) * 0.5f : left) * gain;
        }
        position_ += step;
    }
    // Checked again after the loop, so a sound that ends exactly at the end of the block reports
    // stopped now rather than on the next mix.
    if (position_ >= total && !looping_) {
        playing_ = false;
        position_ = 0;
    }
}

// ---- the device ---------------------------------------------------------------------------------

SoundDevice::~SoundDevice() { close(); }

bool SoundDevice::open(SoundDeviceMode mode, const SoundFormat& format, const char** error) {
    // Closing first drops the buffers of an earlier open.
    close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = mode;
        format_ = format;
        // Forced to 16 bits because mixLocked always produces 16-bit output.
        format_.bits = 16;
        elapsedMicros_ = 0;
        framesMixed_ = 0;
        lastMicros_ = lmfNowMicros();
        capture_.clear();
        open_ = true;
    }
    if (mode == SoundDeviceMode::Output &&
        !audioOutputOpen(format_.rate, format_.channels, &SoundDevice::outputCallback, this, error)) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        return false;
    }
    return true;
}

void SoundDevice::close() {
    // Called before the lock is taken, because the output callback takes mutex_ in mix. Destroying
    // the buffers leaves any SoundBuffer pointer still held dangling, so lmfSoundTerm deletes the
    // sounds before it closes the device.
    if (mode_ == SoundDeviceMode::Output) audioOutputClose();
    std::lock_guard<std::mutex> lock(mutex_);
    buffers_.clear();
    open_ = false;
}

SoundBuffer* SoundDevice::createBuffer(const SoundFormat& format, int32_t bytes, uint32_t flags, int32_t* result) {
    int32_t code = kSoundOk;
    if (!open_) code = kSoundNotOpen;
    else if ((format.bits != 8 && format.bits != 16) || format.channels < 1 || format.rate < 1 || format.rate > kMaxRate)
        code = kSoundBadFormat;
    else if (bytes < format.frameBytes() || bytes > kMaxBufferBytes) code = kSoundInvalidParam;
    if (code != kSoundOk) {
        if (result) *result = code;
        return nullptr;
    }
    // The memory is filled with silence (0x80 for 8 bits, 0 for 16) and is shared, so duplicates
    // play the same samples.
    auto memory = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes), format.bits == 8 ? 0x80 : 0);
    std::lock_guard<std::mutex> lock(mutex_);
    buffers_.push_back(std::unique_ptr<SoundBuffer>(new SoundBuffer(this, std::move(memory), format, flags)));
    if (result) *result = kSoundOk;
    return buffers_.back().get();
}

SoundBuffer* SoundDevice::duplicateBuffer(SoundBuffer* original, int32_t* result) {
    if (!open_ || !original) {
        if (result) *result = open_ ? kSoundInvalidParam : kSoundNotOpen;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy shares the memory and copies the volume. Its position and play state start fresh.
    auto copy = std::unique_ptr<SoundBuffer>(new SoundBuffer(this, original->memory_, original->format_, original->flags_));
    copy->volume_ = original->volume_;
    copy->gain_ = original->gain_;
    buffers_.push_back(std::move(copy));
    if (result) *result = kSoundOk;
    return buffers_.back().get();
}

void SoundDevice::releaseBuffer(SoundBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Catches up first, so elapsed virtual time still includes this buffer's sound.
    catchUpLocked();
    std::erase_if(buffers_, [&](const std::unique_ptr<SoundBuffer>& entry) { return entry.get() == buffer; });
}

void SoundDevice::mix(int16_t* out, int32_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    mixLocked(out, frames);
}

void SoundDevice::mixLocked(int16_t* out, int32_t frames) {
    const int32_t channels = format_.channels;
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    // Every playing buffer is summed in float and clamped only once, per output sample.
    // framesMixed_ counts every frame, and the capture receives them while capturing is on.
    accumulator_.assign(samples, 0.0f);
    for (const std::unique_ptr<SoundBuffer>& buffer : buffers_)
        buffer->mixInto(accumulator_.data(), frames, channels, format_.rate);
    for (size_t i = 0; i < samples; ++i) out[i] = toOutput(accumulator_[i]);
    framesMixed_ += frames;
    if (capturing_) capture_.insert(capture_.end(), out, out + samples);
}

// Only the virtual device mixes here. It mixes the frames owed for the time since open, so 10,000
// µs at 44100 Hz owes 441 frames. The unsigned difference handles clock wrap.
void SoundDevice::catchUpLocked() {
    if (mode_ != SoundDeviceMode::Virtual || !open_) return;
    const uint32_t now = lmfNowMicros();
    elapsedMicros_ += static_cast<uint32_t>(now - lastMicros_);
    lastMicros_ = now;
    const int64_t target = static_cast<int64_t>(elapsedMicros_ * static_cast<uint64_t>(format_.rate) / 1000000u);
    while (framesMixed_ < target) {
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(target - framesMixed_, kMixBlockFrames));
        scratch_.resize(static_cast<size_t>(frames) * static_cast<size_t>(format_.channels));
        mixLocked(scratch_.data(), frames);
    }
}

// A static trampoline for the output back end, which passes the device as user.
void SoundDevice::outputCallback(void* user, int16_t* samples, int32_t frames) {
    static_cast<SoundDevice*>(user)->mix(samples, frames);
}

void SoundDevice::setCapture(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    catchUpLocked();
    capturing_ = on;
}

std::vector<int16_t> SoundDevice::captured() {
    std::lock_guard<std::mutex> lock(mutex_);
    catchUpLocked();
    // Returns a copy, so the caller can read it without holding the lock.
    return capture_;
}

int64_t SoundDevice::framesMixed() {
    std::lock_guard<std::mutex> lock(mutex_);
    catchUpLocked();
    return framesMixed_;
}

bool SoundDevice::writeCapture(const char* path) {
    const std::vector<int16_t> samples = captured();
    const uint32_t channels = static_cast<uint32_t>(format_.channels);
    const uint32_t rate = static_cast<uint32_t>(format_.rate);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::vector<uint8_t> header;
    // Builds the 44-byte PCM WAVE header. The RIFF size is 36 plus the data, the format tag is 1,
    // the byte rate is rate * channels * 2 and the block align is channels * 2.
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    appendLE32(header, 36 + dataBytes);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLE32(header, 16);
    appendLE16(header, 1);
    appendLE16(header, channels);
    appendLE32(header, rate);
    appendLE32(header, rate * channels * 2);
    appendLE16(header, channels * 2);
    appendLE16(header, 16);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    appendLE32(header, dataBytes);
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    for (int16_t sample : samples) {
        // Each sample is written little-endian whatever the host order. A failed open, write or
        // close returns false.
        const uint8_t bytes[2] = {static_cast<uint8_t>(sample), static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8)};
        ok = ok && std::fwrite(bytes, 1, 2, file) == 2;
    }
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

SoundDevice& soundDevice() {
    // Never destroyed: a process that ends through exit() (a fatal error) may still have feeder
    // threads and the audio callback using it.
    static SoundDevice* device = new SoundDevice();
    return *device;
}
