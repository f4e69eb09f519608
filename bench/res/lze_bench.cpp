// LZE against zlib on the same three corpora: script-like text, raw 24-bit picture data, random bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "res/archive_writer.h"
#include "res/lze.h"

namespace {

constexpr size_t kCorpusSize = 1 << 20;

std::vector<uint8_t> scriptText() {
    static const char* const words[] = {"\xC4\xE3\xBA\xC3", "\xCE\xD2\xC3\xC7", "\xBD\xF1\xCC\xEC", "\xA1\xA3", "\xA3\xAC",
                                        "text", "voice", "bgm01", "se_door", "\xCB\xFB\xCB\xB5", "\xA1\xB8", "\xA1\xB9", "\r\n"};
    std::mt19937 random(1);
    std::string text;
    while (text.size() < kCorpusSize) text += words[random() % (sizeof words / sizeof *words)];
    return std::vector<uint8_t>(text.begin(), text.begin() + kCorpusSize);
}

std::vector<uint8_t> pictureData() {
    std::mt19937 random(2);
    std::vector<uint8_t> pixels;
    pixels.reserve(kCorpusSize);
    for (size_t i = 0; pixels.size() < kCorpusSize; ++i) {
        const size_t x = i % 800, y = i / 800;
        pixels.push_back(static_cast<uint8_t>((x + y) / 6 + random() % 3));
        pixels.push_back(static_cast<uint8_t>(y / 3 + random() % 3));
        pixels.push_back(static_cast<uint8_t>(200 - x / 5));
    }
    pixels.resize(kCorpusSize);
    return pixels;
}

std::vector<uint8_t> randomBytes() {
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(kCorpusSize);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

const std::vector<uint8_t>& corpus(int64_t which) {
    static const std::vector<uint8_t> corpora[] = {scriptText(), pictureData(), randomBytes()};
    return corpora[which];
}

const char* corpusName(int64_t which) {
    static const char* const names[] = {"script", "picture", "random"};
    return names[which];
}

std::vector<uint8_t> deflate6(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), data.size(), 6);
    out.resize(size);
    return out;
}

void BM_LzeDecode(benchmark::State& state) {
    const std::vector<uint8_t>& data = corpus(state.range(0));
    const std::vector<uint8_t> packed = lzeCompress(data);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        StreamRef memory(lmfStreamOpenMemory(packed.data(), static_cast<int32_t>(packed.size())));
        StreamRef reader(lmfStreamOpenLze(memory.get()));
        benchmark::DoNotOptimize(lmfStreamRead(reader.get(), out.data(), static_cast<int32_t>(out.size())));
    }
    if (out != data) state.SkipWithError("LZE round trip differs");
    state.SetLabel(corpusName(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["compressed"] = static_cast<double>(packed.size());
}

void BM_LzeEncode(benchmark::State& state) {
    const std::vector<uint8_t>& data = corpus(state.range(0));
    size_t packedSize = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> packed = lzeCompress(data);
        packedSize = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetLabel(corpusName(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["compressed"] = static_cast<double>(packedSize);
}

void BM_ZlibInflate(benchmark::State& state) {
    const std::vector<uint8_t>& data = corpus(state.range(0));
    const std::vector<uint8_t> packed = deflate6(data);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        uLongf size = out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &size, packed.data(), packed.size()));
    }
    if (out != data) state.SkipWithError("zlib round trip differs");
    state.SetLabel(corpusName(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["compressed"] = static_cast<double>(packed.size());
}

void BM_ZlibDeflate6(benchmark::State& state) {
    const std::vector<uint8_t>& data = corpus(state.range(0));
    size_t packedSize = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> packed = deflate6(data);
        packedSize = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetLabel(corpusName(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["compressed"] = static_cast<double>(packedSize);
}

BENCHMARK(BM_LzeDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzeEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
