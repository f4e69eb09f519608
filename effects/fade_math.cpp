// Duration and opacity arithmetic shared by the effects.
#include "effects/fade_math.h"

#include "platform/frame.h"

int32_t durationFrames(int32_t milliseconds) { return static_cast<int32_t>(int64_t{milliseconds} * 1000 / kFrameMicros); }

int32_t fadeTransparency(int32_t opacity) {
    const int64_t scaled = (int64_t{100} - opacity) * 256;
    return static_cast<int32_t>(scaled >= 0 ? scaled / 100 : -((-scaled + 99) / 100));
}
