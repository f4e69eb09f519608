// The configuration words the channels read, through the game state's reader or the defaults.
#include "sound/sound_config.h"

#include <array>
#include <atomic>

namespace {

constexpr std::array<int32_t, 8> kDefaultWords = {50, 50, 0, 1, 85, 65, 80, 0};
std::atomic<ConfigWordReader> reader{nullptr};

}  // namespace

void setSoundConfigReader(ConfigWordReader newReader) { reader = newReader; }

int32_t soundConfigWord(int32_t word) {
    if (word < 0 || word >= static_cast<int32_t>(kDefaultWords.size())) return 0;
    if (const ConfigWordReader current = reader) return current(word);
    return kDefaultWords[static_cast<size_t>(word)];
}
