// The message window: pages of three lines with the speaker plate and rubies revealed character
// by character, the wait for the reader with auto mode and the two skip modes, the six window
// buttons, the hand-over of finished pages to the backlog, and the choice box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The window's state (its canvas, fonts, buttons and page); the engine holds it.
struct MessageWindow;
struct MessageWindowRelease {
    void operator()(MessageWindow* window) const;
};
using MessageWindowOwner = std::unique_ptr<MessageWindow, MessageWindowRelease>;

// Built at the start of a scenario run and torn down at its end.
void createMessageWindow();
void destroyMessageWindow();

// Style 0 shows frame "message_00", 1 "message_13", anything else no frame.
void setWindowStyle(int32_t style);
int32_t currentWindowStyle();
// Animated show or hide over 12 frames (at once while effects are off).
void showWindow(bool show);

void clearPage();
void clearSpeaker();
void clearPendingText();

// Shows one TEXT statement (GBK) and waits for the reader. True when it completed (or was
// abandoned through the menu or a return to the previous choice); false for keep-page or
// voice-continue.
bool showMessage(const char* text, bool wasRead);
// Hover, highlight and activation of the six buttons; true when a button acted.
bool windowButtons(bool inChoice, bool clicked, int32_t wheel, int32_t direction);
// Offers n options (GBK); the chosen index, or -1 when the menu or a return to the previous
// choice closed it.
int32_t choiceBox(int32_t count, const char* const* texts);
// Self-voicing: reads out the page on screen with its speaker; false when no page is shown.
bool speakMessagePage();
// The text of the page on screen, for a slot save's label.
std::string pageTextForSave();


// Layout of the window on mainScreen and on its own screen.
inline constexpr int32_t kWindowX = 0;
inline constexpr int32_t kWindowY = 415;
inline constexpr int32_t kWindowDepth = 8000;
inline constexpr int32_t kLineX = 45;
inline constexpr int32_t kLineY = 57;
inline constexpr int32_t kLineStep = 32;
inline constexpr int32_t kButtonX = 774;
inline constexpr int32_t kButtonY[6] = {41, 61, 81, 101, 121, 137};
inline constexpr uint32_t kMessageTextColour = 0x232B52;  // GDI colour
// The choice box row of option i of n (box picture and text).
inline int32_t choiceBoxY(int32_t count, int32_t i) { return 243 - (count / 2) * 40 + 40 * i; }
inline int32_t choiceTextY(int32_t count, int32_t i) { return 250 - (count / 2) * 40 + 40 * i; }
