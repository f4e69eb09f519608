// The music room: track pages, buttons, and the pulse of the playing track.
#include "ui/music_room.h"

#include <array>
#include <cmath>
#include <numbers>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "sound/channels.h"
#include "ui/gallery.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "omake_music_";
constexpr int32_t kPageCount = 2;
constexpr int32_t kButtonCount = 5;  // two page buttons, to the CG gallery, to the recollection room, return
constexpr int32_t kToCgGallery = 2;
constexpr int32_t kToRecollection = 3;
constexpr int32_t kReturn = 4;
// The phase advances 36 per frame through a period of 2048, so one rise and fall of the pulse
// lasts about 57 frames.
constexpr int32_t kPulseStep = 36;
constexpr int32_t kPulsePeriod = 2048;

// The track number indexes this table of names passed to PlayBgm.
constexpr std::array<const char*, kMusicTrackCount> kTracks = {
    "BGM01s", "BGM02", "BGM03", "BGM04", "BGM05", "BGM06",         "BGM07", "BGM08", "BGM09", "BGM10",       "BGM11",
    "BGM12",  "BGM13", "BGM14", "BGM15", "BGM16", "BGM17",         "BGM18", "BGM19_short01", "BGM20", "BGM23_short1"};
// Entries 0 and 1 are the page buttons, stacked at x 616. Entries 2 to 4 form the bottom row at y
// 424. The page marks reuse the first two positions.
constexpr int32_t kButtonX[kButtonCount] = {616, 616, 96, 400, 552};
constexpr int32_t kButtonY[kButtonCount] = {152, 192, 424, 424, 424};

// The room's pictures live in one file-scope instance that open fills and close clears.
struct MusicScreen {
    ScreenCanvas canvas;
    std::array<lmfSPRITE*, kButtonCount> highlights{};
    std::array<lmfSPRITE*, kPageCount> marks{};
    std::array<lmfSPRITE*, kMusicTrackCount> names{};
    std::array<lmfSPRITE*, kMusicTrackCount> trackHighlights{};
};
MusicScreen room;
// Open resets the playing track to -1 (none), and showPage resets the page to 0.
int32_t page = 0;
int32_t playing = -1;

// Slots 0 to 5 fill the left column and 6 onward the right one. For example, slot 7 gives x = 86 +
// 252 = 338 and y = 152 + 40 = 192.
void slotPosition(int32_t slot, int32_t* x, int32_t* y) {
    *x = 86 + 252 * (slot / 6);
    *y = 152 + 40 * (slot % 6);
}

// A slot beyond the last track on the last page gives -1, as does a slot out of range.
int32_t trackOfSlot(int32_t slot) {
    const int32_t track = kMusicSlotsPerPage * page + slot;
    return slot >= 0 && slot < kMusicSlotsPerPage && track < kMusicTrackCount ? track : -1;
}

void showPage(int32_t next) {
    // Page 0 shows the names of tracks below kMusicSlotsPerPage, and any other page shows the
    // rest. Every track highlight hides; the run loop shows the playing one's pulse again when it
    // lies on the shown page.
    for (int32_t track = 0; track < kMusicTrackCount; ++track) {
        lmfSpriteShow(room.names[static_cast<size_t>(track)], (track < kMusicSlotsPerPage) == (next == 0));
        lmfSpriteShow(room.trackHighlights[static_cast<size_t>(track)], false);
    }
    for (int32_t p = 0; p < kPageCount; ++p) lmfSpriteShow(room.marks[static_cast<size_t>(p)], p == next);
    page = next;
}

// The hover sound is tied to lmfSpriteShow returning false for a show, which marks the highlight
// appearing.
void showHighlight(lmfSPRITE* sprite, bool shown) {
    if (!sprite) return;
    if (!lmfSpriteShow(sprite, shown) && shown) PlaySystemSe(kSeHover);
}

}  // namespace

const char* musicTrackName(int32_t track) {
    return track >= 0 && track < kMusicTrackCount ? kTracks[static_cast<size_t>(track)] : nullptr;
}

// sin covers 0 to pi over one period, so the transparency rises from 0 to kTransparent at phase
// 1024 and falls back. The first step, phase 36, gives about 5.5 percent of kTransparent.
int32_t musicPulseStep(int32_t* phase) {
    *phase = (*phase + kPulseStep) % kPulsePeriod;
    return static_cast<int32_t>(std::sin(*phase * std::numbers::pi / kPulsePeriod) * kTransparent);
}

int32_t musicRoomPage() { return page; }
int32_t musicRoomPlayingTrack() { return playing; }

// The picture numbers are: 0 for the backdrop, 1 to 5 for button highlights, 6 and 7 for page
// marks, 8 + track for names and 29 + track for track highlights. The highlights are one depth
// above the names.
void MusicRoomOpen() {
    room.canvas.create(kMainScreenWidth, kMainScreenHeight, FadeSteps{kGalleryFadeStep, kGalleryFadeStep, effectsOff});
    room.canvas.addPicture(kSet, 0, 0, 0, 0, true);
    for (int32_t k = 0; k < kButtonCount; ++k)
        room.highlights[static_cast<size_t>(k)] = room.canvas.addPicture(kSet, 1 + k, kButtonX[k], kButtonY[k], 1, false);
    for (int32_t p = 0; p < kPageCount; ++p)
        room.marks[static_cast<size_t>(p)] = room.canvas.addPicture(kSet, 6 + p, kButtonX[p], kButtonY[p], 1, false);
    for (int32_t track = 0; track < kMusicTrackCount; ++track) {
        int32_t x = 0;
        int32_t y = 0;
        slotPosition(track % kMusicSlotsPerPage, &x, &y);
        room.names[static_cast<size_t>(track)] = room.canvas.addPicture(kSet, 8 + track, x, y, 1, false);
    }
    for (int32_t track = 0; track < kMusicTrackCount; ++track) {
        int32_t x = 0;
        int32_t y = 0;
        slotPosition(track % kMusicSlotsPerPage, &x, &y);
        room.trackHighlights[static_cast<size_t>(track)] = room.canvas.addPicture(kSet, 29 + track, x, y, 2, false);
    }
    playing = -1;
    showPage(0);
    room.canvas.show(0, 0, kGalleryCanvasDepth);
    // Registering the canvas as incoming lets the switcher fade it in.
    galleryCanvases().incoming = &room.canvas;
}

// The run returns 0 for the CG gallery, 2 for the recollection room and -1 for the return button.
// A wait reporting the quit also ends it with 0. Focus, area and pulse phase persist across
// frames, and the phase restarts with each run.
int32_t MusicRoomRun() {
    int32_t slot = -1;
    int32_t button = -1;
    bool buttonsArea = false;  // the keyboard's area: tracks first
    int32_t phase = 0;
    for (;;) {
        if (lmfWait(kFrameMicros, nullptr) == 0) return 0;
        const FrameInput input = readFrameInput();
        if (!input.keyboard) {
            // The page-0 name pictures are the slots' hit areas on both pages.
            slot = -1;
            for (int32_t s = 0; s < kMusicSlotsPerPage; ++s)
                if (room.canvas.mouseOver(room.names[static_cast<size_t>(s)])) slot = s;
            button = -1;
            for (int32_t k = 0; k < kButtonCount; ++k)
                if (room.canvas.mouseOver(room.highlights[static_cast<size_t>(k)])) button = k;
        } else if (!buttonsArea) {
            if (slot < 0) {
                slot = 0;
            } else if (input.direction == 1) {
                if (slot > 0) --slot;
            } else if (input.direction == 2) {
                if (slot % 6 == 5) {
                    buttonsArea = true;
                    button = kReturn;
                } else {
                    slot = std::min(slot + 1, kMusicSlotsPerPage - 1);
                }
            } else if (input.direction == 3) {
                if (slot > 5) slot -= 6;
            } else if (input.direction == 4) {
                if (slot > 5) {
                    buttonsArea = true;
                    button = page;
                } else {
                    slot += 6;
                }
            }
        } else {
            // The page buttons stack with 0 above 1. Down from 1 reaches the return button, and up
            // from the bottom row reaches 1. Left from a page button goes back to the tracks. Left
            // and right move along the bottom row, stopping at its ends.
            if (button < 0) {
                button = 0;
            } else if (input.direction == 1) {
                if (button == 1) button = 0;
                else if (button >= kToCgGallery) button = 1;
            } else if (input.direction == 2) {
                if (button == 1) button = kReturn;
                else if (button == 0) button = 1;
            } else if (input.direction == 3) {
                if (button < kPageCount) buttonsArea = false;
                else if (button > kToCgGallery) --button;
            } else if (input.direction == 4) {
                if (button >= kToCgGallery && button < kReturn) ++button;
            }
            if (!buttonsArea && slot < 0) slot = 0;
        }
        // With the mouse, the tracks and the buttons are both lit. With the keyboard, only the
        // focused area is lit.
        const bool tracksLit = !(input.keyboard && buttonsArea);
        const bool buttonsLit = !(input.keyboard && !buttonsArea);

        // Tracks of the page: the focused one lights up; the playing one pulses (below).
        const int32_t focusedTrack = tracksLit ? trackOfSlot(slot) : -1;
        for (int32_t s = 0; s < kMusicSlotsPerPage; ++s) {
            const int32_t track = trackOfSlot(s);
            if (track < 0) continue;
            lmfSPRITE* highlight = room.trackHighlights[static_cast<size_t>(track)];
            // The focused track shows fully opaque. Tracks that are neither focused nor playing
            // hide, and the playing one is left for the pulse below.
            if (track == focusedTrack) {
                showHighlight(highlight, true);
                lmfSpriteSetTransparency(highlight, 0);
            } else if (track != playing) {
                lmfSpriteShow(highlight, false);
            }
        }
        // Confirming the track already playing does nothing, so it does not restart.
        if (input.confirm && focusedTrack >= 0 && focusedTrack != playing) {
            PlayBgm(musicTrackName(focusedTrack), true);
            playing = focusedTrack;
        }

        for (int32_t k = 0; k < kButtonCount; ++k)
            showHighlight(room.highlights[static_cast<size_t>(k)], buttonsLit && button == k);
        if (input.confirm && buttonsLit && button >= 0) {
            if (button < kPageCount) {
                // The button for the page already shown is ignored without a sound.
                if (button != page) {
                    PlaySystemSe(kSeClick);
                    showPage(button);
                }
            } else if (button == kToCgGallery) {
                PlaySystemSe(kSeClick);
                return 0;
            } else if (button == kToRecollection) {
                PlaySystemSe(kSeClick);
                return 2;
            } else {
                PlaySystemSe(kSeCancel);
                return -1;
            }
        }
        // A page mark hides while its page button's highlight covers it.
        for (int32_t p = 0; p < kPageCount; ++p) {
            const lmfSPRITE* highlight = room.highlights[static_cast<size_t>(p)];
            lmfSpriteShow(room.marks[static_cast<size_t>(p)], p == page && !(highlight && highlight->visible));
        }

        // The pulse runs only when the playing track is on the shown page. It holds opaque while
        // that track is focused.
        if (playing >= 0 && playing / kMusicSlotsPerPage == page) {
            lmfSPRITE* highlight = room.trackHighlights[static_cast<size_t>(playing)];
            lmfSpriteShow(highlight, true);
            if (playing != focusedTrack) lmfSpriteSetTransparency(highlight, musicPulseStep(&phase));
            else lmfSpriteSetTransparency(highlight, 0);
        }
        refreshScreen();
    }
}

void MusicRoomClose() {
    // The picture pointers are cleared with the canvas teardown, so a later open starts from none.
    room.highlights.fill(nullptr);
    room.marks.fill(nullptr);
    room.names.fill(nullptr);
    room.trackHighlights.fill(nullptr);
    room.canvas.destroy();
}
