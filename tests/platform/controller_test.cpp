// Controllers and touch through the pump: each action's button reads as its key, directions repeat
// while held, the right stick moves the pointer, a controller unplugged while a button is held lets
// go of it and works again when plugged back (SDL's virtual joystick), taps and long presses click
// (pushed finger events), and SDL's mouse events made from touch are ignored.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/controller.h"
#include "platform/input_events.h"
#include "pump_fixture.h"

namespace {

// Device id under which the tests register their pad; every button and axis input for that pad
// passes the same id.
constexpr int32_t kPad = 7;

class ControllerTest : public FrameInputTest {
protected:
    // setPadLayout outlives a test, so the remapped layout of one test must not reach the next.
    void TearDown() override {
        setPadLayout(defaultPadLayout());
        FrameInputTest::TearDown();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Fixed touch and finger ids pair each down with the following up as one touch. x and y are
    // fractions of the window, and the window id routes the event to the test window.
    void pushFinger(uint32_t type, float x, float y) {
        SDL_Event event{};
        event.type = type;
        event.tfinger.touchId = 1;
        event.tfinger.fingerId = 3;
        event.tfinger.x = x;
        event.tfinger.y = y;
        event.tfinger.windowID = windowSystemId(window);
        push(event);
    }
};

TEST_F(ControllerTest, EachActionsButtonReadsAsTheKeyItsScreensAlreadyTake) {
    struct Case {
        const char* button;
        std::function<bool()> reads;
        bool held;  // the action lasts while the button is held
    };
    // Each button is pressed, read on the next frame, read again a frame later, then released.
    // Press-style actions read true for one frame only, while the held one keeps reading true as
    // long as the button is down.
    const Case cases[] = {
        {"a", [] { return confirmPressed(); }, false},
        {"b", [] { return cancelPressed(); }, false},
        {"start", [] { return cancelPressed(); }, false},
        {"x", [] { return lmfKeyPressed(win::VK_MBUTTON); }, false},
        {"y", [] { return wheelSteps() == 1; }, false},
        {"rightshoulder", [] { return autoModePressed(); }, false},
        {"leftshoulder", [] { return skipHeld(); }, true},
    };
    padConnected(kPad, "test pad");
    for (const Case& c : cases) {
        padButtonInput(kPad, padButtonFromName(c.button), true);
        frame();
        EXPECT_TRUE(c.reads()) << c.button;
        frame();
        EXPECT_EQ(c.reads(), c.held) << c.button << " a frame later";
        padButtonInput(kPad, padButtonFromName(c.button), false);
        // Two frames let the release reach every reading before the final check.
        frames(2);
        EXPECT_FALSE(c.reads()) << c.button << " after release";
    }
    // Pressing a button lets the pointer rest outside the window; the mouse ends that.
    postMouseMoveInput(window, 900, 300);
    noteMouseInput();
    // Press and release both arrive before the frame, and confirm still registers although the
    // pointer rests outside the window.
    padButtonInput(kPad, padButtonFromName("a"), true);
    padButtonInput(kPad, padButtonFromName("a"), false);
    frame();
    EXPECT_TRUE(confirmPressed()) << "a controller player's pointer may be anywhere";
    // Controller input hides the pointer sprite, and the next mouse input brings it back.
    EXPECT_FALSE(pointerSpriteWanted());
    noteMouseInput();
    EXPECT_TRUE(pointerSpriteWanted());
}

TEST_F(ControllerTest, ARemappedButtonServesItsNewActionAndTheOldOneFallsSilent) {
    // Confirm moves to the D-pad down button and cancel gets no button, so A and B, pressed below,
    // serve nothing.
    PadLayout layout = defaultPadLayout();
    layout.buttons[static_cast<size_t>(PadAction::Confirm)] = padButtonFromName("dpdown");
    layout.buttons[static_cast<size_t>(PadAction::Cancel)] = kPadNoButton;
    setPadLayout(layout);
    padConnected(kPad, "test pad");
    padButtonInput(kPad, padButtonFromName("a"), true);
    padButtonInput(kPad, padButtonFromName("b"), true);
    padButtonInput(kPad, padButtonFromName("dpdown"), true);
    frame();
    EXPECT_TRUE(confirmPressed());
    EXPECT_FALSE(cancelPressed());
    EXPECT_FALSE(lmfKeyPressed(win::VK_DOWN)) << "a D-pad button given to an action no longer moves";
}

TEST_F(ControllerTest, DirectionsRepeatWhileHeldLikeAKeyboard) {
    padConnected(kPad, "test pad");
    // Presses per frame over 1.5 s of holding: the D-pad, then the left stick.
    for (int source = 0; source < 2; ++source) {
        // The D-pad is a button, while the left stick counts as a direction once its tilt passes
        // the engage band; -30000 is far past it.
        const int key = source == 0 ? win::VK_DOWN : win::VK_LEFT;
        if (source == 0) padButtonInput(kPad, kPadButtonDpadDown, true);
        else padAxisInput(kPad, padAxisFromName("leftx"), -30000);
        std::vector<int> pressedFrames;
        // 90 frames make 1.5 s, so a frame is 1/60 s. A second press in frames 22 to 26 is about
        // 400 ms later, and gaps of at most 6 frames give the repeat rate.
        for (int i = 0; i < 90; ++i) {
            frame();
            if (lmfKeyPressed(key)) pressedFrames.push_back(i);
        }
        ASSERT_FALSE(pressedFrames.empty());
        EXPECT_EQ(pressedFrames[0], 0) << "the first press at once";
        ASSERT_GE(pressedFrames.size(), 2u);
        EXPECT_GE(pressedFrames[1], 22) << "then a pause of about 400 ms";
        EXPECT_LE(pressedFrames[1], 26);
        EXPECT_GE(pressedFrames.size(), 12u) << "then about 12 a second";
        for (size_t i = 2; i < pressedFrames.size(); ++i) EXPECT_LE(pressedFrames[i] - pressedFrames[i - 1], 6) << i;
        if (source == 0) padButtonInput(kPad, kPadButtonDpadDown, false);
        else padAxisInput(kPad, padAxisFromName("leftx"), -9000);  // inside the release band
        int after = 0;
        for (int i = 0; i < 40; ++i) {
            frame();
            if (lmfKeyPressed(key)) ++after;
        }
        EXPECT_EQ(after, 0) << "letting go stops the repeat";
    }
    // A small tilt inside the engage band is no direction.
    padAxisInput(kPad, padAxisFromName("lefty"), 12000);
    // Three frames give the tilt time to be read. 12000 on lefty stays under the engage threshold,
    // and -9000 above was inside the release band.
    frames(3);
    EXPECT_FALSE(lmfKeyHeld(win::VK_DOWN));
}

TEST_F(ControllerTest, TimedWorkNamesItsDeadlineForAWaitThatSleeps) {
    // padServiceDeadline answers false when nothing is timed, and otherwise writes the next wake
    // time. Differences are taken in unsigned microseconds against lmfNowMicros.
    uint32_t due = 0;
    EXPECT_FALSE(padServiceDeadline(&due)) << "nothing held";
    padConnected(kPad, "test pad");
    padButtonInput(kPad, kPadButtonDpadUp, true);
    ASSERT_TRUE(padServiceDeadline(&due));
    EXPECT_EQ(due - lmfNowMicros(), 400000u) << "the first repeat";
    padButtonInput(kPad, kPadButtonDpadUp, false);
    // With the D-pad released, the pending long press of a touch held at (100, 100) becomes the
    // next deadline.
    touchInput(TouchPhase::Down, 1, 100, 100);
    ASSERT_TRUE(padServiceDeadline(&due));
    EXPECT_EQ(due - lmfNowMicros(), 500000u) << "the long press";
    // A tilted right stick moves the pointer every frame, so its deadline is now, ahead of the
    // touch's.
    padAxisInput(kPad, padAxisFromName("rightx"), 30000);
    ASSERT_TRUE(padServiceDeadline(&due));
    EXPECT_EQ(due, lmfNowMicros()) << "the pointer moves every frame";
    padAxisInput(kPad, padAxisFromName("rightx"), 0);
    touchInput(TouchPhase::Up, 1, 100, 100);
    EXPECT_FALSE(padServiceDeadline(&due));
}

TEST_F(ControllerTest, TheRightStickMovesThePointerOutsideItsDeadZone) {
    padConnected(kPad, "test pad");
    padAxisInput(kPad, padAxisFromName("rightx"), 5000);  // inside the dead zone
    frames(10);
    // An unchanged x of 400 shows that the dead-zone tilt was ignored.
    EXPECT_EQ(mousePosition()->x, 400);
    padAxisInput(kPad, padAxisFromName("rightx"), 32767);
    // A negative y axis points up, so y falls below 300.
    padAxisInput(kPad, padAxisFromName("righty"), -20000);
    // 30 frames are half a second, so about 350 pixels of travel carry x from 400 past 600.
    frames(30);
    const MousePoint moved = *mousePosition();
    EXPECT_GT(moved.x, 600) << "about 700 pixels a second at full tilt";
    EXPECT_LT(moved.y, 300);
    EXPECT_TRUE(pointerSpriteWanted()) << "the pointer the stick moves is shown";
    // 60 more frames would carry the pointer far past the right edge, so it is held at the last
    // column.
    frames(60);
    EXPECT_EQ(mousePosition()->x, kClientWidth - 1) << "held in the picture";
    padAxisInput(kPad, padAxisFromName("rightx"), 0);
    padAxisInput(kPad, padAxisFromName("righty"), 0);
    // With both axes centred, the position must not drift.
    const MousePoint rest = *mousePosition();
    frames(10);
    EXPECT_EQ(mousePosition()->x, rest.x);
    EXPECT_EQ(mousePosition()->y, rest.y);
}

TEST_F(ControllerTest, UnpluggedWhileHeldLetsGoAndWorksAgainWhenPluggedBack) {
    // SDL holds controller events back while none of its windows has the keyboard focus, and
    // the dummy driver's window never gets it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Virtual joysticks and controller events need the game controller subsystem.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    controllersStart();
    // Adds a virtual controller with every axis and button and returns its device index, or a
    // negative value on failure.
    auto attach = [] {
        return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
    };
    auto setButton = [](int deviceIndex, SDL_GameControllerButton button, bool down) {
        // Virtual buttons are set on the opened joystick, found from the device index through its
        // instance id.
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
        ASSERT_NE(joystick, nullptr);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0), 0) << SDL_GetError();
    };
    // Standard error is captured to count the connect and remove messages.
    testing::internal::CaptureStderr();
    int index = attach();
    ASSERT_GE(index, 0) << SDL_GetError();
    // Two frames let the pump see the device-added event and open the controller.
    frames(2);
    ASSERT_EQ(connectedPadCount(), 1) << "the added device is opened";

    // Mid-page: skip held and A held when the cable goes.
    setButton(index, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    setButton(index, SDL_CONTROLLER_BUTTON_A, true);
    frames(2);
    EXPECT_TRUE(skipHeld());
    EXPECT_TRUE(lmfKeyHeld(win::VK_RETURN));
    // The controller is unplugged with both buttons still down, so the pump must release what it
    // held.
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    frames(3);
    EXPECT_EQ(connectedPadCount(), 0);
    EXPECT_FALSE(skipHeld()) << "a removed controller holds nothing";
    EXPECT_FALSE(lmfKeyHeld(win::VK_RETURN));

    index = attach();
    ASSERT_GE(index, 0) << SDL_GetError();
    frames(2);
    ASSERT_EQ(connectedPadCount(), 1);
    setButton(index, SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_TRUE(confirmPressed()) << "the controller plugged back confirms";
    setButton(index, SDL_CONTROLLER_BUTTON_A, false);
    frames(2);
    // This second removal is logged too; two connects and two removes give the four lines checked
    // below.
    SDL_JoystickDetachVirtual(index);
    frames(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
    EXPECT_NE(err.find("game controller connected"), std::string::npos) << err;
    EXPECT_NE(err.find("game controller removed"), std::string::npos) << err;
}

TEST_F(ControllerTest, ATapClicksLeftWhereItLandsAndALongPressClicksRight) {
    struct Case {
        const char* what;
        int holdFrames;  // between finger down and up
        float upX;       // where the finger leaves (x; y stays)
        bool left;
        bool right;
    };
    // Each touch goes down at (0.25, 0.5), read as pixel (200, 300). A quick lift there clicks
    // left, 40 frames of holding click right during the hold, and a lift at 0.75 has moved too far
    // to click.
    const Case cases[] = {
        {"a tap", 3, 0.25f, true, false},
        {"a long press", 40, 0.25f, false, true},
        {"a short drag", 3, 0.75f, false, false},
    };
    for (const Case& c : cases) {
        pushFinger(SDL_FINGERDOWN, 0.25f, 0.5f);
        bool left = false, right = false;
        frame();
        // A long press's right click can come while the finger is still down, and it lands where
        // the finger is.
        for (int i = 0; i < c.holdFrames; ++i) {
            left |= lmfKeyPressed(win::VK_LBUTTON);
            right |= lmfKeyPressed(win::VK_RBUTTON);
            if (right) {
                ASSERT_NE(mousePosition(), nullptr);
                EXPECT_EQ(mousePosition()->x, 200) << c.what;
            }
            frame();
        }
        // A tap's left click appears on the frame after the lift.
        pushFinger(SDL_FINGERUP, c.upX, 0.5f);
        frame();
        if (lmfKeyPressed(win::VK_LBUTTON)) {
            left = true;
            EXPECT_EQ(mousePosition()->x, 200) << c.what << ": the click lands where the finger did";
            EXPECT_EQ(mousePosition()->y, 300) << c.what;
        }
        right |= lmfKeyPressed(win::VK_RBUTTON);
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
        // Touch input never asks for the pointer sprite.
        EXPECT_FALSE(pointerSpriteWanted()) << c.what;
        // Three idle frames let the previous touch end before the next case.
        frames(3);
    }
}

TEST_F(ControllerTest, MouseEventsMadeFromTouchAreIgnored) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = windowSystemId(window);
    // SDL marks the mouse events it makes from touch with SDL_TOUCH_MOUSEID. Both the click and
    // the motion must be dropped, which leaves the pointer at 400.
    event.button.which = SDL_TOUCH_MOUSEID;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 100;
    event.button.y = 100;
    push(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowSystemId(window);
    event.motion.which = SDL_TOUCH_MOUSEID;
    event.motion.x = 100;
    event.motion.y = 100;
    push(event);
    frame();
    EXPECT_FALSE(lmfKeyPressed(win::VK_LBUTTON));
    EXPECT_EQ(mousePosition()->x, 400);
    // The same from the mouse counts.
    event.motion.which = 0;
    // The union still holds the motion event; only the device id changes, to a real mouse.
    push(event);
    frame();
    EXPECT_EQ(mousePosition()->x, 100);
}

}  // namespace
