// Layer basics the effects rely on: opacity and duration arithmetic, naming, clearing a layer and
// showing a picture on it.
#include "effects/layer.h"

#include <cctype>
#include <cstring>

#include "effects/animation.h"
#include "effects/particles.h"
#include "effects/transitions.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "platform/frame.h"

// Floor division of (100 - opacity) x 256 by 100, negatives included: opacity 100 gives 0, 50
// gives 128, 0 gives 256, and 101 gives -2.56, rounded down to -3.
int32_t opacityTransparency(int32_t opacity) {
    const int64_t scaled = (int64_t{100} - opacity) * 256;
    return static_cast<int32_t>(scaled >= 0 ? scaled / 100 : -((-scaled + 99) / 100));
}

// Whole frames, truncated toward zero; the product is formed in 64 bits so large durations do not
// overflow.
int32_t durationFrames(int32_t milliseconds) {
    return static_cast<int32_t>(int64_t{milliseconds} * 1000 / kFrameMicros);
}

// Lowercases up to the first dot or the buffer's last byte and always terminates; a null name
// leaves the name empty.
void setLayerName(EffectLayer& layer, const char* name) {
    size_t i = 0;
    for (; name && name[i] && name[i] != '.' && i < sizeof layer.name - 1; ++i)
        layer.name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    layer.name[i] = '\0';
}

void clearLayer(EffectLayer& layer) {
    if (layer.state == kLayerParticles) particlesFree(layer);
    if (layer.state == kLayerAnimation) animationFinish(layer);
    // Transitions are finished while the sprite still exists, so each can apply its end state to
    // it.
    if (layer.fade.active) layerFadeFinish(layer);
    if (layer.dissolve.active) layerDissolveFinish(layer);
    if (layer.move.active) layerMoveFinish(layer);
    if (layer.sprite) lmfSpriteRemove(layer.sprite);
    layer.sprite = nullptr;
    layer.state = kLayerEmpty;
}

void showImageOnLayer(EffectLayer& layer, const char* name, int32_t x, int32_t y) {
    // The name is stored even if the picture fails to load; the state then stays as it was.
    setLayerName(layer, name);
    lmfIMAGE_PNG* image = loadImage("%s", name);
    if (!image) return;
    layer.sprite = AddSprite(mainScreen, x, y, layerZ(layer.number), image, 0);
    lmfSpriteSetTransparency(layer.sprite, (100 - layer.opacity) * 256 / 100);
    layer.state = kLayerImage;
    lmfImageRelease(image);
}
