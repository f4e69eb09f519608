// Sounds of the demo game made in code.
#include "demo/sound_gen.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "res/endian.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator (xorshift32).
struct Random {
    uint32_t state;
    // xorshift maps zero only to zero, so a zero seed becomes 1.
    explicit Random(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // The result is in 0..n-1; n must be positive, since a zero n divides by zero.
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
    // The low 24 bits over 2^24 give a value in [0, 1).
    double unit() { return (next() & 0xFFFFFF) / 16777216.0; }
};

// Scales [-1, 1] to ±32767 with rounding and clamps anything beyond, so -32768 is never produced.
int16_t clip(double v) { return static_cast<int16_t>(std::clamp(std::lround(v * 32767.0), -32767L, 32767L)); }

// Semitone 0 is 220 Hz; 12 gives 440 and -12 gives 110.
double noteHz(int32_t semitone) { return 220.0 * std::pow(2.0, semitone / 12.0); }


}  // namespace

std::vector<uint8_t> encodeVorbis(const std::vector<int16_t>& samples, int32_t rate, int32_t loopStart, float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Mono, variable bit rate at the given quality; settings the encoder rejects end the program.
    if (vorbis_encode_init_vbr(&info, 1, rate, quality) != 0) {
        std::fprintf(stderr, "make_demo: the Vorbis encoder refused the settings\n");
        std::exit(1);
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    // A negative loopStart writes no loop tag; otherwise the tag carries the loop point in
    // samples.
    if (loopStart >= 0) {
        const std::string text = "COMMENT=loop=" + std::to_string(loopStart);
        vorbis_comment_add(&comment, text.c_str());
    }
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the output the same from run to run.
    ogg_stream_init(&stream, 0x4C4D4630);

    std::vector<uint8_t> out;
    auto writePage = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // The three header packets are flushed onto their own pages before any audio, as an Ogg Vorbis
    // stream needs.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // Samples go in chunks of up to 4096. Once all are fed, a zero count tells the encoder the
        // input has ended, and the loop keeps draining until a page marked end-of-stream comes
        // out.
        const size_t chunk = std::min<size_t>(4096, samples.size() - done);
        if (chunk == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            // Dividing by 32768 maps the 16-bit range into [-1, 1).
            for (size_t i = 0; i < chunk; ++i) buffer[0][i] = samples[done + i] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        // Each ready block is analysed and passed through the bitrate manager, and every packet it
        // releases is paged out at once.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> encodeWave(const std::vector<int16_t>& samples, int32_t rate) {
    std::vector<uint8_t> out;
    // A 16-bit sample takes two bytes.
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: the 36 bytes of header that follow plus
    // the data.
    appendLE32(out, 36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLE32(out, 16);
    // PCM format code 1 and one channel; the byte rate and block align that follow both assume two
    // bytes a frame.
    appendLE16(out, 1);
    appendLE16(out, 1);
    appendLE32(out, static_cast<uint32_t>(rate));
    appendLE32(out, static_cast<uint32_t>(rate) * 2);
    appendLE16(out, 2);
    appendLE16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    appendLE32(out, dataSize);
    // The unsigned cast keeps the two's-complement bit pattern.
    for (int16_t s : samples) appendLE16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<int16_t> makeMusic(uint32_t seed, int32_t bars, int32_t rate, int32_t* loopStart) {
    // Multiplying spreads nearby seeds apart, so consecutive seeds give different tunes.
    Random random(seed * 2654435761u + 17);
    // The beat is 0.42 to 0.58 s in steps of 0.04; a draw of 2 gives 0.50 s, or 22050 samples at
    // 44100 Hz.
    const double beat = 0.42 + random.below(5) * 0.04;  // seconds
    const int32_t beatSamples = static_cast<int32_t>(beat * rate);
    // Four beats a bar.
    const int32_t total = beatSamples * 4 * bars;
    std::vector<double> mix(static_cast<size_t>(total), 0.0);
    static const int32_t kScale[7] = {0, 2, 4, 7, 9, 12, 14};  // pentatonic
    static const int32_t kRoots[4] = {0, -3, -7, -5};
    // Transposes the whole piece by -2 to +2 semitones.
    const int32_t key = random.below(5) - 2;
    // Adds one note to the mix, cut off at the piece's end. The envelope rises to full within 1/60
    // s and then decays by exp(-2.5 t); brightness b adds the second and third harmonics at b/2
    // and b²/3.
    auto tone = [&](int32_t start, int32_t length, double hz, double level, double brightness) {
        for (int32_t i = 0; i < length && start + i < total; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope = std::min(1.0, t * 60.0) * std::exp(-t * 2.5);
            const double wave = std::sin(2 * kPi * hz * t) + brightness * std::sin(4 * kPi * hz * t) / 2 +
                                brightness * brightness * std::sin(6 * kPi * hz * t) / 3;
            mix[static_cast<size_t>(start + i)] += level * envelope * wave;
        }
    };
    for (int32_t bar = 0; bar < bars; ++bar) {
        // The roots cycle through a four-bar progression, shifted by the key.
        const int32_t root = kRoots[bar % 4] + key;
        const int32_t barStart = bar * 4 * beatSamples;
        // Bass on beats 1 and 3, chord pad on beat 1.
        tone(barStart, 2 * beatSamples, noteHz(root - 12), 0.22, 0.3);
        // The beat-3 bass lies seven semitones above the beat-1 bass.
        tone(barStart + 2 * beatSamples, 2 * beatSamples, noteHz(root - 5), 0.18, 0.3);
        // A triad of root, major third and fifth held for the whole bar, kept quiet at 0.06.
        for (int32_t k : {0, 4, 7}) tone(barStart, 4 * beatSamples, noteHz(root + k), 0.06, 0.1);
        if (bar == 0) continue;  // the introduction has no melody
        for (int32_t b = 0; b < 8; ++b) {
            // Each of the eight half-beat slots stays silent one time in four.
            if (random.below(4) == 0) continue;
            const int32_t note = root + 12 + kScale[random.below(7)];
            // Melody notes start every half beat but last a full beat, so neighbours overlap.
            tone(barStart + b * beatSamples / 2, beatSamples, noteHz(note), 0.16, 0.5);
        }
    }
    std::vector<int16_t> out(static_cast<size_t>(total));
    // tanh softly limits the summed mix, and the 0.8 scale keeps peaks under about 26214.
    for (int32_t i = 0; i < total; ++i) out[static_cast<size_t>(i)] = clip(std::tanh(mix[static_cast<size_t>(i)]) * 0.8);
    // The loop point is the end of the first bar, the melody-less introduction; the out parameter
    // may be null.
    if (loopStart) *loopStart = 4 * beatSamples;
    return out;
}

std::vector<int16_t> makeVoice(uint32_t seed, int32_t syllables, double pitch, int32_t rate) {
    Random random(seed * 40503u + 7);
    // At 44100 Hz a syllable is 7938 samples and the gap after it 1764.
    const int32_t syllable = rate * 18 / 100;
    const int32_t gap = rate * 4 / 100;
    std::vector<int16_t> out;
    double phase = 0;
    for (int32_t s = 0; s < syllables; ++s) {
        // Each syllable starts between 3.6% below and 8.4% above the base pitch.
        const double start = pitch * (1.0 + 0.12 * (random.unit() - 0.3));
        // The last syllable falls to 82% of its start, like the end of a sentence; the others end
        // within ±5%.
        const double end = start * (s == syllables - 1 ? 0.82 : 0.95 + 0.1 * random.unit());
        const double formant1 = 500 + 400 * random.unit(), formant2 = 1200 + 900 * random.unit();
        for (int32_t i = 0; i < syllable; ++i) {
            const double t = static_cast<double>(i) / syllable;
            const double hz = start + (end - start) * t;
            // Phase accumulates across the glide and across syllables, so changes in frequency do
            // not jump the waveform.
            phase += 2 * kPi * hz / rate;
            double v = 0;
            for (int32_t h = 1; h <= 12; ++h) {
                const double f = hz * h;
                // Harmonic gain is two Gaussian peaks at the syllable's formants plus a 0.05
                // floor, on top of a 1/h roll-off over harmonics 1 to 12.
                const double gain = std::exp(-std::pow((f - formant1) / 250, 2)) + 0.6 * std::exp(-std::pow((f - formant2) / 400, 2)) + 0.05;
                v += gain * std::sin(phase * h) / h;
            }
            // Half a sine wave, zero at both ends, so syllables start and stop without clicks.
            const double envelope = std::sin(kPi * t);
            out.push_back(clip(0.35 * envelope * v));
        }
        out.insert(out.end(), static_cast<size_t>(gap), 0);
    }
    // A tenth of a second of trailing silence.
    out.insert(out.end(), static_cast<size_t>(rate / 10), 0);
    return out;
}

std::vector<int16_t> makeEffect(const std::string& kind, int32_t rate) {
    uint32_t seed = 2166136261u;  // FNV-1a of the kind
    for (char c : kind) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    // Setting the low bit keeps the seed nonzero.
    Random random(seed | 1);
    std::vector<int16_t> out;
    // Appends seconds × rate samples, passing each sample's time and the sound's length.
    auto add = [&](double seconds, auto sample) {
        const int32_t n = static_cast<int32_t>(seconds * rate);
        for (int32_t i = 0; i < n; ++i) out.push_back(clip(sample(static_cast<double>(i) / rate, seconds)));
    };
    if (kind == "bell" || kind == "chime") {
        const double hz = kind == "bell" ? 660 : 1320;
        add(1.2, [&](double t, double) {
            // The second partial at 2.76 times the pitch is not a harmonic, which gives the
            // metallic ring.
            return 0.4 * std::exp(-t * 3) * (std::sin(2 * kPi * hz * t) + 0.5 * std::sin(2 * kPi * hz * 2.76 * t));
        });
    } else if (kind == "door") {
        add(0.5, [&](double t, double) {
            const double noise = random.unit() * 2 - 1;
            return 0.5 * std::exp(-t * 8) * (0.6 * noise + std::sin(2 * kPi * 90 * t));
        });
    } else if (kind == "step") {
        add(0.18, [&](double t, double) { return 0.5 * std::exp(-t * 30) * (random.unit() * 2 - 1); });
    } else if (kind == "wind") {
        double low = 0;
        add(3.0, [&](double t, double) {
            // A one-pole low-pass of white noise, swelling at 0.33 Hz; the 1.6 gain makes up for
            // level lost in filtering.
            low += 0.02 * ((random.unit() * 2 - 1) - low);
            return 1.6 * low * (0.7 + 0.3 * std::sin(2 * kPi * 0.33 * t));
        });
    } else if (kind == "click") {
        add(0.06, [&](double t, double) { return 0.5 * std::exp(-t * 80) * std::sin(2 * kPi * 1800 * t); });
    } else if (kind == "cancel") {
        // The pitch term falls from 700 toward 460 at 0.12 s, giving a downward blip.
        add(0.12, [&](double t, double) { return 0.4 * std::exp(-t * 30) * std::sin(2 * kPi * (700 - 2000 * t) * t); });
    } else {  // "over"
        add(0.05, [&](double t, double) { return 0.25 * std::exp(-t * 90) * std::sin(2 * kPi * 2600 * t); });
    }
    return out;
}
