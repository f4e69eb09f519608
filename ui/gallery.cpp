// The gallery switcher: the screen table, the cross-fade between screens and their music.
#include "ui/gallery.h"

#include <algorithm>

#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"
#include "sound/channels.h"
#include "ui/cg_gallery.h"
#include "ui/music_room.h"
#include "ui/recollection_room.h"
#include "ui/screen_kit.h"

namespace {

struct GalleryScreen {
    void (*open)();
    int32_t (*run)();
    void (*close)();
};
constexpr GalleryScreen kScreens[kGalleryScreenCount] = {
    {CgGalleryOpen, CgGalleryRun, CgGalleryClose},
    {MusicRoomOpen, MusicRoomRun, MusicRoomClose},
    {RecollectionOpen, RecollectionRun, RecollectionClose},
};

GalleryCanvases canvases;
int32_t current = -1;

lmfSPRITE* spriteOf(ScreenCanvas* canvas) { return canvas ? canvas->sprite() : nullptr; }

void switchTo(int32_t next) {
    if (next < 0 || next >= kGalleryScreenCount) next = -1;
    canvases.incoming = nullptr;
    if (next >= 0 && next < kGalleryScreenCount) kScreens[next].open();
    if (IsBgmActive()) FadeOutBgm(kExtrasFadeMs);
    if (lmfSPRITE* in = spriteOf(canvases.incoming)) lmfSpriteSetZ(mainScreen, in, kGalleryCanvasDepth);
    if (lmfSPRITE* out = spriteOf(canvases.outgoing)) lmfSpriteSetZ(mainScreen, out, 0);

    int32_t fade = 0;
    int32_t anchor = 0;
    while (fade < kTransparent) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) break;
        fade = effectsOff() ? kTransparent : std::min(fade + kGalleryFadeStep * n, kTransparent);
        if (canvases.incoming) canvases.incoming->setTransparency(kTransparent - fade);
        else if (canvases.outgoing) canvases.outgoing->setTransparency(fade);
        refreshScreen();
    }

    StopBgm();
    if (const char* music = galleryScreenMusic(next)) PlayBgm(music, true);
    if (canvases.outgoing && current >= 0) kScreens[current].close();
    current = next;
    canvases.outgoing = canvases.incoming;
    canvases.incoming = nullptr;
}

// Closes whatever screen is open when the gallery is left by unwinding (the quit handler).
struct OpenScreensGuard {
    ~OpenScreensGuard() {
        for (const GalleryScreen& screen : kScreens) screen.close();
        canvases = GalleryCanvases{};
        current = -1;
    }
};

}  // namespace

GalleryCanvases& galleryCanvases() { return canvases; }

const char* galleryScreenMusic(int32_t index) {
    switch (index) {
    case 0:
        return "bgm19_inst";
    case 2:
        return "bgm12";
    default:
        return nullptr;
    }
}

int32_t GalleryMode() {
    OpenScreensGuard guard;
    current = -1;
    canvases = GalleryCanvases{};
    switchTo(0);
    while (current != -1) switchTo(kScreens[current].run());
    return ModeTitle;
}

void endProgramThroughQuitHandler() {
    ThreadContext& context = threadContext();
    context.quitting = 1;
    context.quitHandler();
}
