// The screens the interpreter opens (confirmation dialog, in-game menu, save screen) live in a
// folder above this one; the program installs them here at start-up. Without a screen the game
// takes the safe answer: a dialog answers No, the menu returns to the text, saving does nothing.
#pragma once

#include <cstdint>

struct ScreenHooks {
    // ConfirmDialog(kind): 0 for yes.
    int32_t (*confirmDialog)(int32_t kind) = nullptr;
    // InGameMenu: 0 back to the text, 1..3 the run leaves the statement (title, load, end).
    int32_t (*inGameMenu)() = nullptr;
    // SaveLoadScreen in save mode (true) or load mode (false).
    int32_t (*saveLoadScreen)(bool saveMode) = nullptr;
};

void setScreenHooks(const ScreenHooks* hooks);
const ScreenHooks* screenHooks();

int32_t ConfirmDialog(int32_t kind);
int32_t InGameMenu();
int32_t SaveLoadScreen(bool saveMode);

// Dialog kinds the interpreter asks.
inline constexpr int32_t kDialogReturnToChoice = 5;
inline constexpr int32_t kDialogSavePrompt = 6;
inline constexpr int32_t kDialogSkipFirstEpisode = 7;
