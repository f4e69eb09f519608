// The ways the game calls the folders above it: the effects, the screens and the program. Each
// direction is one interface the folder above implements and hands to the engine (game/engine.h);
// each has a null implementation with the plain result, which the engine uses until it is given
// another and which tests and tools use.
#pragma once

#include <cstdint>

struct lmfSPRITE;

// The visual effects the opcodes and the scenario tick drive. Every operation works on the
// current engine's layers (gameState().layers).
class EffectServices {
public:
    virtual ~EffectServices() = default;

    // Particle systems on a layer, kind 0 snow, 1 cherry blossom, 2 rain, 3 sparkle.
    virtual void particlesStart(int32_t layer, int32_t kind) = 0;
    virtual bool particlesStep(int32_t layer, int32_t frames) = 0;  // true when sprites changed
    virtual void particlesFree(int32_t layer) = 0;

    // Layer opacity fade to a target percent over ms (at once when ms <= 0).
    virtual void layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t ms) = 0;
    virtual bool layerFadeStep(int32_t layer, int32_t frames, bool instant) = 0;
    virtual void layerFadeFinish(int32_t layer) = 0;

    // Replaces the layer's image by name, mode 0 (old stays) or 1 (old fades out).
    virtual void layerDissolveStart(int32_t layer, const char* name, int32_t ms, int32_t mode) = 0;
    virtual bool layerDissolveStep(int32_t layer, int32_t frames, bool instant) = 0;
    virtual void layerDissolveFinish(int32_t layer) = 0;

    // Moves the layer's sprite by (dx, dy) over ms.
    virtual void layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t ms) = 0;
    virtual bool layerMoveStep(int32_t layer, int32_t frames, bool instant) = 0;
    virtual void layerMoveFinish(int32_t layer) = 0;

    // Full-screen colour fade (GDI colour 0x00BBGGRR) over mainScreen at depth 8500. The start
    // is given at least one frame (startScreenFade below).
    virtual void screenFadeStart(int32_t gdiColour, int32_t ms, bool fadeIn) = 0;
    virtual bool screenFadeStep(int32_t frames) = 0;  // true when it ran
    virtual void screenFadeFinish() = 0;
    virtual bool screenFadeActive() = 0;
    virtual void screenFadeRemoveOverlay() = 0;
    // Forgets the fade's overlay sprite without removing it: mainScreen's sprites were all
    // removed (the end of the program).
    virtual void screenFadeForgetOverlay() = 0;

    // .anb animations on a layer (the layer's effectData holds the player).
    virtual void animationStart(int32_t layer, const char* name, int32_t x, int32_t y) = 0;
    virtual bool animationStep(int32_t layer, int32_t frames) = 0;
    virtual void animationFinish(int32_t layer) = 0;
    virtual bool animationLoops(int32_t layer) = 0;
    virtual bool animationRemovedAtEnd(int32_t layer) = 0;

    // Movie segment 0..4; returns when it is over.
    virtual void playMovie(int32_t number) = 0;
};

// The immediate result: a transition jumps to its end state, the screen fade out shows its
// colour at once, particles, animations and movies show nothing.
class NullEffects : public EffectServices {
public:
    void particlesStart(int32_t, int32_t) override {}
    bool particlesStep(int32_t, int32_t) override { return false; }
    void particlesFree(int32_t) override {}
    void layerFadeStart(int32_t layer, int32_t targetOpacity, int32_t ms) override;
    bool layerFadeStep(int32_t, int32_t, bool) override { return false; }
    void layerFadeFinish(int32_t layer) override;
    void layerDissolveStart(int32_t layer, const char* name, int32_t ms, int32_t mode) override;
    bool layerDissolveStep(int32_t, int32_t, bool) override { return false; }
    void layerDissolveFinish(int32_t layer) override;
    void layerMoveStart(int32_t layer, int32_t dx, int32_t dy, int32_t ms) override;
    bool layerMoveStep(int32_t, int32_t, bool) override { return false; }
    void layerMoveFinish(int32_t layer) override;
    void screenFadeStart(int32_t gdiColour, int32_t ms, bool fadeIn) override;
    bool screenFadeStep(int32_t) override { return false; }
    void screenFadeFinish() override;
    bool screenFadeActive() override { return false; }
    void screenFadeRemoveOverlay() override;
    void screenFadeForgetOverlay() override { overlay_ = nullptr; }
    void animationStart(int32_t, const char*, int32_t, int32_t) override {}
    bool animationStep(int32_t, int32_t) override { return false; }
    void animationFinish(int32_t) override {}
    bool animationLoops(int32_t) override { return false; }
    bool animationRemovedAtEnd(int32_t) override { return false; }
    void playMovie(int32_t) override {}

private:
    lmfSPRITE* overlay_ = nullptr;  // the colour a fade out ends on
};

// The screens the interpreter and the message window open, and the configuration screen the
// menus open.
class ScreenServices {
public:
    virtual ~ScreenServices() = default;
    // ConfirmDialog(kind): 0 for yes.
    virtual int32_t confirmDialog(int32_t kind) = 0;
    // InGameMenu: 0 back to the text, 1..3 the run leaves the statement (title, load, end).
    virtual int32_t inGameMenu() = 0;
    // SaveLoadScreen in save mode (true) or load mode (false).
    virtual int32_t saveLoadScreen(bool saveMode) = 0;
    // The message window's backlog button.
    virtual void backlogScreen() = 0;
    // The in-game menu's and the title's configuration item.
    virtual void configurationScreen() = 0;
};

// The safe answers: a dialog answers No, the menu returns to the text, saving does nothing, the
// backlog and configuration screens do not open.
class NullScreens : public ScreenServices {
public:
    int32_t confirmDialog(int32_t) override { return kAnswerNo; }
    int32_t inGameMenu() override { return 0; }
    int32_t saveLoadScreen(bool) override { return 0; }
    void backlogScreen() override {}
    void configurationScreen() override {}

    static constexpr int32_t kAnswerNo = 1;
};

// The program's window: full screen or a window, so the screens (the configuration screen) can
// change the display at once.
class DisplayServices {
public:
    virtual ~DisplayServices() = default;
    // Desktop full screen (true) or back to the window.
    virtual void setFullScreen(bool fullScreen) = 0;
};

// No window: the display stays as it is.
class NullDisplay : public DisplayServices {
public:
    void setFullScreen(bool) override {}
};

// The current engine's services.
EffectServices& gameEffects();
ScreenServices& gameScreens();

// The operations the game calls by their design names, through the current engine's services.
int32_t ConfirmDialog(int32_t kind);
int32_t InGameMenu();
int32_t SaveLoadScreen(bool saveMode);
// Desktop full screen (true) or back to the window, at once.
void setFullScreen(bool fullScreen);
// Starts the screen fade with at least one frame: a fade under one frame would have no frames
// to divide its change by.
void startScreenFade(int32_t gdiColour, int32_t ms, bool fadeIn);

// Dialog kinds the interpreter asks.
inline constexpr int32_t kDialogReturnToChoice = 5;
inline constexpr int32_t kDialogSavePrompt = 6;
inline constexpr int32_t kDialogSkipFirstEpisode = 7;
