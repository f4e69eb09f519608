// The movie decoding module over FFmpeg: demuxing, frame-exact seeking, video scaling and audio
// conversion. Built as its own shared object so that programs map FFmpeg only when a movie plays;
// its one export hands out the function table of platform/movie_module.h.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/movie.h"
#include "platform/movie_module.h"

namespace {

// Set by vn_movie_module; while null every trace line is dropped.
void (*traceSink)(const char* line) = nullptr;

void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debugTrace(const char* format, ...) {
    if (!traceSink) return;
    // Longer lines are cut to fit this buffer, vsnprintf always terminating them.
    char line[600];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    traceSink(line);
}

// Packets of video read ahead while audio is wanted; beyond this, audio waits for the video.
constexpr size_t kVideoQueueLimit = 600;
// How far before a target frame a seek lands at first, and how often it backs off further.
constexpr double kSeekBackOffSeconds = 1.0;
// Each failed attempt quadruples the back-off: 1, 4, 16, 64, 256 and then 1024 seconds before the
// target.
constexpr int kSeekAttempts = 6;

// Lets packets read by readPacket be freed automatically when dropped, and queued ones when the
// queue is cleared.
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// FFmpeg's own messages go to the trace, warnings and worse only.
void traceLibraryMessage(void*, int level, const char* format, va_list arguments) {
    // FFmpeg levels grow less severe as the number rises, so anything above AV_LOG_WARNING is
    // ignored.
    if (level > AV_LOG_WARNING) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    debugTrace("MovieDecoder: %s", text);
}

constexpr int64_t kEndOfFile = MovieDecoder::kEndOfFile;
constexpr int64_t kError = MovieDecoder::kError;

}  // namespace

// Per-movie decoding state. Video packets wait in videoQueue while audio is decoded on arrival
// into pcm, so takeAudio can run ahead of nextFrame; frame is scratch shared by both decoders and
// is left unreferenced after every use.
struct VnMovie {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* pending = nullptr;  // the video frame a seek stopped at, returned next
    bool hasPending = false;
    int64_t pendingNumber = 0;
    // -1 means no such stream; readPacket then drops its packets.
    int videoIndex = -1;
    int audioIndex = -1;
    AVRational videoBase{1, 1};
    AVRational audioBase{1, 1};
    // Kept when the stream gives no usable frame rate.
    double fps = 25;
    double videoStart = 0;  // seconds
    int32_t outWidth = 0;
    int32_t outHeight = 0;
    int32_t channels = 0;
    int32_t rate = 0;
    std::deque<PacketPtr> videoQueue;
    bool demuxEnded = false;
    // Set once the null flush packet has been sent to the video decoder.
    bool videoDrained = false;
    // Set after a seek: decoded frames are discarded until a key frame, since the frames they
    // depend on were dropped.
    bool waitForKey = false;
    // Number of the last frame returned, used to number frames that carry no timestamp.
    int64_t lastNumber = -1;
    double audioFrom = 0;  // seconds from videoStart: earlier audio is dropped
    int64_t audioNextSample = 0;  // running position when frames carry no timestamp
    std::vector<int16_t> pcm;
    // Samples of pcm already handed out; takeAudio compacts the buffer from time to time.
    size_t pcmRead = 0;

    // Runs on partially built state too, since openMovie's unique_ptr deletes it on any early
    // return; the FFmpeg release calls accept null members.
    ~VnMovie() {
        av_frame_free(&frame);
        av_frame_free(&pending);
        sws_freeContext(scaler);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }

    static bool isKeyFrame(const AVFrame* decoded) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
        if (decoded->flags & AV_FRAME_FLAG_KEY) return true;
#else
        if (decoded->key_frame) return true;
#endif
        // An intra-coded picture counts as a key frame even without the flag.
        return decoded->pict_type == AV_PICTURE_TYPE_I;
    }

    // The frame's number from its timestamp; -1 when it has none.
    int64_t frameNumber(int64_t timestamp) const {
        if (timestamp == AV_NOPTS_VALUE) return -1;
        // Example: timestamp 3600 with base 1/90000 is 0.04 s; with videoStart 0 and 25 fps that
        // is frame 1.
        return std::llround((timestamp * av_q2d(videoBase) - videoStart) * fps);
    }

    void appendAudio(const AVFrame* decoded) {
        // Upper bound on the samples the resampler can emit for this input, including any it
        // buffered earlier.
        const int32_t capacity = swr_get_out_samples(resampler, decoded->nb_samples);
        if (capacity <= 0) return;
        std::vector<int16_t> converted(static_cast<size_t>(capacity) * channels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        const int got = swr_convert(resampler, out, capacity, const_cast<const uint8_t**>(decoded->extended_data),
                                    decoded->nb_samples);
        if (got <= 0) return;
        // Sample position of the frame's start, relative to the video's first frame.
        int64_t first = audioNextSample;
        // Without a timestamp the frame is taken to follow the previous one directly.
        if (decoded->best_effort_timestamp != AV_NOPTS_VALUE)
            first = std::llround((decoded->best_effort_timestamp * av_q2d(audioBase) - videoStart) * rate);
        audioNextSample = first + got;
        const int64_t from = std::llround(audioFrom * rate);
        int64_t skip = from - first;
        // Audio before audioFrom is trimmed: at 44100 Hz with audioFrom 2.0, from is 88200, so a
        // frame starting at 88000 with 1152 samples skips 200 and keeps 952; a frame ending before
        // 88200 is dropped whole.
        if (skip >= got) return;
        if (skip < 0) skip = 0;
        pcm.insert(pcm.end(), converted.begin() + skip * channels, converted.begin() + static_cast<int64_t>(got) * channels);
    }

    void decodeAudio(const AVPacket* packet) {
        // A packet the decoder refuses is dropped; every frame it yields is converted before the
        // next packet is sent.
        if (avcodec_send_packet(audio, packet) < 0) return;
        while (avcodec_receive_frame(audio, frame) == 0) {
            appendAudio(frame);
            av_frame_unref(frame);
        }
    }

    // Reads one packet: video is queued, audio decoded. False at the end of the data.
    bool readPacket() {
        if (demuxEnded) return false;
        PacketPtr packet(av_packet_alloc());
        if (!packet || av_read_frame(format, packet.get()) < 0) {
            demuxEnded = true;
            return false;
        }
        // Packets of other streams, and audio packets when no audio decoder is open, are freed
        // here by PacketPtr.
        if (packet->stream_index == videoIndex) videoQueue.push_back(std::move(packet));
        else if (packet->stream_index == audioIndex && audio) decodeAudio(packet.get());
        return true;
    }

    // The next decoded video frame into `frame`; its number, kEndOfFile or kError.
    int64_t decodeVideo() {
        for (;;) {
            // Receiving comes first; only EAGAIN leads on to feeding input below.
            const int received = avcodec_receive_frame(video, frame);
            if (received == 0) {
                if (waitForKey && !isKeyFrame(frame)) {
                    av_frame_unref(frame);
                    continue;
                }
                waitForKey = false;
                const int64_t number = frameNumber(frame->best_effort_timestamp);
                // A frame without a timestamp is numbered one after the last; right after a seek
                // lastNumber is -1, so it becomes 0.
                lastNumber = number >= 0 ? number : lastNumber + 1;
                return lastNumber;
            }
            if (received == AVERROR_EOF) return kEndOfFile;
            if (received != AVERROR(EAGAIN)) return kError;
            // The packet read may be audio, which leaves the queue empty and loops back to reading
            // another.
            if (videoQueue.empty() && readPacket()) continue;
            if (!videoQueue.empty()) {
                const int sent = avcodec_send_packet(video, videoQueue.front().get());
                videoQueue.pop_front();
                // A damaged packet is skipped, as players do; anything else ends the movie.
                if (sent < 0 && sent != AVERROR_INVALIDDATA) return kError;
                continue;
            }
            if (videoDrained) return kEndOfFile;
            // No packets remain: a null packet puts the decoder into draining, after which it
            // yields its buffered frames and then AVERROR_EOF.
            avcodec_send_packet(video, nullptr);
            videoDrained = true;
        }
    }

    void convert(const AVFrame* source, uint8_t* pixels, int32_t stride) {
        // The cached context is reused as long as the source size and format stay the same.
        scaler = sws_getCachedContext(scaler, source->width, source->height, static_cast<AVPixelFormat>(source->format),
                                      outWidth, outHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return;
        // Rows bottom-up: start at the last line and walk backwards.
        uint8_t* destination[4] = {pixels + static_cast<ptrdiff_t>(outHeight - 1) * stride, nullptr, nullptr, nullptr};
        // Example: height 480 and stride 1920 start at byte 479 * 1920 and move back 1920 bytes
        // per row.
        int destinationStride[4] = {-stride, 0, 0, 0};
        sws_scale(scaler, source->data, source->linesize, 0, source->height, destination, destinationStride);
    }

    // Everything decoded or queued before the seek is dropped; audio is kept only from fromSeconds
    // on, matching the frame the seek looks for.
    void resetAfterSeek(double fromSeconds) {
        avcodec_flush_buffers(video);
        if (audio) avcodec_flush_buffers(audio);
        videoQueue.clear();
        pcm.clear();
        pcmRead = 0;
        demuxEnded = false;
        videoDrained = false;
        waitForKey = true;
        hasPending = false;
        lastNumber = -1;
        audioFrom = fromSeconds;
        audioNextSample = std::llround(fromSeconds * rate);
    }
};

namespace {

VnMovie* openMovie(const char* path, int32_t width, int32_t height) {
    // Routes FFmpeg's process-wide log to the trace once, on the first open.
    static const bool logRouted = [] {
        av_log_set_callback(traceLibraryMessage);
        return true;
    }();
    (void)logRouted;
    // Owned by unique_ptr until the end, so each early return below frees the partial state.
    auto state = std::make_unique<VnMovie>();
    state->outWidth = width;
    state->outHeight = height;
    if (avformat_open_input(&state->format, path, nullptr, nullptr) < 0) {
        debugTrace("MovieDecoder: cannot open %s", path);
        return nullptr;
    }
    if (avformat_find_stream_info(state->format, nullptr) < 0) return nullptr;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    state->videoIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
    if (state->videoIndex < 0 || !videoCodec) {
        debugTrace("MovieDecoder: %s has no video it can decode", path);
        return nullptr;
    }
    AVStream* videoStream = state->format->streams[state->videoIndex];
    state->video = avcodec_alloc_context3(videoCodec);
    if (!state->video || avcodec_parameters_to_context(state->video, videoStream->codecpar) < 0 ||
        avcodec_open2(state->video, videoCodec, nullptr) < 0)
        return nullptr;
    state->videoBase = videoStream->time_base;
    AVRational rate = videoStream->avg_frame_rate;
    // Falls back from the average to the base frame rate, and keeps the default 25 when neither is
    // valid.
    if (rate.num <= 0 || rate.den <= 0) rate = videoStream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) state->fps = av_q2d(rate);
    state->videoStart = videoStream->start_time != AV_NOPTS_VALUE ? videoStream->start_time * av_q2d(state->videoBase) : 0;

    // Passing the video index asks for the audio stream related to that video.
    state->audioIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, state->videoIndex, &audioCodec, 0);
    if (state->audioIndex >= 0 && audioCodec) {
        AVStream* audioStream = state->format->streams[state->audioIndex];
        AVCodecContext* audio = avcodec_alloc_context3(audioCodec);
        if (audio && avcodec_parameters_to_context(audio, audioStream->codecpar) >= 0 &&
            avcodec_open2(audio, audioCodec, nullptr) >= 0 && audio->sample_rate > 0) {
            state->audio = audio;
            state->audioBase = audioStream->time_base;
            state->rate = audio->sample_rate;
            // Sources with more than two channels are mixed down to stereo by the resampler.
            state->channels = audio->ch_layout.nb_channels >= 2 ? 2 : 1;
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, state->channels);
            if (swr_alloc_set_opts2(&state->resampler, &outLayout, AV_SAMPLE_FMT_S16, state->rate, &audio->ch_layout,
                                    audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
                swr_init(state->resampler) < 0) {
                swr_free(&state->resampler);
                avcodec_free_context(&state->audio);
            }
        } else {
            avcodec_free_context(&audio);
        }
        // Keeps readPacket from decoding packets of an audio stream that has no decoder.
        if (!state->audio) state->audioIndex = -1;
    } else {
        state->audioIndex = -1;
    }
    state->frame = av_frame_alloc();
    state->pending = av_frame_alloc();
    if (!state->frame || !state->pending) return nullptr;
    return state.release();
}

void closeMovie(VnMovie* movie) { delete movie; }
double frameRate(const VnMovie* movie) { return movie->fps; }
int32_t hasAudio(const VnMovie* movie) { return movie->audio != nullptr; }
int32_t audioRate(const VnMovie* movie) { return movie->rate; }
int32_t audioChannels(const VnMovie* movie) { return movie->channels; }

// Seeks to a key frame before the target and decodes forward to it. Example at 25 fps: frame 250
// is 10 s, tried from 9 s, then 6 s, then, since 10 - 16 is negative, from the start of the file.
int32_t seekToFrame(VnMovie* movie, int64_t target) {
    VnMovie& s = *movie;
    if (target < 0) return false;
    const double targetSeconds = target / s.fps;
    double backOff = target > 0 ? kSeekBackOffSeconds : 0;
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt, backOff *= 4) {
        const double seconds = targetSeconds - backOff;
        bool seeked = false;
        if (seconds > 0) {
            const int64_t timestamp = std::llround((s.videoStart + seconds) / av_q2d(s.videoBase));
            seeked = av_seek_frame(s.format, s.videoIndex, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
        }
        // From the very start: back to the first byte.
        if (!seeked && av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE) < 0 &&
            avformat_seek_file(s.format, -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        s.resetAfterSeek(targetSeconds);
        const bool fromStart = seconds <= 0;
        for (;;) {
            const int64_t number = s.decodeVideo();
            if (number == kEndOfFile || number == kError) return false;
            // From the start, a target of 0 also accepts the first frame when its number is above
            // 0, so a file whose first timestamp is late still seeks to its beginning.
            if (number == target || (fromStart && number > target && target == 0)) {
                av_frame_unref(s.pending);
                // The found frame is parked in pending and returned by the next nextFrame,
                // numbered as the target.
                av_frame_move_ref(s.pending, s.frame);
                s.hasPending = true;
                s.pendingNumber = target;
                return true;
            }
            av_frame_unref(s.frame);
            // The key frame landed after the target, so decoding forward cannot reach it.
            if (number > target) break;  // landed after the target: back off further
        }
        // Already decoding from the start: backing off further would change nothing.
        if (fromStart) return false;
    }
    return false;
}

int64_t nextFrame(VnMovie* movie, uint8_t* pixels, int32_t stride) {
    VnMovie& s = *movie;
    if (s.hasPending) {
        s.hasPending = false;
        // Without pixels the frame is still consumed and its number returned, which skips it.
        if (pixels) s.convert(s.pending, pixels, stride);
        av_frame_unref(s.pending);
        return s.pendingNumber;
    }
    const int64_t number = s.decodeVideo();
    if (number >= 0 && pixels) s.convert(s.frame, pixels, stride);
    av_frame_unref(s.frame);
    return number;
}

int32_t takeAudio(VnMovie* movie, int16_t* out, int32_t frames) {
    VnMovie& s = *movie;
    if (!s.audio || frames <= 0) return 0;
    const size_t wanted = static_cast<size_t>(frames) * s.channels;
    // Reading stops once enough PCM is pending, the data ends, or kVideoQueueLimit video packets
    // wait, so audio never buffers an unbounded amount of video.
    while (s.pcm.size() - s.pcmRead < wanted && s.videoQueue.size() < kVideoQueueLimit && s.readPacket()) {
    }
    const size_t available = std::min(wanted, s.pcm.size() - s.pcmRead);
    std::copy(s.pcm.begin() + s.pcmRead, s.pcm.begin() + s.pcmRead + available, out);
    s.pcmRead += available;
    // Compacts pcm once more than 65536 samples have been consumed and they make up over half the
    // buffer, keeping the cost of erase spread out.
    if (s.pcmRead > (1u << 16) && s.pcmRead * 2 > s.pcm.size()) {
        s.pcm.erase(s.pcm.begin(), s.pcm.begin() + s.pcmRead);
        s.pcmRead = 0;
    }
    // Samples are interleaved, so dividing by channels gives sample frames.
    return static_cast<int32_t>(available / s.channels);
}

// Aggregate initialisation is positional: the entries must follow the member order of
// VnMovieModule.
constexpr VnMovieModule kModule = {
    VN_MOVIE_MODULE_VERSION, openMovie, closeMovie, frameRate, hasAudio, audioRate, audioChannels,
    seekToFrame, nextFrame, takeAudio,
};

}  // namespace

// C linkage and default visibility let loadMovieModule find this by its plain name with dlsym; a
// mismatched version gets null and leaves the trace sink unset.
extern "C" __attribute__((visibility("default"))) const VnMovieModule* vn_movie_module(uint32_t version,
                                                                                      void (*trace)(const char* line)) {
    if (version != VN_MOVIE_MODULE_VERSION) return nullptr;
    traceSink = trace;
    return &kModule;
}
