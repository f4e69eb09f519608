// Message boxes over SDL_ShowMessageBox, with the headless answers.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/window_internal.h"
#include "res/fatal.h"

namespace {

void fatalErrorBox(const char* text) {
    fatalErrorToStderr(text);
    if (!headlessRun()) lmfMessageBox(nullptr, text, "Error", MB_OK);
}

}  // namespace

int headlessMessageBoxAnswer(int type) {
    switch (type & 0xF) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDYES;
    default: return IDOK;
    }
}

int lmfMessageBox(lmfWINDOW* owner, const char* text, const char* caption, int type) {
    if (headlessRun()) {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
        std::fflush(stderr);
        return headlessMessageBoxAnswer(type);
    }
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
        count = 2;
        break;
    case MB_YESNO:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        count = 2;
        break;
    default:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
        count = 1;
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = (type & 0xF) == MB_OK ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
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

void installFatalErrorBox() { setFatalErrorSink(fatalErrorBox); }
