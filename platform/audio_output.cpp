// The SDL2 audio callback back end of the sound device.
#include "platform/audio_output.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

#include "platform/backend.h"

namespace {

struct Output {
    std::mutex mutex;  // guards the fields against concurrent open and close
    SDL_AudioDeviceID device = 0;
    AudioFillCallback fill = nullptr;
    void* user = nullptr;
    int32_t channels = 0;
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

}  // namespace

bool audioOutputOpen(int32_t rate, int32_t channels, AudioFillCallback fill, void* user, const char** error) {
    platformBackend();  // the back end names the audio driver before SDL starts one
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.device != 0) {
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
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    wanted.callback = sdlCallback;
    wanted.userdata = &state;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    state.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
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
    if (state.device == 0) return;
    SDL_CloseAudioDevice(state.device);  // waits for a running callback to finish
    state.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool audioOutputIsOpen() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.device != 0;
}

const char* audioOutputSilentReason() {
    Output& state = output();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.device == 0) return nullptr;
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool nowhere = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    if (!nowhere) return nullptr;
    if (!platformBackend().reachesPerson)
        return "the game runs headless (no display, or --headless), and a headless run has no sound output";
    return "the audio driver plays to no device (SDL_AUDIODRIVER names a dummy driver)";
}
