// The configuration words the channels read, through the installed settings or the defaults.
#include "sound/sound_config.h"

#include <array>
#include <atomic>

namespace {

constexpr std::array<int32_t, 8> kDefaultWords = {50, 50, 0, 1, 85, 65, 80, 0};
// Read by the sound threads, set by the program's thread.
std::atomic<const SoundSettings*> installed{nullptr};

}  // namespace

int32_t DefaultSoundSettings::configWord(int32_t word) const {
    if (word < 0 || word >= static_cast<int32_t>(kDefaultWords.size())) return 0;
    return kDefaultWords[static_cast<size_t>(word)];
}

void setSoundSettings(const SoundSettings* settings) { installed = settings; }

int32_t soundConfigWord(int32_t word) {
    if (word < 0 || word >= static_cast<int32_t>(kDefaultWords.size())) return 0;
    const SoundSettings* current = installed;
    return current ? current->configWord(word) : kDefaultWords[static_cast<size_t>(word)];
}
