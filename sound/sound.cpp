// The sound system: start-up and shut-down, the sound list, the operations on every sound, the
// poll timer and the fade thread.
#include "sound/sound.h"

#include <climits>
#include <cstdio>
#include <list>
#include <mutex>

#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/frame.h"
#include "res/fatal.h"
#include "sound/sound_internal.h"

namespace {

// Process-wide state shared by every sound. The sounds list is guarded by listMutex and holds each
// live lmfSOUND until its destructor removes it. deviceOpen gates stop and volume calls.
// formatPending is set by lmfSoundInit when 16 bits or 44100 Hz is asked for, and setPrimaryFormat
// clears it.
struct SoundSystem {
    bool deviceOpen = false;
    bool formatPending = false;
    uint32_t creationFlags = 0;
    SoundFormat primary;
    std::mutex listMutex;
    std::list<lmfSOUND*> sounds;  // newest first
};

// A function-local static, so the state exists before the first sound's constructor needs the
// list.
SoundSystem& soundSystem() {
    static SoundSystem state;
    return state;
}

// Optional hook that every fade thread calls on each step while a fade runs. It is atomic because
// it is set from one thread and read by all the fade threads.
std::atomic<FadeStepHook> fadeStepHook{nullptr};

// The primary format always takes on this device.
void setPrimaryFormat() { soundSystem().formatPending = false; }

// Runs every kPollTimerMicros (100 ms) for a sound that lmfSoundPlay started, and lmfSoundStop
// also calls it directly. Once the sound stops, it deletes its own timer and drops the reference
// taken at play, which may delete the sound. pollTimer is cleared before the release so the
// destructor does not delete the timer a second time.
void pollTimerTick(uintptr_t user, int32_t) {
    lmfSOUND* sound = reinterpret_cast<lmfSOUND*>(user);
    if (!sound->isPlaying() && sound->pollTimer) {
        lmfTimerDelete(sound->pollTimer);
        sound->pollTimer = nullptr;
        lmfSoundRelease(sound);
    }
}

// One tick of the fade clock: sleeps until the next 10 ms boundary after the anchor and returns
// how many whole ticks have passed (at least 1), advancing the anchor by them.
int32_t fadeTick(uint32_t& anchor, ClockEvent& wake) {
    uint32_t now = lmfNowMicros();
    if (anchor == 0) anchor = now;
    // The signed cast keeps this right when the 32-bit microsecond clock wraps.
    const int32_t remaining = static_cast<int32_t>(anchor + kFadeTickMicros - now);
    if (remaining > 0) wake.waitMicros(static_cast<uint32_t>(remaining));
    now = lmfNowMicros();
    // Rounds to the nearest tick. For example, waking 23,000 µs after the anchor gives (5000 +
    // 23000) / 10000 = 2 ticks, and the anchor moves 20,000 µs, so the 3,000 µs overshoot counts
    // towards the next tick.
    int32_t ticks = (kFadeTickMicros / 2 + static_cast<int32_t>(now - anchor)) / kFadeTickMicros;
    if (ticks < 1) ticks = 1;
    anchor += static_cast<uint32_t>(ticks) * kFadeTickMicros;
    return ticks;
}

}  // namespace

// Gives hundredths of a decibel: 100% gives 0, 50% gives -1500 and 1% gives -2970.
int32_t soundVolumeFromPercent(int32_t percent) {
    if (percent == 0) return kVolumeSilent;
    return mulDiv(percent, 3000, 100) - 3000;
}

// ---- the base -----------------------------------------------------------------------------------

lmfSOUND::lmfSOUND() {
    // Every sound joins the list so that lmfSoundTerm can find and delete those never released.
    std::lock_guard<std::mutex> lock(soundSystem().listMutex);
    soundSystem().sounds.push_front(this);
}

lmfSOUND::~lmfSOUND() {
    // The quit flag is set and both events are signalled before the join, so a fade thread waiting
    // in fadeTick or in its one-second idle wait wakes and leaves. The join comes before the
    // events and the buffer are dropped, because the fade thread uses both.
    fadeQuit = true;
    if (fadeEvent) fadeEvent->signal();
    if (fadeTickWake) fadeTickWake->signal();
    // Drops the reference this sound holds on the sound it was duplicated from.
    if (source) lmfSoundRelease(source);
    source = nullptr;
    if (pollTimer) lmfTimerDelete(pollTimer);
    pollTimer = nullptr;
    lmfAudioRelease(decoder);
    decoder = nullptr;
    fadeThread.join();
    fadeEvent.reset();
    fadeTickWake.reset();
    if (buffer) soundDevice().releaseBuffer(buffer);
    buffer = nullptr;
    std::lock_guard<std::mutex> lock(soundSystem().listMutex);
    soundSystem().sounds.remove(this);
}

void lmfSOUND::adoptDecoder(lmfAUDIO* audio, bool loopFlag) {
    decoder = audio;
    // lmfAudioFormat returns the frame size and fills in the rate, channel count and bits.
    frameBytes = lmfAudioFormat(audio, &rate, &channels, &bits);
    loop = loopFlag;
}

void lmfSOUND::startFadeThread() {
    // Later calls do nothing. The events are made before the thread starts, so fadeLoop can use
    // them at once.
    if (fadeThread.joinable()) return;
    fadeEvent = std::make_unique<ClockEvent>();
    fadeTickWake = std::make_unique<ClockEvent>();
    fadeThread = ClockThread([this] { fadeLoop(); });
}

void lmfSOUND::fadeLoop() {
    uint32_t anchor = 0;
    while (!fadeQuit) {
        const int32_t ticks = fadeTick(anchor, *fadeTickWake);
        if (fadeQuit) break;
        {
            // The lock keeps the read of volume and step, the write of volume and the device
            // volume together against lmfSoundSetVolume.
            std::lock_guard<std::mutex> lock(fadeLock);
            int32_t step = volumeStep;
            if (step != 0) {
                const int32_t old = volume;
                const int32_t target = volumeTarget;
                if (const FadeStepHook hook = fadeStepHook.load()) hook(this);
                // For example, a volume of -3000 with a step of 20 and 2 ticks gives -2960. A step
                // that would pass the target is clamped to it, which ends the fade.
                int32_t next = old + ticks * step;
                if ((step > 0 && next >= target) || (step < 0 && next <= target)) {
                    next = target;
                    volumeStep = 0;
                    step = 0;
                }
                volume = next;
                // Changes are sent when they cross a 128-unit boundary, and at the end.
                if (step == 0 || ((next ^ old) & ~0x7F) != 0) buffer->setVolume(next);
            }
        }
        // With no fade running, the thread waits up to one second for lmfSoundSetVolume or the
        // destructor. It resets the anchor so the next fade times from its own start, and sets
        // rested each time the wait returns.
        if (volumeStep == 0) {
            fadeEvent->waitMicros(1000000);
            anchor = 0;
            rested = true;
        }
    }
}

// ---- the operations -----------------------------------------------------------------------------

int32_t lmfSoundInit(uint32_t flags, void*, void* object) {
    SoundSystem& state = soundSystem();
    // A non-null object fails at once, before any state changes.
    if (object) return 0;
    state.formatPending = (flags & (kSoundInit16Bit | kSoundInit44100)) != 0;
    state.primary.bits = (flags & kSoundInit16Bit) ? 16 : 8;
    state.primary.channels = (flags & kSoundInitStereo) ? 2 : 1;
    // For example, flags 0x7 ask for 16 bits, 2 channels and 44100 Hz.
    state.primary.rate = (flags & kSoundInit44100) ? 44100 : 22050;
    const bool headless = platformBackend().virtualClock;
    const char* reason = nullptr;
    if (!soundDevice().open(headless ? SoundDeviceMode::Virtual : SoundDeviceMode::Output, state.primary, &reason)) {
        debugTrace("Can't initialize DirectSound (%x), sound disabled", static_cast<unsigned>(kSoundNotOpen));
        if (reason) debugTrace("%s", reason);
        std::fprintf(stderr, "vnplayer: no sound device opens: %s\n", reason && *reason ? reason : "no reason given");
        // Deletes any sounds left over and closes the device, so a failed start leaves nothing
        // open.
        lmfSoundTerm();
        return 0;
    }
    // A device that plays to nowhere is said once a process, so that silence has a reason.
    static bool silenceReported = false;
    // Only the output device is asked. The static flag limits the message to once per process,
    // even across repeated starts.
    if (const char* silent = headless ? nullptr : audioOutputSilentReason(); silent && !silenceReported) {
        silenceReported = true;
        std::fprintf(stderr, "vnplayer: sound is off: %s\n", silent);
    }
    state.deviceOpen = true;
    if (state.formatPending) setPrimaryFormat();
    // Rebuilt on each start from the four high flag bits. soundCreationFlags returns it.
    state.creationFlags = 0;
    if (flags & kSoundInitPrecisePosition) state.creationFlags |= kBufferPrecisePosition;
    if (flags & kSoundInitGlobalFocus) state.creationFlags |= kBufferGlobalFocus;
    if (flags & kSoundInitSoftware) state.creationFlags |= kBufferSoftware;
    if (flags & kSoundInitStickyFocus) state.creationFlags |= kBufferStickyFocus;
    return headless ? 3 : 1;
}

void lmfSoundTerm() {
    SoundSystem& state = soundSystem();
    // Each sound is deleted outside the lock because its destructor takes listMutex itself to
    // leave the list. Each delete shrinks the list, whatever the reference count, so the loop
    // ends.
    for (;;) {
        lmfSOUND* first = nullptr;
        {
            std::lock_guard<std::mutex> lock(state.listMutex);
            if (state.sounds.empty()) break;
            first = state.sounds.front();
        }
        debugTrace("未解放のlmfSOUND %pを強制解放", static_cast<void*>(first));
        delete first;
    }
    soundDevice().close();
    state.deviceOpen = false;
}

bool lmfSoundPlay(lmfSOUND* sound) {
    if (soundSystem().formatPending) setPrimaryFormat();
    if (sound->buffer->status() & kStatusBufferLost) {
        if (sound->buffer->restore() != kSoundOk) return false;
        sound->fill();
    }
    // A sound replayed before its poll timer noticed the end keeps that timer and its reference;
    // a second timer would outlive the sound.
    if (!sound->pollTimer) {
        // Balanced by the release in pollTimerTick once the sound is seen stopped.
        ++sound->references;
        sound->pollTimer = lmfTimerCreate(pollTimerTick, reinterpret_cast<uintptr_t>(sound), kPollTimerMicros, kTimerLast);
    }
    sound->rested = false;
    sound->play();
    return true;
}

void lmfSoundStop(lmfSOUND* sound) {
    if (!soundSystem().deviceOpen) return;
    sound->rested = false;
    sound->stop();
    // Runs the timer's check at once instead of waiting up to 100 ms. If that was the last
    // reference, the sound is deleted here.
    if (sound->pollTimer) pollTimerTick(reinterpret_cast<uintptr_t>(sound), 1);
}

void lmfSoundSetVolume(lmfSOUND* sound, int32_t percent, int32_t milliseconds) {
    if (!soundSystem().deviceOpen) return;
    sound->rested = false;
    const int32_t target = soundVolumeFromPercent(percent);
    {
        std::lock_guard<std::mutex> lock(sound->fadeLock);
        // A direct set also cancels any running fade by zeroing the step.
        if (milliseconds == 0) {
            sound->volumeStep = 0;
            sound->volumeTarget = target;
            sound->volume = target;
            sound->buffer->setVolume(target);
            return;
        }
        // Clamped so that very long fades do not overflow.
        const int32_t ticks100 = milliseconds > INT32_MAX / 100 ? INT32_MAX : milliseconds * 100;
        // This is a step per 10 ms tick. For example, going from 0 to 50% (-1500) over 1000 ms
        // gives -1500 * 1000 / 100000 = -15, that is, 100 ticks.
        int32_t step = mulDiv(target - sound->volume, 1000, ticks100);
        // A fade too slow for one unit per tick still moves by one unit, so it always reaches the
        // target.
        if (step == 0) step = target >= sound->volume ? 1 : -1;
        sound->volumeTarget = target;
        sound->volumeStep = step;
    }
    // Outside the lock: on the virtual clock the signal runs the fade thread at once.
    sound->startFadeThread();
    sound->fadeEvent->signal();
}

int32_t lmfSoundStatus(lmfSOUND* sound) {
    if (!sound) return 0;
    int32_t status = 0;
    if (sound->isPlaying()) status |= kSoundStatusPlaying;
    if (sound->volumeStep != 0) status |= kSoundStatusFading;
    if (sound->rested) status |= kSoundStatusRested;
    return status;
}

int32_t lmfSoundRelease(lmfSOUND* sound) {
    if (!sound) return 0;
    // Returns the count left and deletes the sound once it reaches zero or below.
    const int32_t remaining = --sound->references;
    if (remaining <= 0) delete sound;
    return remaining;
}

int32_t lmfSoundLength(lmfSOUND* sound) { return lmfAudioLength(sound->decoder); }

int32_t soundCount() {
    std::lock_guard<std::mutex> lock(soundSystem().listMutex);
    return static_cast<int32_t>(soundSystem().sounds.size());
}




void setFadeStepHook(FadeStepHook hook) { fadeStepHook = hook; }

uint32_t soundCreationFlags() { return soundSystem().creationFlags; }
bool soundDeviceReady() { return soundSystem().deviceOpen; }
