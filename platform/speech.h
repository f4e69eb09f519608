// Speech synthesis: text to 16-bit mono PCM in a Mandarin voice, for self-voicing. Callers see
// no synthesiser types. Synthesis runs on a worker thread of its own, so that a caller's frame
// loop never waits for it; the synchronous call is for tools and tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SpeechPcm {
    int32_t rate = 0;  // samples per second
    std::vector<int16_t> samples;
};

// Starts the synthesiser on first use; it stays loaded until the process ends. False when it cannot start or has no Mandarin voice; the
// reason is written once to standard error and every later call answers false at once.
bool speechAvailable();
// True once starting the synthesiser has failed; never starts it (answers at once).
bool speechKnownUnavailable();
// Synthesises UTF-8 text in full before returning. False when the synthesiser is not available
// or fails; empty text gives true and no samples.
bool synthesizeSpeech(std::string_view utf8, SpeechPcm& out);

// Asynchronous synthesis. One request is current at a time: a new request abandons the one
// before (a synthesis under way stops at its next block). With the virtual clock on, abandoned
// requests still run to their end in order, so that the synthesiser's state, and with it every
// sample, is the same in every run.
enum class SpeechJob {
    None,     // nothing requested (or the result was collected or abandoned)
    Pending,  // queued or being synthesised
    Ready,    // synthesised: the samples are handed over
    Failed,   // the synthesiser is unavailable or failed
};
// Queues UTF-8 text; returns at once. The synthesiser is started by the worker on first use.
void speechRequest(std::string utf8);
// The state of the current request. Ready hands its samples to out and Failed reports once; both
// end the request. With wait, a pending request is waited for.
SpeechJob speechCollect(SpeechPcm& out, bool wait);
// Abandons the current request.
void speechCancel();
