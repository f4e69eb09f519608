// The extras gallery: three screens (CG gallery, music room, recollection room) that the reader
// moves between freely. The switcher runs the current screen, cross-fades to the next one and
// changes the music; leaving any of them returns to the title.
#pragma once

#include <cstdint>

#include "game/mode.h"

class ScreenCanvas;

// The gallery screens' canvases on mainScreen: (0, 0), z 1, faded by the switcher.
inline constexpr int32_t kGalleryCanvasDepth = 1;
inline constexpr int32_t kGalleryFadeStep = 5;
inline constexpr int32_t kGalleryScreenCount = 3;
// Music fades and the black fades around a replay.
inline constexpr int32_t kExtrasFadeMs = 500;

// The switcher's canvases: a screen's open makes its canvas the incoming one; after the
// cross-fade the incoming canvas becomes the outgoing one, which the screen's close tears down.
struct GalleryCanvases {
    ScreenCanvas* incoming = nullptr;
    ScreenCanvas* outgoing = nullptr;
};
GalleryCanvases& galleryCanvases();

// The music played after switching to screen index (none for the music room).
const char* galleryScreenMusic(int32_t index);

// Mode 4: runs the gallery from the CG gallery until a screen leaves; returns the title mode.
int32_t GalleryMode();

// Ends the program the way a closed window does: the frame pump's quit state is set and its quit
// handler runs (it does not return in the game). When it returns, every later frame wait reports
// the quit, so the screens leave at once.
void endProgramThroughQuitHandler();
