// Fuzz target: an Ogg Vorbis file opened (looping when the input's length is odd) and read in
// uneven pieces for a bounded number of reads (a looping decoder never ends), then rewound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    StreamRef stream(lmfStreamOpenMemory(data, static_cast<int32_t>(size)));
    lmfAUDIO* audio = lmfAudioOpenOGG(stream.get(), (size & 1) != 0);
    if (!audio) return 0;
    lmfAudioLength(audio);
    static std::vector<int16_t> buffer;
    const int32_t frames = 3001;
    buffer.resize(static_cast<size_t>(frames) * static_cast<size_t>(audio->channels));
    for (int read = 0; read < 64 && !lmfAudioIsEnd(audio); ++read) lmfAudioRead(audio, buffer.data(), frames - read);
    lmfAudioRewind(audio);
    lmfAudioRead(audio, buffer.data(), frames);
    lmfAudioRelease(audio);
    return 0;
}
