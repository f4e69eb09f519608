// The sound output back end: an SDL2 audio device that pulls mixed 16-bit frames from a callback.
#pragma once

#include <cstdint>

// Fills frames interleaved 16-bit frames of the opened channel count. Runs on the audio thread.
using AudioFillCallback = void (*)(void* user, int16_t* samples, int32_t frames);

// Opens the default output device at rate and channels (signed 16-bit, native byte order) and
// starts pulling from fill. False (with the reason in error, when given) if no device opens.
bool audioOutputOpen(int32_t rate, int32_t channels, AudioFillCallback fill, void* user, const char** error = nullptr);
// Stops the callbacks and closes the device; nothing when none is open.
void audioOutputClose();
bool audioOutputIsOpen();
// While the output is open: null when it plays to a sound device, otherwise why nobody hears it
// (a headless run, or an audio driver that plays to no device).
const char* audioOutputSilentReason();
