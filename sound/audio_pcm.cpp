// The memory PCM decoder: samples made in the program (synthesised speech) handed out as a
// sound's source.
#include <algorithm>
#include <cstring>
#include <utility>

#include "sound/audio.h"

namespace {

struct PcmDecoder : lmfAUDIO {
    std::vector<int16_t> samples;
    int64_t frames = 0;
    int64_t position = 0;  // next frame
};

PcmDecoder* asPcm(lmfAUDIO* audio) { return static_cast<PcmDecoder*>(audio); }

// Copies whole frames from the current position and advances it; past the end it returns 0 and
// copies nothing.
int32_t pcmRead(lmfAUDIO* audio, void* destination, int32_t frames) {
    PcmDecoder* self = asPcm(audio);
    // The count is the smaller of the frames left and the request, and a negative request counts
    // as 0: with 100 frames, position 90 and 32 asked, 10 frames come back.
    const int64_t count = std::clamp<int64_t>(self->frames - self->position, 0, std::max(frames, 0));
    std::memcpy(destination, self->samples.data() + self->position * self->channels,
                static_cast<size_t>(count * self->channels) * sizeof(int16_t));
    self->position += count;
    return static_cast<int32_t>(count);
}

// The frame count is clamped to what the 32-bit length can report.
int32_t pcmLength(lmfAUDIO* audio) { return static_cast<int32_t>(std::min<int64_t>(asPcm(audio)->frames, INT32_MAX)); }
void pcmRewind(lmfAUDIO* audio) { asPcm(audio)->position = 0; }
void pcmClose(lmfAUDIO* audio) { asPcm(audio)->samples.clear(); }
bool pcmIsEnd(lmfAUDIO* audio) { return asPcm(audio)->position >= asPcm(audio)->frames; }

}  // namespace

lmfAUDIO* lmfAudioOpenPCM(std::vector<int16_t> samples, int32_t rate, int32_t channels) {
    if (rate < 1 || rate > 384000 || channels < 1 || channels > 2) return nullptr;
    PcmDecoder* decoder = new PcmDecoder();
    decoder->read = pcmRead;
    decoder->length = pcmLength;
    decoder->rewind = pcmRewind;
    decoder->close = pcmClose;
    decoder->isEnd = pcmIsEnd;
    decoder->rate = rate;
    decoder->channels = channels;
    decoder->bits = 16;
    // The count is taken before the samples are moved; a trailing odd sample in stereo is not a
    // frame, so 5 samples over 2 channels give 2 frames.
    decoder->frames = static_cast<int64_t>(samples.size()) / channels;
    decoder->samples = std::move(samples);
    return decoder;
}
