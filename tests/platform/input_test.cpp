// Input recorded by the pump and the game queries: press/release timing, Alt+Enter, focus and the
// client-area rule, the wheel, timer-own input copies, and SDL events through the translation.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input_events.h"
#include "platform/keymap.h"
#include "pump_fixture.h"

namespace {

// Every test runs on FrameInputTest; key posts a key event carrying the scancode mapped back from
// its virtual key.
class InputTest : public FrameInputTest {
protected:
    void key(int code, bool down) { postKeyInput(window, code, scancodeFromVirtualKey(code), down); }
};

TEST_F(InputTest, KeyPressedAndReleasedWithinOneFrameConfirmsExactlyOnce) {
    // Press and release before one frame: confirm is seen once, and the key stays held until the
    // release check in the next wait.
    key(win::VK_SPACE, true);
    key(win::VK_SPACE, false);
    frame();
    EXPECT_TRUE(confirmPressed());
    EXPECT_TRUE(lmfKeyHeld(win::VK_SPACE)) << "held until the release check of the next wait";
    frame();
    EXPECT_FALSE(confirmPressed());
    EXPECT_FALSE(lmfKeyHeld(win::VK_SPACE));
}

TEST_F(InputTest, HeldKeyIsPressedOnlyInTheFirstFrame) {
    // Pressed is an edge for the first frame only; skipHeld stays true for as long as the key is
    // held.
    key(win::VK_CONTROL, true);
    frame();
    EXPECT_TRUE(lmfKeyPressed(win::VK_CONTROL));
    EXPECT_TRUE(skipHeld());
    frame();
    EXPECT_FALSE(lmfKeyPressed(win::VK_CONTROL));
    EXPECT_TRUE(skipHeld());
    key(win::VK_CONTROL, false);
    frame();
    // The key-up only takes effect at the next release check, so skip ends one frame later.
    EXPECT_TRUE(lmfKeyHeld(win::VK_CONTROL)) << "a key-up records nothing until the next release check";
    frame();
    EXPECT_FALSE(skipHeld());
}

TEST_F(InputTest, EnterIsIgnoredWhileAltIsHeld) {
    // While Alt is held, Enter is recorded as pressed but does not count as confirm.
    key(win::VK_MENU, true);
    key(win::VK_RETURN, true);
    frame();
    EXPECT_TRUE(lmfKeyPressed(win::VK_RETURN));
    EXPECT_FALSE(confirmPressed());
    key(win::VK_RETURN, false);
    key(win::VK_MENU, false);
    frame();
    // Two frames let both releases take effect, so the next Enter is pressed without Alt.
    frame();
    key(win::VK_RETURN, true);
    frame();
    EXPECT_TRUE(confirmPressed());
}

// Keys pressed while Alt is down become system key messages, as does Alt's own release; Space
// after that is a plain WM_KEYDOWN.
TEST_F(InputTest, AltMakesSystemKeyMessages) {
    received.clear();
    key(win::VK_MENU, true);
    key(win::VK_RETURN, true);
    key(win::VK_MENU, false);
    key(win::VK_SPACE, true);
    frame();
    std::vector<uint32_t> kinds;
    for (const WindowMessage& message : received) {
        if (message.message >= win::WM_KEYDOWN && message.message <= win::WM_SYSKEYUP) kinds.push_back(message.message);
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{win::WM_SYSKEYDOWN, win::WM_SYSKEYDOWN, win::WM_SYSKEYUP,
                                            win::WM_KEYDOWN}));
}

TEST_F(InputTest, ButtonsAndCancel) {
    // The right button both cancels and counts as held, without confirming.
    postButtonInput(window, win::VK_RBUTTON, true);
    frame();
    EXPECT_TRUE(cancelPressed());
    EXPECT_TRUE(rightButtonHeld());
    EXPECT_FALSE(confirmPressed());
    postButtonInput(window, win::VK_RBUTTON, false);
    postButtonInput(window, win::VK_LBUTTON, true);
    frame();
    EXPECT_FALSE(cancelPressed());
    // The right button's release only lands at the next release check, so it still reads as held
    // in this frame.
    EXPECT_TRUE(rightButtonHeld()) << "released only by the next release check";
    EXPECT_TRUE(confirmPressed());
    frame();
    EXPECT_FALSE(rightButtonHeld());
    // Escape is a second way to cancel.
    key(win::VK_ESCAPE, true);
    frame();
    EXPECT_TRUE(cancelPressed());
}

// Every query that needs the focus and the pointer inside, checked in one place.
bool anyInput() {
    // Strings together every query that must be false without focus; the pointer test covers the
    // whole 800x600 client.
    return confirmPressed() || cancelPressed() || rightButtonHeld() || skipHeld() || mousePosition() != nullptr ||
           mouseInRect(0, 0, 800, 600);
}

TEST_F(InputTest, QueriesAreFalseWithoutFocusOrOutsideTheClient) {
    struct Case {
        int32_t x, y;
        bool inside;
    };
    // The client is 800x600 with both edges included: (800, 600) is inside, while x 801, y -1 and
    // y 601 are outside.
    const Case cases[] = {{0, 0, true}, {800, 600, true}, {801, 300, false}, {400, -1, false}, {-5, 601, false}};
    for (const Case& where : cases) {
        postMouseMoveInput(window, where.x, where.y);
        key(win::VK_SPACE, true);
        key(win::VK_CONTROL, true);
        postButtonInput(window, win::VK_RBUTTON, true);
        frame();
        EXPECT_EQ(cursorInClient(), where.inside) << where.x << "," << where.y;
        EXPECT_EQ(confirmPressed(), where.inside) << where.x << "," << where.y;
        EXPECT_EQ(cancelPressed(), where.inside);
        EXPECT_EQ(skipHeld(), where.inside);
        EXPECT_EQ(rightButtonHeld(), where.inside);
        key(win::VK_SPACE, false);
        key(win::VK_CONTROL, false);
        postButtonInput(window, win::VK_RBUTTON, false);
        // Two frames after the releases let the key-ups take effect, so no key is still held when
        // the next case starts.
        frame();
        frame();
    }
    postMouseMoveInput(window, 400, 300);
    frame();
    ASSERT_NE(mousePosition(), nullptr);
    EXPECT_EQ(mousePosition()->x, 400);
    // A zero-size rectangle at the pointer still matches, because the edges count; one pixel to
    // the right does not.
    EXPECT_TRUE(mouseInRect(400, 300, 400, 300)) << "edges included";
    EXPECT_FALSE(mouseInRect(401, 0, 800, 600));

    // With focus lost, every query is false even though keys and a button are posted in the same
    // frame.
    postFocusInput(window, false);
    key(win::VK_SPACE, true);
    key(win::VK_CONTROL, true);
    postButtonInput(window, win::VK_RBUTTON, true);
    frame();
    EXPECT_FALSE(windowHasFocus());
    EXPECT_FALSE(anyInput());
    postFocusInput(window, true);
    frame();
    EXPECT_TRUE(windowHasFocus());
    // Once focus is back, the pointer position can be read again.
    EXPECT_NE(mousePosition(), nullptr);
}

TEST_F(InputTest, FocusChangesArriveAsActivationMessages) {
    received.clear();
    postFocusInput(window, false);
    postFocusInput(window, true);
    frame();
    std::vector<std::pair<uint32_t, uintptr_t>> focus;
    for (const WindowMessage& message : received) {
        if (message.message == win::WM_ACTIVATE || message.message == win::WM_KILLFOCUS ||
            message.message == win::WM_SETFOCUS)
            focus.emplace_back(message.message, message.wParam);
    }
    // Losing focus gives WM_ACTIVATE(WA_INACTIVE) then WM_KILLFOCUS, and gaining it gives
    // WM_ACTIVATE(WA_ACTIVE) then WM_SETFOCUS, in the order posted.
    EXPECT_EQ(focus, (std::vector<std::pair<uint32_t, uintptr_t>>{
                         {win::WM_ACTIVATE, win::WA_INACTIVE},
                         {win::WM_KILLFOCUS, 0},
                         {win::WM_ACTIVATE, win::WA_ACTIVE},
                         {win::WM_SETFOCUS, 0}}));
}

TEST_F(InputTest, WheelCountsNotchesAndPageKeysOverride) {
    postWheelInput(window, 3);
    frame();
    EXPECT_EQ(wheelSteps(), 3);
    // Reading wheelSteps returns the notch count and sets it back to zero.
    EXPECT_EQ(wheelSteps(), 0) << "taking resets the counter";
    postWheelInput(window, -2);
    key(win::VK_PRIOR, true);
    frame();
    // Page Up reads as 1 in place of the -2 notches, and the counter is cleared anyway, so it
    // gives 0 after the release.
    EXPECT_EQ(wheelSteps(), 1) << "Page Up wins over the counter, which is still taken";
    key(win::VK_PRIOR, false);
    frame();
    EXPECT_EQ(wheelSteps(), 0);
    key(win::VK_NEXT, true);
    frame();
    // Page Down reads as -1.
    EXPECT_EQ(wheelSteps(), -1);
}

// Counters shared between the timer callback and the test.
int timerSawPressed = 0;
int timerRuns = 0;
void watchSpace(uintptr_t, int32_t) {
    ++timerRuns;
    if (lmfKeyPressed(win::VK_SPACE)) ++timerSawPressed;
}

TEST_F(InputTest, TimerCallbacksSeeTheirOwnPressedEdges) {
    timerSawPressed = 0;
    timerRuns = 0;
    lmfTimerCreate(watchSpace, 0, kFrameMicros, kTimerFirst);
    // One frame before the input, so the timer already has its copies when Space arrives.
    frame();  // the timer makes its copies on its first query
    key(win::VK_SPACE, true);
    key(win::VK_SPACE, false);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_GE(timerRuns, 5);
    // In five runs the timer sees the press exactly once, and by then the main press edge is gone
    // too.
    EXPECT_EQ(timerSawPressed, 1) << "the timer's own pair rotates once per run";
    EXPECT_FALSE(confirmPressed());
}

TEST_F(InputTest, SdlEventsAreTranslatedWithTheMouseMappedToTheLogicalClient) {
    const uint32_t id = windowSystemId(window);
    ASSERT_NE(id, 0u) << "the dummy video driver gives a real SDL window";
    // Every event must be accepted by SDL_PushEvent before frame() pumps it.
    auto push = [](SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); };
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = id;
    event.motion.x = 200;
    event.motion.y = 150;
    push(event);
    event = SDL_Event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = id;
    // Keypad 8 should arrive as VK_NUMPAD8 through the scancode translation.
    event.key.keysym.scancode = SDL_SCANCODE_KP_8;
    push(event);
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = id;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 200;
    event.button.y = 150;
    push(event);
    event = SDL_Event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = id;
    event.wheel.y = -1;
    push(event);
    frame();
    EXPECT_TRUE(lmfKeyPressed(win::VK_NUMPAD8));
    EXPECT_TRUE(confirmPressed());
    EXPECT_EQ(wheelSteps(), -1);
    ASSERT_NE(mousePosition(), nullptr);
    // The window matches the 800x600 picture, so (200, 150) maps through unchanged.
    EXPECT_EQ(mousePosition()->x, 200);
    EXPECT_EQ(mousePosition()->y, 150);

    // A window twice as wide as the picture: bars left and right; the point maps back.
    resizeWindow(window, 1600, 600);
    int32_t width, height;
    windowPixelSize(window, &width, &height);
    ASSERT_EQ(width, 1600);
    event = SDL_Event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = id;
    event.motion.x = 400 + 100;
    event.motion.y = 50;
    push(event);
    frame();
    ASSERT_NE(mousePosition(), nullptr);
    EXPECT_EQ(mousePosition()->x, 100);
    EXPECT_EQ(mousePosition()->y, 50);
    // Window x 100 lies on the left bar, outside the client; y stays at 50.
    event.motion.x = 100;  // on the left bar
    push(event);
    frame();
    EXPECT_FALSE(cursorInClient());
}

TEST(WindowMapping, PictureAreaAndMouseMapping) {
    struct Case {
        int32_t width, height;
        lmfRECT area;
    };
    // 1920x1080 scales by 1080 / 600 = 1.8 to 1440 wide, so it starts at (1920 - 1440) / 2 = 240;
    // 800x1000 keeps scale 1, with top (1000 - 600) / 2 = 200; a zero width gives an empty area.
    const Case cases[] = {{800, 600, {0, 0, 800, 600}},
                          {1600, 1200, {0, 0, 1600, 1200}},
                          {1920, 1080, {240, 0, 1680, 1080}},
                          {800, 1000, {0, 200, 800, 800}},
                          {0, 600, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        const lmfRECT area = pictureArea(c.width, c.height);
        EXPECT_EQ(area.left, c.area.left) << c.width << "x" << c.height;
        EXPECT_EQ(area.top, c.area.top) << c.width << "x" << c.height;
        EXPECT_EQ(area.right, c.area.right) << c.width << "x" << c.height;
        EXPECT_EQ(area.bottom, c.area.bottom) << c.width << "x" << c.height;
    }
    int32_t x, y;
    // Picture corners map to (0, 0) and (800, 600); window y 540 is 540 / 1.8 = 300.
    mapWindowToClient(1920, 1080, 240, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    mapWindowToClient(1920, 1080, 1680, 1080, &x, &y);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 600);
    // Window x 239 is one pixel into the left bar and maps to client x -1.
    mapWindowToClient(1920, 1080, 239, 540, &x, &y);
    EXPECT_EQ(x, -1) << "the bar lies outside the client";
    EXPECT_EQ(y, 300);
}

TEST(KeyNames, NamesAndNumbers) {
    // Names match in any case, and hex or decimal numbers are also accepted; "0", "256", "f0" and
    // unknown names give -1.
    EXPECT_EQ(virtualKeyFromName("space"), 32);
    EXPECT_EQ(virtualKeyFromName("ENTER"), 13);
    EXPECT_EQ(virtualKeyFromName("0x26"), 38);
    EXPECT_EQ(virtualKeyFromName("104"), 104);
    EXPECT_EQ(virtualKeyFromName("numpad2"), 98);
    // A single letter maps to the code of its upper-case form.
    EXPECT_EQ(virtualKeyFromName("z"), 'Z');
    EXPECT_EQ(virtualKeyFromName("f12"), 0x7B);
    EXPECT_EQ(virtualKeyFromName("0"), -1);
    EXPECT_EQ(virtualKeyFromName("256"), -1);
    EXPECT_EQ(virtualKeyFromName("f0"), -1);
    EXPECT_EQ(virtualKeyFromName("nothing"), -1);
    EXPECT_EQ(virtualKeyFromScancode(SDL_SCANCODE_KP_4), win::VK_NUMPAD4);
    EXPECT_EQ(virtualKeyFromScancode(SDL_SCANCODE_RALT), win::VK_MENU);
    EXPECT_EQ(scancodeFromVirtualKey(win::VK_SPACE), SDL_SCANCODE_SPACE);
}

}  // namespace
