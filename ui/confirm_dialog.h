// The yes/no dialog: a two-line question chosen by number, answered 0 (yes, left) or 1 (no,
// right, also when the program quits). There is no cancel.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/text.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

inline constexpr int32_t kConfirmPromptCount = 9;
inline constexpr int32_t kConfirmYes = 0;
inline constexpr int32_t kConfirmNo = 1;
// Prompt numbers.
inline constexpr int32_t kPromptEndGame = 0;
inline constexpr int32_t kPromptToTitle = 1;
inline constexpr int32_t kPromptLoad = 2;
inline constexpr int32_t kPromptSaveEmpty = 3;
inline constexpr int32_t kPromptOverwrite = 4;
inline constexpr int32_t kPromptReturnToChoice = 5;
inline constexpr int32_t kPromptSaveProgress = 6;
inline constexpr int32_t kPromptSkipFirstEpisode = 7;
inline constexpr int32_t kPromptToAppreciation = 8;

// Layout: the canvas (picture 00 of "dialog_%02d") at (189, 187), z 10000; button i at
// (87 + 128 * i, 121); the two text lines centred at y 53 and 81.
inline constexpr int32_t kDialogX = 189;
inline constexpr int32_t kDialogY = 187;
inline constexpr int32_t kDialogDepth = 10000;

// The prompt's two lines (GBK): the story data's translation, else the original text; empty
// strings for numbers outside 0..8.
std::string confirmPromptLine(int32_t prompt, int32_t line);

inline constexpr int32_t kDialogFontHeight = 20;

// The dialog while it is open: its font and canvas, released when the object goes, on every path.
// One object runs one dialog.
class ConfirmDialogView {
public:
    // The question with its two buttons: kConfirmYes or kConfirmNo.
    int32_t ask(int32_t prompt);
    // The notice with its one button.
    void tell(const char* line1, const char* line2);

private:
    // The two text lines, centred on the canvas.
    void addLines(const char* line1, const char* line2);
    // Fades out, tears down and waits the popups' extra frame.
    void close();

    ScreenFont font_{kGameFontFace, kDialogFontHeight};
    ScreenCanvas canvas_;
};

int32_t runConfirmDialog(int32_t prompt);

// A notice in the dialog's look: two lines of text (GBK) over the "yes" button alone, centred,
// which confirm or cancel dismisses (focused at once in keyboard-navigation mode).
void runNoticeDialog(const char* line1, const char* line2);
