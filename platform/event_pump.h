// The message queue: SDL events become message records; posting, peeking, dispatching, and the
// key-state table the release check reads.
#pragma once

#include <cstdint>

#include "platform/messages.h"

// Takes the next message: queued messages first (after turning pending SDL events and due
// test-mode input into messages), then WM_PAINT for a window with a non-empty update area.
// False when there is nothing. The key-state table follows each message taken.
bool peekMessage(WindowMessage* message);
void postMessage(GameWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void postQuitMessage(int32_t exitCode);
// Hands the message to its window's procedure (nothing for messages without a window).
void dispatchMessage(WindowMessage* message);
// The default message hook: dispatch.
void defaultMessageHook(WindowMessage* message);

// Whether a virtual key (or mouse button 1, 2, 4) is down as of the last message taken.
bool keyStateDown(int virtualKey);
// Forgets every key that is down (focus loss: releases that happen elsewhere never arrive).
void keyStateClear();

// Sleeps up to timeoutMillis or until an event arrives. Virtual clock: time moves by exactly
// timeoutMillis.
void waitForInput(uint32_t timeoutMillis);
// Real clock: sleeps up to timeoutMicros or until an event arrives, waking within half a
// millisecond of the deadline. Virtual clock: time moves by exactly timeoutMicros.
void waitForInputMicros(uint32_t timeoutMicros);

// Drops every queued message, the key-state table and the controller and touch states (tests,
// and a fresh run).
void messageQueueReset();
