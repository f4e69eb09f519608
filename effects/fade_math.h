// Duration and opacity arithmetic shared by the effects: the frames a duration lasts and the
// transparency of a fade's opacity.
#pragma once

#include <cstdint>

// Frames a duration in milliseconds lasts: ms x 1000 / 16666.
int32_t durationFrames(int32_t milliseconds);
// The transparency a fade computes for an opacity percent: floor((100 - p) x 256 / 100).
int32_t fadeTransparency(int32_t opacity);
