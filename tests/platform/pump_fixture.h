// A headless game window on the real pump, with a recording window procedure, for the pump tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "platform/input_events.h"
#include "platform/test_mode.h"
#include "platform/window.h"

// A 24-bit bottom-up picture the window procedure paints from, as the compositor's screen would.
struct TestPicture {
    // Three bytes per pixel with no row padding; rows are stored bottom-up.
    static constexpr int32_t kStride = kClientWidth * 3;
    std::vector<uint8_t> bits = std::vector<uint8_t>(static_cast<size_t>(kStride) * kClientHeight, 0);

    // Fills the half-open rectangle; y = 0 lands on the last stored row. The low byte of `rgb`
    // goes first, so 0x0000FF writes bytes FF,00,00.
    void fill(const lmfRECT& area, uint32_t rgb) {
        for (int32_t y = area.top; y < area.bottom; ++y) {
            uint8_t* row = bits.data() + static_cast<size_t>(kClientHeight - 1 - y) * kStride;
            for (int32_t x = area.left; x < area.right; ++x) {
                row[x * 3] = static_cast<uint8_t>(rgb);
                row[x * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(rgb >> 16);
            }
        }
    }
};

class PumpTest : public ::testing::Test {
protected:
    // Static so the static window procedure can reach them; SetUp resets them before each test.
    static inline std::vector<WindowMessage> received;
    static inline TestPicture picture;
    static inline int paints = 0;

    // Every message is recorded first. Paint copies from `picture` and returns without the default
    // handling. Wheel and destroy messages do their extra work and then also reach
    // defaultWindowProcedure.
    static intptr_t procedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        received.push_back(WindowMessage{window, message, wParam, lParam, 0});
        switch (message) {
        case win::WM_PAINT: {
            lmfRECT area;
            PaintTarget* dc = beginPaint(window, &area);
            blitBits(dc, area, picture.bits.data(), kClientWidth, kClientHeight, TestPicture::kStride);
            endPaint(window, dc);
            ++paints;
            return 0;
        }
        case win::WM_MOUSEWHEEL:
            recordWheelMessage(wParam);
            break;
        case win::WM_DESTROY:
            postQuitMessage(0);
            break;
        default:
            break;
        }
        return defaultWindowProcedure(window, message, wParam, lParam);
    }

    // Thread and queue state is reset before the window is created, so messages from an earlier
    // test cannot leak in.
    void SetUp() override {
        threadContextReset();
        messageQueueReset();
        received.clear();
        paints = 0;
        picture = TestPicture{};
        wheelSteps();
        WindowDesc desc;
        lmfWindowDefaults(&desc);
        desc.windowProcedure = procedure;
        desc.width = kClientWidth;
        desc.height = kClientHeight;
        window = lmfCreateWindow(&desc);
        ASSERT_NE(window, nullptr);
        setWindowVisible(window, true);
    }

    // Test mode and the virtual clock are switched off before the window goes, then shared state
    // is cleared again.
    void TearDown() override {
        if (testModeActive()) testModeStop();
        clockSetVirtual(false);
        destroyWindow(window);
        threadContextReset();
        messageQueueReset();
    }

    // Drains what showing the window queued (activation, focus, the first paint).
    void settle() { lmfWait(0, nullptr); }

    GameWindow* window = nullptr;
};

// Input by frames on the virtual clock, with the pointer in the middle of the picture.
class FrameInputTest : public PumpTest {
protected:
    // With the virtual clock on at 2000000, the queued show messages are drained, then one frame
    // delivers the pointer move.
    void SetUp() override {
        PumpTest::SetUp();
        clockSetVirtual(true, 2000000);
        settle();
        postMouseMoveInput(window, 400, 300);
        frame();
    }
    // Waits one frame period measured from `anchor`, which lmfWait carries from call to call.
    int32_t frame() { return lmfWait(kFrameMicros, &anchor); }

    int32_t anchor = 0;
};
