// The gallery switcher: the screen table, the cross-fade between screens and their music.
#include "ui/gallery.h"

#include <algorithm>

#include "game/game_state.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"
#include "sound/channels.h"
#include "ui/screen_settings.h"

// Any index outside 0 to 2 becomes -1, which leaves the gallery. The next screen opens first so
// its canvas exists for the cross-fade, and it sits at depth kGalleryCanvasDepth above the old one
// at depth 0.
void Gallery::switchTo(int32_t next) {
    if (next < 0 || next >= kGalleryScreenCount) next = -1;
    canvases_.incoming = nullptr;
    if (next >= 0) {
        GalleryPanel& screen = *screens_[static_cast<size_t>(next)];
        screen.open();
        canvases_.incoming = &screen.canvas;
    }
    if (IsBgmActive()) FadeOutBgm(kExtrasFadeMs);
    if (lmfSPRITE* in = canvases_.incoming ? canvases_.incoming->sprite() : nullptr)
        lmfSpriteSetZ(mainScreen, in, kGalleryCanvasDepth);
    if (lmfSPRITE* out = canvases_.outgoing ? canvases_.outgoing->sprite() : nullptr) lmfSpriteSetZ(mainScreen, out, 0);

    int32_t fade = 0;
    int32_t anchor = 0;
    // The incoming canvas goes from fully transparent to opaque, or the outgoing one fades out
    // when there is none. The fade grows by kGalleryFadeStep per elapsed frame, so two frames add
    // 10, and it jumps to the end when effects are off.
    while (fade < kTransparent) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        // A wait returning 0 reports the quit, so the fade stops where it is.
        if (n == 0) break;
        fade = effectsOff() ? kTransparent : std::min(fade + kGalleryFadeStep * n, kTransparent);
        if (canvases_.incoming) canvases_.incoming->setTransparency(kTransparent - fade);
        else if (canvases_.outgoing) canvases_.outgoing->setTransparency(fade);
        refreshScreen();
    }

    StopBgm();
    if (const char* music = galleryScreenMusic(next)) PlayBgm(music, true);
    // The old screen closes only after the fade, so its canvas stays under the incoming one
    // throughout. The first switch has no previous screen to close.
    if (canvases_.outgoing && current_ >= 0) screens_[static_cast<size_t>(current_)]->close();
    current_ = next;
    // The canvas now shown becomes the one the next switch fades from.
    canvases_.outgoing = canvases_.incoming;
    canvases_.incoming = nullptr;
}

int32_t Gallery::run() {
    switchTo(0);
    while (current_ != -1) switchTo(screens_[static_cast<size_t>(current_)]->run());
    return ModeTitle;
}

int32_t GalleryMode() {
    Gallery gallery;
    return gallery.run();
}
