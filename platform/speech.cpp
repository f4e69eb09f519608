// Speech synthesis over espeak-ng's library in synchronous mode: the synthesis callback
// collects the samples, so a call returns with the whole utterance. The library is loaded with
// dlopen on first use, so that a run without self-voicing does not map it (and what it links).
// Requests are synthesised in turn on one worker thread.
#include "platform/speech.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/clock.h"

namespace {

// Started at most once a process and never terminated: this library's termination waits for
// ever on its queue thread when synthesis was synchronous. The synthesiser serves one caller at a
// time (the worker, or a synchronous caller): synthesisMutex guards it and the fields below.
enum class State { Stopped, Running, Failed };
std::mutex synthesisMutex;
State state = State::Stopped;
int32_t sampleRate = 0;
std::atomic<bool> startFailed{false};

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

// The id of the request whose result is wanted (0: none), read by the synthesis callback so that
// an abandoned request stops early.
std::atomic<uint64_t> wantedRequest{0};

// What one synthesis writes to; id 0 is a synchronous call, which always runs to its end.
struct Utterance {
    std::vector<int16_t>* out = nullptr;
    uint64_t id = 0;
    bool abortable = false;
};

int collect(short* samples, int count, espeak_EVENT* events) {
    const auto* utterance = static_cast<const Utterance*>(events ? events->user_data : nullptr);
    if (!utterance || !utterance->out) return 0;
    if (utterance->abortable && wantedRequest.load() != utterance->id) return 1;  // abandoned: stop
    if (!samples || count <= 0) return 0;
    std::vector<int16_t>& out = *utterance->out;
    if (out.size() + static_cast<size_t>(count) > kMaxSamples) return 1;  // stop synthesising
    out.insert(out.end(), samples, samples + count);
    return 0;
}

// Lock held.
bool start() {
    if (state == State::Running) return true;
    if (state == State::Failed) return false;
    if (!loadLibrary()) {
        state = State::Failed;
        startFailed = true;
        return false;
    }
    const int rate = library.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        std::fprintf(stderr, "vnplayer: self-voicing is unavailable: the speech synthesiser did not start\n");
        state = State::Failed;
        startFailed = true;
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
        startFailed = true;
        return false;
    }
    library.setSynthCallback(collect);
    sampleRate = rate;
    state = State::Running;
    return true;
}

bool synthesize(std::string_view utf8, SpeechPcm& out, const Utterance& utterance) {
    std::lock_guard<std::mutex> lock(synthesisMutex);
    out.samples.clear();
    out.rate = 0;
    if (!start()) return false;
    out.rate = sampleRate;
    if (utf8.empty()) return true;
    const std::string text(utf8);  // the synthesiser reads up to a terminating zero
    Utterance target = utterance;
    target.out = &out.samples;
    const espeak_ERROR result = library.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &target);
    return result == EE_OK;
}

// The asynchronous requests and the worker that serves them. Never destroyed, and the worker never
// ends: a process may end through exit() while it waits or synthesises.
struct Request {
    uint64_t id = 0;
    std::string text;
    bool abortable = false;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable queued;  // a request arrived
    std::condition_variable done;    // a result arrived
    std::deque<Request> queue;
    bool threadStarted = false;
    uint64_t lastId = 0;
    uint64_t current = 0;  // the request whose result is wanted; 0: none
    bool resultReady = false;
    bool resultOk = false;
    SpeechPcm result;
};

Worker& worker() {
    static Worker* state = new Worker();
    return *state;
}

// Lowest-but-one weight for this thread only: on a busy processor the frame loop wins, and the
// speech, which has a frame or more of slack, waits.
constexpr int kWorkerNice = 10;

void serveRequests() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    Worker& w = worker();
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(w.mutex);
            w.queued.wait(lock, [&] { return !w.queue.empty(); });
            request = std::move(w.queue.front());
            w.queue.pop_front();
            if (request.abortable && request.id != w.current) continue;  // abandoned while queued
        }
        SpeechPcm pcm;
        const bool ok = synthesize(request.text, pcm, Utterance{nullptr, request.id, request.abortable});
        std::lock_guard<std::mutex> lock(w.mutex);
        if (request.id != w.current) continue;
        w.result = std::move(pcm);
        w.resultOk = ok;
        w.resultReady = true;
        w.done.notify_all();
    }
}

// Lock held.
void abandonCurrent(Worker& w) {
    w.current = 0;
    w.resultReady = false;
    w.result = SpeechPcm{};
    wantedRequest = 0;
}

}  // namespace

bool speechAvailable() {
    std::lock_guard<std::mutex> lock(synthesisMutex);
    return start();
}

bool speechKnownUnavailable() { return startFailed; }

bool synthesizeSpeech(std::string_view utf8, SpeechPcm& out) { return synthesize(utf8, out, Utterance{}); }

void speechRequest(std::string utf8) {
    Worker& w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.threadStarted) {
        std::thread(serveRequests).detach();
        w.threadStarted = true;
    }
    abandonCurrent(w);
    // In real time what was abandoned is dropped; on the virtual clock every request runs.
    const bool abortable = !clockIsVirtual();
    w.current = ++w.lastId;
    wantedRequest = w.current;
    w.queue.push_back(Request{w.current, std::move(utf8), abortable});
    w.queued.notify_one();
}

SpeechJob speechCollect(SpeechPcm& out, bool wait) {
    Worker& w = worker();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (w.current == 0) return SpeechJob::None;
    if (wait) w.done.wait(lock, [&] { return w.resultReady; });
    if (!w.resultReady) return SpeechJob::Pending;
    const bool ok = w.resultOk;
    if (ok) out = std::move(w.result);
    abandonCurrent(w);
    return ok ? SpeechJob::Ready : SpeechJob::Failed;
}

void speechCancel() {
    Worker& w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    abandonCurrent(w);
}
