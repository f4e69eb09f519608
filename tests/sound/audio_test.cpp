// The WAVE and Ogg Vorbis decoders: formats, errors, the loop point and the length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/fatal.h"
#include "sound/audio.h"
#include "sound/hostile_waves.h"
#include "sound/media.h"

namespace {

// Decodes up to frames frames in reads of an awkward size, as a consumer would.
std::vector<int16_t> readFrames(lmfAUDIO* audio, int32_t frames, int32_t readSize = 1234) {
    // The result holds interleaved samples, so its frame count is out.size() divided by the
    // channel count.
    std::vector<int16_t> out;
    std::vector<int16_t> block(static_cast<size_t>(readSize) * audio->channels);
    int32_t zeroReads = 0;
    // The loop ends once enough frames have arrived or after four reads in a row return nothing,
    // so a decoder that stops delivering cannot make it spin.
    while (static_cast<int32_t>(out.size() / audio->channels) < frames && zeroReads < 4) {
        // Each request is capped at the frames still missing. For example, with 88200 + 5000 =
        // 93200 frames asked in reads of 1234, the last request of a full run would be smaller.
        const int32_t want = std::min(readSize, frames - static_cast<int32_t>(out.size() / audio->channels));
        const int32_t got = lmfAudioRead(audio, block.data(), want);
        // Any read that returns frames resets the count of empty reads.
        zeroReads = got == 0 ? zeroReads + 1 : 0;
        out.insert(out.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(got) * audio->channels);
    }
    return out;
}

// Maps each float sample through referenceSample, keeping the order, to build the 16-bit sequence
// the decoder is compared against.
std::vector<int16_t> toReference(const std::vector<float>& samples) {
    std::vector<int16_t> out;
    out.reserve(samples.size());
    for (float value : samples) out.push_back(referenceSample(value));
    return out;
}

// The local stream reference is dropped on return, so the decoder must hold a reference of its
// own; the test at the end of the Ogg tests checks this count.
lmfAUDIO* openOgg(const std::vector<uint8_t>& file, bool loop) {
    StreamRef stream(lmfStreamOpenMemory(file.data(), static_cast<int32_t>(file.size())));
    return lmfAudioOpenOGG(stream.get(), loop);
}

// Frames [from, to) of an interleaved stereo or mono sequence.
std::vector<int16_t> slice(const std::vector<int16_t>& samples, int32_t channels, int64_t from, int64_t to) {
    // Frame indices are scaled by the channel count. For example, stereo frame 44100 starts at
    // sample 88200.
    return std::vector<int16_t>(samples.begin() + from * channels, samples.begin() + to * channels);
}

struct Fixture {
    // 88200 frames of stereo at 44100 Hz, which is two seconds.
    static constexpr int32_t kFrames = 88200;
    std::vector<float> signal = testSignal(kFrames, 2, 44100);
};
// A function-local static builds the signal once, on first use, and every test shares it.
const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

TEST(OggDecoder, DecodesLikeVorbisfileAndReportsTheLastGranule) {
    const std::vector<uint8_t> file = encodeOgg(fixture().signal, {});
    const std::vector<int16_t> reference = toReference(decodeWithVorbisfile(file));
    // vorbisfile decodes exactly as many samples as were encoded, which makes it usable as the
    // reference.
    ASSERT_EQ(reference.size(), fixture().signal.size());

    lmfAUDIO* audio = openOgg(file, false);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->rate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->bits, 16);
    EXPECT_EQ(lmfAudioFormat(audio, nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(lmfAudioLength(audio), Fixture::kFrames) << "the last page's granule position";
    // Asking for 5000 frames more than the file holds checks that a non-looping decoder stops at
    // its length and reports the end.
    const std::vector<int16_t> decoded = readFrames(audio, Fixture::kFrames + 5000);
    EXPECT_TRUE(lmfAudioIsEnd(audio));
    ASSERT_EQ(decoded.size(), reference.size());
    size_t diffs = 0, first = 0;
    // Counts the mismatches and remembers the first one, for the failure message.
    for (size_t i = 0; i < decoded.size(); ++i) if (decoded[i] != reference[i]) { if (!diffs) first = i; ++diffs; }
    EXPECT_EQ(diffs, 0u) << "first at " << first << " " << decoded[first] << " vs " << reference[first];
    lmfAudioRelease(audio);
}

TEST(OggDecoder, LoopPointResumesAtThatFrameAtEveryEnd) {
    OggOptions options;
    options.comments = {"COMMENT=loop=44100"};
    const std::vector<uint8_t> file = encodeOgg(fixture().signal, options);
    const std::vector<int16_t> reference = toReference(decodeWithVorbisfile(file));
    const int32_t length = Fixture::kFrames;
    constexpr int32_t kLoop = 44100;

    lmfAUDIO* audio = openOgg(file, true);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(lmfAudioLength(audio), 0) << "a looping decoder has no length";
    // 88200 + 3 × 44100 + 777 = 221277 frames: one full pass, three passes from the loop point to
    // the end, and 777 frames into a fourth.
    const int32_t total = length + 3 * (length - kLoop) + 777;
    const std::vector<int16_t> decoded = readFrames(audio, total);
    ASSERT_EQ(static_cast<int32_t>(decoded.size() / 2), total);
    EXPECT_FALSE(lmfAudioIsEnd(audio));
    EXPECT_TRUE(slice(decoded, 2, 0, length) == reference) << "first pass";
    for (int pass = 0; pass < 3; ++pass) {
        // Pass 0 starts at frame 88200, pass 1 at 132300, and pass 2 at 176400.
        const int64_t start = length + static_cast<int64_t>(pass) * (length - kLoop);
        EXPECT_TRUE(slice(decoded, 2, start, start + (length - kLoop)) == slice(reference, 2, kLoop, length))
            << "pass " << pass + 2 << " must run from frame 44100 to the end";
    }
    // The tail starts at 88200 + 132300 = 220500 and must repeat the first 777 frames after the
    // loop point.
    const int64_t tail = length + 3 * static_cast<int64_t>(length - kLoop);
    EXPECT_TRUE(slice(decoded, 2, tail, total) == slice(reference, 2, kLoop, kLoop + 777));
    lmfAudioRelease(audio);
}

// Where the frame after the end comes from for various first comments.
struct LoopCommentCase {
    const char* name;
    std::vector<std::string> comments;
    // The frame that playback continues from after the last frame.
    int32_t resumeFrame;
};

class OggLoopComment : public testing::TestWithParam<LoopCommentCase> {};

TEST_P(OggLoopComment, DecidesTheResumeFrame) {
    const LoopCommentCase& param = GetParam();
    // A 30000-frame mono signal at 22050 Hz, short enough that the case of a loop point beyond the
    // end can be set up.
    const std::vector<float> signal = testSignal(30000, 1, 22050, 7);
    OggOptions options;
    options.channels = 1;
    options.rate = 22050;
    options.comments = param.comments;
    const std::vector<uint8_t> file = encodeOgg(signal, options);
    const std::vector<int16_t> reference = toReference(decodeWithVorbisfile(file));
    const int32_t length = static_cast<int32_t>(reference.size());
    ASSERT_EQ(length, 30000);

    lmfAUDIO* audio = openOgg(file, true);
    ASSERT_NE(audio, nullptr);
    // Mono, so each frame is one sample; the 4000 extra frames all come from after the wrap.
    const std::vector<int16_t> decoded = readFrames(audio, length + 4000, 999);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(length + 4000));
    // The 4000 frames after the end must match the reference from the resume frame on.
    EXPECT_TRUE(slice(decoded, 1, length, length + 4000) == slice(reference, 1, param.resumeFrame, param.resumeFrame + 4000))
        << param.name;
    lmfAudioRelease(audio);
}

// The cases cover these rules. The key must be in upper case. Leading spaces and a sign are
// skipped, and the number ends at the first non-digit. Only the first comment is read. A comment
// of 18 + 45 = 63 bytes is read, but one of 64 is ignored. A loop point past the 30000 frames
// falls back to frame 0. Cases are named by index because the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, OggLoopComment,
    testing::Values(
        LoopCommentCase{"plain", {"COMMENT=loop=12345"}, 12345},
        LoopCommentCase{"spaces and sign, stops at a non-digit", {"COMMENT=loop=  +20000x5"}, 20000},
        LoopCommentCase{"none: back to the beginning", {}, 0},
        LoopCommentCase{"other case", {"comment=loop=12345"}, 0},
        LoopCommentCase{"only the first comment counts", {"TITLE=x", "COMMENT=loop=12345"}, 0},
        LoopCommentCase{"63 bytes still counts", {"COMMENT=loop=12345" + std::string(45, ' ')}, 12345},
        LoopCommentCase{"64 bytes is too long", {"COMMENT=loop=12345" + std::string(46, ' ')}, 0},
        LoopCommentCase{"beyond the end", {"COMMENT=loop=90000"}, 0}),
    [](const testing::TestParamInfo<LoopCommentCase>& info) { return "case" + std::to_string(info.index); });

TEST(OggDecoder, FilesThatCannotOpen) {
    OggOptions noEnd;
    // Encoded without an end-of-stream page.
    noEnd.endOfStream = false;
    const std::vector<uint8_t> withoutEnd = encodeOgg(testSignal(20000, 2, 44100), noEnd);
    EXPECT_EQ(openOgg(withoutEnd, false), nullptr) << "no end-of-stream page, not looping";
    lmfAUDIO* looping = openOgg(withoutEnd, true);
    EXPECT_NE(looping, nullptr) << "a looping decoder never needs the end";
    lmfAudioRelease(looping);

    const std::vector<uint8_t> good = encodeOgg(testSignal(20000, 2, 44100), {});
    const std::vector<uint8_t> garbage(5000, 0x41);
    // The first 58 bytes of a valid file form a file that holds only its first page.
    const std::vector<uint8_t> firstPageOnly(good.begin(), good.begin() + 58);
    const std::vector<uint8_t> wave = makePcmWave(std::vector<int16_t>(100), 1, 8000);
    // Random bytes, a truncated file and a WAVE file must all fail to open, whether looping or
    // not.
    for (const auto* bytes : {&garbage, &firstPageOnly, &wave}) {
        EXPECT_EQ(openOgg(*bytes, false), nullptr);
        EXPECT_EQ(openOgg(*bytes, true), nullptr);
    }
}

TEST(OggDecoder, TheSourceLivesAsLongAsTheDecoder) {
    const std::vector<uint8_t> file = encodeOgg(testSignal(5000, 2, 44100), {});
    lmfSTREAM* stream = lmfStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
    lmfAUDIO* audio = lmfAudioOpenOGG(stream, false);
    ASSERT_NE(audio, nullptr);
    // One reference belongs to the test and one to the decoder.
    EXPECT_EQ(stream->references, 2);
    // After this release only the decoder keeps the stream alive, and the decoding that follows
    // depends on that.
    lmfStreamRelease(stream);
    // The file holds 5000 stereo frames, so asking for 6000 yields 10000 samples.
    EXPECT_EQ(readFrames(audio, 6000).size(), 10000u);
    lmfAudioRetain(audio);
    // Release returns the count that remains: 1 after the extra retain, then 0 when the decoder is
    // freed.
    EXPECT_EQ(lmfAudioRelease(audio), 1);
    EXPECT_EQ(lmfAudioRelease(audio), 0);
}

// ---- WAVE ---------------------------------------------------------------------------------------

std::string lastFatal;
// Records the most recent fatal error text so tests can compare it.
void keepFatal(const char* text) { lastFatal = text; }

class WaveDecoderTest : public testing::Test {
protected:
    // Continue mode together with the sink makes a bad file return null with its message captured
    // instead of ending the process; TearDown undoes both so that other tests are not affected.
    void SetUp() override {
        setFatalErrorContinue(true);
        setFatalErrorSink(keepFatal);
        lastFatal.clear();
    }
    void TearDown() override {
        setFatalErrorSink(nullptr);
        setFatalErrorContinue(false);
    }
    lmfAUDIO* open(const std::vector<uint8_t>& file, bool loop = false) {
        // As with the Ogg helper, the stream reference is dropped on return while the decoder
        // keeps its own.
        StreamRef stream(lmfStreamOpenMemory(file.data(), static_cast<int32_t>(file.size())));
        return lmfAudioOpenWAVE(stream.get(), loop);
    }
};

// Writes each sample little-endian, low byte first; for example, -2 (0xFFFE) becomes FE FF.
std::vector<uint8_t> pcmBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t sample : samples) {
        bytes.push_back(static_cast<uint8_t>(sample));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
    }
    return bytes;
}

struct WaveErrorCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
};

TEST_F(WaveDecoderTest, FormatErrorsGiveTheirTexts) {
    const std::vector<uint8_t> fmt = waveFormatBody(1, 2, 44100, 16);
    const std::vector<uint8_t> data = pcmBytes({1, 2, 3, 4});
    std::vector<uint8_t> notRiff = makeWave({{"fmt ", fmt}, {"data", data}});
    // Corrupts the "RIFF" tag at offset 0.
    notRiff[0] = 'X';
    std::vector<uint8_t> notWave = makeWave({{"fmt ", fmt}, {"data", data}});
    // Offset 8 holds the "WAVE" form type of the RIFF header.
    notWave[8] = 'X';
    std::vector<uint8_t> shortFormat = fmt;
    // 14 bytes is shorter than the 16-byte PCM format body.
    shortFormat.resize(14);
    // The fmt chunk must be the first chunk. Tags 3 (float) and 0xFFFE (extensible) are rejected
    // as not PCM. A chunk whose size runs past the end, and zero channels, are format errors.
    const std::vector<WaveErrorCase> cases = {
        {"not RIFF", notRiff, "lmfAudioOpenWAVE: not a RIFF/WAVE file"},
        {"not WAVE", notWave, "lmfAudioOpenWAVE: not a RIFF/WAVE file"},
        {"chunk before fmt", makeWave({{"LIST", {1, 2, 3, 4}}, {"fmt ", fmt}, {"data", data}}), "lmfAudioOpenWAVE: no fmt chunk"},
        {"data before fmt", makeWave({{"data", data}, {"fmt ", fmt}}), "lmfAudioOpenWAVE: no fmt chunk"},
        {"short fmt", makeWave({{"fmt ", shortFormat}, {"data", data}}), "lmfAudioOpenWAVE: unrecognized WAVE format"},
        {"float samples", makeWave({{"fmt ", waveFormatBody(3, 2, 44100, 32)}, {"data", data}}), "lmfAudioOpenWAVE: not PCM format"},
        {"extensible", makeWave({{"fmt ", waveFormatBody(0xFFFE, 2, 44100, 16)}, {"data", data}}), "lmfAudioOpenWAVE: not PCM format"},
        {"no data", makeWave({{"fmt ", fmt}, {"LIST", {1, 2, 3}}}), "lmfAudioOpenWAVE: no data chunk"},
        {"chunk size past the end", makeWave({{"fmt ", fmt}, {"LIST", std::vector<uint8_t>(3)}}), "lmfAudioOpenWAVE: no data chunk"},
        {"zero-byte frames", makeWave({{"fmt ", waveFormatBody(1, 0, 44100, 16)}, {"data", data}}), "lmfAudioOpenWAVE: unrecognized WAVE format"},
        {"empty file", {}, "lmfAudioOpenWAVE: not a RIFF/WAVE file"},
    };
    for (const WaveErrorCase& item : cases) {
        // Cleared for each case, so a case that records no message cannot pass with the previous
        // case's text.
        lastFatal.clear();
        EXPECT_EQ(open(item.file), nullptr) << item.name;
        EXPECT_EQ(lastFatal, item.message) << item.name;
    }
}

// A frame is at most what the 16-bit block align can describe (65535 bytes); larger channel x bit
// products are format errors, computed without overflowing.
TEST_F(WaveDecoderTest, AbsurdChannelAndBitCountsAreFormatErrors) {
    // Each sample must be rejected with the format message, not crash or overflow while working
    // out the frame size.
    for (const hostile::WaveSample& sample : hostile::absurdWaves()) {
        lastFatal.clear();
        EXPECT_EQ(open(sample.bytes), nullptr) << sample.name;
        EXPECT_EQ(lastFatal, "lmfAudioOpenWAVE: unrecognized WAVE format") << sample.name;
    }
    // 8 channels of 65535 bits: frames of 65535 bytes, the largest there is.
    const std::vector<uint8_t> widestFile = hostile::waveWithFormat(8, 65535, 2 * 65535 + 3);  // outlives the decoder
    lmfAUDIO* widest = open(widestFile);
    ASSERT_NE(widest, nullptr) << lastFatal;
    // The data holds 131073 bytes, which is 2 whole frames of 65535 bytes with 3 bytes left over,
    // and the leftover bytes do not count as a frame.
    EXPECT_EQ(lmfAudioLength(widest), 2);
    // Room for three frames, zero-filled, so that any write past the second frame would show.
    std::vector<uint8_t> frames(3 * 65535, 0);
    EXPECT_EQ(lmfAudioRead(widest, frames.data(), 3), 2);
    EXPECT_EQ(frames[2 * 65535 - 1], 0x11);
    EXPECT_EQ(frames[2 * 65535], 0) << "nothing past the last whole frame";
    lmfAudioRelease(widest);
}

TEST_F(WaveDecoderTest, OtherChunksAfterTheFormatAreSkipped) {
    const std::vector<int16_t> samples = {100, -100, 200, -200, 300, -300};
    // An odd-sized chunk is skipped by exactly its size (no pad byte); a longer fmt by its extra.
    std::vector<uint8_t> longFormat = waveFormatBody(1, 2, 22050, 16);
    // Two extra bytes make the format body 18 bytes, which the decoder must skip to reach the next
    // chunk.
    longFormat.insert(longFormat.end(), {0, 0});
    const std::vector<uint8_t> file =
        makeWave({{"fmt ", longFormat}, {"LIST", {9, 9, 9}}, {"fact", {1, 0, 0, 0}}, {"data", pcmBytes(samples)}});
    lmfAUDIO* audio = open(file);
    ASSERT_NE(audio, nullptr) << lastFatal;
    EXPECT_EQ(audio->rate, 22050);
    EXPECT_EQ(audio->channels, 2);
    // Six samples over 2 channels make 3 frames.
    EXPECT_EQ(lmfAudioLength(audio), 3);
    EXPECT_EQ(readFrames(audio, 10), samples);
    EXPECT_TRUE(lmfAudioIsEnd(audio));
    // Rewinding clears the end flag and starts decoding again from the first frame.
    lmfAudioRewind(audio);
    EXPECT_FALSE(lmfAudioIsEnd(audio));
    EXPECT_EQ(readFrames(audio, 10), samples) << "after a rewind";
    lmfAudioRelease(audio);
}

TEST_F(WaveDecoderTest, LoopingWrapsToTheFirstFrame) {
    const std::vector<int16_t> samples = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> file = makePcmWave(samples, 1, 8000);
    lmfAUDIO* audio = open(file, true);
    ASSERT_NE(audio, nullptr);
    // Reads of 4 frames run across the 5-frame end twice, and each time playback continues at
    // frame 0 with no gap.
    EXPECT_EQ(readFrames(audio, 12, 4), (std::vector<int16_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2}));
    EXPECT_FALSE(lmfAudioIsEnd(audio));
    lmfAudioRelease(audio);

    // A looping file with no frames at all.
    const std::vector<uint8_t> emptyFile = makePcmWave({}, 1, 8000);
    lmfAUDIO* empty = open(emptyFile, true);
    ASSERT_NE(empty, nullptr);
    int16_t sink[8];
    EXPECT_EQ(lmfAudioRead(empty, sink, 8), 0) << "an empty looping file delivers nothing instead of spinning";
    lmfAudioRelease(empty);
}

}  // namespace
