// The extras gallery: three screens (CG gallery, music room, recollection room) that the reader
// moves between freely. The switcher runs the current screen, cross-fades to the next one and
// changes the music; leaving any of them returns to the title.
#pragma once

#include <array>
#include <cstdint>

#include "game/mode.h"
#include "ui/cg_gallery.h"
#include "ui/gallery_panel.h"
#include "ui/music_room.h"
#include "ui/recollection_room.h"

inline constexpr int32_t kGalleryScreenCount = 3;

// The switcher's canvases: a screen's open makes its canvas the incoming one; after the
// cross-fade the incoming canvas becomes the outgoing one, which the screen's close tears down.
struct GalleryCanvases {
    ScreenCanvas* incoming = nullptr;
    ScreenCanvas* outgoing = nullptr;
};

// One visit of the gallery: the switcher and the three screens, each owning its pictures, which
// go with the object on every path (a quit unwinding through the gallery included).
class Gallery {
public:
    Gallery() = default;
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;

    // Runs from the CG gallery until a screen leaves; returns the title mode.
    int32_t run();

    const GalleryCanvases& canvases() const { return canvases_; }

    CgGallery cg;
    MusicRoom music;
    RecollectionRoom recollection;

private:
    void switchTo(int32_t next);

    std::array<GalleryPanel*, kGalleryScreenCount> screens_ = {&cg, &music, &recollection};
    GalleryCanvases canvases_;
    int32_t current_ = -1;
};

// Mode 4: one visit of the gallery.
int32_t GalleryMode();
