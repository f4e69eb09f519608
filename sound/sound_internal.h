// What the two kinds of sound share with the sound system.
#pragma once

#include <cstdint>

// The creation flags every buffer gets, from the initialisation flags.
uint32_t soundCreationFlags();
// True between a successful lmfSoundInit and lmfSoundTerm.
bool soundDeviceReady();

class lmfSOUND;
// For tests: called by a fade thread in the middle of a step, after it has read the volume and
// before it writes the next one (with the sound's fade lock held). Null: nothing.
using FadeStepHook = void (*)(lmfSOUND* sound);
void setFadeStepHook(FadeStepHook hook);
