// Speech synthesis over espeak-ng's library in synchronous mode: the synthesis callback
// collects the samples, so a call returns with the whole utterance. The library is loaded with
// dlopen on first use, so that a run without self-voicing does not map it (and what it links).
#include "platform/speech.h"

#include <dlfcn.h>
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

// The library's functions this file calls, found in the library once it is loaded.
constexpr const char* kLibraryFile = "libespeak-ng.so.1";
struct Library {
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
};
Library library;

// Loads the library and looks up its functions; the reason on standard error when it cannot.
bool loadLibrary() {
    void* handle = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vnplayer: self-voicing is unavailable: %s\n", dlerror());
        return false;
    }
    library.initialize = reinterpret_cast<decltype(library.initialize)>(dlsym(handle, "espeak_Initialize"));
    library.setVoiceByName = reinterpret_cast<decltype(library.setVoiceByName)>(dlsym(handle, "espeak_SetVoiceByName"));
    library.setSynthCallback =
        reinterpret_cast<decltype(library.setSynthCallback)>(dlsym(handle, "espeak_SetSynthCallback"));
    library.synth = reinterpret_cast<decltype(library.synth)>(dlsym(handle, "espeak_Synth"));
    if (!library.initialize || !library.setVoiceByName || !library.setSynthCallback || !library.synth) {
        std::fprintf(stderr, "vnplayer: self-voicing is unavailable: %s lacks the synthesis functions\n", kLibraryFile);
        return false;
    }
    return true;
}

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
    if (!loadLibrary()) {
        state = State::Failed;
        return false;
    }
    const int rate = library.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        std::fprintf(stderr, "vnplayer: self-voicing is unavailable: the speech synthesiser did not start\n");
        state = State::Failed;
        return false;
    }
    bool voice = false;
    for (const char* name : kVoices) {
        if (library.setVoiceByName(name) == EE_OK) {
            voice = true;
            break;
        }
    }
    if (!voice) {
        std::fprintf(stderr, "vnplayer: self-voicing is unavailable: the speech synthesiser has no Mandarin voice\n");
        state = State::Failed;
        return false;
    }
    library.setSynthCallback(collect);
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
    const espeak_ERROR result = library.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &out.samples);
    return result == EE_OK;
}
