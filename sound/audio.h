// lmfAUDIO: decoders that turn a byte stream into interleaved 16-bit PCM frames on request.
#pragma once

#include <cstdint>
#include <vector>

#include "res/stream.h"

// A decoder record: a table of operations, the common fields, then the concrete decoder's own
// fields (in a derived record). One reference-counted record per decoder instance.
struct lmfAUDIO {
    int32_t (*read)(lmfAUDIO* audio, void* destination, int32_t frames) = nullptr;
    int32_t (*length)(lmfAUDIO* audio) = nullptr;
    void (*rewind)(lmfAUDIO* audio) = nullptr;
    void (*close)(lmfAUDIO* audio) = nullptr;
    bool (*isEnd)(lmfAUDIO* audio) = nullptr;
    int32_t references = 1;
    int32_t preferredFrames = 0;  // 0: no preference
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    lmfSTREAM* source = nullptr;  // one reference
    bool loop = false;

    lmfAUDIO() = default;
    lmfAUDIO(const lmfAUDIO&) = delete;
    lmfAUDIO& operator=(const lmfAUDIO&) = delete;
    virtual ~lmfAUDIO() = default;
};

// Opens a RIFF/WAVE PCM file. Format errors are fatal ("lmfAudioOpenWAVE: ..."); null only when
// fatalError returns (continue mode). Takes its own reference on the stream.
lmfAUDIO* lmfAudioOpenWAVE(lmfSTREAM* stream, bool loop);
// Opens an Ogg Vorbis file; null (silently) when the file is not usable. A looping decoder resumes
// at the frame named by a first comment "COMMENT=loop=N", else at frame 0, and never ends.
lmfAUDIO* lmfAudioOpenOGG(lmfSTREAM* stream, bool loop);

// A decoder over 16-bit PCM held in memory (samples interleaved over the channels), never
// looping. Null for a rate outside 1..384000 or a channel count other than 1 or 2.
lmfAUDIO* lmfAudioOpenPCM(std::vector<int16_t> samples, int32_t rate, int32_t channels);

lmfAUDIO* lmfAudioRetain(lmfAUDIO* audio);
// Drops one reference; the last one closes the decoder and frees the record. Returns what remains.
int32_t lmfAudioRelease(lmfAUDIO* audio);
// Copies the format out; returns the bytes of one frame (bits x channels / 8).
int32_t lmfAudioFormat(const lmfAUDIO* audio, int32_t* rate, int32_t* channels, int32_t* bits);

inline int32_t lmfAudioRead(lmfAUDIO* audio, void* destination, int32_t frames) {
    return audio->read(audio, destination, frames);
}
inline int32_t lmfAudioLength(lmfAUDIO* audio) { return audio->length(audio); }
inline void lmfAudioRewind(lmfAUDIO* audio) { audio->rewind(audio); }
inline bool lmfAudioIsEnd(lmfAUDIO* audio) { return audio->isEnd(audio); }
