// The message window as the interpreter uses it: the text statement, the choice box, the window
// style and visibility, the page and the backlog.
#pragma once

#include <cstdint>
#include <string>

// Built at the start of a scenario run and torn down at its end.
void createMessageWindow();
void destroyMessageWindow();

// Style 0 shows frame "message_00", 1 "message_13", anything else no frame.
void setWindowStyle(int32_t style);
int32_t currentWindowStyle();
// Animated show or hide.
void showWindow(bool show);

void clearPage();
void clearSpeaker();
void clearPendingText();

// Shows one TEXT statement (GBK) and waits for the reader. True when it completed (or was
// abandoned through the menu or a return to the previous choice); false for keep-page or
// voice-continue.
bool showMessage(const char* text, bool wasRead);
// Offers n options (GBK); the chosen index, or -1 when a load or a return to the previous choice
// closed it.
int32_t choiceBox(int32_t count, const char* const* texts);
// The text of the page on screen, for a slot save's label.
std::string pageTextForSave();

