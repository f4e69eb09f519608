// The program's skeleton: start-up, the mode loop, the quit path, shutdown, the window procedure,
// display switching and the cursor tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "effects/services.h"
#include "game/engine.h"
#include "game/mode.h"
#include "platform/frame.h"
#include "ui/services.h"

struct GameWindow;
struct Timer;

// The program: its engine with the effects and screens handed to it, its window and the display
// switch the screens reach (setFullScreen), and what the command line asked. main makes one; the
// operations below work on it.
class Application : public DisplayServices {
public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Full screen or the window, at once; the window style follows in applyWindowStyle.
    void setFullScreen(bool full) override;

    Engine engine;
    Effects effects;
    Screens screens;
    GameWindow* window = nullptr;
    int32_t mode = ModeExit;
    bool fullScreen = false;
    bool styleChangePending = false;
    Timer* cursorTimer = nullptr;
    bool lastMouseKnown = false;
    MousePoint lastMouse;
    MessageHook previousHook = nullptr;
    bool locked = false;
    // From the command line.
    std::string startScript;
    std::optional<bool> fullScreenOverride;
    std::optional<bool> selfVoicingOverride;
};

// Thrown by the quit handler and caught only by main: unwinding abandons whatever screen or run
// is active, every destructor runs, and main continues with the shutdown sequence.
struct QuitRequested {};

inline constexpr const char* kInstanceName = "Noctura-Lumenfold";
inline constexpr const char* kWindowClassName = "Noctura-Lumenfold";
inline constexpr uint32_t kWindowedStyle = 0x06CB0000;
inline constexpr uint32_t kWindowedExtendedStyle = 0x200;

// What the command line asks of this run.
void configureApplication(const CommandLine& line);
// The default save folder: $XDG_DATA_HOME/vnplayer/noctura, else ~/.local/share/vnplayer/noctura.
std::string defaultSaveDirectory();
// The question before the window closes, as the message box takes it (UTF-8): the story data's
// translation, else the original text.
std::string closeQuestion();
// The single-instance lock name for a save folder.
std::string instanceLockName(const std::string& saveDirectory);

bool initApplication();
void modeLoop();
void shutdownApplication();
void installQuitHandler();

// setFullScreen (game/services.h) reaches the window through the running application.
void applyWindowStyle();
bool fullScreenActive();
void cursorTick(uintptr_t user, int32_t count);
intptr_t gameWindowProcedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t currentMode();
