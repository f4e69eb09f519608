// The window: class names, painting through WM_PAINT, the message hook, full screen, message
// boxes and the fatal-error box, headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/message_box.h"
#include "pump_fixture.h"
#include "support/fatal_capture.h"

namespace {

// Uses PumpTest, which supplies the window, the paint counter, the received messages, the picture
// and settle().
class WindowTest : public PumpTest {};

TEST_F(WindowTest, ClassNamesCarryProcessTimeAndCounter) {
    // The last hex field is the counter that rises with each window class.
    const std::regex pattern("lmf/[0-9a-f]+/[0-9a-f]+/([0-9a-f]+)");
    std::smatch first;
    const std::string name = lmfWindowClassName(window);
    ASSERT_TRUE(std::regex_match(name, first, pattern)) << name;

    WindowDesc desc;
    lmfWindowDefaults(&desc);
    lmfWINDOW* second = lmfCreateWindow(&desc);
    std::smatch next;
    const std::string secondName = lmfWindowClassName(second);
    ASSERT_TRUE(std::regex_match(secondName, next, pattern)) << secondName;
    // Each created window raises the counter by one.
    EXPECT_EQ(std::stoul(next[1], nullptr, 16), std::stoul(first[1], nullptr, 16) + 1);
    EXPECT_EQ(lmfMainWindow(), window) << "the first window stays the main one";

    desc.className = "Noctura-Lumenfold";
    lmfWINDOW* named = lmfCreateWindow(&desc);
    // A class name given in the description is used exactly as written.
    EXPECT_EQ(lmfWindowClassName(named), "Noctura-Lumenfold");
    {
        FatalCapture capture;
        // A second window with the same explicit class name fails, and the failure goes through
        // fatalError, not through a return code alone.
        EXPECT_EQ(lmfCreateWindow(&desc), nullptr);
        ASSERT_EQ(FatalCapture::messages().size(), 1u);
        EXPECT_EQ(FatalCapture::messages()[0], "Can't register window class, 1410");
    }
    lmfDestroyWindow(named);
    lmfDestroyWindow(second);
    EXPECT_EQ(lmfMainWindow(), window);
}

TEST_F(WindowTest, InvalidatedAreasArePaintedOnceAndPresented) {
    settle();
    EXPECT_EQ(paints, 1) << "showing the window paints it";
    paints = 0;
    // Fills the source picture first; the window's copy changes only when WM_PAINT presents it.
    picture.fill(lmfRECT{10, 20, 30, 40}, 0x123456);
    const lmfRECT area{10, 20, 30, 40};
    lmfInvalidateRect(window, &area);
    lmfRECT pending;
    // lmfGetUpdateRect reports the pending area, and the WM_PAINT below clears it.
    ASSERT_TRUE(lmfGetUpdateRect(window, &pending));
    EXPECT_EQ(pending.right, 30);
    // Calling lmfUpdateWindow paints at once, without the pump running.
    lmfUpdateWindow(window);  // paints at once
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(lmfGetUpdateRect(window, nullptr));
    const uint32_t* shown = lmfWindowPicture(window);
    EXPECT_EQ(shown[20 * kClientWidth + 10], 0x123456u);
    EXPECT_EQ(shown[39 * kClientWidth + 29], 0x123456u);
    // Row 40 lies outside, because the rectangle's right and bottom edges are exclusive: 20..39
    // are painted.
    EXPECT_EQ(shown[40 * kClientWidth + 29], 0u) << "outside the painted area";
    // A wait of 0 pumps whatever is pending without blocking.
    lmfWait(0, nullptr);
    EXPECT_EQ(paints, 1) << "nothing left to paint";

    // An invalidation the pump finds is painted once the queue is empty, after queued messages.
    received.clear();
    // A null rectangle invalidates the whole client area.
    lmfInvalidateRect(window, nullptr);
    lmfPostMessage(window, WM_NULL, 7, 0);
    lmfWait(0, nullptr);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_NULL);
    EXPECT_EQ(received[1].message, WM_PAINT);
}

std::vector<uint32_t> hooked;
lmfMESSAGEHOOK previousHook = nullptr;
// Records every message and passes all of them except WM_NULL to the previous hook. WM_NULL
// therefore never reaches the window procedure. previousHook must be set before any message is
// pumped.
void recordingHook(lmfMSG* message) {
    hooked.push_back(message->message);
    if (message->message != WM_NULL) previousHook(message);  // "translated": not dispatched
}

TEST_F(WindowTest, MessageHookSeesEveryMessageFirst) {
    settle();
    hooked.clear();
    received.clear();
    previousHook = lmfSetMessageHook(recordingHook);
    lmfPostMessage(window, WM_NULL, 0, 0);
    lmfPostMessage(window, WM_IME_NOTIFY, 0, 0);
    lmfWait(0, nullptr);
    EXPECT_EQ(hooked, (std::vector<uint32_t>{WM_NULL, WM_IME_NOTIFY}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_IME_NOTIFY);
    // Setting a hook returns the one it replaces; restoring the old hook hands back recordingHook.
    EXPECT_EQ(lmfSetMessageHook(previousHook), recordingHook);
}

TEST_F(WindowTest, CloseDestroysAndPostsQuit) {
    settle();
    int32_t anchor = 0;
    lmfPostMessage(window, WM_CLOSE, 0, 0);
    // WM_CLOSE destroys the window and posts the quit, and lmfWait reports the quit by returning
    // 0.
    EXPECT_EQ(lmfWait(kFrameMicros, &anchor), 0);
    EXPECT_EQ(lmfMainWindow(), nullptr);
    EXPECT_FALSE(windowHasFocus());
}

TEST_F(WindowTest, FullScreenSwitchPostsDisplayChange) {
    settle();
    received.clear();
    ASSERT_TRUE(lmfSetFullScreen(window, true));
    EXPECT_TRUE(lmfIsFullScreen(window));
    ASSERT_TRUE(lmfSetFullScreen(window, false));
    EXPECT_FALSE(lmfIsFullScreen(window));
    lmfWait(0, nullptr);
    int changes = 0;
    for (const lmfMSG& message : received) changes += message.message == WM_DISPLAYCHANGE;
    EXPECT_EQ(changes, 2);
}

TEST(MessageBox, HeadlessAnswersAndTheFatalErrorBox) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Only the dummy video driver answers boxes without showing them.
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "would show real message boxes";
    testing::internal::CaptureStderr();
    // Headless, each box prints "caption: text" to stderr and returns a fixed answer by type: Yes
    // for YESNO, Cancel for OKCANCEL, OK for OK.
    EXPECT_EQ(lmfMessageBox(nullptr, "要結束遊戲嗎？", "NocturaDVD完全版 Ver 1.2", MB_YESNO), IDYES);
    EXPECT_EQ(lmfMessageBox(nullptr, "ディスクを入れて下さい", "caption", MB_OKCANCEL), IDCANCEL)
        << "a prompt repeated until something changes must not loop forever";
    EXPECT_EQ(lmfMessageBox(nullptr, "text", "caption", MB_OK), IDOK);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("NocturaDVD完全版 Ver 1.2: 要結束遊戲嗎？\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("caption: ディスクを入れて下さい\n"), std::string::npos) << shown;

    installFatalErrorBox();
    setFatalErrorContinue(true);
    testing::internal::CaptureStderr();
    fatalError("Can't create window, %d", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't create window, 5\n");
    setFatalErrorContinue(false);
    setFatalErrorSink(nullptr);
}

}  // namespace
