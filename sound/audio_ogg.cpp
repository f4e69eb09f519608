// The Ogg Vorbis decoder over libogg and libvorbis, with its PCM queue and the loop point.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/audio.h"

namespace {

constexpr int32_t kReadBytes = 4096;            // the source is read this much at a time
constexpr int32_t kResumeBackOff = 16384;       // how far before the latest read a resume starts
constexpr int32_t kPassSamples = 4096;          // samples handed over per batch at most
constexpr size_t kQueueGrowth = 4096;           // samples the queue grows by
constexpr int kLoopCommentLimit = 64;           // the loop comment must be shorter than this
constexpr char kLoopComment[] = "COMMENT=loop=";
constexpr size_t kLoopCommentPrefix = sizeof kLoopComment - 1;

struct OggDecoder : lmfAUDIO {
    int32_t resumeOffset = 0;        // 0 while not yet known
    int64_t loopStart = 0;           // 0: loop to the beginning
    long loopPage = 0;
    int32_t totalFrames = 0;         // 0 for a looping decoder
    int64_t loopSkip = 0;
    int64_t pendingSkip = 0;
    int32_t chunkOffset = 0;
    int64_t framesBeforeLoopPage = 0;
    int64_t decoded = 0;
    int64_t pageStart = 0;
    ogg_sync_state sync{};
    ogg_stream_state streamState{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool end = false;
    int32_t framesPerPass = 0;
    std::vector<int16_t> queue;      // capacity is queue.size(); fill and read index below
    size_t queueFill = 0;
    size_t queueRead = 0;
    // What has been initialised, so a failed open cleans up exactly that.
    bool syncReady = false, streamReady = false, infoReady = false, dspReady = false, blockReady = false;
};

OggDecoder* asOgg(lmfAUDIO* audio) { return static_cast<OggDecoder*>(audio); }

// Reads up to 4096 bytes of the source into the sync state; returns the bytes that came.
int32_t readChunk(OggDecoder* self) {
    char* buffer = ogg_sync_buffer(&self->sync, kReadBytes);
    if (!buffer) return 0;
    const int32_t got = std::max(0, lmfStreamRead(self->source, buffer, kReadBytes));
    ogg_sync_wrote(&self->sync, got);
    return got;
}

// Takes the next complete page, reading more of the source as needed; false when it runs dry.
bool nextPage(OggDecoder* self) {
    for (;;) {
        const int result = ogg_sync_pageout(&self->sync, &self->page);
        if (result > 0) return true;
        if (result < 0) continue;  // bytes skipped while looking for a page
        if (readChunk(self) == 0) return false;
    }
}

inline int16_t toSample(float value) {
    float scaled = value * 32767.0f;
    scaled = scaled < 32767.0f ? scaled : 32767.0f;  // also turns NaN into full scale
    scaled = scaled > -32768.0f ? scaled : -32768.0f;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

// Appends frames [first, last) of a synthesis batch to the queue, interleaved.
void appendFrames(OggDecoder* self, float** pcm, int first, int last) {
    const size_t channels = static_cast<size_t>(self->channels);
    const size_t needed = self->queueFill + channels * static_cast<size_t>(last - first);
    if (needed > self->queue.size()) {
        size_t capacity = self->queue.size();
        while (capacity < needed) capacity += kQueueGrowth;
        self->queue.resize(capacity);
    }
    int16_t* out = self->queue.data() + self->queueFill;
    const int count = last - first;
    if (channels == 2) {
        const float* left = pcm[0] + first;
        const float* right = pcm[1] + first;
        for (int i = 0; i < count; ++i) {
            out[2 * i] = toSample(left[i]);
            out[2 * i + 1] = toSample(right[i]);
        }
    } else {
        for (size_t channel = 0; channel < channels; ++channel) {
            const float* samples = pcm[channel] + first;
            for (int i = 0; i < count; ++i) out[static_cast<size_t>(i) * channels + channel] = toSample(samples[i]);
        }
    }
    self->queueFill = needed;
}

// Handles every batch the synthesis state offers after one packet.
void drainSynthesis(OggDecoder* self) {
    float** pcm = nullptr;
    int available;
    while ((available = vorbis_synthesis_pcmout(&self->dsp, &pcm)) > 0) {
        const int take = std::min(available, self->framesPerPass);
        const long pageNumber = self->streamState.pageno;
        // The first pass notes where to come back to for the loop point.
        if (self->loopStart != 0 && self->resumeOffset == 0 && self->decoded < self->loopStart &&
            self->loopStart < self->decoded + take) {
            self->loopPage = pageNumber;
            self->resumeOffset = self->chunkOffset;
            self->framesBeforeLoopPage = self->pageStart;
            self->loopSkip = self->loopStart - self->pageStart;
        }
        // After a resume, pages before the loop page only bring the synthesis state up to date.
        if (self->pendingSkip != 0 && pageNumber < self->loopPage) {
            vorbis_synthesis_read(&self->dsp, take);
            continue;
        }
        self->decoded += take;
        int drop = 0;
        if (self->pendingSkip != 0) {
            if (self->pendingSkip > take) {
                self->pendingSkip -= take;
                vorbis_synthesis_read(&self->dsp, take);
                continue;
            }
            drop = static_cast<int>(self->pendingSkip);
            self->pendingSkip = 0;
        }
        appendFrames(self, pcm, drop, take);
        vorbis_synthesis_read(&self->dsp, take);
    }
}

int32_t deliver(OggDecoder* self, void* destination, int32_t frames) {
    const size_t channels = static_cast<size_t>(self->channels);
    const size_t available = (self->queueFill - self->queueRead) / channels;
    const size_t count = std::min(static_cast<size_t>(std::max(frames, 0)), available);
    if (count == 0) return 0;
    std::memcpy(destination, self->queue.data() + self->queueRead, count * channels * sizeof(int16_t));
    self->queueRead += count * channels;
    return static_cast<int32_t>(count);
}

void resetPosition(OggDecoder* self, int32_t offset) {
    ogg_sync_reset(&self->sync);
    ogg_stream_reset(&self->streamState);
    lmfStreamSeek(self->source, offset);
    // Restarting the synthesis keeps the last block of the previous pass out of the first
    // resumed one, so a loop to the beginning joins without a click.
    vorbis_synthesis_restart(&self->dsp);
}

int32_t oggRead(lmfAUDIO* audio, void* destination, int32_t frames) {
    OggDecoder* self = asOgg(audio);
    if (self->queueRead < self->queueFill) return deliver(self, destination, frames);
    self->queueFill = self->queueRead = 0;

    if (self->end && self->loop) {
        resetPosition(self, self->resumeOffset);
        self->decoded = self->framesBeforeLoopPage;
        self->end = false;
        if (self->loopStart != 0) self->pendingSkip = self->loopSkip;
    }
    if (self->end) return deliver(self, destination, frames);

    for (;;) {
        const int result = ogg_sync_pageout(&self->sync, &self->page);
        if (result > 0) {
            ogg_stream_pagein(&self->streamState, &self->page);
            self->pageStart = self->decoded;
            for (;;) {
                const int packetResult = ogg_stream_packetout(&self->streamState, &self->packet);
                if (packetResult == 0) break;
                if (packetResult < 0) continue;
                // Header packets met again after a rewind are not audio and are passed over.
                if (vorbis_synthesis(&self->block, &self->packet) == 0) vorbis_synthesis_blockin(&self->dsp, &self->block);
                drainSynthesis(self);
            }
            if (ogg_page_eos(&self->page)) self->end = true;
            if (self->end) break;
            continue;
        }
        if (result < 0) {
            if (self->end) break;
            continue;
        }
        // Need data.
        if (self->queueFill > 0 || self->end) break;
        self->chunkOffset = std::max(0, lmfStreamTell(self->source) - kResumeBackOff);
        if (readChunk(self) == 0) self->end = true;
        if (self->end) break;
    }
    return deliver(self, destination, frames);
}

int32_t oggLength(lmfAUDIO* audio) { return asOgg(audio)->totalFrames; }

bool oggIsEnd(lmfAUDIO* audio) {
    const OggDecoder* self = asOgg(audio);
    return self->end && !self->loop && self->queueRead >= self->queueFill;
}

void oggRewind(lmfAUDIO* audio) {
    OggDecoder* self = asOgg(audio);
    resetPosition(self, 0);
    self->queueFill = self->queueRead = 0;
    self->decoded = 0;
    self->end = false;
}

void oggClose(lmfAUDIO* audio) {
    OggDecoder* self = asOgg(audio);
    self->queue.clear();
    self->queue.shrink_to_fit();
    if (self->streamReady) ogg_stream_clear(&self->streamState);
    if (self->blockReady) vorbis_block_clear(&self->block);
    if (self->dspReady) vorbis_dsp_clear(&self->dsp);
    if (self->infoReady) {
        vorbis_comment_clear(&self->comment);
        vorbis_info_clear(&self->info);
    }
    if (self->syncReady) ogg_sync_clear(&self->sync);
    self->streamReady = self->blockReady = self->dspReady = self->infoReady = self->syncReady = false;
    lmfStreamRelease(self->source);
    self->source = nullptr;
}

// The loop point of the first user comment, or 0.
int64_t loopPointFromComment(const vorbis_comment& comment) {
    if (comment.comments < 1 || !comment.user_comments || !comment.user_comments[0]) return 0;
    if (!comment.comment_lengths || comment.comment_lengths[0] >= kLoopCommentLimit) return 0;
    const char* text = comment.user_comments[0];
    if (static_cast<size_t>(comment.comment_lengths[0]) < kLoopCommentPrefix) return 0;
    if (std::strncmp(text, kLoopComment, kLoopCommentPrefix) != 0) return 0;
    const long value = std::strtol(text + kLoopCommentPrefix, nullptr, 10);
    return std::clamp<long>(value, INT32_MIN, INT32_MAX);
}

lmfAUDIO* failOpen(OggDecoder* decoder) {
    lmfAudioRelease(decoder);
    return nullptr;
}

}  // namespace

lmfAUDIO* lmfAudioOpenOGG(lmfSTREAM* stream, bool loop) {
    OggDecoder* decoder = new OggDecoder();
    decoder->read = oggRead;
    decoder->length = oggLength;
    decoder->rewind = oggRewind;
    decoder->close = oggClose;
    decoder->isEnd = oggIsEnd;
    decoder->source = lmfStreamRetain(stream);
    decoder->loop = loop;

    ogg_sync_init(&decoder->sync);
    decoder->syncReady = true;
    readChunk(decoder);
    if (ogg_sync_pageout(&decoder->sync, &decoder->page) != 1) return failOpen(decoder);

    ogg_stream_init(&decoder->streamState, ogg_page_serialno(&decoder->page));
    decoder->streamReady = true;
    vorbis_info_init(&decoder->info);
    vorbis_comment_init(&decoder->comment);
    decoder->infoReady = true;
    if (ogg_stream_pagein(&decoder->streamState, &decoder->page) < 0) return failOpen(decoder);
    if (ogg_stream_packetout(&decoder->streamState, &decoder->packet) != 1) return failOpen(decoder);
    if (vorbis_synthesis_headerin(&decoder->info, &decoder->comment, &decoder->packet) < 0) return failOpen(decoder);
    decoder->rate = static_cast<int32_t>(decoder->info.rate);
    decoder->channels = decoder->info.channels;
    decoder->bits = 16;

    for (int headers = 0; headers < 2;) {
        if (!nextPage(decoder)) return failOpen(decoder);
        ogg_stream_pagein(&decoder->streamState, &decoder->page);
        while (headers < 2) {
            const int result = ogg_stream_packetout(&decoder->streamState, &decoder->packet);
            if (result == 0) break;
            if (result < 0) return failOpen(decoder);
            if (vorbis_synthesis_headerin(&decoder->info, &decoder->comment, &decoder->packet) < 0) return failOpen(decoder);
            ++headers;
        }
    }

    decoder->resumeOffset = 0;
    decoder->loopStart = loopPointFromComment(decoder->comment);
    if (decoder->channels < 1 || decoder->rate < 1) return failOpen(decoder);
    decoder->framesPerPass = std::max(1, kPassSamples / decoder->channels);
    if (vorbis_synthesis_init(&decoder->dsp, &decoder->info) != 0) return failOpen(decoder);
    decoder->dspReady = true;
    if (vorbis_block_init(&decoder->dsp, &decoder->block) != 0) return failOpen(decoder);
    decoder->blockReady = true;

    if (loop) return decoder;

    for (;;) {
        if (!nextPage(decoder)) return failOpen(decoder);
        if (ogg_page_eos(&decoder->page)) {
            const ogg_int64_t granule = ogg_page_granulepos(&decoder->page);
            decoder->totalFrames = static_cast<int32_t>(std::clamp<ogg_int64_t>(granule, 0, INT32_MAX));
            break;
        }
    }
    ogg_sync_reset(&decoder->sync);
    ogg_stream_reset(&decoder->streamState);
    lmfStreamSeek(decoder->source, 0);
    decoder->end = false;
    return decoder;
}
