// The sound channels: music, voice, five effect slots, the interface sounds and the silence
// keeper. Main thread only; called between SoundInit and SoundTerm.
#pragma once

#include <cstdint>

inline constexpr int32_t kSeSlotCount = 5;
inline constexpr int32_t kSystemSoundCount = 3;
inline constexpr int32_t kSystemSoundVoices = 16;
inline constexpr int32_t kBgmBufferMs = 4000;
inline constexpr int32_t kVoiceBufferMs = 1000;
inline constexpr int32_t kSpeechBufferMs = 1000;
inline constexpr int32_t kSeBufferMs = 300;
inline constexpr uint32_t kSoundInitFlags = 0xF0000007;

// Starts the sound device, loads the three interface sounds (fatal when missing) and starts the
// silence keeper. Failure to start the device is fatal.
void SoundInit();
// Stops the silence keeper, releases the interface sounds and shuts the device down (releasing
// whatever is left).
void SoundTerm();

// Plays interface sound 0 (cancel), 1 (click) or 2 (pointer over) on its first idle voice.
void PlaySystemSe(int32_t index);
// How often interface sound 0..2 was asked for since the program started (sounding or not): the
// screens' sound rules are checked against it.
int64_t SystemSeCount(int32_t index);

// Starts the named music (".ogg" replaces any extension); false when no archive has it, when the
// same name is already the current music, or when it could not be started.
bool PlayBgm(const char* name, bool loop);
void StopBgm();
void FadeOutBgm(int32_t milliseconds);
bool IsBgmActive();
bool IsBgmFading();
bool IsBgmFadeRested();
void ApplyBgmVolume();
// The resolved name of the current music ("" when none).
const char* CurrentBgmName();

// Starts an effect in slot 0..4 (".ogg" appended to the whole name).
bool PlaySe(const char* name, int32_t slot, bool loop);
void StopSe(int32_t slot);
void StopAllSe();
void ApplySeVolume();

// Starts a voice (".ogg" replaces any extension), never looping; waits one frame first.
bool PlayVoice(const char* name);
void StopVoice();
// Length of the current voice in sample frames; 0 when none.
int32_t GetVoiceLength();
bool IsVoicePlaying();
// Sets the voice and the speech to the voice volume at once.
void ApplyVoiceVolume();

// Self-voicing speech, on the voice path: played at the voice volume and never together with a
// voice (starting a voice stops it). Speaks GBK text, replacing any speech under way; false when
// nothing is spoken (a voice is playing, the text is empty or the synthesiser is known to be
// unavailable). The text is synthesised off the main thread and starts playing from the frame
// pump once it is ready; the caller never waits for it.
bool SpeakText(const char* gbk);
void StopSpeech();
// True from SpeakText until the speech has ended (while it is synthesised too).
bool IsSpeechPlaying();

// Resolved member names: music and voices cut the name at its first '.', effects keep it whole.
void resolveCutName(const char* name, char (&resolved)[260]);
void resolveWholeName(const char* name, char (&resolved)[260]);
