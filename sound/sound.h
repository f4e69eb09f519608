// Sound objects: lmfSOUND with its static and streamed kinds, their threads and the operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "res/arith.h"
#include "res/stream.h"
#include "sound/audio.h"
#include "sound/sound_device.h"

struct Timer;

// lmfSoundInit flags.
inline constexpr uint32_t kSoundInit16Bit = 0x1;
inline constexpr uint32_t kSoundInitStereo = 0x2;
inline constexpr uint32_t kSoundInit44100 = 0x4;
inline constexpr uint32_t kSoundInitPrecisePosition = 1u << 28;
inline constexpr uint32_t kSoundInitGlobalFocus = 1u << 29;
inline constexpr uint32_t kSoundInitSoftware = 1u << 30;
inline constexpr uint32_t kSoundInitStickyFocus = 1u << 31;

// lmfSoundStatus bits.
inline constexpr int32_t kSoundStatusPlaying = 0x1;
inline constexpr int32_t kSoundStatusFading = 0x2;
inline constexpr int32_t kSoundStatusRested = 0x8;

inline constexpr int32_t kPollTimerMicros = 100000;
inline constexpr int32_t kFadeTickMicros = 10000;
inline constexpr int32_t kDefaultChunkBytes = 16384;


// The base of every sound. Reference-counted: the creator's reference, one per play until the
// poll timer or a stop sees it stopped, one per duplicate made from it.
class lmfSOUND {
public:
    virtual ~lmfSOUND();
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void fill() = 0;
    virtual bool isPlaying() = 0;

    lmfSOUND(const lmfSOUND&) = delete;
    lmfSOUND& operator=(const lmfSOUND&) = delete;

    SoundBuffer* buffer = nullptr;
    int32_t size = 0;
    lmfAUDIO* decoder = nullptr;
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t frameBytes = 0;
    bool loop = false;
    int32_t references = 1;
    Timer* pollTimer = nullptr;
    lmfSOUND* source = nullptr;
    // Hundredths of a decibel; the step is per 10 ms tick, 0 when no fade runs. fadeLock is held
    // over every change of the three with the device volume that goes with it, so that a fade
    // step computed from an old volume never lands after a volume set meanwhile.
    std::mutex fadeLock;
    std::atomic<int32_t> volume{0};
    std::atomic<int32_t> volumeTarget{0};
    std::atomic<int32_t> volumeStep{0};
    std::unique_ptr<ClockEvent> fadeEvent;
    std::unique_ptr<ClockEvent> fadeTickWake;  // cuts a tick short only to quit
    ClockThread fadeThread;
    std::atomic<bool> fadeQuit{false};
    std::atomic<bool> rested{false};

    // Starts the fade thread on the first fade.
    void startFadeThread();
    // Takes over a decoder reference and copies its format and the loop flag.
    void adoptDecoder(lmfAUDIO* audio, bool loopFlag);

protected:
    lmfSOUND();  // joins the sound list

private:
    void fadeLoop();
};

// A whole sound decoded once into a buffer; WAVE files.
class lmfSOUND_STATIC : public lmfSOUND {
public:
    lmfSOUND_STATIC() = default;
    void play() override;
    void stop() override;
    void fill() override;
    bool isPlaying() override;

    bool ready = false;
};

// A ring buffer kept filled from an Ogg Vorbis decoder by a feeder thread, with a watcher thread
// that pauses on underrun and notices the end.
class lmfSOUND_STREAM : public lmfSOUND {
public:
    lmfSOUND_STREAM() = default;
    ~lmfSOUND_STREAM() override;
    void play() override;
    void stop() override;
    void fill() override;
    bool isPlaying() override;

    // Starts the feeder and the watcher; the fields must be set.
    void startThreads();
    // Bytes written and not yet played.
    int32_t queued();

    std::atomic<bool> started{false};
    int32_t prefill = 0;
    int32_t lowWater = 0;
    std::atomic<bool> ready{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> requested{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> empty{true};
    int32_t chunk = kDefaultChunkBytes;
    std::atomic<int32_t> writePosition{0};
    std::atomic<int32_t> endMark{-1};
    int32_t lengthMs = 0;
    std::atomic<uint32_t> startTime{0};  // microsecond clock at the first play
    int32_t feederPeriodMs = 0;
    int32_t watcherPeriodMs = 0;
    std::atomic<uint32_t> feederRounds{0};   // rounds each thread has finished
    std::atomic<uint32_t> watcherRounds{0};

private:
    void feederLoop();
    void watcherLoop();
    void writeBytes(int32_t count);
    bool endHeard();

    // Held while requested, playing, started and quit change together with the buffer's play
    // state, by the caller's stop and play and by the feeder's and the watcher's decisions, so
    // neither thread can restart or stop the buffer on a state that a stop has just changed.
    std::mutex control;
    bool startTimed = false;  // startTime recorded (under control)
    ClockEvent feederWake;
    ClockEvent watcherWake;
    ClockThread feeder;
    ClockThread watcher;
    std::vector<uint8_t> block;  // the feeder's scratch
};

// Starts the sound device. 0 on failure; otherwise 1, or 3 for the headless device (the
// stand-in of an emulated driver). The window is not needed here; object must be null (there
// is no outside sound object to adopt). With the virtual clock on, the device is headless and
// follows that clock; otherwise it plays through the audio back end.
int32_t lmfSoundInit(uint32_t flags, void* window, void* object = nullptr);
// Destroys every sound still alive (tracing each) and stops the device.
void lmfSoundTerm();
lmfSOUND_STATIC* lmfSoundCreateStatic(lmfSTREAM* stream, bool loop);
lmfSOUND_STATIC* lmfSoundDuplicate(lmfSOUND_STATIC* source);
lmfSOUND_STREAM* lmfSoundCreateStream(lmfSTREAM* stream, bool loop, int32_t milliseconds);
// A streamed sound over a decoder made elsewhere (its loop flag decides the looping); takes over
// the caller's decoder reference, released also when no sound is made.
lmfSOUND_STREAM* lmfSoundCreateStreamFrom(lmfAUDIO* audio, int32_t milliseconds);
bool lmfSoundPlay(lmfSOUND* sound);
void lmfSoundStop(lmfSOUND* sound);
// percent 0..100 (0 is silence); milliseconds 0 sets it at once, else fades over that time.
void lmfSoundSetVolume(lmfSOUND* sound, int32_t percent, int32_t milliseconds);
int32_t lmfSoundStatus(lmfSOUND* sound);
int32_t lmfSoundRelease(lmfSOUND* sound);
int32_t lmfSoundLength(lmfSOUND* sound);

// The device volume of a percentage: -10000 for 0, else a linear 30 dB range.
int32_t soundVolumeFromPercent(int32_t percent);
// How many sounds are alive.
int32_t soundCount();
