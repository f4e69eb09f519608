// LZE against zlib on the same three corpora: script-like text, raw 24-bit picture data, random bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "res/archive_writer.h"
#include "res/lze.h"
#include "support/lze_corpora.h"

namespace {

// Each corpus is 1 MiB (2^20 bytes).
constexpr size_t kCorpusSize = 1 << 20;

std::vector<uint8_t> scriptText() { return lze_corpora::scriptText(kCorpusSize); }
std::vector<uint8_t> pictureData() { return lze_corpora::pictureData(kCorpusSize); }
std::vector<uint8_t> randomBytes() { return lze_corpora::randomBytes(kCorpusSize); }

const std::vector<uint8_t>& corpus(int64_t which) {
    // The three corpora are built once, on first use, and shared by all four benchmarks; which
    // must be 0, 1 or 2, the values DenseRange(0, 2) supplies.
    static const std::vector<uint8_t> corpora[] = {scriptText(), pictureData(), randomBytes()};
    return corpora[which];
}

const char* corpusName(int64_t which) {
    // Names are in the same index order as corpus.
    static const char* const names[] = {"script", "picture", "random"};
    return names[which];
}

std::vector<uint8_t> deflate6(const std::vector<uint8_t>& data) {
    // compressBound gives the largest possible output; compress2 at level 6 writes the real length
    // back into size, and the vector is cut to it.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), data.size(), 6);
    out.resize(size);
    return out;
}

void BM_LzeDecode(benchmark::State& state) {
    const std::vector<uint8_t>& data = corpus(state.range(0));
    // Compression happens once before the loop; each iteration opens a fresh memory stream and LZE
    // reader, so reader setup is timed along with one read of the whole output.
    const std::vector<uint8_t> packed = lzeCompress(data);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        StreamRef memory(lmfStreamOpenMemory(packed.data(), static_cast<int32_t>(packed.size())));
        StreamRef reader(lmfStreamOpenLze(memory.get()));
        benchmark::DoNotOptimize(lmfStreamRead(reader.get(), out.data(), static_cast<int32_t>(out.size())));
    }
    // Only the last iteration's output is compared with the corpus; a mismatch marks the run as an
    // error.
    if (out != data) state.SkipWithError("LZE round trip differs");
    state.SetLabel(corpusName(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // The compressed counter is the packed size in bytes, for comparing ratios between LZE and
    // zlib.
    state.counters["compressed"] = static_cast<double>(packed.size());
}

void BM_LzeEncode(benchmark::State& state) {
    const std::vector<uint8_t>& data = corpus(state.range(0));
    size_t packedSize = 0;
    for (auto _ : state) {
        // Each iteration compresses the whole corpus into a new vector; packedSize keeps the last
        // size for the counter.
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
        // size is reset to the buffer's capacity each time because uncompress overwrites it with
        // the number of bytes produced.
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

// Each benchmark runs once for every corpus index 0, 1 and 2.
BENCHMARK(BM_LzeDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzeEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
