// The movie back end: a thin front for the decoding module, which is loaded on the first movie
// opened so that programs that never play one do not map FFmpeg at all.
#include "platform/movie.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

#include "platform/movie_module.h"
#include "res/fatal.h"

#ifndef VN_MOVIE_MODULE_RELATIVE
// Searched relative to the executable's folder, after that folder itself.
#define VN_MOVIE_MODULE_RELATIVE "../lib/vnplayer"
#endif

namespace {

// Handed to the module so that its trace lines reach the engine's debugTrace.
void traceFromModule(const char* line) { debugTrace("%s", line); }

// Loaded once; a module that cannot be loaded is reported once and every movie then fails to open.
const VnMovieModule* movieModule() {
    // A function-local static: the lambda runs once, on first use, even with several threads, and
    // its result, null included, is kept for the whole process.
    static const VnMovieModule* module = [] {
        std::string error;
        const VnMovieModule* loaded = loadMovieModule(movieModuleCandidates(), error);
        if (!loaded) std::fprintf(stderr, "vnplayer: movies cannot play: %s\n", error.c_str());
        return loaded;
    }();
    return module;
}

}  // namespace

bool movieModuleLoad() { return movieModule() != nullptr; }

// Order: the executable's own folder, then the relative library folder (normalised so ".." is
// folded away), then the bare file name for the dynamic loader's search path; when /proc/self/exe
// cannot be read only the bare name is tried.
std::vector<std::string> movieModuleCandidates() {
    std::vector<std::string> candidates;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const std::filesystem::path& folder : {self.parent_path(), self.parent_path() / VN_MOVIE_MODULE_RELATIVE})
            candidates.push_back((folder / VN_MOVIE_MODULE_FILE).lexically_normal().string());
    }
    candidates.emplace_back(VN_MOVIE_MODULE_FILE);
    return candidates;
}

const VnMovieModule* loadMovieModule(const std::vector<std::string>& candidates, std::string& error) {
    error.clear();
    for (const std::string& candidate : candidates) {
        // A path that names no file is skipped quietly; the bare name is left to the loader.
        const bool isPath = candidate.find('/') != std::string::npos;
        std::error_code missing;
        if (isPath && !std::filesystem::exists(candidate, missing)) continue;
        void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = dlerror();
            // Reasons from every failed candidate are joined with "; " so the one line on standard
            // error explains each attempt.
            error += (error.empty() ? "" : "; ") + std::string(reason ? reason : candidate + ": cannot be loaded");
            continue;
        }
        const auto entry = reinterpret_cast<VnMovieModuleEntry>(dlsym(library, VN_MOVIE_MODULE_ENTRY));
        // The version is checked twice: the entry refuses a version it does not serve, and the
        // table it returns must carry the same number.
        const VnMovieModule* module = entry ? entry(VN_MOVIE_MODULE_VERSION, traceFromModule) : nullptr;
        if (module && module->version == VN_MOVIE_MODULE_VERSION) return module;
        error += (error.empty() ? "" : "; ") + candidate + ": not a movie module of version " +
                 std::to_string(VN_MOVIE_MODULE_VERSION);
        // Only a rejected library is closed; an accepted one stays mapped for the rest of the
        // process.
        dlclose(library);
    }
    // Reached with an empty error only when no candidate was tried at all.
    if (error.empty()) error = std::string(VN_MOVIE_MODULE_FILE) + ": not found";
    return nullptr;
}

// Owns one open movie of the module: the destructor hands it back to module->close, and copying is
// deleted so that close runs exactly once.
struct MovieDecoder::State {
    State(const VnMovieModule* module, VnMovie* movie) : module(module), movie(movie) {}
    ~State() { module->close(movie); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    const VnMovieModule* module;
    VnMovie* movie;
};

MovieDecoder::MovieDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
MovieDecoder::~MovieDecoder() = default;

// Loads the module on the first call; null both when it cannot be loaded and when the module
// rejects the file.
std::unique_ptr<MovieDecoder> MovieDecoder::open(const std::string& path, int32_t width, int32_t height) {
    const VnMovieModule* module = movieModule();
    if (!module) return nullptr;
    VnMovie* movie = module->open(path.c_str(), width, height);
    if (!movie) return nullptr;
    // The constructor is private, so make_unique cannot reach it and new is wrapped directly.
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::make_unique<State>(module, movie)));
}

double MovieDecoder::frameRate() const { return state_->module->frameRate(state_->movie); }
bool MovieDecoder::hasAudio() const { return state_->module->hasAudio(state_->movie) != 0; }
int32_t MovieDecoder::audioRate() const { return state_->module->audioRate(state_->movie); }
int32_t MovieDecoder::audioChannels() const { return state_->module->audioChannels(state_->movie); }

bool MovieDecoder::seekToFrame(int64_t frame) { return state_->module->seekToFrame(state_->movie, frame) != 0; }

int64_t MovieDecoder::nextFrame(uint8_t* pixels, int32_t stride) {
    return state_->module->nextFrame(state_->movie, pixels, stride);
}

// out grows by the full request first so the module can write straight into it, then shrinks to
// what was moved: with 100 samples already in out and 512 stereo frames asked, it grows to 1124,
// and if 300 frames come back it ends at 700; a negative result counts as none.
int32_t MovieDecoder::takeAudio(std::vector<int16_t>& out, int32_t frames) {
    const int32_t channels = audioChannels();
    if (frames <= 0 || channels <= 0) return 0;
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(frames) * channels);
    const int32_t moved = state_->module->takeAudio(state_->movie, out.data() + before, frames);
    out.resize(before + static_cast<size_t>(moved > 0 ? moved : 0) * channels);
    return moved > 0 ? moved : 0;
}
