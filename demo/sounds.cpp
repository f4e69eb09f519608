// The demo's music, voices, sound effects and system sounds.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>

#include "demo/asset_families.h"
#include "demo/output.h"
#include "demo/sound_gen.h"

namespace {

// Music: the story's pieces and every track the screens name.
const char* const kMusic[] = {"bgm01", "bgm02", "bgm03", "bgm01_inst", "call", "bgm19_inst", "bgm23_inst", "BGM01s",
                              "BGM02", "BGM03", "BGM04", "BGM05", "BGM06", "BGM07", "BGM08", "BGM09", "BGM10", "BGM11",
                              "BGM12", "BGM13", "BGM14", "BGM15", "BGM16", "BGM17", "BGM18", "BGM19_short01", "BGM20",
                              "BGM23_short1"};

}  // namespace

// The seed counter starts at 1 and goes up once per music piece, so each piece gets its own seed.
// Each member call also names a storage mode ("stored", "lze", "lzvarint" or "inverted") for the
// packed bytes.
void sounds() {
    constexpr int32_t kRate = 22050;
    uint32_t seed = 1;
    for (const char* name : kMusic) {
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Skips a name only when lowering its case changes it and the lowered form is already an
        // entry. "BGM02" lowers to "bgm02", which is in the table, so only the lowercase entry is
        // written. "BGM04" has no lowercase twin and is kept. A skipped name does not use up a
        // seed.
        if (lower != name && std::find_if(std::begin(kMusic), std::end(kMusic), [&](const char* other) {
                                 return other != name && lower == other;
                             }) != std::end(kMusic))
            continue;  // "BGM02" and "bgm02" are the same member
        int32_t loop = 0;
        if (std::string(name) == "call") {
            // The title's call scene: a voice on the telephone, played once through the music channel.
            ++seed;
            // A loop start of -1 writes no loop comment, so the call plays once. Its voice always
            // uses seed 300, seven syllables and base pitch 250.
            member("sound2", "call.ogg", "stored", encodeVorbis(makeVoice(300, 7, 250, kRate), kRate, -1, 0.0f));
            continue;
        }
        // Five bars: makeMusic writes the start of the second bar into loop, and that value
        // becomes the Ogg loop comment.
        const std::vector<int16_t> samples = makeMusic(seed++, 5, kRate, &loop);
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(samples, kRate, loop, 0.0f));
    }
    // Voices: the heroine "sq", the protagonist "lin", and the configuration samples.
    for (int32_t i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "sq%03d", i);
        // The syllable count 3 + i % 4 cycles through 4, 5, 6, 3 for i = 1..4, so sq voices have
        // three to six syllables.
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(makeVoice(100 + i, 3 + i % 4, 260, kRate), kRate, -1, 0.0f));
    }
    for (int32_t i = 1; i <= 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "lin%03d", i);
        // The syllable count 3 + i % 3 gives 4, 5, 3, 4 for lin001..lin004, at the lower base
        // pitch of 140.
        member("sound2", std::string(name) + ".ogg", "stored", encodeVorbis(makeVoice(200 + i, 3 + i % 3, 140, kRate), kRate, -1, 0.0f));
    }
    // Writes DEM0155..DEM0162, each seeded by its own number; odd numbers get pitch 250 and even
    // numbers get pitch 150.
    for (int32_t i = 155; i <= 162; ++i)
        member("sound2", "DEM0" + std::to_string(i) + ".ogg", "stored",
               encodeVorbis(makeVoice(static_cast<uint32_t>(i), 4, i % 2 ? 250 : 150, kRate), kRate, -1, 0.0f));
    for (const char* kind : {"bell", "door", "step", "chime"})
        member("sound2", std::string("se_") + kind + ".ogg", "lze", encodeVorbis(makeEffect(kind, kRate), kRate, -1, 0.0f));
    // A loop start of 0 writes the loop comment at the first sample, so the wind loops from its
    // very start.
    member("sound2", "se_wind.ogg", "stored", encodeVorbis(makeEffect("wind", kRate), kRate, 0, 0.0f));
    member("system", "sys_cancel.wav", "lzvarint", encodeWave(makeEffect("cancel", kRate), kRate));
    member("system", "sys_click.wav", "lzvarint", encodeWave(makeEffect("click", kRate), kRate));
    member("system", "sys_over.wav", "inverted", encodeWave(makeEffect("over", kRate), kRate));
}
