// Integer arithmetic shared by graphics and sound.
#pragma once

#include <cstdint>

// a * b / c in 64 bits rounded to the nearest integer (halves away from zero); -1 when c is 0 or
// the result does not fit 32 bits.
int32_t mulDiv(int32_t a, int32_t b, int32_t c);
