// What the two kinds of sound share with the sound system.
#pragma once

#include <cstdint>

// The creation flags every buffer gets, from the initialisation flags.
uint32_t soundCreationFlags();
// True between a successful lmfSoundInit and lmfSoundTerm.
bool soundDeviceReady();
