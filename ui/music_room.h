// The music room (gallery screen 1): 21 music tracks on two pages; the playing track's highlight
// pulses while the focus is elsewhere.
#pragma once

#include <cstdint>

inline constexpr int32_t kMusicTrackCount = 21;
inline constexpr int32_t kMusicSlotsPerPage = 12;

// The BGM channel name of track 0 to 20.
const char* musicTrackName(int32_t track);
// One pass of the playing-track pulse: the phase advances by 36 modulo 2048 and the highlight's
// transparency is sin(phase * pi / 2048) * 256, truncated toward zero.
int32_t musicPulseStep(int32_t* phase);

// The page shown and the track playing (-1 for none), for tests.
int32_t musicRoomPage();
int32_t musicRoomPlayingTrack();

// Gallery screen 1: open builds the canvas (the switcher's incoming one) on page 0; run is the
// frame loop (next screen 0 or 2, -1 to leave, 0 on a quit); close tears the canvas down.
void MusicRoomOpen();
int32_t MusicRoomRun();
void MusicRoomClose();
