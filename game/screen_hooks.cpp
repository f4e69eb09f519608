// The screens above the interpreter, reached through the table the program installs.
#include "game/screen_hooks.h"

namespace {
const ScreenHooks* installed = nullptr;
constexpr int32_t kAnswerNo = 1;
}  // namespace

void setScreenHooks(const ScreenHooks* hooks) { installed = hooks; }
const ScreenHooks* screenHooks() { return installed; }

int32_t ConfirmDialog(int32_t kind) {
    return installed && installed->confirmDialog ? installed->confirmDialog(kind) : kAnswerNo;
}
int32_t InGameMenu() { return installed && installed->inGameMenu ? installed->inGameMenu() : 0; }
int32_t SaveLoadScreen(bool saveMode) {
    return installed && installed->saveLoadScreen ? installed->saveLoadScreen(saveMode) : 0;
}
