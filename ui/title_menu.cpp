// The title menu: warning pictures, introduction, logos, the six-button menu, the attract movie.
#include "ui/title_menu.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "game/game_state.h"
#include "game/mode.h"
#include "game/services.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "platform/screen_input.h"
#include "sound/channels.h"
#include "ui/in_game_menu.h"
#include "ui/save_load_screen.h"
#include "widgets/cursor.h"
#include "widgets/screen_kit.h"

namespace {

// Runs the title: a one-time warning cross-fade, then the introduction (the opening movie once
// unlocked, otherwise a call scene), then the menu entry, which plays two logos, fades the menu in
// and waits for a choice. run ties these together through marks_, which records what has already
// played, so later entries skip the warning and the logos. An idle menu plays the attract movie,
// and if it stays idle again the title restarts from the introduction. Pictures and the volume
// swap live in holder objects, so a quit at any wait unwinds and removes them.
constexpr const char* kSet = "startmenu_";
constexpr const char* kTitleMusic = "bgm01_inst";
constexpr const char* kCallMusic = "call";
constexpr int32_t kBlackFadeMillis = 500;
constexpr int32_t kWarningFadeStep = 8;
constexpr int32_t kFirstLogoStep = 5;
constexpr int32_t kSecondLogoStep = 4;
constexpr int32_t kLogoPauseFrames = 13;
constexpr int32_t kLogoHoldFrames = 120;
constexpr int32_t kOpeningMovie = 0;
constexpr int32_t kAttractMovie = 2;
constexpr int32_t kOpeningUnlockedFlag = 0;

constexpr int32_t kNewGameButton = 0;
constexpr int32_t kLoadButton = 1;
constexpr int32_t kConfigurationButton = 2;
constexpr int32_t kGalleryButton = 3;
constexpr int32_t kExtrasButton = 4;
constexpr int32_t kExitButton = 5;

// A whole-screen picture on mainScreen at (0, 0), anchor 0, removed with its holder (also when a
// quit unwinds through the title).
class ScreenPicture {
public:
    ScreenPicture(const char* name, int32_t z, bool shown, int32_t transparency) {
        // The name goes through "%s", so it is never read as a format itself.
        lmfIMAGE* image = loadImage("%s", name);
        // Without an image or mainScreen the holder stays empty; setTransparency and remove then
        // do nothing.
        if (!image || !mainScreen) {
            if (image) lmfImageRelease(image);
            return;
        }
        sprite_.reset(AddSprite(mainScreen, 0, 0, z, image, 0));
        lmfImageRelease(image);
        lmfSpriteSetTransparency(sprite_.get(), transparency);
        lmfSpriteShow(sprite_.get(), shown);
    }

    void show(bool shown) { lmfSpriteShow(sprite_.get(), shown); }
    void setTransparency(int32_t transparency) {
        if (sprite_) lmfSpriteSetTransparency(sprite_.get(), transparency);
    }
    void remove() { sprite_.reset(); }

private:
    OwnedSprite sprite_;
};

// Steps the picture's transparency from `from` to `to` by `step` a frame; false when quitting.
bool fadePicture(ScreenPicture& picture, int32_t from, int32_t to, int32_t step) {
    int32_t t = from;
    picture.setTransparency(t);
    refreshScreen();
    int32_t anchor = 0;
    while (t != to) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) return false;
        // The step scales with the n frames lmfWait reports, and min/max stop t at the target.
        // From 0 toward a higher target with step 8 and n = 2, t becomes 16.
        t = to > from ? std::min(to, t + step * n) : std::max(to, t - step * n);
        picture.setTransparency(t);
        refreshScreen();
    }
    return true;
}

}  // namespace

// It cannot be skipped.
bool TitleScreen::warningSequence() {
    // a fades in, then b is shown beneath it at depth 1 and a fades out to reveal it. warn at
    // depth 0 is revealed under b the same way, and warn fades out last.
    ScreenPicture a("a", 2, true, kTransparent);
    // The two hidden pictures are decoded once "a" stands still, not before the first frame:
    // the wait that follows covers their loading.
    std::optional<ScreenPicture> b;
    std::optional<ScreenPicture> warn;
    if (lmfWait(0, nullptr) == 0) return false;
    if (!fadePicture(a, kTransparent, 0, kWarningFadeStep)) return false;
    b.emplace("b", 1, false, 0);
    warn.emplace("warn", 0, false, 0);
    if (lmfWait(kOneSecondWait, nullptr) == 0) return false;
    b->show(true);
    if (!fadePicture(a, 0, kTransparent, kWarningFadeStep)) return false;
    if (lmfWait(kTwoSecondWait, nullptr) == 0) return false;
    a.show(false);
    warn->show(true);
    if (!fadePicture(*b, 0, kTransparent, kWarningFadeStep)) return false;
    if (lmfWait(kTwoSecondWait, nullptr) == 0) return false;
    b->show(false);
    if (!fadePicture(*warn, 0, kTransparent, kWarningFadeStep)) return false;
    refreshScreen();
    return true;
}

namespace {

// The call clip plays at the voice volume: the music volume word is swapped for the scene and put
// back on every path, so a quit in the middle never saves the voice volume as the music's.
class MusicVolumeAsVoice {
public:
    MusicVolumeAsVoice() : saved_(configWord(kConfigBgmVolumeWord)) {
        setConfigWord(kConfigBgmVolumeWord, configWord(kConfigVoiceVolumeWord));
    }
    ~MusicVolumeAsVoice() { setConfigWord(kConfigBgmVolumeWord, saved_); }
    MusicVolumeAsVoice(const MusicVolumeAsVoice&) = delete;
    MusicVolumeAsVoice& operator=(const MusicVolumeAsVoice&) = delete;

private:
    int32_t saved_;
};

}  // namespace

// "cb" with the "call" clip until it ends or the player confirms.
bool TitleScreen::callSequence() {
    ScreenPicture cb("cb", 0, true, 0);
    bool quitting = false;
    {
        MusicVolumeAsVoice volume;
        PlayBgm(kCallMusic, false);
        fadeFromBlack(kBlackFadeMillis);
        int32_t anchor = 0;
        for (;;) {
            if (lmfWait(kFrameMicros, &anchor) == 0) {
                quitting = true;
                break;
            }
            // Confirm fades the clip out; otherwise the loop also ends when the clip stops by
            // itself.
            if (confirmPressed()) {
                FadeOutBgm(kBlackFadeMillis);
                break;
            }
            if (!IsBgmActive()) break;
        }
        // Reached on every exit, a quit included, so the screen always ends black.
        fadeToBlack(kBlackFadeMillis, true);
        StopBgm();
    }
    cb.remove();
    return !quitting;
}

bool TitleScreen::introduction() {
    // Once flag 0 is set the opening movie plays instead, and that path never reports a quit.
    if (persistentData().flags[kOpeningUnlockedFlag] != 0) {
        gameEffects().playMovie(kOpeningMovie);
        return true;
    }
    return callSequence();
}

namespace {

// Where a direction key moves the keyboard focus: up and down past disabled buttons, never past
// the first or the last.
int32_t focusAfterKey(int32_t focus, int32_t direction, const bool* disabled) {
    int32_t next = focus;
    // Key 1 moves up and key 2 moves down. With buttons 3 and 4 disabled, up from 5 passes 4 and 3
    // and stops on 2; down from 2 passes 3 and 4 and stops on 5, the last.
    if (direction == 1 && focus > 0) {
        PlaySystemSe(kSeHover);
        do --next;
        while (next > 0 && disabled[next]);
    } else if (direction == 2 && focus < kTitleButtonCount - 1) {
        PlaySystemSe(kSeHover);
        do ++next;
        while (next < kTitleButtonCount - 1 && disabled[next]);
    }
    // Landing on a disabled button at either end keeps the old focus.
    return disabled[next] ? focus : next;
}

}  // namespace

TitleScreen::EntryEnd TitleScreen::menuEntry(int32_t* choice) {
    bool disabled[kTitleButtonCount];
    for (int32_t i = 0; i < kTitleButtonCount; ++i) disabled[i] = titleButtonDisabled(i);

    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", kSet, 0);
    ScreenPicture first(name, kTitleDepth, true, kTransparent);
    std::snprintf(name, sizeof name, "%s%02d", kSet, 1);
    ScreenPicture second(name, kTitleDepth, false, kTransparent);

    ScreenCanvas menu;
    menu.create(kMainScreenWidth, kMainScreenHeight, FadeSteps{kTitleMenuFadeStep, kTitleMenuFadeStep, nullptr});
    menu.addPicture(kSet, 2, 0, 0, 0, true);
    Button buttons[kTitleButtonCount];
    for (int32_t i = 0; i < kTitleButtonCount; ++i) {
        buttons[i].highlight = menu.addPicture(kSet, 3 + i, kTitleButtonX, titleButtonY(i), 0, false);
        buttons[i].disabledMark = menu.addPicture(kSet, 9 + i, kTitleButtonX, titleButtonY(i), 0, false);
        buttons[i].setDisabled(disabled[i]);
    }
    menu.show(0, 0, kTitleDepth);
    // The menu canvas starts hidden so the logos play alone.
    if (menu.sprite()) lmfSpriteShow(menu.sprite(), false);
    refreshScreen();
    PlayBgm(kTitleMusic, true);

    int32_t stage = 0;
    int32_t t = kTransparent;
    // After the first entry the logos are skipped: the menu appears opaque as the screen fades
    // from black, and input starts at stage 6.
    if (marks_.menuShownBefore) {
        if (menu.sprite()) lmfSpriteShow(menu.sprite(), true);
        menu.setTransparency(0);
        fadeFromBlack(kBlackFadeMillis);
        setCursorSpriteSuppressed(false);
        stage = 6;
    }
    marks_.menuShownBefore = true;

    EntryEnd end = EntryEnd::Choice;
    *choice = -1;
    int32_t focus = -1;
    int32_t timer = 0;
    int32_t idle = 0;
    int32_t anchor = 0;
    for (;;) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) {
            end = EntryEnd::Quit;
            break;
        }
        const bool confirm = confirmPressed();
        const int32_t direction = pollDirectionKeys();
        // Stages: 0 fades the first logo in, 1 pauses 13 frames, 2 fades the second logo in, 3
        // holds it past 120 frames, 4 shows the menu transparent, 5 fades the menu in, and 6 takes
        // input. The tests follow one another without else, so one frame can pass through several
        // stages; a confirm before stage 4 jumps straight there.
        if (confirm && stage < 4) stage = 4;  // a click skips the logos
        if (stage == 0) {
            t = std::max(0, t - kFirstLogoStep * n);
            first.setTransparency(t);
            if (t == 0) {
                stage = 1;
                timer = 0;
            }
        }
        if (stage == 1) {
            timer += n;
            if (timer >= kLogoPauseFrames) {
                second.show(true);
                t = kTransparent;
                second.setTransparency(t);
                stage = 2;
            }
        }
        if (stage == 2) {
            t = std::max(0, t - kSecondLogoStep * n);
            second.setTransparency(t);
            if (t == 0) {
                stage = 3;
                timer = 0;
            }
        }
        if (stage == 3) {
            timer += n;
            if (timer > kLogoHoldFrames) stage = 4;
        }
        if (stage == 4) {
            if (menu.sprite()) lmfSpriteShow(menu.sprite(), true);
            menu.setTransparency(kTransparent);
            stage = 5;
        }
        if (stage == 5) {
            // Stage 6 begins once fadeInStep returns false, and only then is the cursor sprite
            // unsuppressed.
            if (!menu.fadeInStep(n)) {
                setCursorSpriteSuppressed(false);
                stage = 6;
            }
        }
        if (stage == 6) {
            idle += n;
            // After kTitleIdleFrames without a focus change or confirm, the attract movie plays.
            // If the menu stays idle that long again, the entry ends with Restart and both marks
            // cleared, so run replays the introduction.
            if (idle > kTitleIdleFrames) {
                if (marks_.attractPlayed) {
                    marks_.introductionPlayed = false;
                    marks_.attractPlayed = false;
                    end = EntryEnd::Restart;
                    break;
                }
                FadeOutBgm(kBlackFadeMillis);
                fadeToBlack(kBlackFadeMillis, false);
                StopBgm();
                gameEffects().playMovie(kAttractMovie);
                PlayBgm(kTitleMusic, true);
                fadeFromBlack(kBlackFadeMillis);
                idle = 0;
                anchor = 0;
                marks_.attractPlayed = true;
            }
            int32_t next = focus;
            if (!keyboardNavigationMode()) {
                next = buttonUnderMouse(menu, buttons, kTitleButtonCount, true);
            } else {
                // Keyboard focus starts at New Game.
                if (next < 0) next = kNewGameButton;
                next = focusAfterKey(next, direction, disabled);
            }
            if (next != focus) {
                focus = changeFocus(buttons, kTitleButtonCount, focus, next);
                idle = 0;
            }
            if (confirm && focus >= 0) {
                PlaySystemSe(kSeClick);
                // Configuration opens in place and the menu goes on. Load ends the entry only when
                // a game was loaded. Any other button ends it with that choice.
                if (focus == kConfigurationButton) {
                    gameScreens().configurationScreen();
                } else if (focus == kLoadButton) {
                    if (runSaveLoadScreen(false) == kLoadedResult) *choice = focus;
                } else {
                    *choice = focus;
                }
                idle = 0;
                anchor = 0;
            }
        }
        refreshScreen();
        if (*choice >= 0) break;
    }

    // Every way out, Quit included, hides the logos and fades music and picture to black before
    // the pictures and canvas are freed.
    first.show(false);
    second.show(false);
    FadeOutBgm(kBlackFadeMillis);
    fadeToBlack(kBlackFadeMillis, true);
    first.remove();
    second.remove();
    menu.destroy();
    StopBgm();
    return end;
}

TitleMarks& titleMarks() { return screenMemory().title; }

bool titleButtonDisabled(int32_t button) {
    const auto& flags = persistentData().flags;
    auto anySet = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i <= to; ++i)
            if (flags[static_cast<size_t>(i)] != 0) return true;
        return false;
    };
    // Gallery stays disabled until any of flags 1 to 6 is set, and extras until any of flags 22 to
    // 25; the other buttons are always enabled.
    if (button == kGalleryButton) return !anySet(1, 6);
    if (button == kExtrasButton) return !anySet(22, 25);
    return false;
}

int32_t titleModeForButton(int32_t button) {
    switch (button) {
    case kExitButton:
        return ModeExit;
    case kGalleryButton:
        return ModeGallery;
    case kExtrasButton:
        return ModeExtraScenarios;
    case kLoadButton:
        return ModeContinue;
    // New Game and Configuration fall to the default; since Configuration never ends a menu entry,
    // only New Game reaches it from menuEntry.
    default:
        return ModeNewGame;
    }
}

int32_t TitleScreen::run() {
    // The warning plays until marks_.warningShown is set, which happens only when it finishes; a
    // quit during it gives ModeExit.
    if (!marks_.warningShown) {
        if (!warningSequence()) return ModeExit;
        marks_.warningShown = true;
    }
    for (;;) {
        if (!marks_.introductionPlayed) {
            if (!introduction()) return ModeExit;
            marks_.introductionPlayed = true;
        }
        int32_t choice = -1;
        switch (menuEntry(&choice)) {
        case EntryEnd::Restart:
            // Restart loops back; the cleared introduction mark plays the introduction again
            // before a fresh menu entry.
            continue;
        case EntryEnd::Quit:
            return ModeExit;  // a quit never starts a game
        case EntryEnd::Choice:
            return titleModeForButton(choice);
        }
    }
}

int32_t TitleMenu() {
    TitleScreen title;
    return title.run();
}
