// The SDL2 audio callback back end of the sound device.
#include "platform/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"

namespace {

constexpr int32_t kDeviceFrames = 1024;

struct Output {
    std::mutex mutex;  // guards the fields against concurrent open and close
    SDL_AudioDeviceID device = 0;
    AudioFillCallback fill = nullptr;
    void* user = nullptr;
    int32_t channels = 0;
    int32_t rate = 0;
    // The device went away: the pacer pulls the frames in its place until one opens again.
    bool lost = false;
    bool reopenNow = false;
    uint32_t lastAttempt = 0;  // SDL ticks of the last try to reopen
    std::thread pacer;
    std::mutex pacerMutex;
    std::condition_variable pacerWake;
    bool pacerStop = false;
};

// Never destroyed: the audio thread may still run while a process ends through exit().
Output& output() {
    static Output* state = new Output();
    return *state;
}

void sdlCallback(void* userdata, Uint8* stream, int length) {
    const Output* state = static_cast<const Output*>(userdata);
    const int32_t frames = length / static_cast<int32_t>(sizeof(int16_t) * static_cast<size_t>(state->channels));
    state->fill(state->user, reinterpret_cast<int16_t*>(stream), frames);
}

// Opens the default device for the output's format, paused; 0 when none opens.
SDL_AudioDeviceID openDefaultDevice(Output& state) {
    SDL_AudioSpec wanted{};
    wanted.freq = state.rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(state.channels);
    wanted.samples = kDeviceFrames;
    wanted.callback = sdlCallback;
    wanted.userdata = &state;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
}

// Pulls frames at the output's rate, as a device would, and lets them go unheard.
void pace(Output* state) {
    std::vector<int16_t> scratch(static_cast<size_t>(kDeviceFrames) * static_cast<size_t>(state->channels));
    const auto start = std::chrono::steady_clock::now();
    int64_t delivered = 0;
    for (;;) {
        const int64_t micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        const int64_t due = micros * state->rate / 1000000;
        while (delivered < due) {
            const int32_t frames = static_cast<int32_t>(std::min<int64_t>(due - delivered, kDeviceFrames));
            state->fill(state->user, scratch.data(), frames);
            delivered += frames;
        }
        std::unique_lock<std::mutex> lock(state->pacerMutex);
        if (state->pacerWake.wait_for(lock, std::chrono::milliseconds(10), [state] { return state->pacerStop; })) return;
    }
}

// Both with the output's mutex held.
void startPacer(Output& state) {
    state.pacerStop = false;
    state.pacer = std::thread(pace, &state);
}

void stopPacer(Output& state) {
    if (!state.pacer.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(state.pacerMutex);
        state.pacerStop = true;
    }
    state.pacerWake.notify_all();
    state.pacer.join();
}

}  // namespace

bool audioOutputOpen(int32_t rate, int32_t channels, AudioFillCallback fill, void* user, const char** error) {
    platformBackend();  // the back end names the audio driver before SDL starts one
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.device != 0 || state.lost) {
        if (error) *error = "audio output already open";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    state.fill = fill;
    state.user = user;
    state.channels = channels;
    state.rate = rate;
    state.lost = false;
    state.device = openDefaultDevice(state);
    if (state.device == 0) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(state.device, 0);
    return true;
}

void audioOutputClose() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.device == 0 && !state.lost) return;
    if (state.device != 0) SDL_CloseAudioDevice(state.device);  // waits for a running callback to finish
    stopPacer(state);
    state.device = 0;
    state.lost = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool audioOutputIsOpen() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.device != 0 || state.lost;
}

uint32_t audioOutputDeviceId() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.device;
}

bool audioOutputDeviceLost() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.lost;
}

void audioOutputDeviceRemoved(uint32_t deviceId) {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.device == 0 || deviceId != state.device) return;
    SDL_CloseAudioDevice(state.device);
    state.device = 0;
    state.lost = true;
    state.reopenNow = false;
    state.lastAttempt = SDL_GetTicks();
    startPacer(state);
    std::fprintf(stderr, "vnplayer: the sound device went away; the game goes on without sound until one is back\n");
    std::fflush(stderr);
}

void audioOutputDeviceAdded() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.lost) state.reopenNow = true;
}

void audioOutputPoll() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.lost) return;
    const uint32_t now = SDL_GetTicks();
    if (!state.reopenNow && now - state.lastAttempt < kReopenIntervalMillis) return;
    state.reopenNow = false;
    state.lastAttempt = now;
    const SDL_AudioDeviceID device = openDefaultDevice(state);
    if (device == 0) return;
    // The pacer stops before the device starts pulling, so that no frame is pulled twice.
    stopPacer(state);
    state.device = device;
    state.lost = false;
    SDL_PauseAudioDevice(device, 0);
    std::fprintf(stderr, "vnplayer: a sound device is back; sound plays again\n");
    std::fflush(stderr);
}

const char* audioOutputSilentReason() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.lost) return "the sound device went away; sound comes back when a device does";
    if (state.device == 0) return nullptr;
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool nowhere = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    if (!nowhere) return nullptr;
    if (!platformBackend().reachesPerson)
        return "the game runs headless (no display, or --headless), and a headless run has no sound output";
    return "the audio driver plays to no device (SDL_AUDIODRIVER names a dummy driver)";
}
