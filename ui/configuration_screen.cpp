// The configuration screen.
#include "ui/configuration_screen.h"

#include <algorithm>

#include "game/display_mode.h"
#include "game/game_state.h"
#include "game/system_file.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/messages.h"
#include "sound/channels.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "configu_";
constexpr const char* kKnobSet = "dragbutton_c_";
constexpr FadeSteps kFade{20, 20, effectsOff};
constexpr int32_t kBackdropY = 17;
// Button 16 is reached from the keyboard by pressing left on button 17; the up/down steps only
// lead into it from 15 going down.
constexpr int32_t kRestoreButton = 16;
constexpr int32_t kReturnButton = 17;
// One of these is played at random while the voice slider is dragged, and only when no voice is
// already playing, so a sample is not restarted every frame.
constexpr const char* kVoiceSamples[8] = {"DEM0155", "DEM0156", "DEM0157", "DEM0158",
                                          "DEM0159", "DEM0160", "DEM0161", "DEM0162"};

// The two-way choices: the first of each pair of buttons and the word it sets.
struct Choice {
    int32_t first;
    int32_t word;
};
constexpr Choice kChoices[3] = {{10, kConfigEffectsOff}, {12, kConfigWindowed}, {14, kConfigVoiceExclusion}};

// Returns the pair holding the button, or null for the slider buttons 0..9 and for 16 and 17.
const Choice* choiceOf(int32_t button) {
    for (const Choice& choice : kChoices)
        if (button == choice.first || button == choice.first + 1) return &choice;
    return nullptr;
}

// The button of a pair that stands for the word's value. The rest of the program reads these
// words as off (0) or on (anything else), and so does the screen: a stray value from a damaged
// system.sav selects the second button instead of a button that does not exist.
int32_t selectedButton(const Choice& choice) { return choice.first + (configWord(choice.word) != 0 ? 1 : 0); }

// Called after restore and after every -/+ step, whichever slider changed.
void applyVolumes() {
    ApplyVoiceVolume();
    ApplyBgmVolume();
    ApplySeVolume();
}

// Keyboard navigation: the next focus for a direction (1 up, 2 down); -1 when it does not move.
int32_t keyboardStep(int32_t focus, int32_t direction) {
    // Going up, the choice rows land on the button that is currently selected. Example: from 17
    // with the voice-exclusion word set to 1, focus moves to 15. Focus 0 cannot go up and gets -1.
    if (direction == 1 && focus > 0) {
        if (focus == 16 || focus == 17) return 14 + (configWord(kConfigVoiceExclusion) != 0);
        if (focus == 14 || focus == 15) return 9;
        if (focus == 4) return 12 + (configWord(kConfigWindowed) != 0);
        if (focus == 12 || focus == 13) return 10 + (configWord(kConfigEffectsOff) != 0);
        if (focus == 10 || focus == 11) return 3;
        return focus - 1;
    }
    // Going down stops at 17, which returns -1. Example: from 3 with effects off set to 0, focus
    // moves to 10. From 16 it moves to 17.
    if (direction == 2 && focus <= 16) {
        if (focus == 3) return 10 + (configWord(kConfigEffectsOff) != 0);
        if (focus == 10 || focus == 11) return 12 + (configWord(kConfigWindowed) != 0);
        if (focus == 12 || focus == 13) return 4;
        if (focus == 9) return 14 + (configWord(kConfigVoiceExclusion) != 0);
        if (focus == 14 || focus == 15 || focus == 16) return 17;
        return focus + 1;
    }
    return -1;
}

}  // namespace

int32_t knobXForValue(int32_t value) {
    if (value >= 100) return kKnobRight;
    // 152043 / 65536 is about 2.32, so values 0..100 span the 232-pixel track. Example: value 50
    // gives 50 * 152043 >> 16 = 115, so x = 511. Negative values fall left of the track and are
    // clamped to kKnobLeft, and the 64-bit product keeps a very negative word from overflowing.
    const int64_t x = kKnobLeft + ((int64_t{value} * 152043) >> 16);
    return static_cast<int32_t>(std::max<int64_t>(x, kKnobLeft));
}

// Maps the track back to 0..100. Example: x 512 gives 116 * 65536 / 232 = 32768, then 32768 * 100
// / 65536 = 50. x 396 gives 0 and x 628 gives 100.
int32_t valueForKnobX(int32_t x) { return ((x - kKnobLeft) * 65536 / 232) * 100 / 65536; }

void ConfigurationScreen() {
    StopVoice();
    ScreenCanvas canvas;
    canvas.create(800, 600, kFade);
    canvas.addPicture(kSet, 0, 0, kBackdropY, 0, true);
    Button buttons[kConfigurationButtonCount];
    lmfSPRITE* selected[kConfigurationButtonCount] = {};
    // Pictures 01..42 in order, hidden: highlights (b + 1), selected choices (b + 9), normals (b + 25).
    for (int32_t picture = 1; picture <= 42; ++picture) {
        // Pictures 1..18 are the highlights of buttons 0..17, pictures 19..24 are the selected
        // marks of buttons 10..15, and pictures 25..42 are the normals of buttons 0..17. Pictures
        // 19..22 go on layer 1 and all others on layer 2.
        int32_t button = picture - 1;
        if (picture >= 25) button = picture - 25;
        else if (picture >= 19) button = picture - 9;
        const ScreenPoint at = kConfigurationButtons[static_cast<size_t>(button)];
        lmfSPRITE* sprite = canvas.addPicture(kSet, picture, at.x, at.y, picture >= 19 && picture <= 22 ? 1 : 2, false);
        if (picture >= 25) buttons[button].normal = sprite;
        else if (picture >= 19) selected[button] = sprite;
        else buttons[button].highlight = sprite;
    }
    for (Button& button : buttons)
        if (button.normal) lmfSpriteShow(button.normal, true);
    DragButton knobs[kSliderCount];
    for (int32_t s = 0; s < kSliderCount; ++s) {
        const int32_t x = knobXForValue(configWord(kSliderWords[static_cast<size_t>(s)]));
        const int32_t y = kKnobY[static_cast<size_t>(s)];
        lmfSPRITE* normal = canvas.addPicture(kKnobSet, 0, x, y, 2, true);
        lmfSPRITE* highlight = canvas.addPicture(kKnobSet, 1, x, y, 2, false);
        knobs[s].attach(&canvas, normal, highlight, false, kKnobLeft, kKnobRight);
        knobs[s].moveTo(x);
    }
    auto placeKnobs = [&] {
        for (int32_t s = 0; s < kSliderCount; ++s)
            knobs[s].moveTo(knobXForValue(configWord(kSliderWords[static_cast<size_t>(s)])));
    };
    auto showChoices = [&](int32_t focus) {
        for (const Choice& choice : kChoices) {
            for (int32_t b = choice.first; b <= choice.first + 1; ++b) {
                const bool lit = b == focus;
                // A focused button shows only its highlight. The selected button shows its
                // selected picture in place of its normal, and keeps its normal if that picture is
                // missing.
                const bool chosen = !lit && b == selectedButton(choice);
                if (buttons[b].highlight) lmfSpriteShow(buttons[b].highlight, lit);
                if (selected[b]) lmfSpriteShow(selected[b], chosen);
                if (buttons[b].normal) lmfSpriteShow(buttons[b].normal, !lit && !(chosen && selected[b]));
            }
        }
    };
    // Marks the stored choices before the first frame.
    showChoices(-1);
    canvas.show(0, 0, kConfigurationDepth);

    int32_t focus = -1;
    int32_t dragged = -1;  // the slider whose knob is being dragged
    int32_t anchor = 0;
    for (;;) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        // A zero count leaves the loop the same way return does, so the fade-out and the
        // system.sav write still run.
        if (n == 0) break;
        const FrameInput input = readFrameInput();
        if (canvas.transparency() > 0) canvas.fadeInStep(n);
        bool activate = input.confirm;
        int32_t next = focus;

        if (!input.keyboard) {
            for (int32_t s = 0; s < kSliderCount; ++s) {
                DragButton& knob = knobs[s];
                // While a knob is dragged, dragged holds its slider. It is cleared once that knob
                // stops dragging. The passed flag is true only when no drag is under way.
                knob.update(dragged < 0);
                if (!knob.dragging()) {
                    if (dragged == s) dragged = -1;
                    continue;
                }
                dragged = s;
                const int32_t word = kSliderWords[static_cast<size_t>(s)];
                // The word follows the knob on every frame of the drag, and only that slider's
                // volume is reapplied.
                setConfigWord(word, valueForKnobX(knob.position()));
                if (word == kConfigVoiceVolumeWord) {
                    ApplyVoiceVolume();
                    if (!IsVoicePlaying()) PlayVoice(kVoiceSamples[lmfRandom(8)]);
                } else if (word == kConfigBgmVolumeWord) {
                    ApplyBgmVolume();
                } else if (word == kConfigSeVolumeWord) {
                    ApplySeVolume();
                }
            }
            next = buttonUnderMouse(canvas, buttons, kConfigurationButtonCount, false);
        } else {
            // Keyboard focus starts at button 0 when nothing is focused.
            if (next < 0) next = 0;
            const int32_t stepped = keyboardStep(next, input.direction);
            if (stepped >= 0) {
                next = stepped;
            } else if (lmfKeyHeld(win::VK_LEFT) || lmfKeyHeld(win::VK_NUMPAD4)) {
                // Left picks the even (down) button of a slider pair, e.g. 7 becomes 6. On a
                // choice it picks the pair's first button, and on 16 or 17 it picks 16. Any target
                // below 16 is activated, so holding the key keeps stepping the slider or re-picks
                // the choice.
                if (next < 10) next &= ~1;
                else if (const Choice* choice = choiceOf(next)) next = choice->first;
                else next = kRestoreButton;
                if (next < kRestoreButton) activate = true;
            } else if (lmfKeyHeld(win::VK_RIGHT) || lmfKeyHeld(win::VK_NUMPAD6)) {
                if (next < 10) next |= 1;
                else if (const Choice* choice = choiceOf(next)) next = choice->first + 1;
                else next = kReturnButton;
                if (next < kRestoreButton) activate = true;
            }
        }
        focus = changeFocus(buttons, kConfigurationButtonCount, focus, next);

        if (activate && focus >= 0) {
            // A choice acts only when the focused button is not the one already selected. The
            // click sound plays only in mouse mode.
            if (const Choice* choice = choiceOf(focus); choice && focus != selectedButton(*choice)) {
                if (!input.keyboard) PlaySystemSe(kSeClick);
                setConfigWord(choice->word, focus - choice->first);
                // Button 12 means full screen (word 0), and button 13 means windowed.
                if (choice->word == kConfigWindowed) setFullScreen(focus == 12);
            } else if (focus == kRestoreButton) {
                PlaySystemSe(kSeClick);
                // The windowed word is kept across the reset, so restoring defaults never changes
                // the display mode. Volumes and knobs are then synced to the reset words.
                const int32_t windowed = configWord(kConfigWindowed);
                resetConfiguration();
                setConfigWord(kConfigWindowed, windowed);
                applyVolumes();
                placeKnobs();
            } else if (focus == kReturnButton) {
                PlaySystemSe(kSeCancel);
                break;
            }
        }
        // Runs after the activation, so a new choice is marked on the same frame.
        showChoices(focus);
        if (activate && focus >= 0 && focus < 10) {
            // Buttons 2s and 2s+1 are slider s's down and up. Example: focus 5 raises slider 2
            // (word 4) by 1. The value is clamped to 0..100 in 64 bits, so up at 100 stays 100.
            const int32_t slider = focus / 2;
            const int32_t word = kSliderWords[static_cast<size_t>(slider)];
            const int64_t value = int64_t{configWord(word)} + (focus % 2 ? 1 : -1);
            setConfigWord(word, static_cast<int32_t>(std::clamp<int64_t>(value, 0, 100)));
            knobs[slider].moveTo(knobXForValue(configWord(word)));
            applyVolumes();
            if (!input.keyboard) PlaySystemSe(kSeClick);
        }
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            break;
        }
        refreshScreen();
    }

    canvas.fadeOut();
    // Runs on every exit: return, cancel, or a zero frame count.
    writeSystemFile();
    // Stops any voice sample started by the voice slider.
    StopVoice();
    canvas.destroy();
    refreshScreen();
    lmfWait(kFrameMicros, nullptr);
}
