// Our Ogg Vorbis decoder beside libvorbisfile's ov_read on the same file, and the mixer.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

#include "sound/audio.h"
#include "sound/media.h"
#include "sound/sound_device.h"

namespace {

// The test music is 10 s at 44100 Hz, 441,000 frames of two channels.
constexpr int32_t kSeconds = 10;
constexpr int32_t kRate = 44100;

const std::vector<uint8_t>& musicFile() {
    // Encoded once, on first use, and shared by both decoder benchmarks so they decode identical
    // bytes.
    static const std::vector<uint8_t> file = encodeOgg(testSignal(kSeconds * kRate, 2, kRate, 5), {});
    return file;
}

void BM_OggDecode(benchmark::State& state) {
    const std::vector<uint8_t>& file = musicFile();
    // Room for 4096 frames of two 16-bit samples.
    std::vector<int16_t> block(4096 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        StreamRef stream(lmfStreamOpenMemory(file.data(), static_cast<int32_t>(file.size())));
        lmfAUDIO* audio = lmfAudioOpenOGG(stream.get(), false);
        while (!lmfAudioIsEnd(audio)) {
            const int32_t got = lmfAudioRead(audio, block.data(), 4096);
            // A read that returns 0 with the end reached stops the loop; otherwise frames adds
            // what each read returned.
            if (got == 0 && lmfAudioIsEnd(audio)) break;
            frames += got;
        }
        benchmark::DoNotOptimize(block.data());
        lmfAudioRelease(audio);
    }
    state.SetItemsProcessed(frames);
    state.SetLabel("frames");
}
BENCHMARK(BM_OggDecode)->Unit(benchmark::kMillisecond);

struct MemoryFile {
    // Read cursor over a byte vector for vorbisfile's read callback; position only moves forward.
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

size_t memoryRead(void* destination, size_t size, size_t count, void* source) {
    MemoryFile* file = static_cast<MemoryFile*>(source);
    // Copies at most size * count bytes and never past the end, returning whole elements; at the
    // end take is 0, which in fread terms means end of file.
    const size_t take = std::min(size * count, file->bytes->size() - file->position);
    std::memcpy(destination, file->bytes->data() + file->position, take);
    file->position += take;
    return size ? take / size : 0;
}

void BM_VorbisfileDecode(benchmark::State& state) {
    const std::vector<uint8_t>& file = musicFile();
    // ov_read is asked for little-endian, 16-bit, signed samples, so a two-channel frame is 4
    // bytes and got / 4 counts frames.
    std::vector<char> block(4096 * 4);
    int64_t frames = 0;
    // Not seekable, as our decoder reads: vorbisfile then streams without scanning for links.
    const ov_callbacks callbacks = {memoryRead, nullptr, nullptr, nullptr};
    for (auto _ : state) {
        // A fresh cursor each iteration starts decoding again from the file's first byte.
        MemoryFile source{&file};
        OggVorbis_File vf;
        ov_open_callbacks(&source, &vf, nullptr, 0, callbacks);
        int section = 0;
        long got;
        while ((got = ov_read(&vf, block.data(), static_cast<int>(block.size()), 0, 2, 1, &section)) > 0) frames += got / 4;
        benchmark::DoNotOptimize(block.data());
        ov_clear(&vf);
    }
    state.SetItemsProcessed(frames);
    state.SetLabel("frames");
}
BENCHMARK(BM_VorbisfileDecode)->Unit(benchmark::kMillisecond);

// Eight looping buffers mixed into stereo 44100 Hz output; the argument is the buffers' rate
// (44100: no resampling, 22050: every buffer resampled).
void BM_Mix(benchmark::State& state) {
    SoundDevice device;
    device.open(SoundDeviceMode::Manual, SoundFormat{kRate, 2, 16});
    const int32_t rate = static_cast<int32_t>(state.range(0));
    // One second of signal at the buffer rate, scaled by 20000 into 16-bit samples.
    const std::vector<float> signal = testSignal(rate, 2, rate, 9);
    std::vector<int16_t> pcm(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) pcm[i] = static_cast<int16_t>(signal[i] * 20000.0f);
    for (int stream = 0; stream < 8; ++stream) {
        // The buffer size is in bytes, two per sample.
        SoundBuffer* buffer = device.createBuffer(SoundFormat{rate, 2, 16}, static_cast<int32_t>(pcm.size() * 2), 0, nullptr);
        buffer->write(0, pcm.data(), static_cast<int32_t>(pcm.size() * 2));
        // Each buffer's volume is 600 lower than the one before and its start is 4096 further on,
        // so the eight streams do not carry identical samples at the same time.
        buffer->setVolume(-600 * stream);
        buffer->setCurrentPosition(stream * 4096);
        buffer->play(kPlayLooping);
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        // Each iteration mixes 1024 stereo output frames, the items counted below.
        device.mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024);
    state.SetLabel("output frames, 8 streams");
    device.close();
}
BENCHMARK(BM_Mix)->Arg(44100)->Arg(22050);

}  // namespace

BENCHMARK_MAIN();
