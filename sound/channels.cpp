// The sound channels over the sound objects: name resolution, music, voice, effect slots, the
// interface sounds with sixteen voices each, and the silence keeper.
#include "sound/channels.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/frame.h"
#include "platform/speech.h"
#include "res/fatal.h"
#include "res/resource.h"
#include "sound/sound.h"
#include "sound/sound_config.h"
#include "sound/sound_internal.h"
#include "text/codepage.h"

namespace {

// Matches the 260-byte arrays the resolve functions fill; snprintf cuts longer names to fit.
constexpr size_t kNameBuffer = 260;
constexpr std::array<const char*, kSystemSoundCount> kSystemSoundFiles = {"sys_cancel.wav", "sys_click.wav",
                                                                          "sys_over.wav"};
// The whole silence file: the header below followed by zero bytes, laid out in silenceBlock by
// SoundInit.
constexpr int32_t kSilenceBytes = 4040;
// 44 bytes: RIFF/WAVE, 16-bit stereo 44100 Hz PCM, 3996 bytes of data.
constexpr uint8_t kSilenceHeader[44] = {
    'R', 'I', 'F', 'F', 0xC0, 0x0F, 0x00, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    16,  0,   0,   0,   1,    0,    2,    0,    0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,
    4,   0,   16,  0,   'd',  'a',  't',  'a',  0x9C, 0x0F, 0x00, 0x00};

// Every sound the channels own, each entry one reference or null; SoundTerm sets them all back to
// null.
struct Channels {
    std::array<std::array<lmfSOUND_STATIC*, kSystemSoundVoices>, kSystemSoundCount> systemSounds{};
    std::array<lmfSOUND_STREAM*, kSeSlotCount> seSlots{};
    lmfSOUND_STREAM* bgm = nullptr;
    char bgmName[kNameBuffer] = {};
    lmfSOUND_STREAM* voice = nullptr;
    lmfSOUND_STREAM* speech = nullptr;
    Timer* speechWatch = nullptr;  // present while speech is being synthesised
    lmfSOUND_STATIC* silence = nullptr;
    // Backing bytes of the silence sound's memory stream, which reads them in place without
    // copying or owning them.
    std::vector<uint8_t> silenceBlock;
};

Channels channels;
// Counts PlaySystemSe requests per interface sound, including requests dropped because every voice
// was busy.
std::array<int64_t, kSystemSoundCount> systemSeCalls{};

int32_t voiceVolume() { return soundConfigWord(kConfigVoiceVolume); }
int32_t bgmVolume() { return soundConfigWord(kConfigBgmVolume); }
int32_t seVolume() { return soundConfigWord(kConfigSeVolume); }

// Applies a volume at once: the last argument is the fade time, which FadeOutBgm sets to a real
// duration.
void setNow(lmfSOUND* sound, int32_t percent) { lmfSoundSetVolume(sound, percent, 0); }

// GBK to UTF-8 for the synthesiser; bytes that are not GBK are left out.
std::string speechText(std::string_view gbk) {
    std::string utf8;
    while (!gbk.empty()) {
        std::string part;
        size_t failedAt = gbk.size();
        const bool whole = gbkToUtf8(gbk, part, &failedAt);
        utf8 += part;
        // On a partial conversion the byte at failedAt is dropped and conversion resumes after it,
        // so with failedAt 3 the bytes from index 4 on are tried next; the loop stops when the
        // conversion is whole or failedAt lies outside the input, so it never spins in place.
        if (whole || failedAt >= gbk.size()) break;
        gbk.remove_prefix(failedAt + 1);
    }
    return utf8;
}

// Starts synthesised speech at the voice volume.
void startSpeech(SpeechPcm& pcm) {
    // Speech is always mono; the samples are moved out of pcm rather than copied.
    lmfAUDIO* audio = lmfAudioOpenPCM(std::move(pcm.samples), pcm.rate, 1);
    channels.speech = lmfSoundCreateStreamFrom(audio, kSpeechBufferMs);
    // When the sound cannot be made, nothing plays and channels.speech stays null.
    if (!channels.speech) return;
    setNow(channels.speech, voiceVolume());
    lmfSoundPlay(channels.speech);
}

// Every pass of the frame pump while speech is synthesised: plays it once it is ready. On the
// virtual clock the first pass waits for it, so that it starts at the same moment in every run.
void speechWatchTick(uintptr_t, int32_t) {
    SpeechPcm pcm;
    const SpeechJob job = speechCollect(pcm, clockIsVirtual());
    // Pending keeps the timer for the next pass; any other outcome deletes it, which is when
    // IsSpeechPlaying stops counting the synthesis.
    if (job == SpeechJob::Pending) return;
    lmfTimerDelete(channels.speechWatch);
    channels.speechWatch = nullptr;
    // A voice that began meanwhile wins: finished speech is dropped rather than played over it.
    if (job == SpeechJob::Ready && !pcm.samples.empty() && !IsVoicePlaying()) startSpeech(pcm);
}

}  // namespace

void resolveCutName(const char* name, char (&resolved)[260]) {
    // Keeps only what precedes the first dot and appends .ogg, so both "bgm01.wav" and "bgm01.a.b"
    // become "bgm01.ogg".
    std::snprintf(resolved, sizeof resolved, "%s", name);
    if (char* dot = std::strchr(resolved, '.')) *dot = '\0';
    const size_t length = std::strlen(resolved);
    std::snprintf(resolved + length, sizeof resolved - length, ".ogg");
}

void resolveWholeName(const char* name, char (&resolved)[260]) {
    // Appends .ogg to the whole name, so "hit.wav" becomes "hit.wav.ogg".
    std::snprintf(resolved, sizeof resolved, "%s", name);
    const size_t length = std::strlen(resolved);
    std::snprintf(resolved + length, sizeof resolved - length, ".ogg");
}

void SoundInit() {
    // fatalError can return, and then nothing else is set up.
    if (lmfSoundInit(kSoundInitFlags, nullptr) == 0) {
        fatalError("サウンドの初期化に失敗しました");
        return;
    }
    for (int32_t index = 0; index < kSystemSoundCount; ++index) {
        // A missing file leaves that sound's voices null, which PlaySystemSe and ApplySeVolume
        // skip.
        StreamRef stream(openResource(kSystemSoundFiles[static_cast<size_t>(index)]));
        if (!stream) continue;
        auto& voices = channels.systemSounds[static_cast<size_t>(index)];
        voices[0] = lmfSoundCreateStatic(stream.get(), false);
        // The other voices duplicate the first so several plays of one sound can overlap; each is
        // its own handle released in SoundTerm.
        for (size_t voice = 1; voice < voices.size(); ++voice) voices[voice] = lmfSoundDuplicate(voices[0]);
    }
    // The block is zeroed before the header is copied in, so everything after the header is silent
    // sample data.
    channels.silenceBlock.assign(kSilenceBytes, 0);
    std::memcpy(channels.silenceBlock.data(), kSilenceHeader, sizeof kSilenceHeader);
    StreamRef stream(lmfStreamOpenMemory(channels.silenceBlock.data(), kSilenceBytes));
    channels.silence = lmfSoundCreateStatic(stream.get(), true);
    // The local reference is dropped once the silence sound exists.
    stream.reset();
    if (channels.silence) lmfSoundPlay(channels.silence);
}

void SoundTerm() {
    // Speech goes first so its watch timer is deleted and any synthesis cancelled before the
    // device shuts down.
    StopSpeech();
    if (channels.silence) {
        lmfSoundStop(channels.silence);
        lmfSoundRelease(channels.silence);
        channels.silence = nullptr;
    }
    // Cleared only after the silence sound is released, since its memory stream reads this vector
    // in place.
    channels.silenceBlock.clear();
    for (auto& voices : channels.systemSounds) {
        for (lmfSOUND_STATIC*& voice : voices) {
            lmfSoundRelease(voice);
            voice = nullptr;
        }
    }
    lmfSoundTerm();
    // Anything the caller left behind is gone with the device.
    channels.bgm = nullptr;
    channels.voice = nullptr;
    channels.speech = nullptr;
    channels.seSlots.fill(nullptr);
    channels.bgmName[0] = '\0';
}

void PlaySystemSe(int32_t index) {
    // Out-of-range indexes are ignored and not counted.
    if (index < 0 || index >= kSystemSoundCount) return;
    ++systemSeCalls[static_cast<size_t>(index)];
    for (lmfSOUND_STATIC* voice : channels.systemSounds[static_cast<size_t>(index)]) {
        // The first voice not playing is used; when all are busy the request is dropped, though it
        // was counted above. The volume is set on each play so a changed setting takes effect.
        if (!voice || (lmfSoundStatus(voice) & kSoundStatusPlaying)) continue;
        setNow(voice, seVolume());
        lmfSoundPlay(voice);
        return;
    }
}

int64_t SystemSeCount(int32_t index) {
    // 0 for an index outside the table.
    return index >= 0 && index < kSystemSoundCount ? systemSeCalls[static_cast<size_t>(index)] : 0;
}

bool PlayBgm(const char* name, bool loop) {
    char resolved[kNameBuffer];
    // Music names lose everything from the first dot and get .ogg.
    resolveCutName(name, resolved);
    if (!resourceExists(resolved)) return false;
    // Asking again for the recorded name returns false and leaves the music alone, even if it has
    // stopped; only StopBgm or SoundTerm clears the name.
    if (std::strcmp(resolved, channels.bgmName) == 0) return false;
    // A music that ran out is replaced too, so its sound and threads do not linger.
    if (channels.bgm) StopBgm();
    std::memcpy(channels.bgmName, resolved, sizeof resolved);
    StreamRef stream(openResource(resolved));
    if (!stream) return false;
    channels.bgm = lmfSoundCreateStream(stream.get(), loop, kBgmBufferMs);
    if (!channels.bgm) return false;
    setNow(channels.bgm, bgmVolume());
    // The local reference is dropped only once the sound exists; on the early returns the
    // StreamRef releases it itself.
    stream.reset();
    return lmfSoundPlay(channels.bgm);
}

void StopBgm() {
    // The name is cleared even when no sound exists, so the next PlayBgm of any name proceeds.
    channels.bgmName[0] = '\0';
    if (!channels.bgm) return;
    lmfSoundStop(channels.bgm);
    lmfSoundRelease(channels.bgm);
    channels.bgm = nullptr;
}

void FadeOutBgm(int32_t milliseconds) {
    // Only an active music is faded, by moving its volume to 0 over the given milliseconds.
    if (IsBgmActive()) lmfSoundSetVolume(channels.bgm, 0, milliseconds);
}

// A status of 0 means no state bit is set; the fading and rested checks below first require an
// active music.
bool IsBgmActive() { return channels.bgm && lmfSoundStatus(channels.bgm) != 0; }
bool IsBgmFading() { return IsBgmActive() && (lmfSoundStatus(channels.bgm) & kSoundStatusFading); }
bool IsBgmFadeRested() { return IsBgmActive() && (lmfSoundStatus(channels.bgm) & kSoundStatusRested); }

void ApplyBgmVolume() {
    if (channels.bgm) setNow(channels.bgm, bgmVolume());
}

const char* CurrentBgmName() { return channels.bgmName; }

bool PlaySe(const char* name, int32_t slot, bool loop) {
    if (slot < 0 || slot >= kSeSlotCount) return false;
    // The slot is emptied before the name is checked, so a request for a missing file still
    // silences it.
    if (channels.seSlots[static_cast<size_t>(slot)]) StopSe(slot);
    char resolved[kNameBuffer];
    // Effect names keep their extension and get .ogg appended.
    resolveWholeName(name, resolved);
    if (!resourceExists(resolved)) return false;
    StreamRef stream(openResource(resolved));
    if (!stream) return false;
    // A reference into the slot, so the new sound lands there directly and a failed creation
    // leaves it null.
    lmfSOUND_STREAM*& sound = channels.seSlots[static_cast<size_t>(slot)];
    sound = lmfSoundCreateStream(stream.get(), loop, kSeBufferMs);
    if (!sound) return false;
    setNow(sound, seVolume());
    stream.reset();
    return lmfSoundPlay(sound);
}

void StopSe(int32_t slot) {
    if (slot < 0 || slot >= kSeSlotCount) return;
    lmfSOUND_STREAM*& sound = channels.seSlots[static_cast<size_t>(slot)];
    if (!sound) return;
    lmfSoundStop(sound);
    lmfSoundRelease(sound);
    sound = nullptr;
}

void StopAllSe() {
    for (int32_t slot = 0; slot < kSeSlotCount; ++slot) StopSe(slot);
}

void ApplySeVolume() {
    for (lmfSOUND_STREAM* sound : channels.seSlots)
        if (sound) setNow(sound, seVolume());
    for (auto& voices : channels.systemSounds)
        for (lmfSOUND_STATIC* voice : voices)
            if (voice) setNow(voice, seVolume());
}

bool PlayVoice(const char* name) {
    // Any current voice and any speech stop first, so only one of them sounds at a time.
    if (channels.voice) StopVoice();
    StopSpeech();
    char resolved[kNameBuffer];
    resolveCutName(name, resolved);
    if (!resourceExists(resolved)) return false;
    StreamRef stream(openResource(resolved));
    if (!stream) return false;
    channels.voice = lmfSoundCreateStream(stream.get(), false, kVoiceBufferMs);
    if (!channels.voice) return false;
    // A stream sounds from its first block on, so the volume is set before the frame's wait
    // (a muted voice channel must not let the first frame through).
    setNow(channels.voice, voiceVolume());
    lmfWait(kFrameMicros, nullptr);
    stream.reset();
    lmfSoundPlay(channels.voice);
    // True means a sound was created; the result of lmfSoundPlay is not passed on.
    return true;
}

void StopVoice() {
    if (!channels.voice) return;
    lmfSoundStop(channels.voice);
    lmfSoundRelease(channels.voice);
    channels.voice = nullptr;
}

// 0 when no voice is loaded.
int32_t GetVoiceLength() { return channels.voice ? lmfSoundLength(channels.voice) : 0; }
bool IsVoicePlaying() { return channels.voice && (lmfSoundStatus(channels.voice) & kSoundStatusPlaying); }

void ApplyVoiceVolume() {
    if (channels.voice) setNow(channels.voice, voiceVolume());
    // Speech shares the voice volume setting.
    if (channels.speech) setNow(channels.speech, voiceVolume());
}

bool SpeakText(const char* gbk) {
    // Only one speech job at a time: any earlier one is stopped first.
    StopSpeech();
    // Refused while a recorded voice plays, when speech is known to be unavailable, or when the
    // device is not ready.
    if (IsVoicePlaying() || speechKnownUnavailable() || !soundDeviceReady()) return false;
    // A null text counts as empty, and text with nothing convertible is refused the same way.
    const std::string text = speechText(gbk ? gbk : "");
    if (text.empty()) return false;
    speechRequest(text);
    // The watch timer polls on each pump pass until speechWatchTick sees the job leave the pending
    // state.
    channels.speechWatch = lmfTimerCreate(speechWatchTick, 0, 0, kTimerLast);
    return true;
}

void StopSpeech() {
    // speechCancel runs only while the watch exists, that is while synthesis is outstanding;
    // speech already playing is just stopped and released below.
    if (channels.speechWatch) {
        lmfTimerDelete(channels.speechWatch);
        channels.speechWatch = nullptr;
        speechCancel();
    }
    if (!channels.speech) return;
    lmfSoundStop(channels.speech);
    lmfSoundRelease(channels.speech);
    channels.speech = nullptr;
}

bool IsSpeechPlaying() {
    // True from SpeakText on, while synthesis is still pending, not only once the sound plays.
    return channels.speechWatch || (channels.speech && (lmfSoundStatus(channels.speech) & kSoundStatusPlaying));
}
