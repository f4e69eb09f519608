// The engine object and the one current engine the design's free operations reach.
#include "game/engine.h"

namespace {
// The engine the free operations (gameState(), ConfirmDialog, ...) work on.
Engine* current = nullptr;
}  // namespace

Engine::Engine() : previous_(current) {
    current = this;
    useCursorState(&cursor_);
}

Engine::~Engine() {
    if (current == this) {
        current = previous_;
        useCursorState(current ? &current->cursor_ : nullptr);
        return;
    }
    // Destroyed out of turn: the engine made after it now follows the one before it.
    for (Engine* later = current; later; later = later->previous_)
        if (later->previous_ == this) later->previous_ = previous_;
}

void Engine::setEffects(EffectServices* effects) { effects_ = effects ? effects : &nullEffects_; }
void Engine::setScreens(ScreenServices* screens) { screens_ = screens ? screens : &nullScreens_; }
void Engine::setDisplay(DisplayServices* display) { display_ = display ? display : &nullDisplay_; }

int32_t Engine::configWord(int32_t word) const {
    if (word < 0 || word >= kConfigWordCount) return 0;
    return persistent_.config[static_cast<size_t>(word)];
}

Engine& engine() {
    if (current) return *current;
    // Made on first use when the program made none; it stays current until the end.
    static Engine fallback;
    return fallback;
}
