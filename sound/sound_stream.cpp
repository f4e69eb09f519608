// lmfSOUND_STREAM: a ring buffer fed from an Ogg Vorbis decoder by a feeder thread, watched for
// underrun and for its end by a watcher thread.
#include <algorithm>
#include <climits>
#include <cstring>

#include "res/fatal.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

namespace {

// Ring sizes are rounded up to a multiple of this many bytes.
constexpr int32_t kRingGranule = 4096;
constexpr int32_t kWatcherPeriodLimitMs = 100;

}  // namespace

// quit is set under the control lock, and the feeder checks it again after taking that lock, so it
// cannot start the buffer after this point. The signals end both threads' waits early so the joins
// need not sleep out a period.
lmfSOUND_STREAM::~lmfSOUND_STREAM() {
    {
        std::lock_guard<std::mutex> lock(control);
        if (playing) buffer->stop();
        requested = false;
        playing = false;
        quit = true;
    }
    feederWake.signal();
    watcherWake.signal();
    feeder.join();
    watcher.join();
}

// Only records the request; the feeder starts the buffer once the queue reaches the prefill.
void lmfSOUND_STREAM::play() {
    std::lock_guard<std::mutex> lock(control);
    requested = true;
}

void lmfSOUND_STREAM::stop() {
    std::lock_guard<std::mutex> lock(control);
    if (playing) buffer->stop();
    playing = false;
    requested = false;
    // Stopped before the first block was in: the feeder's first round must not start it either.
    started = true;
}

void lmfSOUND_STREAM::fill() {
    // Only reached after a lost buffer, which this device never reports: wait (at most one
    // buffer's duration) until the feeder has queued the prefill.
    const int32_t limitMs = std::max(1, feederPeriodMs * 8);
    for (int32_t waited = 0; waited < limitMs && queued() < prefill; waited += 10) clockSleepMicros(10000);
}

bool lmfSOUND_STREAM::isPlaying() { return requested; }

// Bytes between the cursor and the write position, going round the ring. With size 16384, cursor
// 12000 and write 2000, that is 16384 - 12000 + 2000 = 6384. Equal positions mean either nothing
// or everything, and the empty flag decides which.
int32_t lmfSOUND_STREAM::queued() {
    const int32_t cursor = buffer->currentPosition();
    const int32_t write = writePosition;
    if (cursor < write) return write - cursor;
    if (cursor > write) return size - cursor + write;
    return empty ? 0 : size;
}

// Less than one chunk of room writes nothing. Decoding goes a chunk at a time while a whole chunk
// still fits, so 10000 bytes of room with 4096-byte chunks produces 8192.
void lmfSOUND_STREAM::writeBytes(int32_t count) {
    if (count < chunk) return;
    block.resize(static_cast<size_t>(count));
    int32_t produced = 0;
    do {
        int32_t made;
        if (lmfAudioIsEnd(decoder)) {
            // Past the decoder's end, all remaining room is filled with silence, not just whole
            // chunks.
            std::memset(block.data() + produced, 0, static_cast<size_t>(count - produced));
            int32_t expected = -1;
            // Only the first end position is kept, because the exchange succeeds only while
            // endMark is still -1.
            endMark.compare_exchange_strong(expected, (writePosition + produced) % size);
            made = count - produced;
        } else {
            made = lmfAudioRead(decoder, block.data() + produced, chunk / frameBytes) * frameBytes;
            if (made == 0) break;
        }
        produced += made;
    } while (count - produced >= chunk);
    if (produced == 0) return;
    // The write position moves only after a successful write.
    if (buffer->write(writePosition, block.data(), produced) != kSoundOk) return;
    writePosition = (writePosition + produced) % size;
    empty = false;
}

void lmfSOUND_STREAM::feederLoop() {
    while (!quit) {
        const int32_t freeBytes = size - queued();
        if (freeBytes >= chunk) {
            writeBytes(freeBytes);
            std::lock_guard<std::mutex> lock(control);
            if (quit) break;
            // On the first round with room the buffer starts at once, whether or not play was
            // requested, unless stop already set started.
            if (!started) {
                if (!playing) {
                    buffer->play(kPlayLooping);
                    playing = true;
                    startTime = lmfNowMicros();
                    startTimed = true;
                }
                started = true;
            }
            // After an underrun pause, or for a pending play request, play resumes only once the
            // queue has reached the prefill.
            if (requested && !playing && queued() >= prefill) {
                buffer->play(kPlayLooping);
                playing = true;
                // A stream stopped before its first block starts its time here.
                if (!startTimed) startTime = lmfNowMicros();
                startTimed = true;
            }
        }
        ++feederRounds;
        feederWake.waitMicros(static_cast<uint32_t>(feederPeriodMs) * 1000u);
    }
}

// With a known length, the end counts as heard once that much time has passed since startTime.
// Otherwise the silence padded after the end mark lies between the mark and the write position.
// With mark 3000 and write 9000, the end is heard when 3000 <= cursor < 9000. With a wrapped mark
// of 14000 and write 2000, it is heard when the cursor is >= 14000 or < 2000.
bool lmfSOUND_STREAM::endHeard() {
    if (lengthMs != 0) return (lmfNowMicros() - startTime) / 1000u >= static_cast<uint32_t>(lengthMs);
    const int32_t mark = endMark;
    const int32_t write = writePosition;
    const int32_t cursor = buffer->currentPosition();
    if (mark < write) return mark <= cursor && cursor < write;
    return cursor >= mark || cursor < write;
}

void lmfSOUND_STREAM::watcherLoop() {
    while (!quit) {
        {
            std::lock_guard<std::mutex> lock(control);
            if (playing && queued() < lowWater) {
                // Underrun: pause; the feeder resumes at the prefill while play is requested.
                buffer->stop();
                playing = false;
            }
            // Clearing requested as well keeps the feeder from restarting a finished stream.
            if (playing && endMark != -1 && endHeard()) {
                buffer->stop();
                playing = false;
                requested = false;
            }
        }
        ++watcherRounds;
        watcherWake.waitMicros(static_cast<uint32_t>(watcherPeriodMs) * 1000u);
    }
}

void lmfSOUND_STREAM::startThreads() {
    feeder = ClockThread([this] { feederLoop(); });
    watcher = ClockThread([this] { watcherLoop(); });
}

lmfSOUND_STREAM* lmfSoundCreateStream(lmfSTREAM* stream, bool loop, int32_t milliseconds) {
    if (!soundDeviceReady()) return nullptr;
    // The loop flag goes to the decoder, which decides whether the music repeats.
    lmfAUDIO* audio = lmfAudioOpenOGG(stream, loop);
    if (!audio) return nullptr;
    return lmfSoundCreateStreamFrom(audio, milliseconds);
}

lmfSOUND_STREAM* lmfSoundCreateStreamFrom(lmfAUDIO* audio, int32_t milliseconds) {
    if (!audio) return nullptr;
    if (!soundDeviceReady()) {
        lmfAudioRelease(audio);
        return nullptr;
    }
    lmfSOUND_STREAM* sound = new lmfSOUND_STREAM();
    // The ring always plays looping; the decoder does the musical looping.
    sound->adoptDecoder(audio, true);
    // A chunk is the decoder's preferred frame count times frameBytes, or kDefaultChunkBytes when
    // it gives none.
    sound->chunk = audio->preferredFrames > 0 ? audio->preferredFrames * sound->frameBytes : kDefaultChunkBytes;
    const int64_t bytesPerSecond = static_cast<int64_t>(sound->frameBytes) * sound->rate;
    // At 44100 Hz, 16-bit stereo, that is 176400 bytes a second. 500 ms gives 88200 bytes, rounded
    // up to 90112, then raised to at least four chunks and capped at the largest granule multiple
    // within kMaxBufferBytes.
    int64_t bytes = (std::max(milliseconds, 0) * bytesPerSecond + 500) / 1000;  // rounded to nearest
    bytes = (bytes + kRingGranule - 1) / kRingGranule * kRingGranule;
    bytes = std::max<int64_t>(bytes, 4 * static_cast<int64_t>(sound->chunk));
    sound->size = static_cast<int32_t>(std::min<int64_t>(bytes, kMaxBufferBytes / kRingGranule * kRingGranule));
    int32_t result = kSoundOk;
    const SoundFormat format{sound->rate, sound->channels, sound->bits};
    sound->buffer = soundDevice().createBuffer(format, sound->size,
                                               soundCreationFlags() | kBufferControlPan | kBufferControlVolume, &result);
    if (!sound->buffer) {
        fatalError("Can't create DirectSoundBuffer, %x", static_cast<unsigned>(result));
        delete sound;
        return nullptr;
    }
    // For a 90112-byte ring, play resumes at 67584 queued bytes and pauses below 22528.
    sound->prefill = sound->size * 3 / 4;
    sound->lowWater = sound->size / 4;
    const int32_t length = lmfAudioLength(audio);
    sound->lengthMs = length != 0 && sound->rate != 0 ? mulDiv(length, 1000, sound->rate) : 0;
    // One eighth of the buffer's duration between feeder rounds; the watcher at most 100 ms.
    const int64_t lowWaterMs = (static_cast<int64_t>(sound->lowWater) * 1000 + bytesPerSecond / 2) / bytesPerSecond;
    sound->feederPeriodMs = static_cast<int32_t>(std::clamp<int64_t>(lowWaterMs / 2, 1, INT32_MAX / 1000));
    sound->watcherPeriodMs = std::min(sound->feederPeriodMs, kWatcherPeriodLimitMs);
    sound->startThreads();
    sound->ready = true;
    return sound;
}
