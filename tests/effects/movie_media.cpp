// Test movie encoder and the reader of the frame numbers it draws.
#include "movie_media.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Seven-segment digits: bits a b c d e f g.
constexpr uint8_t kSegments[10] = {0x7E, 0x30, 0x6D, 0x79, 0x33, 0x5B, 0x5F, 0x70, 0x7F, 0x7B};

// Fills the half-open box [x0, x1) × [y0, y1) of the luma plane only, clipped to the frame. A box
// wholly to the right of the frame fills nothing, because its width clamps to 0.
void fillRect(AVFrame* frame, int x0, int y0, int x1, int y1, uint8_t luma) {
    for (int y = std::max(0, y0); y < std::min(frame->height, y1); ++y)
        std::memset(frame->data[0] + y * frame->linesize[0] + std::max(0, x0), luma,
                    static_cast<size_t>(std::max(0, std::min(frame->width, x1) - std::max(0, x0))));
}

// Draws number as a 13-column bar code in the upper half, with the most significant bit in the
// left column, and as four seven-segment digits below it.
void drawPicture(AVFrame* frame, int32_t number) {
    const int w = frame->width, h = frame->height;
    // Luma 16 and chroma 128 give a black, colourless frame in the video range. The chroma planes
    // are half width and half height in 4:2:0.
    for (int y = 0; y < h; ++y) std::memset(frame->data[0] + y * frame->linesize[0], 16, w);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < h / 2; ++y) std::memset(frame->data[plane] + y * frame->linesize[plane], 128, w / 2);
    // At the default width of 208, each column is 208 / 13 = 16 pixels. For number 5 (binary 101),
    // only columns 10 and 12 turn white, covering x 160 to 175 and 192 to 207.
    for (int bit = 0; bit < kFrameCodeBits; ++bit)
        if (number >> (kFrameCodeBits - 1 - bit) & 1)
            fillRect(frame, bit * w / kFrameCodeBits, 0, (bit + 1) * w / kFrameCodeBits, h / 2, 235);
    // Four digits in the lower half.
    const int cell = w / 4, thick = std::max(2, h / 40);
    // With height 128: top = 64 + 10 = 74, bottom = 128 - 10 = 118, middle = 96, and thick =
    // max(2, 3) = 3.
    const int top = h / 2 + h / 12, bottom = h - h / 12, middle = (top + bottom) / 2;
    for (int d = 0; d < 4; ++d) {
        int value = number;
        // Digit d divides by ten 3 - d times, so d = 0 is the thousands digit. For 1234 and d = 1,
        // the value becomes 12 and the digit is 2.
        for (int k = 3; k > d; --k) value /= 10;
        // Segment bits, from high to low: 0x40 top, 0x20 upper right, 0x10 lower right, 0x08
        // bottom, 0x04 lower left, 0x02 upper left, 0x01 middle bar.
        const uint8_t s = kSegments[value % 10];
        const int left = d * cell + cell / 5, right = (d + 1) * cell - cell / 5;
        if (s & 0x40) fillRect(frame, left, top, right, top + thick, 235);
        if (s & 0x20) fillRect(frame, right - thick, top, right, middle, 235);
        if (s & 0x10) fillRect(frame, right - thick, middle, right, bottom, 235);
        if (s & 0x08) fillRect(frame, left, bottom - thick, right, bottom, 235);
        if (s & 0x04) fillRect(frame, left, middle, left + thick, bottom, 235);
        if (s & 0x02) fillRect(frame, left, top, left + thick, middle, 235);
        // The middle bar straddles middle: with thick 3 it covers rows 95 to 97.
        if (s & 0x01) fillRect(frame, left, middle - thick / 2, right, middle + thick - thick / 2, 235);
    }
}

// The codec context is freed on scope exit; the stream itself belongs to the format context.
struct Encoder {
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&context); }
};

// Sends one frame, or nullptr to flush, then writes every packet the encoder has ready, rescaled
// from the codec time base to the stream time base. It succeeds when the encoder asks for more
// input (EAGAIN) or is fully flushed (EOF); any other result fails.
bool drain(AVFormatContext* format, Encoder& encoder, const AVFrame* frame) {
    if (avcodec_send_frame(encoder.context, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    int result;
    while ((result = avcodec_receive_packet(encoder.context, packet)) == 0) {
        av_packet_rescale_ts(packet, encoder.context->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        if (av_interleaved_write_frame(format, packet) < 0) {
            av_packet_free(&packet);
            return false;
        }
    }
    av_packet_free(&packet);
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

}  // namespace

bool writeTestMovie(const std::string& path, const TestMovieShape& shape, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // The muxer reports every audio packet of a small test movie as a buffer underflow.
    const int previousLevel = av_log_get_level();
    // LevelRestore puts the previous log level back on every return below.
    av_log_set_level(AV_LOG_FATAL);
    struct LevelRestore {
        int level;
        ~LevelRestore() { av_log_set_level(level); }
    } restore{previousLevel};
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mpeg", path.c_str()) < 0) return fail("no mpeg muxer");
    // The guard closes the file if it was opened and frees the context on every return, including
    // the failures after avio_open.
    struct FormatGuard {
        AVFormatContext* format;
        ~FormatGuard() {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    } guard{format};

    Encoder video;
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!videoCodec) return fail("no MPEG-1 encoder");
    video.stream = avformat_new_stream(format, nullptr);
    video.context = avcodec_alloc_context3(videoCodec);
    video.context->width = shape.width;
    video.context->height = shape.height;
    // A time base of 1 / fps makes a picture's pts count pictures, so pts = i below.
    video.context->time_base = AVRational{1, shape.fps};
    video.context->framerate = AVRational{shape.fps, 1};
    video.context->pix_fmt = AV_PIX_FMT_YUV420P;
    video.context->gop_size = shape.gopSize;
    video.context->max_b_frames = 0;
    // The QSCALE flag with global_quality = FF_QP2LAMBDA × quantiser asks for a fixed quantiser
    // instead of a bit rate.
    video.context->flags |= AV_CODEC_FLAG_QSCALE;
    video.context->global_quality = FF_QP2LAMBDA * shape.quantiser;
    if (avcodec_open2(video.context, videoCodec, nullptr) < 0) return fail("MPEG-1 encoder refused the settings");
    avcodec_parameters_from_context(video.stream->codecpar, video.context);
    // The muxer may change the stream time base when it writes the header, which is why drain
    // rescales each packet.
    video.stream->time_base = video.context->time_base;

    Encoder audio;
    if (shape.audio) {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        if (!audioCodec) return fail("no MP2 encoder");
        audio.stream = avformat_new_stream(format, nullptr);
        audio.context = avcodec_alloc_context3(audioCodec);
        audio.context->sample_rate = shape.sampleRate;
        audio.context->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio.context->ch_layout, shape.channels);
        audio.context->bit_rate = shape.audioBitRate;
        // Audio pts counts samples, so sound->pts below is samplesDone.
        audio.context->time_base = AVRational{1, shape.sampleRate};
        if (avcodec_open2(audio.context, audioCodec, nullptr) < 0) return fail("MP2 encoder refused the settings");
        avcodec_parameters_from_context(audio.stream->codecpar, audio.context);
        audio.stream->time_base = audio.context->time_base;
    }
    if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot create the file");
    if (avformat_write_header(format, nullptr) < 0) return fail("muxer refused the header");

    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = shape.width;
    picture->height = shape.height;
    av_frame_get_buffer(picture, 0);
    AVFrame* sound = nullptr;
    int64_t samplesDone = 0;
    if (shape.audio) {
        sound = av_frame_alloc();
        sound->format = AV_SAMPLE_FMT_S16;
        // Each sound frame holds exactly the encoder's frame size of samples.
        sound->nb_samples = audio.context->frame_size;
        sound->sample_rate = shape.sampleRate;
        av_channel_layout_copy(&sound->ch_layout, &audio.context->ch_layout);
        av_frame_get_buffer(sound, 0);
    }
    bool ok = true;
    for (int32_t i = 0; i < shape.frames && ok; ++i) {
        av_frame_make_writable(picture);
        drawPicture(picture, i);
        if (shape.paint)
            shape.paint(i, picture->data[0], picture->linesize[0], picture->data[1], picture->data[2], picture->linesize[1]);
        picture->pts = i;
        picture->quality = video.context->global_quality;  // the fixed quantiser is taken per picture
        ok = drain(format, video, picture);
        // Sound up to the end of this picture: the frame's tone.
        const int64_t until = int64_t{i + 1} * shape.sampleRate / shape.fps;
        const double hz = shape.toneHz ? shape.toneHz(i) : 440.0;
        const int32_t channels = shape.channels;
        while (ok && sound && samplesDone < until) {
            av_frame_make_writable(sound);
            auto* samples = reinterpret_cast<int16_t*>(sound->data[0]);
            for (int s = 0; s < sound->nb_samples; ++s) {
                const int64_t index = samplesDone + s;
                // Given samples are played index by index, with silence past their end; otherwise
                // the value is a sine of amplitude 8000 at the picture's tone.
                const auto value = !shape.samples.empty()
                                       ? (index < static_cast<int64_t>(shape.samples.size()) ? shape.samples[static_cast<size_t>(index)] : int16_t{0})
                                       : static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * index / shape.sampleRate));
                // S16 samples are interleaved, and every channel gets the same value.
                for (int c = 0; c < channels; ++c) samples[channels * s + c] = value;
            }
            sound->pts = samplesDone;
            samplesDone += sound->nb_samples;
            ok = drain(format, audio, sound);
        }
    }
    // Flushing happens only if everything so far succeeded: video first, then audio if there is
    // any. The trailer is written only after that.
    ok = ok && drain(format, video, nullptr) && (!sound || drain(format, audio, nullptr));
    av_frame_free(&picture);
    av_frame_free(&sound);
    if (!ok) return fail("encoding failed");
    if (av_write_trailer(format) < 0) return fail("muxer refused the trailer");
    return true;
}

int32_t readFrameNumber(const uint32_t* pixels) {
    auto luma = [](uint32_t pixel) { return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3; };
    // Luma is the mean of R, G and B. Pixel (2, 597) lies in the movie's black margin below and
    // left of the digits, so anything brighter than 40 is not a movie picture; the grey game
    // picture has luma 128.
    if (luma(pixels[597 * 800 + 2]) > 40) return -1;
    int32_t number = 0;
    for (int bit = 0; bit < kFrameCodeBits; ++bit) {
        // Samples the centre of each of the 13 columns at row 150, inside the bar-code half: bit 0
        // at x = 800 / 26 = 30, bit 12 at x = 25 × 800 / 26 = 769. The threshold of 128 splits the
        // drawn 16 and 235.
        const int x = (2 * bit + 1) * 800 / (2 * kFrameCodeBits);
        number = number << 1 | (luma(pixels[150 * 800 + x]) >= 128);
    }
    return number;
}
