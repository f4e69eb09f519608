// Start-up, the mode loop, shutdown, display switching, the window procedure and the cursor tick.
#include "app/application.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "effects/transitions.h"
#include "game/game_state.h"
#include "game/interpreter.h"
#include "game/player_settings.h"
#include "game/story_data.h"
#include "game/system_file.h"
#include "gfx/image.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/screen_input.h"
#include "platform/system_location.h"
#include "platform/window.h"
#include "platform/window_presenter.h"
#include "res/location.h"
#include "res/resource.h"
#include "sound/channels.h"
#include "sound/sound_config.h"
#include "text/codepage.h"
#include "ui/extra_scenarios.h"
#include "ui/gallery.h"
#include "ui/title_menu.h"
#include "widgets/cursor.h"

namespace {

// The application the program made; the window procedure, the message hook and the quit handler
// carry no pointer of their own.
Application* running = nullptr;
// Callers need a live Application: the constructor points running at itself and the destructor
// clears it.
Application& app() { return *running; }

// Alt+Enter never reaches the window: the cursor tick acts on it.
void acceleratorHook(WindowMessage* message) {
    // With Alt held, Return arrives as WM_SYSKEYDOWN, so both kinds are checked; returning here
    // also keeps the message from the earlier hook.
    if ((message->message == win::WM_SYSKEYDOWN || message->message == win::WM_KEYDOWN) && message->wParam == win::VK_RETURN &&
        lmfKeyHeld(win::VK_MENU))
        return;
    if (app().previousHook) app().previousHook(message);
}

// Quitting never returns: main and runMonkey catch QuitRequested around modeLoop, so whatever is
// active is left by unwinding before shutdownApplication runs.
[[noreturn]] void quitHandler() { throw QuitRequested{}; }

void createMainWindow() {
    mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
    lmfIMAGE_FILL* backdrop = lmfImageCreateFill(kMainScreenWidth, kMainScreenHeight, 1, -1);
    AddSprite(mainScreen, 0, 0, 0, backdrop, 0);
    lmfImageRelease(backdrop);

    WindowDesc desc;
    lmfWindowDefaults(&desc);
    desc.className = kWindowClassName;
    desc.title = kGameCaption;
    desc.backgroundBrush = 0;
    desc.windowProcedure = gameWindowProcedure;
    desc.style = kWindowedStyle;
    desc.extendedStyle = kWindowedExtendedStyle;
    desc.width = kClientWidth;
    desc.height = kClientHeight;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    desktopSize(&desktopWidth, &desktopHeight);
    // A 1920 x 1080 desktop gives (560, 240); a desktop narrower or shorter than the client gives
    // 0 instead of a negative place.
    desc.x = std::max(0, (desktopWidth - kClientWidth) / 2);
    desc.y = std::max(0, (desktopHeight - kClientHeight) / 2);
    app().window = lmfCreateWindow(&desc);
    detachInputMethod(app().window);
    presentMainScreenIn(app().window);
    screenshotsFromMainScreen();
    setWindowVisible(app().window, true);
    // Installed last; the hook it replaces is kept in previousHook and still gets every other
    // message.
    app().previousHook = lmfSetMessageHook(acceleratorHook);
}

// Returns the mode to run next; modeLoop turns any value outside the known modes into ModeExit.
int32_t runMode(int32_t mode) {
    switch (mode) {
    case ModeTitle:
        return TitleMenu();
    case ModeNewGame: {
        const int32_t result = runScenario(false, app().startScript.c_str());
        // A run started from the command line ends the program when it ends.
        return app().startScript.empty() ? result : ModeExit;
    }
    case ModeContinue:
        return runScenario(true, "");
    case ModeGallery:
        return GalleryMode();
    case ModeExtraScenarios:
        return ExtraScenarioMode();
    default:
        return ModeExit;
    }
}

}  // namespace

// Monkey::answer compares a message box's text with this result to recognise the quit question,
// which the window procedure also takes from here.
std::string closeQuestion() {
    std::string utf8;
    gbkToUtf8(engineTextGbk(storyData(), "quit-question"), utf8);
    return utf8;
}

// A variable counts only when set and non-empty: with XDG_DATA_HOME unset and HOME=/home/player
// the result is /home/player/.local/share/vnplayer/noctura; with neither, ./vnplayer/noctura.
std::string defaultSaveDirectory() {
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0]) base = data;
    else if (const char* home = std::getenv("HOME"); home && home[0]) base = std::filesystem::path(home) / ".local/share";
    else base = ".";
    return (base / "vnplayer" / "noctura").string();
}

std::string instanceLockName(const std::string& saveDirectory) {
    std::error_code error;
    // weakly_canonical resolves the existing part of the path and keeps a tail that does not exist
    // yet, so a relative path and a symlink to the same folder give one lock; on error the given
    // text is hashed.
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(saveDirectory), error);
    if (error) path = saveDirectory;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the folder's path
    for (const unsigned char c : path.string()) hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "%s-%016llx", kInstanceName, static_cast<unsigned long long>(hash));
    return name;
}

#ifndef VN_INSTALLED_DEMO_RELATIVE
#define VN_INSTALLED_DEMO_RELATIVE "../share/vnplayer/demo"
#endif

// The demo game's folder when nothing is installed: beside a build ("build/bin/vnplayer" with
// "build/demo") or in the installed tree ("bin/vnplayer" with "share/vnplayer/demo"), wherever
// the program was started from. Empty when neither holds the archives.
namespace {
std::string bundledDemoDirectory() {
    std::error_code error;
    // With /proc/self/exe unreadable there is no program folder to look beside, and the result is
    // empty.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = program.parent_path();
    // The build layout is tried first; a folder counts only when system.bin is a regular file in
    // it.
    for (const std::filesystem::path& demo : {folder.parent_path() / "demo", (folder / VN_INSTALLED_DEMO_RELATIVE).lexically_normal()})
        if (std::filesystem::is_regular_file(demo / "system.bin", error)) return demo.string();
    return {};
}
}  // namespace

void configureApplication(const CommandLine& line) {
    std::string saves = line.saveDirectory.empty() ? defaultSaveDirectory() : line.saveDirectory;
    // The data folder becomes the current directory: keep the save folder absolute.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(saves, error);
    setSaveDirectory(error ? saves : absolute.string());
    installSystemLocationServices();
    if (!line.dataDirectory.empty()) {
        const std::filesystem::path data = std::filesystem::absolute(line.dataDirectory, error);
        systemLocationServices().setCommandLineDataDirectory(error ? line.dataDirectory : data.string());
    }
    systemLocationServices().setBundledDataDirectory(bundledDemoDirectory());
    // These fields belong to the running Application, so one must exist before this call.
    app().startScript = line.startScript;
    app().fullScreenOverride = line.fullScreen;
    app().selfVoicingOverride = line.selfVoicing;
}

bool initApplication() {
    std::error_code error;
    std::filesystem::create_directories(saveDirectory(), error);
    std::string lockError;
    // The lock is taken before archives, window or sound exist, so a refused second run on the
    // same save folder has nothing to undo.
    switch (acquireSingleInstance(instanceLockName(saveDirectory()).c_str(), &lockError)) {
    case InstanceLock::Acquired:
        break;
    case InstanceLock::HeldElsewhere:
        std::fprintf(stderr, "vnplayer: another vnplayer is already using the save folder %s\n",
                     saveDirectory().c_str());
        return false;
    case InstanceLock::Failed:
        std::fprintf(stderr, "vnplayer: %s\n", lockError.c_str());
        return false;
    }
    // Set only after Acquired, so shutdownApplication releases only a lock this run holds.
    app().locked = true;
    installFatalErrorBox();
    locateArchives();
    loadStoryData();
    createMainWindow();
    setSoundSettings(&app().engine);
    SoundInit();
    clearPendingSnapshot();
    // A save folder that cannot be written is said at once; the game then runs with saving off.
    if (std::string problem; !checkSaveDirectory(problem)) {
        setSavingEnabled(false);
        reportSaveProblem(problem + ". The game runs with saving off: nothing will be saved.");
    }
    readSystemFile();
    readPlayerSettings();
    // Applied after the stored settings are read, so the command line wins for this run.
    if (app().selfVoicingOverride) setSelfVoicingEnabled(*app().selfVoicingOverride);
    setSystemCursorVisible(false);
    createCursorSprite();
    app().cursorTimer = lmfTimerCreate(cursorTick, 0, kFrameMicros, kTimerFirst);
    // The pointer follows input only: nothing to do while none arrives.
    lmfTimerSetIdleCheck(app().cursorTimer, [](uintptr_t) { return true; });
    setCursorSpriteSuppressed(true);
    // The command line wins; otherwise a zero windowed word in the config means full screen.
    const bool full = app().fullScreenOverride ? *app().fullScreenOverride : configWord(kConfigWindowed) == 0;
    if (full) setFullScreen(true);
    return true;
}

void installQuitHandler() { lmfSetQuitHandler(quitHandler); }

void modeLoop() {
    // --start plays one scene without the title.
    app().mode = app().startScript.empty() ? ModeTitle : ModeNewGame;
    // The title lifts the cursor's suppression once it has faded in; a run without it does so now.
    if (!app().startScript.empty()) setCursorSpriteSuppressed(false);
    while (app().mode != ModeExit) {
        const int32_t next = runMode(app().mode);
        app().mode = next >= ModeTitle && next <= ModeExtraScenarios ? next : ModeExit;
    }
}

int32_t currentMode() { return app().mode; }

void shutdownApplication() {
    // The cursor timer goes before the timer system shuts down, so no tick runs against a screen
    // being torn down.
    StopBgm();
    StopVoice();
    StopAllSe();
    if (app().cursorTimer) lmfTimerDelete(app().cursorTimer);
    app().cursorTimer = nullptr;
    lmfTimerShutdown();
    if (mainScreen) {
        // Sprites are removed before the cursor, the fade overlays and the run state forget
        // theirs; the screen itself is released last.
        lmfScreenRemoveAll(mainScreen);
        forgetCursorSprite();
        app().engine.effects().screenFadeForgetOverlay();
        forgetFadeOverlay();
        resetRunState();
        lmfImageRelease(mainScreen);
        mainScreen = nullptr;
    }
    writeSystemFile();
    if (app().window) setWindowVisible(app().window, false);
    presentMainScreenIn(nullptr);
    SoundTerm();
    setSoundSettings(nullptr);
    readTextRecord().clear();
    closeArchives();
    if (app().locked) releaseSingleInstance();
    app().locked = false;
}

bool fullScreenActive() { return app().fullScreen; }

// runMonkey makes one Application after another; each makes itself the running one, and the
// destructor clears running only while it still points here.
Application::Application() {
    running = this;
    engine.setEffects(&effects);
    engine.setScreens(&screens);
    engine.setDisplay(this);
}

Application::~Application() {
    setSoundSettings(nullptr);
    if (running == this) running = nullptr;
}

void Application::setFullScreen(bool full) {
    if (!window || full == fullScreen) return;
    // Raised before the platform switch so that applyWindowStyle, reached from WM_DISPLAYCHANGE,
    // acts on it, and cursorTick ignores Alt+Enter meanwhile.
    styleChangePending = true;
    fullScreen = full;
    // Worked case: windowed with the word at 1, Alt+Enter sets it to 0 and asks for full screen;
    // if that fails the word goes back to 1 and fullScreen to false, so both agree again.
    if (!::setFullScreen(window, full)) {
        // The display stays as it was: forget the switch so that Alt+Enter works again.
        if (full) setConfigWord(kConfigWindowed, 1);
        fullScreen = !full;
        styleChangePending = false;
    }
}

void applyWindowStyle() {
    if (!app().styleChangePending) return;
    app().styleChangePending = false;
    if (app().fullScreen || !app().window) return;
    // Back in a window: client size 800 x 600, centred when the desktop has room.
    resizeWindow(app().window, kClientWidth, kClientHeight);
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    desktopSize(&desktopWidth, &desktopHeight);
    const bool room = desktopWidth >= kClientWidth && desktopHeight >= kClientHeight;
    // A 1024 x 768 desktop puts the window at (112, 84); one smaller than 800 x 600 either way
    // puts it at (0, 0).
    moveWindow(app().window, room ? (desktopWidth - kClientWidth) / 2 : 0, room ? (desktopHeight - kClientHeight) / 2 : 0);
}

intptr_t gameWindowProcedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case win::WM_DESTROY:
        // With window cleared, WM_PAINT no longer paints and setFullScreen and applyWindowStyle
        // leave the window alone.
        app().window = nullptr;
        postQuitMessage(0);
        break;
    case win::WM_ACTIVATE:
        // The low word of wParam is the activation state; the windowed word is set first so the
        // stored setting says windowed, as the display will be.
        if ((wParam & 0xFFFF) == win::WA_INACTIVE) {
            // Losing the focus always leaves full screen.
            setConfigWord(kConfigWindowed, 1);
            setFullScreen(false);
        }
        break;
    case win::WM_KILLFOCUS:
        setSystemCursorVisible(true);
        break;
    case win::WM_PAINT:
        if (app().window) paintMainScreen(window);
        return 0;
    case win::WM_CLOSE:
        setSystemCursorVisible(true);
        // The system pointer is shown for the question; No returns 0 so the default procedure
        // never closes the window and hides the pointer again, while Yes falls through to it.
        if (messageBox(window, closeQuestion().c_str(), kGameCaption, win::MB_YESNO) == win::IDNO) {
            lmfWait(0, nullptr);
            setSystemCursorVisible(false);
            return 0;
        }
        break;
    case win::WM_DISPLAYCHANGE:
        applyWindowStyle();
        return 0;
    case win::WM_SYSCOMMAND:
        if (wParam == win::SC_MAXIMIZE) {
            lmfWait(0, nullptr);
            // The maximise command toggles the display as Alt+Enter does instead of maximising.
            const int32_t windowed = configWord(kConfigWindowed) != 0 ? 0 : 1;
            setConfigWord(kConfigWindowed, windowed);
            setFullScreen(windowed == 0);
            return 0;
        }
        if (wParam == win::SC_SCREENSAVE && app().fullScreen) return 0;
        break;
    case win::WM_MOUSEWHEEL:
        recordWheelMessage(wParam);
        break;
    case win::WM_IME_NOTIFY:
        return 0;
    default:
        break;
    }
    return defaultWindowProcedure(window, message, wParam, lParam);
}

void cursorTick(uintptr_t, int32_t) {
    // Keys are read as state on each tick; Alt+Enter counts only when no earlier switch is still
    // pending.
    if (lmfKeyPressed(kSelfVoicingKey)) toggleSelfVoicing();
    if (!app().styleChangePending && lmfKeyHeld(win::VK_MENU) && lmfKeyPressed(win::VK_RETURN)) {
        const int32_t windowed = configWord(kConfigWindowed) != 0 ? 0 : 1;
        setConfigWord(kConfigWindowed, windowed);
        setFullScreen(windowed == 0);
    }
    const MousePoint* point = mousePosition();
    // The bounds are inclusive, so x = 800 or y = 600 still counts as inside; a missing position
    // counts as outside.
    if (point && point->x >= 0 && point->x <= kClientWidth && point->y >= 0 && point->y <= kClientHeight) {
        setCursorSpriteVisible(true);
        setSystemCursorVisible(false);
        // An unchanged position returns without a refresh; outside the client a refresh happens on
        // every tick.
        if (app().lastMouseKnown && point->x == app().lastMouse.x && point->y == app().lastMouse.y) return;
        app().lastMouseKnown = true;
        app().lastMouse = *point;
        moveCursorSprite(point->x, point->y);
        refreshScreen();
        return;
    }
    setCursorSpriteVisible(false);
    setSystemCursorVisible(true);
    refreshScreen();
}
