// Speech synthesis over espeak-ng's library in synchronous mode: the synthesis callback
// collects the samples, so a call returns with the whole utterance.
#include "platform/speech.h"

#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <string>

namespace {

// Started at most once a process and never terminated: this library's termination waits for
// ever on its queue thread when synthesis was synchronous.
enum class State { Stopped, Running, Failed };
State state = State::Stopped;
int32_t sampleRate = 0;

// The Mandarin voices by their usual names, preferred first.
constexpr const char* kVoices[] = {"cmn", "zh", "Chinese_Mandarin"};
// Capped at ten minutes of speech, far beyond a page.
constexpr size_t kMaxSamples = 22050u * 600u;

int collect(short* samples, int count, espeak_EVENT* events) {
    auto* out = static_cast<std::vector<int16_t>*>(events ? events->user_data : nullptr);
    if (!out || !samples || count <= 0) return 0;
    if (out->size() + static_cast<size_t>(count) > kMaxSamples) return 1;  // stop synthesising
    out->insert(out->end(), samples, samples + count);
    return 0;
}

bool start() {
    if (state == State::Running) return true;
    if (state == State::Failed) return false;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        std::fprintf(stderr, "vnplayer: self-voicing is unavailable: the speech synthesiser did not start\n");
        state = State::Failed;
        return false;
    }
    bool voice = false;
    for (const char* name : kVoices) {
        if (espeak_SetVoiceByName(name) == EE_OK) {
            voice = true;
            break;
        }
    }
    if (!voice) {
        std::fprintf(stderr, "vnplayer: self-voicing is unavailable: the speech synthesiser has no Mandarin voice\n");
        state = State::Failed;
        return false;
    }
    espeak_SetSynthCallback(collect);
    sampleRate = rate;
    state = State::Running;
    return true;
}

}  // namespace

bool speechAvailable() { return start(); }

bool synthesizeSpeech(std::string_view utf8, SpeechPcm& out) {
    out.samples.clear();
    out.rate = 0;
    if (!start()) return false;
    out.rate = sampleRate;
    if (utf8.empty()) return true;
    const std::string text(utf8);  // the synthesiser reads up to a terminating zero
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &out.samples);
    return result == EE_OK;
}
