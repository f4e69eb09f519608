// The music room: track pages, buttons, and the pulse of the playing track.
#include "ui/music_room.h"

#include <array>
#include <cmath>
#include <numbers>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "sound/channels.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "omake_music_";
constexpr int32_t kPageCount = MusicRoom::kPageCount;
constexpr int32_t kButtonCount = MusicRoom::kButtonCount;
constexpr int32_t kToCgGallery = 2;
constexpr int32_t kToRecollection = 3;
constexpr int32_t kReturn = 4;
constexpr int32_t kPulseStep = 36;
constexpr int32_t kPulsePeriod = 2048;

constexpr std::array<const char*, kMusicTrackCount> kTracks = {
    "BGM01s", "BGM02", "BGM03", "BGM04", "BGM05", "BGM06",         "BGM07", "BGM08", "BGM09", "BGM10",       "BGM11",
    "BGM12",  "BGM13", "BGM14", "BGM15", "BGM16", "BGM17",         "BGM18", "BGM19_short01", "BGM20", "BGM23_short1"};
constexpr int32_t kButtonX[kButtonCount] = {616, 616, 96, 400, 552};
constexpr int32_t kButtonY[kButtonCount] = {152, 192, 424, 424, 424};

void slotPosition(int32_t slot, int32_t* x, int32_t* y) {
    *x = 86 + 252 * (slot / 6);
    *y = 152 + 40 * (slot % 6);
}

}  // namespace

const char* musicTrackName(int32_t track) {
    return track >= 0 && track < kMusicTrackCount ? kTracks[static_cast<size_t>(track)] : nullptr;
}

int32_t musicPulseStep(int32_t* phase) {
    *phase = (*phase + kPulseStep) % kPulsePeriod;
    return static_cast<int32_t>(std::sin(*phase * std::numbers::pi / kPulsePeriod) * kTransparent);
}

int32_t MusicRoom::trackOfSlot(int32_t slot) const {
    const int32_t track = kMusicSlotsPerPage * page_ + slot;
    return slot >= 0 && slot < kMusicSlotsPerPage && track < kMusicTrackCount ? track : -1;
}

void MusicRoom::showPage(int32_t next) {
    for (int32_t track = 0; track < kMusicTrackCount; ++track) {
        lmfSpriteShow(names_[static_cast<size_t>(track)], (track < kMusicSlotsPerPage) == (next == 0));
        lmfSpriteShow(trackHighlights_[static_cast<size_t>(track)], false);
    }
    for (int32_t p = 0; p < kPageCount; ++p) lmfSpriteShow(marks_[static_cast<size_t>(p)], p == next);
    page_ = next;
}

void MusicRoom::open() {
    createCanvas(kSet);
    for (int32_t k = 0; k < kButtonCount; ++k)
        highlights_[static_cast<size_t>(k)] = canvas.addPicture(kSet, 1 + k, kButtonX[k], kButtonY[k], 1, false);
    for (int32_t p = 0; p < kPageCount; ++p)
        marks_[static_cast<size_t>(p)] = canvas.addPicture(kSet, 6 + p, kButtonX[p], kButtonY[p], 1, false);
    for (int32_t track = 0; track < kMusicTrackCount; ++track) {
        int32_t x = 0;
        int32_t y = 0;
        slotPosition(track % kMusicSlotsPerPage, &x, &y);
        names_[static_cast<size_t>(track)] = canvas.addPicture(kSet, 8 + track, x, y, 1, false);
    }
    for (int32_t track = 0; track < kMusicTrackCount; ++track) {
        int32_t x = 0;
        int32_t y = 0;
        slotPosition(track % kMusicSlotsPerPage, &x, &y);
        trackHighlights_[static_cast<size_t>(track)] = canvas.addPicture(kSet, 29 + track, x, y, 2, false);
    }
    playing_ = -1;
    showPage(0);
    canvas.show(0, 0, kGalleryCanvasDepth);
}

int32_t MusicRoom::run() {
    int32_t slot = -1;
    int32_t button = -1;
    bool buttonsArea = false;  // the keyboard's area: tracks first
    int32_t phase = 0;
    for (;;) {
        if (lmfWait(kFrameMicros, nullptr) == 0) return 0;
        const FrameInput input = readFrameInput();
        if (!input.keyboard) {
            // The page-0 name pictures are the slots' hit areas on both pages.
            slot = lastUnderMouse(std::span(names_).first(kMusicSlotsPerPage));
            button = lastUnderMouse(highlights_);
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
                    button = page_;
                } else {
                    slot += 6;
                }
            }
        } else {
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
        const bool tracksLit = !(input.keyboard && buttonsArea);
        const bool buttonsLit = !(input.keyboard && !buttonsArea);

        // Tracks of the page: the focused one lights up; the playing one pulses (below).
        const int32_t focusedTrack = tracksLit ? trackOfSlot(slot) : -1;
        for (int32_t s = 0; s < kMusicSlotsPerPage; ++s) {
            const int32_t track = trackOfSlot(s);
            if (track < 0) continue;
            lmfSPRITE* highlight = trackHighlights_[static_cast<size_t>(track)];
            if (track == focusedTrack) {
                showHighlight(highlight, true);
                lmfSpriteSetTransparency(highlight, 0);
            } else if (track != playing_) {
                lmfSpriteShow(highlight, false);
            }
        }
        if (input.confirm && focusedTrack >= 0 && focusedTrack != playing_) {
            PlayBgm(musicTrackName(focusedTrack), true);
            playing_ = focusedTrack;
        }

        lightButtons(highlights_, buttonsLit, button);
        if (input.confirm && buttonsLit && button >= 0) {
            if (button < kPageCount) {
                if (button != page_) {
                    PlaySystemSe(kSeClick);
                    showPage(button);
                }
            } else {
                return leaveFor(button == kToCgGallery ? 0 : button == kToRecollection ? 2 : -1);
            }
        }
        showPageMarks(marks_, highlights_, page_);

        if (playing_ >= 0 && playing_ / kMusicSlotsPerPage == page_) {
            lmfSPRITE* highlight = trackHighlights_[static_cast<size_t>(playing_)];
            lmfSpriteShow(highlight, true);
            if (playing_ != focusedTrack) lmfSpriteSetTransparency(highlight, musicPulseStep(&phase));
            else lmfSpriteSetTransparency(highlight, 0);
        }
        refreshScreen();
    }
}

void MusicRoom::close() {
    highlights_.fill(nullptr);
    marks_.fill(nullptr);
    names_.fill(nullptr);
    trackHighlights_.fill(nullptr);
    GalleryPanel::close();
}
