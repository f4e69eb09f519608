// Test media made in code: Ogg Vorbis through libvorbisenc, RIFF/WAVE files by hand.
#include "sound/media.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "res/endian.h"

// Produces a deterministic signal for each seed: a rising tone of amplitude 0.3, each channel
// offset in phase by 0.7 rad, plus a little noise from an integer generator stepped once per
// sample.
std::vector<float> testSignal(int32_t frames, int32_t channels, int32_t rate, uint32_t seed) {
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    uint32_t noise = seed * 2654435761u + 12345u;
    double phase = 0.0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / rate;
        // The tone rises from 220 Hz and starts over every 1 / 0.37 seconds, about 2.7 s. At t = 1
        // s it is 220 + 660 × 0.37 = 464.2 Hz.
        const double frequency = 220.0 + 660.0 * std::fmod(t * 0.37, 1.0);
        // Phase is accumulated, not computed from t, so the sweep has no jumps.
        phase += 2.0 * M_PI * frequency / rate;
        for (int32_t channel = 0; channel < channels; ++channel) {
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits are scaled to [0, 1), centred on zero, and multiplied by 0.05, so
            // the noise stays within ±0.025.
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
            samples[static_cast<size_t>(frame) * channels + channel] =
                static_cast<float>(0.3 * std::sin(phase + channel * 0.7) + hiss);
        }
    }
    return samples;
}

namespace {

void appendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

// The three header packets go onto their own flushed pages first. Audio is then fed in blocks of
// 1024 frames, and an empty write marks the end. With endOfStream false, the final page carrying
// the end-of-stream flag is dropped.
std::vector<uint8_t> encodeOgg(const std::vector<float>& samples, const OggOptions& options) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, options.channels, options.rate, options.quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& text : options.comments) vorbis_comment_add(&comment, text.c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5eed);

    std::vector<uint8_t> out;
    std::vector<std::vector<uint8_t>> pages;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) appendPage(out, page);

    // The samples are read as interleaved with options.channels, so those options must describe
    // the data.
    const int32_t frames = static_cast<int32_t>(samples.size() / static_cast<size_t>(options.channels));
    constexpr int32_t kBlock = 1024;
    int32_t done = 0;
    bool finished = false;
    std::vector<uint8_t> lastPage;
    while (!finished) {
        // Once every frame has been fed, count is zero or less, and the else branch signals the
        // end of input.
        const int32_t count = std::min(kBlock, frames - done);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int32_t i = 0; i < count; ++i)
                for (int32_t c = 0; c < options.channels; ++c)
                    buffer[c][i] = samples[static_cast<size_t>(done + i) * options.channels + c];
            vorbis_analysis_wrote(&dsp, count);
            done += count;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        // Drains every finished block into packets and every full page into out, each time round.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    if (ogg_page_eos(&page)) {
                        if (options.endOfStream) appendPage(out, page);
                        finished = true;
                    } else {
                        appendPage(out, page);
                    }
                }
            }
        }
        // After the end of input, the remaining partial pages are flushed. finished is set even if
        // no end-of-stream page appeared, so the loop cannot spin.
        if (count <= 0 && !finished) {
            while (ogg_stream_flush(&stream, &page)) {
                if (ogg_page_eos(&page)) {
                    if (options.endOfStream) appendPage(out, page);
                    finished = true;
                } else {
                    appendPage(out, page);
                }
            }
            finished = true;
        }
    }
    // The state is torn down in the reverse order of setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

namespace {

// A read cursor over bytes the caller owns. The vector must outlive the decoder that uses it.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

size_t memoryRead(void* destination, size_t size, size_t count, void* source) {
    MemoryFile* file = static_cast<MemoryFile*>(source);
    const size_t wanted = size * count;
    // Reads stop at the end of the data. Whole items are returned, as fread does.
    const size_t take = std::min(wanted, file->bytes->size() - file->position);
    std::memcpy(destination, file->bytes->data() + file->position, take);
    file->position += take;
    return size ? take / size : 0;
}
int memorySeek(void* source, ogg_int64_t offset, int whence) {
    MemoryFile* file = static_cast<MemoryFile*>(source);
    // whence selects the base: start, current position or end. A target outside 0 to size fails
    // with -1 and leaves the position unchanged.
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(file->position)
                                                               : static_cast<int64_t>(file->bytes->size());
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(file->bytes->size())) return -1;
    file->position = static_cast<size_t>(target);
    return 0;
}
long memoryTell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

}  // namespace

std::vector<float> decodeWithVorbisfile(const std::vector<uint8_t>& file, int32_t* channels, int32_t* rate) {
    MemoryFile source{&file};
    OggVorbis_File vf;
    // There is no close callback because the bytes belong to the caller.
    const ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
    std::vector<float> out;
    // An empty vector means the data could not be opened as Ogg Vorbis. channels and rate are
    // optional outputs.
    if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return out;
    const vorbis_info* info = ov_info(&vf, -1);
    if (channels) *channels = info->channels;
    if (rate) *rate = static_cast<int32_t>(info->rate);
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // Returns frames per channel, in planar form. Zero at the end and negative on error both
        // end the loop, and the loop interleaves the planes.
        const long frames = ov_read_float(&vf, &pcm, 4096, &section);
        if (frames <= 0) break;
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < info->channels; ++c) out.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    return out;
}

int16_t referenceSample(float value) {
    // The product is taken in single precision, as the samples come from the synthesis.
    float scaled = value * 32767.0f;
    if (scaled > 32767.0f) scaled = 32767.0f;
    if (scaled < -32768.0f) scaled = -32768.0f;
    return static_cast<int16_t>(std::trunc(scaled));
}

namespace {


}  // namespace

// Chunks are written back to back as given, with no pad bytes. The RIFF size counts everything
// after itself, the WAVE tag included.
std::vector<uint8_t> makeWave(const std::vector<WaveChunk>& chunks) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const WaveChunk& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        appendLE32(body, static_cast<uint32_t>(chunk.body.size()));
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    appendLE32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<uint8_t> waveFormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> body;
    appendLE16(body, tag);
    appendLE16(body, channels);
    appendLE32(body, rate);
    // For 2 channels, 16 bits and 44100 Hz, this gives a byte rate of 176400 and a block align of
    // 4.
    appendLE32(body, rate * channels * bits / 8);
    appendLE16(body, static_cast<uint16_t>(channels * bits / 8));
    appendLE16(body, bits);
    return body;
}

std::vector<uint8_t> makePcmWave(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
    std::vector<uint8_t> data;
    for (int16_t sample : samples) appendLE16(data, static_cast<uint16_t>(sample));
    // Samples are written as interleaved 16-bit little-endian PCM, format tag 1.
    return makeWave({{"fmt ", waveFormatBody(1, channels, rate, 16)}, {"data", data}});
}

bool readPcmWave(const std::string& path, std::vector<int16_t>& samples, int32_t& channels, int32_t& rate) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = le32(at + 4);
        const size_t body = at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            // Only tag 1 and tag 0xFFFE with 16-bit samples are accepted. A data chunk seen before
            // fmt is skipped.
            if (le16(body) != 1 && le16(body) != 0xFFFE) return false;
            channels = static_cast<int32_t>(le16(body + 2));
            rate = static_cast<int32_t>(le32(body + 4));
            if (le16(body + 14) != 16) return false;
            haveFormat = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && haveFormat) {
            // A data size larger than the file is clipped to what is present. An odd trailing byte
            // is dropped.
            const size_t end = std::min(bytes.size(), body + size);
            samples.clear();
            for (size_t i = body; i + 1 < end; i += 2) samples.push_back(static_cast<int16_t>(le16(i)));
            return true;
        }
        // Odd-sized chunks are followed by one pad byte.
        at = body + size + (size & 1);
    }
    return false;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The result reflects the stream's state after the write, so a file that cannot be opened or
    // written gives false.
    return static_cast<bool>(out);
}

std::string makeTempDir(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place. An empty string is returned when no directory could be
    // made.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}
