// The decoder record's reference counting and format helper.
#include "sound/audio.h"

// Takes no null check, unlike lmfAudioRelease below, so the caller must pass a live record.
lmfAUDIO* lmfAudioRetain(lmfAUDIO* audio) {
    ++audio->references;
    return audio;
}

int32_t lmfAudioRelease(lmfAUDIO* audio) {
    if (!audio) return 0;
    const int32_t remaining = --audio->references;
    if (remaining > 0) return remaining;
    // The decoder's own close runs first, while its derived fields still exist; then delete frees
    // the whole record.
    if (audio->close) audio->close(audio);
    delete audio;
    return 0;
}

int32_t lmfAudioFormat(const lmfAUDIO* audio, int32_t* rate, int32_t* channels, int32_t* bits) {
    if (rate) *rate = audio->rate;
    if (channels) *channels = audio->channels;
    if (bits) *bits = audio->bits;
    // The product is taken in 64 bits; 16 bits with 2 channels gives 4 bytes a frame.
    return static_cast<int32_t>(int64_t{audio->bits} * audio->channels / 8);
}
