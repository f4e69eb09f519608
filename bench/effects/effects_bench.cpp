// Particle steps with composition, and movie decoding with presentation, in frames per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "effects/particles.h"
#include "effects/services.h"
#include "effects_media.h"
#include "game/engine.h"
#include "game/game_state.h"
#include "game/layers.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "movie_media.h"
#include "platform/movie.h"
#include "res/resource.h"

namespace {

// mainScreen with the effects' game data mounted and a full-screen picture behind layer 0.
class Scene {
public:
    Scene() {
        static std::vector<uint8_t> bytes = effectsArchive();
        StreamRef file(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        mountArchive(ArchiveSlot::Data, lmfArchiveOpen(file.get()));
        mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
        engine_.setEffects(&effects_);
        resetRunState();
        showImageOnLayer(15, "grey", 0, 0);
        lmfScreenCompose(mainScreen);
    }
    ~Scene() {
        for (int32_t n = 0; n < kLayerCount; ++n) clearLayer(n);
        resetRunState();
        lmfScreenRemoveAll(mainScreen);
        lmfImageRelease(mainScreen);
        mainScreen = nullptr;
        closeArchives();
    }

private:
    Engine engine_;
    Effects effects_;
};

void particleBench(benchmark::State& state, int32_t kind, int32_t warmUpFrames) {
    Scene scene;
    particlesStart(0, kind);
    gameState().layers[0].state = kLayerParticles;
    for (int32_t i = 0; i < warmUpFrames; ++i) particlesStep(0, 1);
    lmfScreenCompose(mainScreen);
    refreshScreen();
    for (auto _ : state) {
        particlesStep(0, 1);
        refreshScreen();  // collects the private screens' changes, composes (no presenter here)
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (kind == kParticleCherry) state.counters["petals"] = cherryPetalsAlive(0);
}

// Three snow images of nine 800 x 600 tiles each, composed every frame.
void BM_SnowStep(benchmark::State& state) { particleBench(state, kParticleSnow, 60); }
BENCHMARK(BM_SnowStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// All 32 petals alive (after a warm-up long enough to fill every slot), composed every frame.
void BM_CherryStep(benchmark::State& state) { particleBench(state, kParticleCherry, 600); }
BENCHMARK(BM_CherryStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

// An 800 x 600 MPEG-1 clip decoded from the start, every frame scaled into a picture on
// mainScreen and composed: frames per second against the clip's own 30.
void BM_MovieDecodePresent(benchmark::State& state) {
    static const std::string path = [] {
        const std::string made =
            (std::filesystem::temp_directory_path() / ("vn_movie_bench_" + std::to_string(getpid()) + ".mpg")).string();
        TestMovieShape shape;
        shape.width = 800;
        shape.height = 600;
        shape.frames = 120;
        std::string error;
        if (!writeTestMovie(made, shape, &error)) return std::string();
        return made;
    }();
    if (path.empty()) {
        state.SkipWithError("the clip could not be encoded");
        return;
    }
    mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
    lmfIMAGE* picture = new lmfIMAGE(kMainScreenWidth, kMainScreenHeight);
    lmfSPRITE* sprite = AddSprite(mainScreen, 0, 0, 1, picture, 0);
    int64_t frames = 0;
    double clipRate = 0;
    for (auto _ : state) {
        std::unique_ptr<MovieDecoder> decoder = MovieDecoder::open(path, kMainScreenWidth, kMainScreenHeight);
        if (!decoder || !decoder->seekToFrame(0)) {
            state.SkipWithError("the clip could not be decoded");
            break;
        }
        clipRate = decoder->frameRate();
        while (decoder->nextFrame(picture->pixels, picture->stride) >= 0) {
            lmfScreenInvalidate(mainScreen, &sprite->rect);
            refreshScreen();
            ++frames;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["clip_fps"] = clipRate;
    lmfScreenRemoveAll(mainScreen);
    lmfImageRelease(picture);
    lmfImageRelease(mainScreen);
    mainScreen = nullptr;
    std::filesystem::remove(path);
}
BENCHMARK(BM_MovieDecodePresent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
