// Message boxes (OK, OK/Cancel, Yes/No) and the fatal-error box.
#pragma once

#include "platform/messages.h"

// Shows text (UTF-8) with the caption and the buttons of type (MB_OK, MB_OKCANCEL, MB_YESNO) and
// returns the answer (IDOK, IDCANCEL, IDYES, IDNO). Headless runs write "caption: text" to
// standard error and answer by default: OK, Cancel for OK/Cancel (so that a prompt repeated until
// something changes cannot loop forever), Yes for Yes/No.
int messageBox(GameWindow* owner, const char* text, const char* caption, int type);
// The answer a headless run gives.
int headlessMessageBoxAnswer(int type);
// Replaces the headless answer: told the text and the type, returns the answer, or 0 for the
// default one. Null: the defaults. For test drivers that answer questions either way.
using HeadlessAnswerer = int (*)(const char* text, int type);
void setHeadlessMessageBoxAnswerer(HeadlessAnswerer answerer);

// Makes fatalError also show its text in a message box captioned "Error".
void installFatalErrorBox();
