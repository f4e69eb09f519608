// The program's skeleton: start-up, the mode loop, the quit path, shutdown, the window procedure,
// display switching and the cursor tick.
#pragma once

#include <cstdint>
#include <string>

#include "app/command_line.h"
#include "game/display_mode.h"
#include "game/mode.h"

struct GameWindow;

// Thrown by the quit handler and caught only by main: unwinding abandons whatever screen or run
// is active, every destructor runs, and main continues with the shutdown sequence.
struct QuitRequested {};

inline constexpr const char* kInstanceName = "Noctura-Lumenfold";
inline constexpr const char* kWindowClassName = "Noctura-Lumenfold";
inline constexpr const char* kCloseQuestion = "要结束游戏吗？";
inline constexpr uint32_t kWindowedStyle = 0x06CB0000;
inline constexpr uint32_t kWindowedExtendedStyle = 0x200;

// What the command line asks of this run.
void configureApplication(const CommandLine& line);
// The default save folder: $XDG_DATA_HOME/vnplayer/noctura, else ~/.local/share/vnplayer/noctura.
std::string defaultSaveDirectory();
// The single-instance lock name for a save folder.
std::string instanceLockName(const std::string& saveDirectory);

bool initApplication();
void modeLoop();
void shutdownApplication();
void installQuitHandler();

// setFullScreen (game/display_mode.h) reaches the window through the switch initApplication
// installs.
void applyWindowStyle();
bool fullScreenActive();
void cursorTick(uintptr_t user, int32_t count);
intptr_t gameWindowProcedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t currentMode();
