// The extras screens' shared parts.
#include "ui/gallery_panel.h"

#include "game/game_state.h"
#include "game/interpreter.h"
#include "gfx/presenter.h"
#include "platform/frame.h"
#include "platform/screen_input.h"
#include "sound/channels.h"
#include "ui/screen_settings.h"

// Index -1, used when leaving, falls to the default, so no music starts then.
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

// The range check comes before the flag lookup, so an out-of-range item never indexes the flags.
// For example, firstFlag 22 and item 3 read flag 25.
bool extrasItemUnlocked(int32_t firstFlag, int32_t item, int32_t count) {
    return item >= 0 && item < count && persistentData().flags[static_cast<size_t>(firstFlag + item)] != 0;
}

void endProgramThroughQuitHandler() {
    ThreadContext& context = threadContext();
    // The quit state is set before the handler runs, so it already holds if the handler returns.
    context.quitting = 1;
    context.quitHandler();
}

bool playExtrasScenario(ScreenCanvas& canvas, const std::string& script, const char* music,
                        const std::function<void()>& restore) {
    // The music and the screen reach black before the canvas hides, so the hide is never seen.
    FadeOutBgm(kExtrasFadeMs);
    fadeToBlack(kExtrasFadeMs, true);
    StopBgm();
    lmfSpriteShow(canvas.sprite(), false);
    if (runScenario(false, script.c_str()) == 0) {
        endProgramThroughQuitHandler();
        return false;
    }
    // Restoring while the canvas is still hidden means the rebuilt pictures appear all at once
    // when it shows again.
    if (restore) restore();
    lmfSpriteShow(canvas.sprite(), true);
    PlayBgm(music, true);
    fadeFromBlack(kExtrasFadeMs);
    lmfWait(0, nullptr);
    return true;
}

void GalleryPanel::createCanvas(const char* set) {
    // Both fade directions use kGalleryFadeStep, and the effectsOff check lets fades be skipped.
    canvas.create(kMainScreenWidth, kMainScreenHeight, FadeSteps{kGalleryFadeStep, kGalleryFadeStep, effectsOff});
    canvas.addPicture(set, 0, 0, 0, 0, true);
}

void GalleryPanel::showHighlight(lmfSPRITE* sprite, bool shown) {
    if (!sprite) return;
    // The hover sound depends on lmfSpriteShow returning false for a show. This is the appearance
    // of the highlight, so a highlight kept shown frame after frame stays silent.
    if (!lmfSpriteShow(sprite, shown) && shown) PlaySystemSe(kSeHover);
}

int32_t GalleryPanel::leaveFor(int32_t screen) {
    PlaySystemSe(screen >= 0 ? kSeClick : kSeCancel);
    return screen;
}

// Every sprite is tested, so where several lie under the mouse the highest index wins. An empty
// span gives -1.
int32_t GalleryPanel::lastUnderMouse(std::span<lmfSPRITE* const> sprites) const {
    int32_t found = -1;
    for (size_t k = 0; k < sprites.size(); ++k)
        if (canvas.mouseOver(sprites[k])) found = static_cast<int32_t>(k);
    return found;
}
