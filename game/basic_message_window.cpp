// A plain message window: each text statement shown as one line over the picture until the reader
// confirms (or a skip mode runs through), and a choice box of text rows picked by a click or a
// digit key. It serves runs until the full message window replaces this file.
#include <algorithm>
#include <cstring>
#include <string>

#include "game/game_state.h"
#include "game/layers.h"
#include "game/message_window.h"
#include "game/screen_hooks.h"
#include "game/system_file.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/frame.h"
#include "platform/game_input.h"

namespace {

// Depth given to every text sprite this window adds, both the message line and the choice rows.
constexpr int32_t kWindowDepth = 8000;
constexpr uint32_t kTextColour = 0x232B52;  // GDI colour
constexpr int32_t kTextX = 45;
constexpr int32_t kTextY = 472;

// One window per program. At most one message sprite lives at a time, in line. page keeps the text
// for pageTextForSave. style is only stored and read back.
struct Window {
    bool shown = false;
    int32_t style = 0;
    lmfSPRITE* line = nullptr;
    std::string page;
};
Window window;

// Nulls the pointer after removal, so a second call, or a call with no line, does nothing.
void removeLine() {
    if (window.line) lmfSpriteRemove(window.line);
    window.line = nullptr;
}

// Returns null when there is no screen, no font or the text is empty, so every caller must accept
// a null sprite.
lmfSPRITE* addText(const char* text, int32_t x, int32_t y) {
    if (!mainScreen || !gameState().font || !text[0]) return nullptr;
    lmfIMAGE_TEXT* image = lmfImageCreateText(gameState().font, text, kTextColour, false);
    if (!image) return nullptr;
    lmfSPRITE* sprite = AddSprite(mainScreen, x, y, kWindowDepth, image, 0);
    lmfImageRelease(image);
    return sprite;
}

}  // namespace

void createMessageWindow() { window = Window{}; }

void destroyMessageWindow() {
    removeLine();
    window = Window{};
}

void setWindowStyle(int32_t style) { window.style = style; }
int32_t currentWindowStyle() { return window.style; }

void showWindow(bool show) {
    window.shown = show;
    if (!show) {
        removeLine();
        refreshScreen();
    }
}

void clearPage() {
    removeLine();
    window.page.clear();
}
void clearSpeaker() {}
void clearPendingText() {}

// Shows the text as one line, waits for confirm, a skip or the end of waiting, then removes the
// line. It always returns true.
bool showMessage(const char* text, bool wasRead) {
    GameState& state = gameState();
    ScriptSlot& slot = currentScriptSlot();
    // A save made while this statement waits resumes at the statement itself, so the text shows
    // again on load.
    slot.resumePosition = slot.statementStart;
    // Unread text turns read-skip off, so skipping stops at the first line not yet seen.
    if (!wasRead) state.message.skipReadText = false;
    window.shown = true;
    removeLine();
    window.page = text;
    window.line = addText(text, kTextX, kTextY);
    refreshScreen();
    for (;;) {
        // Any skip waits exactly one frame so the line is drawn once before it goes.
        const bool fast = (wasRead && state.message.skipReadText) || state.message.skipToChoice || skipHeld();
        if (fast) {
            lmfWait(kFrameMicros, nullptr);
            break;
        }
        // A zero from lmfWait ends the wait at once, the same as a confirm.
        if (lmfWait(kFrameMicros, nullptr) == 0) break;
        if (cancelPressed()) {
            settleAll();
            // A nonzero result from the in-game menu returns at once, before the removal below.
            if (InGameMenu() != 0) return true;
            continue;
        }
        if (confirmPressed()) break;
    }
    removeLine();
    refreshScreen();
    return true;
}

// Clears skip-to-choice so skipping halts here. The system file is written before the rows appear.
int32_t choiceBox(int32_t count, const char* const* texts) {
    gameState().message.skipToChoice = false;
    writeSystemFile();
    std::vector<lmfSPRITE*> rows;
    // Centres the rows around y 250, 40 apart. For example, count 3 gives top 210 and rows at 210,
    // 250 and 290.
    const int32_t top = 250 - (count / 2) * 40;
    for (int32_t i = 0; i < count; ++i) rows.push_back(addText(texts[i], 300, top + 40 * i));
    refreshScreen();
    int32_t chosen = -1;
    while (chosen < 0) {
        if (lmfWait(kFrameMicros, nullptr) == 0) break;
        // Keys '1' to '9' pick the first nine rows. When several are pressed in one frame, the
        // highest wins.
        for (int32_t i = 0; i < count && i < 9; ++i)
            if (lmfKeyPressed('1' + i)) chosen = i;
        if (chosen < 0 && confirmPressed()) {
            if (const MousePoint* point = mousePosition()) {
                // Each hit band starts 10 above its row. For example, with top 210, a y of 245
                // gives (245 - 200) / 40 = 1, the second row.
                const int32_t row = (point->y - (top - 10)) / 40;
                if (point->y >= top - 10 && row < count) chosen = row;
            }
        }
    }
    // Rows whose text gave no sprite are null and skipped. The result stays -1 when lmfWait ended
    // the loop.
    for (lmfSPRITE* sprite : rows)
        if (sprite) lmfSpriteRemove(sprite);
    refreshScreen();
    return chosen;
}

// The text last given to showMessage, kept after its line is removed and emptied only by clearPage
// or destroyMessageWindow.
std::string pageTextForSave() { return window.page; }

