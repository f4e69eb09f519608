// The message window on mainScreen: its sprites, fonts and buttons, the page reveal and the wait
// for the reader, and the choice box.
#include "game/message_window.h"
#include "game/message_window_probe.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/backlog.h"
#include "game/engine.h"
#include "game/game_state.h"
#include "game/layers.h"
#include "game/player_settings.h"
#include "game/services.h"
#include "game/story_data.h"
#include "game/system_file.h"
#include "text/text_layout.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "sound/channels.h"
#include "widgets/cursor.h"
#include "widgets/screen_kit.h"

namespace {

// The waits for the speed words: (100 - w) x 18 / 100 frames between characters and
// (100 - w) x 300 / 100 frames before auto mode turns the page, the word taken into 0..100 so
// that any stored word (a damaged system.sav) gives a wait in range.
int32_t characterIntervalFrames(int32_t textSpeed) { return (100 - std::clamp(textSpeed, 0, 100)) * 18 / 100; }
int32_t autoDelayFrames(int32_t autoSpeed) { return (100 - std::clamp(autoSpeed, 0, 100)) * 300 / 100; }

constexpr int32_t kButtonCount = 6;
constexpr int32_t kFadeFrames = 12;
constexpr int32_t kFadeStep = 21;
constexpr int32_t kMiddleButton = 4;

struct FontDeleter {
    void operator()(GameFont* font) const { deleteGameFont(font); }
};
using FontOwner = std::unique_ptr<GameFont, FontDeleter>;

// The window's own fade: kFadeStep per frame, the end value after kFadeFrames frames or, with
// effects off, after one frame. The choice box's: kFadeStep per frame to the end, at once without
// a frame's wait when effects are off.
constexpr FadeSteps kFadeSteps{kFadeStep, kFadeStep, effectsOff};
constexpr BlockingFade kWindowFade{kFadeFrames, true};
constexpr BlockingFade kChoiceFade{0, false};

}  // namespace

// The window with its page: built at the start of a scenario run, released at its end (or when
// a quit unwinds through the run).
struct MessageWindow {
    FontOwner font;
    FontOwner italicFont;
    FontOwner rubyFont;
    // The window's screen: everything on it (frames, buttons, lines, rubies, plate) goes with it.
    ScreenCanvas canvas;
    lmfSPRITE* frames[2] = {};
    // No disabled state of their own: which button is disabled depends on the moment
    // (buttonDisabled), and a click on a disabled one is still taken.
    Button buttons[kButtonCount];
    int32_t style = 0;
    int32_t highlighted = -1;  // the button the mouse highlighted last

    MessageText text;  // the page, the pending text, the speaker and italic
    lmfSPRITE* lineSprites[kPageLines] = {};
    std::vector<lmfSPRITE*> rubySprites[kPageLines];  // one per ruby record, null until drawn
    bool allRevealed = false;
    lmfSPRITE* plate = nullptr;
    std::string queuedSpeech;  // a keep-page continuation's text, read once the page's speech ends

    lmfSCREEN* screen() const { return canvas.screen(); }
    lmfSPRITE* sprite() const { return canvas.sprite(); }
};

void MessageWindowRelease::operator()(MessageWindow* window) const { delete window; }

namespace {

// The current engine's window, made unbuilt on first use; destroyMessageWindow replaces it with a
// fresh one.
MessageWindow& messageWindow() {
    MessageWindowOwner& owner = engine().messageWindow();
    if (!owner) owner.reset(new MessageWindow);
    return *owner;
}

MessageFlags& flags() { return gameState().message; }

int32_t directionKeys() { return pollDirectionKeys(); }
bool keyboardNavigation() { return keyboardNavigationMode(); }

void removeSprite(lmfSPRITE*& sprite) {
    if (sprite) lmfSpriteRemove(sprite);
    sprite = nullptr;
}

// A sprite of the image (null when there is none), the caller's reference released.
lmfSPRITE* place(lmfSCREEN* screen, int32_t x, int32_t y, int32_t z, lmfIMAGE* image, bool visible) {
    if (!screen || !image) {
        lmfImageRelease(image);
        return nullptr;
    }
    lmfSPRITE* sprite = AddSprite(screen, x, y, z, image, 0);
    lmfImageRelease(image);
    lmfSpriteShow(sprite, visible);
    return sprite;
}

lmfIMAGE_TEXT* textImage(GameFont* font, const std::string& text) {
    if (!font) return nullptr;
    return lmfImageCreateText(font, text.c_str(), kMessageTextColour, false);
}

void showSprite(lmfSPRITE* sprite, bool visible) {
    if (sprite) lmfSpriteShow(sprite, visible);
}

int32_t lineY(int32_t line) { return kLineY + kLineStep * line; }

// --- drawing the page ---

void drawPage() {
    PageText& page = messageWindow().text.page;
    for (int32_t i = 0; i < kPageLines; ++i) {
        PageLine& line = page.lines[i];
        std::vector<lmfSPRITE*>& rubies = messageWindow().rubySprites[i];
        rubies.resize(line.rubies.size(), nullptr);
        for (size_t r = 0; r < line.rubies.size(); ++r) {
            const Ruby& ruby = line.rubies[r];
            if (rubies[r] || ruby.position >= line.revealed) continue;
            lmfIMAGE_TEXT* image = textImage(messageWindow().rubyFont.get(), ruby.text);
            if (!image) continue;
            rubies[r] = place(messageWindow().screen(), rubyX(ruby, image->width), lineY(i) - 10, 1, image, true);
        }
        if (line.revealed != line.drawn) {
            removeSprite(messageWindow().lineSprites[i]);
            if (line.revealed > 0) {
                const std::string shown = line.text.substr(0, static_cast<size_t>(line.revealed));
                messageWindow().lineSprites[i] =
                    place(messageWindow().screen(), kLineX, lineY(i), 1,
                          textImage(messageWindow().text.italic ? messageWindow().italicFont.get() : messageWindow().font.get(), shown), true);
            }
            line.drawn = line.revealed;
        }
    }
    refreshScreen();
    messageWindow().allRevealed = allRevealed(page);
}

void reveal(bool instant) {
    if (messageWindow().allRevealed && allRevealed(messageWindow().text.page)) return;
    showSprite(messageWindow().plate, true);
    revealStep(messageWindow().text.page, instant);
    drawPage();
}

// The plate of the speaker just set, hidden until the first reveal.
void makePlate() {
    removeSprite(messageWindow().plate);
    lmfIMAGE_TEXT* image = textImage(messageWindow().font.get(), messageWindow().text.speaker);
    if (!image) return;
    const int32_t x = 123 - image->width / 2;
    messageWindow().plate = place(messageWindow().screen(), x, 10, 1, image, false);
}

// The first step of each page: the speaker, then as much pending text as the page holds.
void layoutPending() {
    if (layoutMessagePage(messageWindow().text, storyData().speakers, storyData().latinWordWrap)) makePlate();
    PageText& page = messageWindow().text.page;
    if (page.keepPage) flags().keepPage = true;
    page.keepPage = false;
    messageWindow().allRevealed = allRevealed(page);
}

// Self-voicing: speaks what the last layout added to the page, with the speaker's name when the
// page began with it. A keep-page continuation speaks only its own text, after what the page
// is still saying.
void speakLaidOut(const int32_t (&before)[kPageLines], bool freshPage) {
    messageWindow().queuedSpeech.clear();
    if (!selfVoicingEnabled()) return;
    std::string text;
    if (freshPage && !messageWindow().text.speaker.empty()) text = messageWindow().text.speaker + "\xA3\xBA";  // ：
    for (int32_t i = 0; i < kPageLines; ++i) {
        const std::string& line = messageWindow().text.page.lines[i].text;
        if (static_cast<size_t>(before[i]) < line.size()) text += line.substr(static_cast<size_t>(before[i]));
    }
    if (!freshPage && IsSpeechPlaying()) messageWindow().queuedSpeech = text;
    else SpeakText(text.c_str());
}

// Once per frame of the page: the queued continuation starts when the speech before it ends.
void speakQueued() {
    if (messageWindow().queuedSpeech.empty() || IsSpeechPlaying()) return;
    if (selfVoicingEnabled()) SpeakText(messageWindow().queuedSpeech.c_str());
    messageWindow().queuedSpeech.clear();
}

// The options of a choice box as one utterance: "1、text。2、text。".
std::string choiceSpeech(int32_t count, const char* const* texts) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        text += std::to_string(i + 1) + "\xA1\xA2";  // 、
        text += texts[i] ? texts[i] : "";
        text += "\xA1\xA3";  // 。
    }
    return text;
}

void handPageToBacklog() {
    const PageText& page = messageWindow().text.page;
    int32_t count = 0;
    while (count < kPageLines && !page.lines[count].text.empty()) ++count;
    GameState& state = gameState();
    BacklogAddPage(messageWindow().text.speaker, count, page.lines, state.voiceName);
    state.voiceName[0] = '\0';
}

// --- window buttons ---

bool buttonDisabled(int32_t button, bool inChoice) {
    return (button == 3 && choiceHistoryCount() == 0) || (button == 2 && inChoice);
}

// The first button under the mouse, enabled or not.
int32_t windowButtonUnderMouse() { return buttonUnderMouse(messageWindow().canvas, messageWindow().buttons, kButtonCount, false); }

// Hides the window until confirm, cancel or a new middle-button press.
void hideUntilInput() {
    showWindow(false);
    refreshScreen();
    int32_t anchor = 0;
    while (lmfWait(kFrameMicros, &anchor) != 0) {
        const bool confirm = confirmPressed();
        const bool cancel = cancelPressed();
        if (confirm || cancel || lmfKeyPressed(kMiddleButton)) break;
    }
    showWindow(true);
}

void actOnButton(int32_t button) {
    MessageFlags& f = flags();
    switch (button) {
    case 0:
        f.autoMode = !f.autoMode;
        if (f.autoMode) f.skipReadText = f.skipToChoice = false;
        break;
    case 1:
        f.skipReadText = !f.skipReadText;
        if (f.skipReadText) f.autoMode = f.skipToChoice = false;
        break;
    case 2:
        f.skipToChoice = true;
        f.autoMode = f.skipReadText = false;
        break;
    case 3:
        if (choiceHistoryCount() > 0 && ConfirmDialog(kDialogReturnToChoice) == 0) {
            f.autoMode = f.skipToChoice = false;
            popChoiceSnapshot();
            f.returnToPreviousChoice = true;
        }
        break;
    case 4:
        gameScreens().backlogScreen();
        break;
    case 5:
        hideUntilInput();
        break;
    default:
        break;
    }
}

}  // namespace

// --- creation ---


void createMessageWindow() {
    destroyMessageWindow();
    loadStoryData();
    messageWindow().font.reset(createGameFont(kGameFontFace, 20, false));
    messageWindow().italicFont.reset(createGameFont(kGameFontFace, 20, true));
    messageWindow().rubyFont.reset(createGameFont(kGameFontFace, 10, false));
    lmfIMAGE_PNG* frame0 = loadImage("message_00");
    const int32_t width = frame0 ? frame0->width : 800;
    const int32_t height = frame0 ? frame0->height : 600 - kWindowY;
    ScreenCanvas& canvas = messageWindow().canvas;
    canvas.create(width, height, kFadeSteps);
    messageWindow().frames[0] = place(canvas.screen(), 0, 0, 0, frame0, true);
    messageWindow().frames[1] = canvas.addPicture("message_", 13, 0, 0, 0, false);
    for (int32_t b = 0; b < kButtonCount; ++b) {
        messageWindow().buttons[b].normal = canvas.addPicture("message_", b + 7, kButtonX, kButtonY[b], 1, true);
        messageWindow().buttons[b].highlight = canvas.addPicture("message_", b + 1, kButtonX, kButtonY[b], 1, false);
    }
    messageWindow().style = 0;
    // Hidden until shown; showWindow fades it.
    canvas.place(kWindowX, kWindowY, kWindowDepth, 0);
    if (canvas.sprite()) lmfSpriteShow(canvas.sprite(), false);
}

void destroyMessageWindow() {
    clearPage();
    clearSpeaker();
    clearPendingText();
    // The old window releases its screen, sprites and fonts.
    engine().messageWindow().reset(new MessageWindow);
}

// --- style and visibility ---

int32_t currentWindowStyle() { return messageWindow().style; }

bool messageWindowShown() { return messageWindow().sprite() && messageWindow().sprite()->visible; }

void setWindowStyle(int32_t style) {
    if (style == messageWindow().style) return;
    const bool shown = messageWindowShown();
    if (shown) showWindow(false);
    messageWindow().style = style;
    showSprite(messageWindow().frames[0], style == 0);
    showSprite(messageWindow().frames[1], style == 1);
    if (shown) showWindow(true);
}

void showWindow(bool show) {
    lmfSPRITE* sprite = messageWindow().sprite();
    if (!sprite || sprite->visible == show) return;
    if (show) lmfSpriteShow(sprite, true);
    messageWindow().canvas.fade(show, kWindowFade);
    if (!show) {
        lmfSpriteShow(sprite, false);
        refreshScreen();
    }
}

// --- page state ---

void clearPage() {
    // Speech belongs to the page it reads.
    StopSpeech();
    messageWindow().queuedSpeech.clear();
    for (int32_t i = 0; i < kPageLines; ++i) {
        removeSprite(messageWindow().lineSprites[i]);
        for (lmfSPRITE*& ruby : messageWindow().rubySprites[i]) removeSprite(ruby);
        messageWindow().rubySprites[i].clear();
    }
    clearMessagePage(messageWindow().text);
    messageWindow().allRevealed = false;
}

void clearSpeaker() {
    removeSprite(messageWindow().plate);
    messageWindow().text.speaker.clear();
}

void clearPendingText() { messageWindow().text.pending.clear(); }

bool speakMessagePage() {
    if (!messageWindowShown() || messageWindow().text.page.allEmpty()) return false;
    const int32_t none[kPageLines] = {};
    speakLaidOut(none, true);
    return true;
}

std::string pageTextForSave() { return pageText(messageWindow().text.page); }

void messageLayoutText(const char* text) {
    appendMessageText(messageWindow().text, text);
    layoutPending();
}

void messageRevealStep(bool instant) { reveal(instant); }

const PageText& messagePage() { return messageWindow().text.page; }
const std::string& messageSpeaker() { return messageWindow().text.speaker; }
lmfSCREEN* messageWindowScreen() { return messageWindow().screen(); }
lmfSPRITE* messageWindowSprite() { return messageWindow().sprite(); }

bool windowButtonHighlighted(int32_t button) {
    if (button < 0 || button >= kButtonCount || !messageWindow().buttons[button].highlight) return false;
    return messageWindow().buttons[button].highlight->visible;
}

// --- the statement ---

bool showMessage(const char* text, bool wasRead) {
    GameState& state = gameState();
    MessageFlags& f = flags();
    f.voiceContinue = false;
    if (messageWindow().text.page.allEmpty()) {
        ScriptSlot& slot = currentScriptSlot();
        slot.resumePosition = slot.statementStart;
    }
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (messageWindow().text.pending.empty()) {
        // An empty statement has no characters to share the voice among.
        f.voicePageBudget = length == 0 ? 0 : ((state.voiceLength / length) / 650) * 204;
    }
    const AppendResult appended = appendMessageText(messageWindow().text, text);
    if (appended.voiceContinue) f.voiceContinue = true;
    showWindow(true);

    for (;;) {
        int32_t laidOut[kPageLines];
        for (int32_t i = 0; i < kPageLines; ++i) laidOut[i] = messageWindow().text.page.lines[i].length();
        const bool freshPage = messageWindow().text.page.allEmpty();
        layoutPending();
        bool clicked = confirmPressed();
        bool fast = false;
        if (wasRead) {
            if (f.skipReadText) {
                fast = true;
                if (clicked || rightButtonHeld()) f.skipReadText = false;
            }
        } else {
            f.skipReadText = false;
        }
        if (f.skipToChoice) {
            fast = true;
            if (clicked || rightButtonHeld()) f.skipToChoice = false;
        }
        // A page run through fast is not read out.
        if (!fast) speakLaidOut(laidOut, freshPage);
        const int32_t interval = characterIntervalFrames(configWord(kConfigTextSpeed));
        int32_t autoDelay = f.skipReadText ? 0 : autoDelayFrames(configWord(kConfigAutoSpeed));
        int32_t pageBudget = f.voicePageBudget;
        wheelSteps();
        int32_t typing = 4126;
        int32_t anchor = 0;
        for (;;) {
            // A page shown whole that waits for a click counts nothing: it may sleep until input.
            const bool still = messageWindow().allRevealed && !fast && !f.autoMode && !f.keepPage &&
                               !f.skipReadText && !f.skipToChoice && messageWindow().queuedSpeech.empty() &&
                               !IsSpeechPlaying();
            const int32_t n = still ? lmfWaitStill(kFrameMicros, &anchor) : lmfWait(kFrameMicros, &anchor);
            if (n == 0) break;
            clicked = confirmPressed();
            const int32_t direction = directionKeys();
            const int32_t wheel = wheelSteps();
            if (wheel < 0) clicked = true;
            pageBudget -= n;
            speakQueued();
            if (cancelPressed()) {
                settleAll();
                reveal(true);
                const int32_t menu = InGameMenu();
                if (menu >= 1 && menu <= 3) return true;
                anchor = 0;
                refreshScreen();
                continue;
            }
            if (windowButtons(false, clicked, wheel, direction)) {
                anchor = 0;
                if (f.skipReadText) fast = true;
                wheelSteps();
                if (f.returnToPreviousChoice) return true;
                continue;
            }
            if (clicked || rightButtonHeld()) f.skipReadText = f.skipToChoice = false;
            if (skipHeld() || f.skipToChoice) fast = true;
            if (messageWindow().allRevealed) {
                if (f.autoMode) {
                    // Auto mode waits for self-voicing speech as for a voice.
                    const bool speaking = IsSpeechPlaying() || !messageWindow().queuedSpeech.empty();
                    const bool voicePlaying = IsVoicePlaying() || speaking;
                    if (autoDelay > 0 && !voicePlaying) autoDelay -= n;
                    if (autoDelay <= 0 && !voicePlaying) clicked = true;
                    if (!messageWindow().text.pending.empty() && pageBudget < 0 && !speaking) break;
                }
                if (clicked || fast || f.keepPage) break;
            } else if (clicked || fast || interval == 0) {
                reveal(true);
            } else {
                typing += n;
                if (typing >= interval) {
                    typing = 0;
                    reveal(false);
                }
            }
        }
        if (messageWindow().text.pending.empty()) break;
        handPageToBacklog();
        clearPage();
    }

    if (!f.keepPage) {
        handPageToBacklog();
        clearPage();
        clearSpeaker();
    } else {
        messageWindow().allRevealed = false;
        if (messageWindow().text.page.revealLine > 0) --messageWindow().text.page.revealLine;
    }
    const bool completed = !(f.keepPage || f.voiceContinue);
    f.keepPage = false;
    return completed;
}

// --- the buttons ---

bool windowButtons(bool inChoice, bool clicked, int32_t wheel, int32_t direction) {
    MessageFlags& f = flags();
    const bool navigation = keyboardNavigation();
    // 1. Keyboard focus.
    if (f.buttonKeyboardMode) {
        if (direction == 3 || direction == 4 || !navigation) {
            f.buttonKeyboardMode = false;
        } else if (direction == 1 || direction == 2) {
            const int32_t step = direction == 1 ? -1 : 1;
            int32_t next = f.focusedButton + step;
            while (next >= 0 && next < kButtonCount && buttonDisabled(next, inChoice)) next += step;
            if (next >= 0 && next < kButtonCount) {
                f.focusedButton = next;
                PlaySystemSe(kSeHover);
            }
        }
    } else if (direction == 3 || direction == 4) {
        f.buttonKeyboardMode = true;
        f.focusedButton = 0;
    }
    // 2. Mouse hover: the first button under the mouse, highlighted when enabled.
    int32_t lit = -1;
    if (f.buttonKeyboardMode) {
        lit = f.focusedButton;
        messageWindow().highlighted = -1;
    } else if (!navigation) {
        const int32_t under = windowButtonUnderMouse();
        lit = under >= 0 && !buttonDisabled(under, inChoice) ? under : -1;
        if (lit >= 0 && lit != messageWindow().highlighted) PlaySystemSe(kSeHover);
        messageWindow().highlighted = lit;
    } else {
        messageWindow().highlighted = -1;
    }
    // 3. The mode buttons stay lit while their mode is on.
    for (int32_t b = 0; b < kButtonCount; ++b) {
        const bool mode = (b == 0 && f.autoMode) || (b == 1 && f.skipReadText) || (b == 2 && f.skipToChoice);
        messageWindow().buttons[b].setLit(b == lit || mode);
    }
    // 4. Activation. A click on a disabled button is taken (it does not reach the text) but the
    // button does not react.
    int32_t act = -1;
    if (wheel > 0) {
        act = 4;
    } else if (lmfKeyPressed(kMiddleButton)) {
        act = 5;
    } else if (autoModePressed()) {
        act = 0;
    } else if (clicked) {
        act = lit;
        if (lit < 0 && !f.buttonKeyboardMode && !navigation) {
            const int32_t under = windowButtonUnderMouse();
            if (under >= 0 && buttonDisabled(under, inChoice)) {
                refreshScreen();
                return true;
            }
        }
    }
    if (act < 0) {
        refreshScreen();
        return false;
    }
    PlaySystemSe(kSeClick);
    f.buttonKeyboardMode = false;
    actOnButton(act);
    return true;
}

// --- the choice box ---

int32_t choiceBox(int32_t count, const char* const* texts) {
    GameState& state = gameState();
    MessageFlags& f = flags();
    f.skipToChoice = false;
    writeSystemFile();
    if (count <= 0 || !mainScreen) return -1;

    // The canvas takes the box down however the loop is left, a quit from inside lmfWait included.
    ScreenCanvas box;
    box.create(800, 600, kFadeSteps);
    std::vector<Button> options(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = choiceBoxY(count, i);
        Button& option = options[static_cast<size_t>(i)];
        for (int32_t k = 0; k < 2; ++k) {
            lmfIMAGE* image = state.choiceImages[static_cast<size_t>(k)];
            if (!image) continue;
            lmfImageRetain(image);
            (k == 0 ? option.normal : option.highlight) = place(box.screen(), 121, y, 0, image, k == 0);
        }
        lmfIMAGE_TEXT* label = textImage(state.font, texts[i] ? texts[i] : "");
        if (label) place(box.screen(), (800 - label->width) / 2, choiceTextY(count, i), 1, label, true);
    }
    box.place(0, 0, kWindowDepth, kTransparent);
    box.fade(true, kChoiceFade);

    int32_t selection = keyboardNavigation() ? 0 : -1;
    if (selection >= 0) options[0].setLit(true);
    refreshScreen();
    if (selfVoicingEnabled()) SpeakText(choiceSpeech(count, texts).c_str());
    int32_t result = -1;
    int32_t anchor = 0;
    while (lmfWait(kFrameMicros, &anchor) != 0) {
        const bool clicked = confirmPressed();
        const int32_t direction = directionKeys();
        if (windowButtons(true, clicked, wheelSteps(), direction)) {
            anchor = 0;
            if (f.returnToPreviousChoice) {
                result = -1;
                break;
            }
            continue;
        }
        int32_t next = selection;
        if (!keyboardNavigation()) {
            next = buttonUnderMouse(box, options.data(), count, false);
        } else if (!f.buttonKeyboardMode) {
            if (next < 0) next = 0;
            if (direction == 1 && next > 0) {
                --next;
                PlaySystemSe(kSeHover);
            } else if (direction == 2 && next < count - 1) {
                ++next;
                PlaySystemSe(kSeHover);
            }
        }
        if (next != selection) {
            selection = changeFocus(options.data(), count, selection, next);
            // Moving through the options with the keyboard reads the one reached.
            if (next >= 0 && keyboardNavigation() && selfVoicingEnabled()) SpeakText(texts[next] ? texts[next] : "");
        }
        if (clicked && selection >= 0) {
            PlaySystemSe(kSeClick);
            result = selection;
            break;
        }
        if (cancelPressed()) {
            settleAll();
            const int32_t menu = InGameMenu();
            if (menu >= 1 && menu <= 3) {
                result = -1;
                break;
            }
            anchor = 0;
            refreshScreen();
        }
    }

    StopSpeech();
    box.fade(false, kChoiceFade);
    box.destroy();
    refreshScreen();
    return result;
}
