// The sound output back end: an SDL2 audio device that pulls mixed 16-bit frames from a callback.
// When the device goes away during play the output goes on without one: a silent pacer pulls the
// frames at the device's rate, so music and effects keep their place, until the default device
// opens again.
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

// The device went away (the audio device-removed event, with SDL's device id): the output says so
// once on standard error, closes it and goes on silently. Ids other than the open device's are
// ignored. Called on the thread that pumps events.
void audioOutputDeviceRemoved(uint32_t deviceId);
// A device was added: the next poll tries to reopen the default device at once.
void audioOutputDeviceAdded();
// Called once a frame: while the device is lost, tries to reopen the default device when one
// was added and every kReopenIntervalMillis otherwise.
void audioOutputPoll();
inline constexpr uint32_t kReopenIntervalMillis = 2000;
// The SDL id of the open device (0 when none plays).
uint32_t audioOutputDeviceId();
// Whether the output lost its device and plays silently.
bool audioOutputDeviceLost();
