// Fuzz target: the player's settings file "vnplayer.ini" as found in the save folder; what parses
// must format and parse back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/player_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PlayerSettings settings;
    std::string error;
    if (!parsePlayerSettings(text, settings, error)) {
        if (error.empty() || settings.selfVoicing || !(settings.padLayout == defaultPadLayout())) std::abort();  // a fault is named; defaults stand
        return 0;
    }
    PlayerSettings again;
    if (!parsePlayerSettings(formatPlayerSettings(settings), again, error) || again.selfVoicing != settings.selfVoicing ||
        !(again.padLayout == settings.padLayout))
        std::abort();
    return 0;
}
