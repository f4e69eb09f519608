// What the extras screens share: the gallery screens' canvas, highlights and page marks, and the
// run of an extras scenario from a screen (the recollection room's replays, the extra scenarios).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "gfx/screen.h"
#include "widgets/screen_kit.h"

// The gallery screens' canvases on mainScreen: (0, 0), z 1, faded by the switcher.
inline constexpr int32_t kGalleryCanvasDepth = 1;
inline constexpr int32_t kGalleryFadeStep = 5;
// Music fades and the black fades around a replay.
inline constexpr int32_t kExtrasFadeMs = 500;

// The music played after switching to gallery screen index (none for the music room).
const char* galleryScreenMusic(int32_t index);

// Item 0 to count - 1 of an extras list is unlocked by persistent flag firstFlag + item.
bool extrasItemUnlocked(int32_t firstFlag, int32_t item, int32_t count);

// Ends the program the way a closed window does: the frame pump's quit state is set and its quit
// handler runs (it does not return in the game). When it returns, every later frame wait reports
// the quit, so the screens leave at once.
void endProgramThroughQuitHandler();

// Runs an extras scenario from a screen: the music and the screen fade to black, the canvas
// hides and the script runs. When it comes back, `restore` puts the screen's pictures back while
// the canvas is still hidden, then the canvas shows, the music starts again and the black fades
// away. False when the scenario ended the game: the program then ends through the quit handler
// and the screen leaves.
bool playExtrasScenario(ScreenCanvas& canvas, const std::string& script, const char* music,
                        const std::function<void()>& restore = {});

// One of the gallery's three screens. open builds the canvas (the switcher's incoming one), run
// is the frame loop (the next screen's index, or -1 to leave), close tears the canvas down; the
// canvas also goes with the object, on every path.
class GalleryPanel {
public:
    virtual ~GalleryPanel() = default;
    virtual void open() = 0;
    virtual int32_t run() = 0;
    virtual void close() { canvas.destroy(); }

    ScreenCanvas canvas;

protected:
    // The 800 x 600 canvas with picture 00 of the set as its backdrop.
    void createCanvas(const char* set);
    // Shows or hides a highlight; the hover sound when it appears.
    static void showHighlight(lmfSPRITE* sprite, bool shown);
    // The last of the sprites the mouse lies over, or -1.
    int32_t lastUnderMouse(std::span<lmfSPRITE* const> sprites) const;
    // A button that leaves this screen: for another screen (0 to 2) the click sound and its
    // index; for none (-1, the return button) the cancel sound and -1.
    static int32_t leaveFor(int32_t screen);
    // Button highlights: only the focused one shown, and only while the buttons are lit.
    template <size_t N>
    static void lightButtons(const std::array<lmfSPRITE*, N>& highlights, bool lit, int32_t focus) {
        for (size_t k = 0; k < N; ++k) showHighlight(highlights[k], lit && focus == static_cast<int32_t>(k));
    }
    // The page marks: the shown page's mark, unless its page button's highlight covers it.
    template <size_t Pages, size_t Buttons>
    static void showPageMarks(const std::array<lmfSPRITE*, Pages>& marks, const std::array<lmfSPRITE*, Buttons>& highlights,
                              int32_t page) {
        static_assert(Pages <= Buttons, "the page buttons come first");
        for (size_t p = 0; p < Pages; ++p) {
            const lmfSPRITE* highlight = highlights[p];
            lmfSpriteShow(marks[p], static_cast<int32_t>(p) == page && !(highlight && highlight->visible));
        }
    }
};
