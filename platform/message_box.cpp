// Message boxes over SDL_ShowMessageBox, with the headless answers.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/backend.h"
#include "platform/window_internal.h"
#include "res/fatal.h"

namespace {

// Set by setHeadlessMessageBoxAnswerer and consulted only when the backend reaches no person; null
// keeps the defaults.
HeadlessAnswerer headlessAnswerer = nullptr;

// The text always reaches standard error first, so a fatal error is recorded even when no box can
// be shown.
void fatalErrorBox(const char* text) {
    fatalErrorToStderr(text);
    if (platformBackend().reachesPerson) messageBox(nullptr, text, "Error", win::MB_OK);
}

}  // namespace

int headlessMessageBoxAnswer(int type) {
    // Only the low four bits choose the button set, so other flag bits leave the answer unchanged;
    // any unknown set is treated as OK.
    switch (type & 0xF) {
    case win::MB_OKCANCEL: return win::IDCANCEL;
    case win::MB_YESNO: return win::IDYES;
    default: return win::IDOK;
    }
}

void setHeadlessMessageBoxAnswerer(HeadlessAnswerer answerer) { headlessAnswerer = answerer; }

int messageBox(GameWindow* owner, const char* text, const char* caption, int type) {
    if (!platformBackend().reachesPerson) {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
        std::fflush(stderr);
        if (headlessAnswerer)
            if (const int answer = headlessAnswerer(text ? text : "", type); answer != 0) return answer;
        return headlessMessageBoxAnswer(type);
    }
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    // Button ids are the win answers, so SDL hands back IDOK, IDCANCEL, IDYES or IDNO directly;
    // Enter picks the first button and Escape the second, or the only one for OK.
    switch (type & 0xF) {
    case win::MB_OKCANCEL:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, win::IDOK, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, win::IDCANCEL, "Cancel"};
        count = 2;
        break;
    case win::MB_YESNO:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, win::IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, win::IDNO, "No"};
        count = 2;
        break;
    default:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, win::IDOK,
                      "OK"};
        count = 1;
        break;
    }
    SDL_MessageBoxData data{};
    // A plain OK box is shown as an error, the two-button ones as information.
    data.flags = (type & 0xF) == win::MB_OK ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // A destroyed window is not used as parent; the box is then shown unowned.
    data.window = owner && !owner->destroyed ? owner->sdlWindow : nullptr;
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    data.numbuttons = count;
    data.buttons = buttons;
    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) != 0 || answer < 0) {
        // No way to ask: the text goes to standard error and the default answer stands.
        std::fprintf(stderr, "%s: %s\n", data.title, data.message);
        return headlessMessageBoxAnswer(type);
    }
    return answer;
}

// Registers fatalErrorBox as the sink fatalError reports through.
void installFatalErrorBox() { setFatalErrorSink(fatalErrorBox); }
