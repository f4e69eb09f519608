// The in-game menu.
#include "ui/in_game_menu.h"

#include <algorithm>

#include "game/game_state.h"
#include "game/services.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "sound/channels.h"
#include "ui/confirm_dialog.h"
#include "ui/save_load_screen.h"
#include "ui/screen_settings.h"
#include "widgets/cursor.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "menu_";
// No effects-off check is passed, unlike the gallery canvases, so this menu always fades.
constexpr FadeSteps kFade{18, 18, nullptr};
// Configuration is the first item that is never disabled. Focus falls back to it while save and
// load are disabled.
constexpr int32_t kFallbackItem = 2;

}  // namespace

// The save screen and a cancelled load both return 0, so play goes on. The exit code is set only
// on a completed load or a confirmed yes. The load also clears the choice history before its
// result is returned.
int32_t InGameMenuView::itemAction(int32_t item) {
    GameState& state = gameState();
    switch (item) {
    case 0:
        runSaveLoadScreen(true);
        return 0;
    case 1:
        if (runSaveLoadScreen(false) != kLoadedResult) return 0;
        clearChoiceHistory();
        state.exitCode = ExitCode::LoadRequested;
        return 1;
    case 2:
        gameScreens().configurationScreen();
        return 0;
    case 3:
        if (runConfirmDialog(extrasScenarioRunning() ? kPromptToAppreciation : kPromptToTitle) != kConfirmYes) return 0;
        state.exitCode = ExitCode::ToTitle;
        return 2;
    case 4:
        if (runConfirmDialog(kPromptEndGame) != kConfirmYes) return 0;
        state.exitCode = ExitCode::QuitGame;
        return 3;
    default:
        return 0;
    }
}


// Mouse (780, 590) with a 200 x 160 popup gives 686 and 574, which the clamps cut to 600 and 440.
// Mouse (50, 10) gives 0 and 0.
void inGameMenuPlacement(int32_t mouseX, int32_t mouseY, int32_t width, int32_t height, int32_t* x, int32_t* y) {
    *x = std::max(mouseX - 94, 0);
    *y = std::max(mouseY - 16, 0);
    *x = std::min(*x, 800 - width);
    *y = std::min(*y, 600 - height);
}

// A negative chapter disables save and load.
bool inGameMenuSaveDisabled() { return gameState().chapter < 0; }

bool extrasScenarioRunning() {
    // Only the first letter of the slot 0 script name is checked.
    const char first = gameState().slots[0].name[0];
    return first == 'r' || first == 'a';
}

int32_t InGameMenuView::run() {
    const MousePoint* mouse = mousePosition();
    if (!mouse) return 0;
    const MousePoint opened = *mouse;
    MessageFlags& flags = gameState().message;
    // While auto or skip modes are on, the opening input only switches them off and the menu stays
    // closed.
    if (flags.autoMode || flags.skipReadText || flags.skipToChoice) {
        flags.autoMode = flags.skipReadText = flags.skipToChoice = false;
        return 0;
    }
    const TickSuspension suspended;

    const bool disabled = inGameMenuSaveDisabled();
    const bool extras = extrasScenarioRunning();
    ScreenCanvas& canvas = canvas_;
    canvas.createFromBackdrop(kSet, kFade);
    Button* items = items_;
    // Pictures run 1 to 5 for highlights and 6 to 10 for normal items. Disabled save and load use
    // 11 and 12. The title item in an extras scenario uses 13 and 14. Item 3 sits at y = 48 + 96 =
    // 144.
    for (int32_t i = 0; i < kMenuItemCount; ++i) {
        const int32_t y = 48 + 32 * i;
        int32_t highlight = 1 + i;
        int32_t normal = 6 + i;
        if (disabled && i < 2) normal = 11 + i;
        if (extras && i == 3) {
            normal = 13;
            highlight = 14;
        }
        items[i].highlight = canvas.addPicture(kSet, highlight, 0, y, 1, false);
        items[i].normal = canvas.addPicture(kSet, normal, 0, y, 1, true);
        items[i].disabled = disabled && i < 2;
    }
    int32_t x = 0;
    int32_t y = 0;
    inGameMenuPlacement(opened.x, opened.y, canvas.width(), canvas.height(), &x, &y);
    canvas.show(x, y, kInGameMenuDepth);

    int32_t focus = -1;
    // In keyboard mode, focus starts on save, or on configuration when save and load are disabled.
    if (keyboardNavigationMode()) focus = changeFocus(items, kMenuItemCount, -1, disabled ? kFallbackItem : 0);
    int32_t result = 0;
    FrameLoop loop;
    while (loop.next()) {
        const FrameInput& input = loop.input();
        if (canvas.transparency() > 0) canvas.fadeInStep(loop.frames());
        int32_t next = focus;
        if (!input.keyboard) {
            next = -1;
            // A disabled item under the mouse gives no focus unless a later item also lies under
            // it.
            for (int32_t i = 0; i < kMenuItemCount && next < 0; ++i)
                if (canvas.mouseOver(items[i].hitSprite())) next = items[i].disabled ? -2 : i;
            if (next == -2) next = -1;
        } else {
            // An arrow with no focus starts at the first enabled item. Up never enters a disabled
            // item, so with save disabled, up stops at configuration. The last guard catches any
            // other landing on a disabled item.
            if (next < 0) next = disabled ? kFallbackItem : 0;
            if (input.direction == 2 && next < kMenuItemCount - 1) ++next;
            else if (input.direction == 1 && next > 0 && !items[next - 1].disabled) --next;
            if (items[next].disabled) next = kFallbackItem;
        }
        focus = changeFocus(items, kMenuItemCount, focus, next);
        // Confirm with no focus acts like cancel. The menu hides before the action so the opened
        // screen is not drawn under it.
        if (input.confirm) {
            if (focus >= 0) {
                PlaySystemSe(kSeClick);
                if (canvas.sprite()) lmfSpriteShow(canvas.sprite(), false);
                result = itemAction(focus);
            } else {
                PlaySystemSe(kSeCancel);
            }
            break;
        }
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            break;
        }
        refreshScreen();
        // Once fully opaque, the loop idles until input, since nothing animates.
        if (canvas.transparency() == 0) loop.stillUntilInput();  // faded in: nothing moves
    }
    // The closing fade runs even after an action, then the canvas goes and one frame passes before
    // returning.
    canvas.fadeOut();
    canvas.destroy();
    refreshScreen();
    lmfWait(kFrameMicros, nullptr);
    return result;
}

int32_t runInGameMenu() {
    InGameMenuView menu;
    return menu.run();
}
