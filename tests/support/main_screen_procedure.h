// The window procedure of test windows that show mainScreen: paint it, count wheel steps, quit on destroy.
#pragma once

#include <cstdint>

#include "platform/event_pump.h"
#include "platform/game_input.h"
#include "platform/window.h"
#include "platform/window_presenter.h"

inline intptr_t mainScreenWindowProcedure(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case win::WM_PAINT:
        paintMainScreen(window);
        return 0;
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
