// Integer arithmetic shared by graphics and sound.
#include "res/arith.h"

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const uint64_t magnitude = product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
    const uint64_t divisor = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    // Adding half the divisor rounds halves away from zero. For example, 7*1/2 gives (7+1)/2 = 4,
    // and -7*1/2 gives -4.
    const uint64_t quotient = (magnitude + divisor / 2) / divisor;
    // A negative result may reach 2^31, which is INT32_MIN; a positive one may not.
    if (quotient > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return -1;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(quotient)) : static_cast<int32_t>(quotient);
}
