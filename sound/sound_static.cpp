// lmfSOUND_STATIC: a WAVE sound decoded once into its buffer, and its duplicates.
#include <algorithm>
#include <vector>

#include "res/fatal.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

// Rewinding to zero first makes every call start the sound from its beginning, even if it is
// already playing; loop chooses looping play, so the cursor wraps at the end instead of stopping.
void lmfSOUND_STATIC::play() {
    buffer->setCurrentPosition(0);
    buffer->play(loop ? kPlayLooping : 0);
}

void lmfSOUND_STATIC::stop() { buffer->stop(); }

// A duplicate has no copy of its own and forwards to its source. Otherwise the whole sound is
// decoded again from the start into a temporary vector and copied into the buffer in one write.
void lmfSOUND_STATIC::fill() {
    if (source) {
        source->fill();  // the memory is shared
        return;
    }
    std::vector<uint8_t> memory(static_cast<size_t>(size));
    lmfAudioRewind(decoder);
    int32_t written = 0;
    while (written < size) {
        // The request is the frames that still fit: (size - written) / frameBytes. A read of zero
        // frames ends the loop early, and only the decoded prefix is written.
        const int32_t frames = lmfAudioRead(decoder, memory.data() + written, (size - written) / frameBytes);
        if (frames == 0) {
            debugTrace("lmfSOUND_STATIC::fill(): lmfAudioRead: read short");
            break;
        }
        written += frames * frameBytes;
    }
    if (written > 0) buffer->write(0, memory.data(), written);
}

bool lmfSOUND_STATIC::isPlaying() { return (buffer->status() & kStatusPlaying) != 0; }

lmfSOUND_STATIC* lmfSoundCreateStatic(lmfSTREAM* stream, bool loop) {
    if (!soundDeviceReady()) return nullptr;
    lmfAUDIO* audio = lmfAudioOpenWAVE(stream, false);
    if (!audio) return nullptr;
    lmfSOUND_STATIC* sound = new lmfSOUND_STATIC();
    sound->adoptDecoder(audio, loop);
    // Bytes are frames times frameBytes, in 64 bits and capped at INT32_MAX. For example, 100000
    // frames of 16-bit stereo is 400000 bytes.
    const int64_t bytes = static_cast<int64_t>(lmfAudioLength(audio)) * sound->frameBytes;
    sound->size = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
    int32_t result = kSoundOk;
    const SoundFormat format{sound->rate, sound->channels, sound->bits};
    sound->buffer = soundDevice().createBuffer(
        format, sound->size, soundCreationFlags() | kBufferControlPan | kBufferControlVolume | kBufferStatic, &result);
    if (!sound->buffer) {
        fatalError("Can't create DirectSoundBuffer, %x", static_cast<unsigned>(result));
        delete sound;
        return nullptr;
    }
    // The buffer is filled before ready is set.
    sound->fill();
    sound->ready = true;
    return sound;
}

// The duplicate reuses the source's decoder through lmfAudioRetain and copies its format. It
// records the source and counts itself in source->references, so fill on it refills the shared
// memory through the source.
lmfSOUND_STATIC* lmfSoundDuplicate(lmfSOUND_STATIC* source) {
    if (!soundDeviceReady() || !source) return nullptr;
    int32_t result = kSoundOk;
    SoundBuffer* buffer = soundDevice().duplicateBuffer(source->buffer, &result);
    if (!buffer) return nullptr;
    lmfSOUND_STATIC* sound = new lmfSOUND_STATIC();
    sound->buffer = buffer;
    sound->size = source->size;
    sound->decoder = lmfAudioRetain(source->decoder);
    sound->rate = source->rate;
    sound->channels = source->channels;
    sound->bits = source->bits;
    sound->frameBytes = source->frameBytes;
    sound->loop = source->loop;
    ++source->references;
    sound->source = source;
    sound->ready = true;
    return sound;
}
