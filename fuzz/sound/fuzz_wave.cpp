// Fuzz target: a RIFF/WAVE file opened (looping when the input's length is odd), read, rewound
// and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "res/fatal.h"
#include "sound/audio.h"

namespace {

constexpr int32_t kBufferBytes = 1 << 20;

void quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process: fatal errors let execution continue and their messages go to a sink
    // that drops them.
    static const bool setUp = [] {
        setFatalErrorContinue(true);
        setFatalErrorSink(quiet);
        return true;
    }();
    (void)setUp;
    if (size > (1u << 24)) return 0;
    StreamRef stream(lmfStreamOpenMemory(data, static_cast<int32_t>(size)));
    lmfAUDIO* audio = lmfAudioOpenWAVE(stream.get(), (size & 1) != 0);
    if (!audio) return 0;
    const int32_t frameBytes = lmfAudioFormat(audio, nullptr, nullptr, nullptr);
    // Frames are counted from a 1 MiB buffer so every read fits it; four-byte frames give 262144
    // frames and reads of 87382. Frames too large for the buffer skip reading.
    const int32_t frames = kBufferBytes / frameBytes;
    if (frames > 0) {
        static std::vector<uint8_t> buffer(kBufferBytes);
        lmfAudioLength(audio);
        for (int pass = 0; pass < 2; ++pass) {
            // At most eight reads per pass, since a looping decoder may never reach its end.
            for (int read = 0; read < 8 && !lmfAudioIsEnd(audio); ++read) {
                if (lmfAudioRead(audio, buffer.data(), frames / 3 + 1) == 0) break;
            }
            lmfAudioRewind(audio);
        }
    }
    lmfAudioRelease(audio);
    return 0;
}
