// The RIFF/WAVE PCM decoder.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "res/fatal.h"
#include "sound/audio.h"

namespace {

constexpr int64_t kMaxFrameBytes = 65535;

constexpr uint32_t fourCc(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

struct WaveDecoder : lmfAUDIO {
    int32_t dataOffset = 0;
    int32_t loopOffset = 0;
    uint32_t loopFrame = 0;
    uint32_t totalFrames = 0;
    uint32_t position = 0;  // frame number of the next frame
    int32_t frameBytes = 0;
};

WaveDecoder* asWave(lmfAUDIO* audio) { return static_cast<WaveDecoder*>(audio); }

// True when the stream can deliver no more bytes: its window is empty and fill brings nothing.
bool streamExhausted(lmfSTREAM* stream) {
    if (stream->cursor < stream->windowEnd) return false;
    if (!stream->ops->fill || !stream->ops->fill(stream)) return true;
    return stream->cursor >= stream->windowEnd;
}

// Skips count bytes one by one. Once the stream is exhausted every further byte would read as the
// end byte, so the skip stops there with the same outcome.
void skipBytes(lmfSTREAM* stream, uint32_t count) {
    for (uint32_t skipped = 0; skipped < count; ++skipped) {
        if (streamExhausted(stream)) return;
        lmfStreamGetByte(stream);
    }
}

int32_t waveRead(lmfAUDIO* audio, void* destination, int32_t frames) {
    WaveDecoder* self = asWave(audio);
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    while (delivered < frames) {
        if (self->position >= self->totalFrames) {
            // An empty data chunk has nothing to loop over.
            if (!self->loop || self->totalFrames == 0) break;
            lmfStreamSeek(self->source, self->loopOffset);
            self->position = self->loopFrame;
            continue;
        }
        // At most INT32_MAX bytes a read.
        const uint32_t count = std::min({self->totalFrames - self->position, static_cast<uint32_t>(frames - delivered),
                                         static_cast<uint32_t>(INT32_MAX / self->frameBytes)});
        lmfStreamRead(self->source, out + static_cast<size_t>(delivered) * static_cast<size_t>(self->frameBytes),
                      static_cast<int32_t>(count) * self->frameBytes);
        self->position += count;
        delivered += static_cast<int32_t>(count);
    }
    return delivered;
}

int32_t waveLength(lmfAUDIO* audio) {
    return static_cast<int32_t>(std::min<uint32_t>(asWave(audio)->totalFrames, INT32_MAX));
}

void waveRewind(lmfAUDIO* audio) {
    WaveDecoder* self = asWave(audio);
    lmfStreamSeek(self->source, self->dataOffset);
    self->position = 0;
}

void waveClose(lmfAUDIO* audio) {
    lmfStreamRelease(audio->source);
    audio->source = nullptr;
}

bool waveIsEnd(lmfAUDIO* audio) { return asWave(audio)->position >= asWave(audio)->totalFrames; }

lmfAUDIO* fail(WaveDecoder* decoder, const char* text) {
    fatalError("%s", text);
    lmfAudioRelease(decoder);
    return nullptr;
}

}  // namespace

lmfAUDIO* lmfAudioOpenWAVE(lmfSTREAM* stream, bool loop) {
    WaveDecoder* decoder = new WaveDecoder();
    decoder->read = waveRead;
    decoder->length = waveLength;
    decoder->rewind = waveRewind;
    decoder->close = waveClose;
    decoder->isEnd = waveIsEnd;
    decoder->source = lmfStreamRetain(stream);
    decoder->loop = loop;

    if (lmfStreamGetLE32(stream) != fourCc("RIFF")) return fail(decoder, "lmfAudioOpenWAVE: not a RIFF/WAVE file");
    skipBytes(stream, 4);
    if (lmfStreamGetLE32(stream) != fourCc("WAVE")) return fail(decoder, "lmfAudioOpenWAVE: not a RIFF/WAVE file");

    if (lmfStreamGetLE32(stream) != fourCc("fmt ")) return fail(decoder, "lmfAudioOpenWAVE: no fmt chunk");
    const uint32_t formatSize = lmfStreamGetLE32(stream);
    if (formatSize < 16) return fail(decoder, "lmfAudioOpenWAVE: unrecognized WAVE format");
    if (lmfStreamGetLE16(stream) != 1) return fail(decoder, "lmfAudioOpenWAVE: not PCM format");
    decoder->channels = lmfStreamGetLE16(stream);
    decoder->rate = static_cast<int32_t>(lmfStreamGetLE32(stream));
    skipBytes(stream, 4 + 2);
    decoder->bits = lmfStreamGetLE16(stream);
    skipBytes(stream, formatSize - 16);
    // Both counts are 16-bit, so their product needs more than 32 signed bits. A frame of no bytes
    // would make every frame count meaningless, and one larger than the 16-bit block align can
    // describe is not a real PCM format (and would overflow the byte counts of the reads).
    const int64_t frameBytes = int64_t{decoder->bits} * decoder->channels / 8;
    if (frameBytes <= 0 || frameBytes > kMaxFrameBytes) return fail(decoder, "lmfAudioOpenWAVE: unrecognized WAVE format");
    decoder->frameBytes = static_cast<int32_t>(frameBytes);

    uint32_t chunk = lmfStreamGetLE32(stream);
    while (chunk != fourCc("data")) {
        if (streamExhausted(stream)) return fail(decoder, "lmfAudioOpenWAVE: no data chunk");
        skipBytes(stream, lmfStreamGetLE32(stream));
        chunk = lmfStreamGetLE32(stream);
    }
    const uint32_t dataSize = lmfStreamGetLE32(stream);
    decoder->totalFrames = dataSize / static_cast<uint32_t>(decoder->frameBytes);
    decoder->dataOffset = decoder->loopOffset = lmfStreamTell(stream);
    decoder->loopFrame = 0;
    decoder->position = 0;
    return decoder;
}
