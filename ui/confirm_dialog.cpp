// The confirmation dialog.
#include "ui/confirm_dialog.h"

#include <string>

#include "game/game_state.h"
#include "game/story_data.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "sound/channels.h"
#include "ui/screen_settings.h"
#include "widgets/cursor.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "dialog_";
constexpr int32_t kLineY[2] = {53, 81};
constexpr FadeSteps kFade{25, 35, effectsOff};

}  // namespace

std::string confirmPromptLine(int32_t prompt, int32_t line) {
    if (prompt < 0 || prompt >= kConfirmPromptCount || line < 0 || line > 1) return {};
    return engineTextGbk(storyData(), "confirm." + std::to_string(prompt) + "." + std::to_string(line + 1));
}

void ConfirmDialogView::addLines(const char* line1, const char* line2) {
    const char* lines[2] = {line1, line2};
    for (int32_t line = 0; line < 2; ++line) {
        // Each line is first added at x 0 and then moved so that its centre sits on the canvas
        // centre. Example: a 120-wide line on a 300-wide canvas goes to x 90. A line whose sprite
        // is not created is skipped.
        lmfSPRITE* text = canvas_.addText(font_.get(), lines[line], kScreenTextColour, 0, kLineY[line], 1, true);
        if (text) {
            const int32_t width = text->rect.right - text->rect.left;
            lmfSpriteMove(text, canvas_.width() / 2 - width / 2, kLineY[line]);
        }
    }
}

void ConfirmDialogView::close() {
    canvas_.fadeOut();
    canvas_.destroy();
    lmfWait(kFrameMicros, nullptr);
}

int32_t ConfirmDialogView::ask(int32_t prompt) {
    ScreenCanvas& canvas = canvas_;
    canvas.createFromBackdrop(kSet, kFade);
    Button buttons[2];
    for (int32_t i = 0; i < 2; ++i) {
        // The buttons sit at x 87 (yes) and 215 (no). Pictures 1 and 2 are their highlights and
        // pictures 3 and 4 their normals.
        const int32_t x = 87 + 128 * i;
        buttons[i].highlight = canvas.addPicture(kSet, 1 + i, x, 121, 1, false);
        buttons[i].normal = canvas.addPicture(kSet, 3 + i, x, 121, 1, true);
    }
    // The two temporary strings last until this statement ends, which covers the addLines call
    // that reads them.
    addLines(confirmPromptLine(prompt, 0).c_str(), confirmPromptLine(prompt, 1).c_str());
    canvas.show(kDialogX, kDialogY, kDialogDepth);

    int32_t focus = -1;
    // In keyboard-navigation mode, focus starts on No.
    if (keyboardNavigationMode()) focus = changeFocus(buttons, 2, -1, kConfirmNo);
    int32_t answer = kConfirmNo;
    FrameLoop loop;  // a quit leaves with kConfirmNo
    while (loop.next()) {
        const FrameInput& input = loop.input();
        if (canvas.transparency() > 0) {
            canvas.fadeInStep(loop.frames());
            refreshScreen();
        }
        int32_t next = focus;
        if (!input.keyboard) {
            next = buttonUnderMouse(canvas, buttons, 2, true);
        } else if (input.direction == 3) {
            next = 0;
        } else if (input.direction == 4) {
            next = 1;
        } else if (next < 0) {
            next = kConfirmNo;
        }
        focus = changeFocus(buttons, 2, focus, next);
        if (focus >= 0 && input.confirm) {
            PlaySystemSe(kSeClick);
            // Button index equals the answer, since kConfirmYes is 0 and kConfirmNo is 1.
            answer = focus;
            break;
        }
        if (canvas.transparency() == 0) loop.stillUntilInput();  // faded in: nothing moves
    }
    close();
    return answer;
}

void ConfirmDialogView::tell(const char* line1, const char* line2) {
    ScreenCanvas& canvas = canvas_;
    canvas.createFromBackdrop(kSet, kFade);
    Button button;
    button.highlight = canvas.addPicture(kSet, 1, 0, 121, 1, false);
    button.normal = canvas.addPicture(kSet, 3, 0, 121, 1, true);
    for (lmfSPRITE* sprite : {button.highlight, button.normal})
        if (sprite) lmfSpriteMove(sprite, canvas.width() / 2 - (sprite->rect.right - sprite->rect.left) / 2, 121);
    addLines(line1, line2);
    canvas.show(kDialogX, kDialogY, kDialogDepth);

    int32_t focus = keyboardNavigationMode() ? changeFocus(&button, 1, -1, 0) : -1;
    FrameLoop loop;
    while (loop.next()) {
        const FrameInput& input = loop.input();
        if (canvas.transparency() > 0) {
            canvas.fadeInStep(loop.frames());
            refreshScreen();
        }
        // In keyboard mode the single button is always the target.
        focus = changeFocus(&button, 1, focus, input.keyboard ? 0 : buttonUnderMouse(canvas, &button, 1, true));
        // Cancel also dismisses the notice, with the cancel sound in place of the click.
        if ((focus >= 0 && input.confirm) || input.cancel) {
            PlaySystemSe(input.cancel ? kSeCancel : kSeClick);
            break;
        }
        if (canvas.transparency() == 0) loop.stillUntilInput();
    }
    close();
}

int32_t runConfirmDialog(int32_t prompt) {
    // A fresh view per call, since one object runs one dialog.
    ConfirmDialogView dialog;
    return dialog.ask(prompt);
}

void runNoticeDialog(const char* line1, const char* line2) {
    ConfirmDialogView dialog;
    dialog.tell(line1, line2);
}
