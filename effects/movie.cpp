// playMovie: the segment table, the frame loop polled once per frame, the picture over mainScreen
// and the sound through the sound device.
#include "effects/movie.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/movie.h"
#include "res/fatal.h"
#include "sound/sound_config.h"
#include "sound/sound_device.h"

const MovieSegment kMovieTable[kMovieCount] = {
    {"op.mpg", u"op.mpg", 0, 3391},     {"ed.mpg", u"ed.mpg", 4773, 8581}, {"yk.mpg", u"yk.mpg", 3392, 4772},
    {"logo.mpg", u"logo.mpg", 0, 449},  {"opx.mpg", u"opx.mpg", 450, 3391},
};

int32_t movieVolume(int32_t musicVolume, int32_t voiceVolume) {
    if (musicVolume == 0) return kVolumeSilent;
    return std::clamp(48 * voiceVolume - 4000, kVolumeSilent, kVolumeFull);
}

namespace {

// Audio kept queued ahead of the play cursor, and the size of the ring it plays from.
constexpr int32_t kAudioLeadMs = 250;
constexpr int32_t kAudioRingMs = 1000;
constexpr uint32_t kDueToleranceMicros = 1000;

bool fileExists(const char* path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The movie's sound: a looping ring buffer on the sound device, kept filled ahead of its cursor.
class MovieSound {
public:
    MovieSound(MovieDecoder& decoder, int32_t volume) : decoder_(decoder) {
        SoundDevice& device = soundDevice();
        if (!decoder.hasAudio() || !device.isOpen()) return;
        format_.rate = decoder.audioRate();
        format_.channels = decoder.audioChannels();
        format_.bits = 16;
        const int32_t bytes = format_.rate * kAudioRingMs / 1000 * format_.frameBytes();
        int32_t result = 0;
        buffer_ = device.createBuffer(format_, bytes, kBufferControlVolume, &result);
        if (!buffer_) return;
        buffer_->setVolume(volume);
        ringFrames_ = bytes / format_.frameBytes();
        fill();
        buffer_->play(kPlayLooping);
    }
    ~MovieSound() {
        if (!buffer_) return;
        buffer_->stop();
        soundDevice().releaseBuffer(buffer_);
    }

    // Tops the ring up to the lead ahead of the play cursor; silence once the file has no more.
    void fill() {
        if (!buffer_) return;
        const int32_t cursor = buffer_->currentPosition() / format_.frameBytes();
        int32_t played = cursor - lastCursor_;
        if (played < 0) played += ringFrames_;
        lastCursor_ = cursor;
        playedFrames_ += played;
        // After a stall longer than the ring the cursor has lapped what was written: go on from it.
        if (writtenFrames_ < playedFrames_) writtenFrames_ = playedFrames_;
        const int64_t lead = int64_t{format_.rate} * kAudioLeadMs / 1000;
        int64_t wanted = playedFrames_ + lead - writtenFrames_;
        wanted = std::min<int64_t>(wanted, ringFrames_ - (writtenFrames_ - playedFrames_));
        if (wanted <= 0) return;
        samples_.clear();
        const int32_t got = decoder_.takeAudio(samples_, static_cast<int32_t>(wanted));
        samples_.resize(static_cast<size_t>(wanted) * format_.channels, 0);
        (void)got;
        const int32_t offset = static_cast<int32_t>(writtenFrames_ % ringFrames_) * format_.frameBytes();
        buffer_->write(offset, samples_.data(), static_cast<int32_t>(samples_.size() * sizeof(int16_t)));
        writtenFrames_ += wanted;
    }

private:
    MovieDecoder& decoder_;
    SoundFormat format_;
    SoundBuffer* buffer_ = nullptr;
    int32_t ringFrames_ = 0;
    int32_t lastCursor_ = 0;
    int64_t playedFrames_ = 0;
    int64_t writtenFrames_ = 0;
    std::vector<int16_t> samples_;
};

// The movie's picture: a 24-bit image over everything on mainScreen.
class MoviePicture {
public:
    MoviePicture() {
        image_ = new lmfIMAGE(kMainScreenWidth, kMainScreenHeight);
        if (mainScreen) sprite_ = AddSprite(mainScreen, 0, 0, kMovieZ, image_, 0);
    }
    ~MoviePicture() {
        if (sprite_) lmfSpriteRemove(sprite_);
        lmfImageRelease(image_);
    }
    uint8_t* pixels() const { return image_->pixels; }
    int32_t stride() const { return image_->stride; }
    void show() {
        if (!sprite_) return;
        lmfScreenInvalidate(mainScreen, &sprite_->rect);
        refreshScreen();
    }

private:
    lmfIMAGE* image_ = nullptr;
    lmfSPRITE* sprite_ = nullptr;
};

}  // namespace

void playMovie(int32_t number) {
    if (number < 0 || number >= kMovieCount) return;
    const MovieSegment& segment = kMovieTable[number];
    const char* path = fileExists(kMovieFile) ? kMovieFile : kMovieFallbackFile;

    std::unique_ptr<MovieDecoder> decoder = MovieDecoder::open(path, kMainScreenWidth, kMainScreenHeight);
    // A file that cannot be played ends playback at the first poll, as a failed rendering does.
    bool ended = decoder == nullptr;
    if (decoder && !decoder->seekToFrame(segment.startFrame)) {
        debugTrace("playMovie: %s: no frame %lld", path, static_cast<long long>(segment.startFrame));
        return;
    }
    const int32_t volume = movieVolume(soundConfigWord(kConfigBgmVolume), soundConfigWord(kConfigVoiceVolume));

    std::unique_ptr<MoviePicture> picture;
    std::unique_ptr<MovieSound> sound;
    int64_t position = segment.startFrame - 1;  // the frame on show
    const uint32_t startMicros = lmfNowMicros();
    if (decoder) {
        picture = std::make_unique<MoviePicture>();
        sound = std::make_unique<MovieSound>(*decoder, volume);
    }
    // What plays until the next poll: the frames due by now, up to the stop frame.
    auto advance = [&] {
        if (ended || !decoder) return;
        // A frame due within a millisecond counts as due: 60 frames of 16666 microseconds fall a
        // little short of a second, which would otherwise hold every movie frame one poll long.
        const double seconds = (static_cast<uint32_t>(lmfNowMicros() - startMicros) + kDueToleranceMicros) / 1e6;
        const int64_t due = std::min<int64_t>(segment.startFrame + static_cast<int64_t>(seconds * decoder->frameRate()),
                                              segment.stopFrame);
        bool drawn = false;
        while (position < due) {
            // Only the last frame due is drawn; frames that fell behind are decoded and dropped.
            const bool last = position + 1 >= due;
            const int64_t got = decoder->nextFrame(last ? picture->pixels() : nullptr, picture->stride());
            if (got < 0) {
                ended = true;  // the end of the file, or a decoding error: playback is over
                break;
            }
            position = got;
            drawn = drawn || last;
        }
        if (drawn) picture->show();
        if (sound) sound->fill();
    };

    advance();
    while (lmfWait(kFrameMicros, nullptr) != 0) {
        if (ended) break;
        if (position >= segment.stopFrame) break;
        if (confirmPressed()) break;
        advance();
    }
    sound.reset();
    picture.reset();
    decoder.reset();
    refreshScreen();
}
