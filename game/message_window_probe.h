// Read access to the message window's state for tests and measurements, and the two halves of
// one frame of typing. The game itself does not include this header.
#pragma once

#include <cstdint>
#include <string>

#include "game/message_window.h"
#include "text/text_layout.h"

class lmfSCREEN;
struct lmfSPRITE;

const PageText& messagePage();
const std::string& messageSpeaker();
// The window's own screen and its sprite on mainScreen (null while the window is not built).
lmfSCREEN* messageWindowScreen();
lmfSPRITE* messageWindowSprite();
bool messageWindowShown();
// Whether button 0..5 shows its highlighted picture.
bool windowButtonHighlighted(int32_t button);

// Appends a statement and lays out its first page (no waiting); one reveal step with its drawing
// and refreshScreen.
void messageLayoutText(const char* text);
void messageRevealStep(bool instant);
