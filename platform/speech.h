// Speech synthesis: text to 16-bit mono PCM in a Mandarin voice, for self-voicing. Callers see
// no synthesiser types. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct SpeechPcm {
    int32_t rate = 0;  // samples per second
    std::vector<int16_t> samples;
};

// Starts the synthesiser on first use; it stays loaded until the process ends. False when it cannot start or has no Mandarin voice; the
// reason is written once to standard error and every later call answers false at once.
bool speechAvailable();
// Synthesises UTF-8 text in full before returning. False when the synthesiser is not available
// or fails; empty text gives true and no samples.
bool synthesizeSpeech(std::string_view utf8, SpeechPcm& out);
