// The movie back end: one MPEG file demuxed and decoded, video frames numbered from the start of
// the file and scaled to a 24-bit picture, audio as interleaved 16-bit PCM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Maps the movie module and the libraries behind it now instead of with the first movie (they stay
// until the process ends). False, after one line on standard error, when it cannot be loaded.
bool movieModuleLoad();

class MovieDecoder {
public:
    // Opens the file and its first video stream (and first audio stream, when there is one).
    // Pictures come out at width x height. Null when the file cannot be opened or decoded.
    static std::unique_ptr<MovieDecoder> open(const std::string& path, int32_t width, int32_t height);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Video frames per second.
    double frameRate() const;
    bool hasAudio() const;
    // The PCM this decoder hands out: the source's rate, one or two channels.
    int32_t audioRate() const;
    int32_t audioChannels() const;

    // Positions the decoder so that the next video frame it returns is frame `frame` exactly (its
    // audio starting at the same moment). False when the file has no such frame or cannot seek.
    bool seekToFrame(int64_t frame);

    // Result of decoding the next video frame.
    static constexpr int64_t kEndOfFile = -1;
    static constexpr int64_t kError = -2;
    // Decodes the next video frame and returns its number; with pixels, draws it there scaled
    // (24-bit blue, green, red; rows bottom-up, stride bytes apart). kEndOfFile or kError otherwise.
    int64_t nextFrame(uint8_t* pixels, int32_t stride);

    // Decodes audio until at least `frames` sample frames are pending or the file ends, then
    // moves up to `frames` of them into out (appended). Returns the sample frames moved.
    int32_t takeAudio(std::vector<int16_t>& out, int32_t frames);

private:
    struct State;
    explicit MovieDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
