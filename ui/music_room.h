// The music room (gallery screen 1): 21 music tracks on two pages; the playing track's highlight
// pulses while the focus is elsewhere.
#pragma once

#include <array>
#include <cstdint>

#include "ui/gallery_panel.h"

inline constexpr int32_t kMusicTrackCount = 21;
inline constexpr int32_t kMusicSlotsPerPage = 12;

// The BGM channel name of track 0 to 20.
const char* musicTrackName(int32_t track);
// One pass of the playing-track pulse: the phase advances by 36 modulo 2048 and the highlight's
// transparency is sin(phase * pi / 2048) * 256, truncated toward zero.
int32_t musicPulseStep(int32_t* phase);

// Gallery screen 1 (MusicRoomOpen, MusicRoomRun, MusicRoomClose): open shows page 0 with no
// track playing; run returns the next screen, 0 or 2, -1 to leave, or 0 on a quit.
class MusicRoom : public GalleryPanel {
public:
    static constexpr int32_t kPageCount = 2;
    static constexpr int32_t kButtonCount = 5;  // two page buttons, to the CG gallery, to the recollection room, return

    void open() override;
    int32_t run() override;
    void close() override;

    // The page shown and the track playing (-1 for none).
    int32_t page() const { return page_; }
    int32_t playingTrack() const { return playing_; }

private:
    void showPage(int32_t next);
    int32_t trackOfSlot(int32_t slot) const;

    std::array<lmfSPRITE*, kButtonCount> highlights_{};
    std::array<lmfSPRITE*, kPageCount> marks_{};
    std::array<lmfSPRITE*, kMusicTrackCount> names_{};
    std::array<lmfSPRITE*, kMusicTrackCount> trackHighlights_{};
    int32_t page_ = 0;
    int32_t playing_ = -1;
};
