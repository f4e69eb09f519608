// The screens' record of the program run.
#include "ui/screen_memory.h"

ScreenMemory& screenMemory() {
    static ScreenMemory memory;
    return memory;
}
