// The CG gallery: pages of thumbnails over the gallery name table, and the row viewer.
#include "ui/cg_gallery.h"

#include <algorithm>
#include <array>

#include "game/gallery_names.h"
#include "game/game_state.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "sound/channels.h"
#include "ui/gallery.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "omake_cg_";
// Indices 0 to 5 are page buttons; page k's button also holds page k's mark.
constexpr int32_t kButtonCount = 9;  // six page buttons, to the music room, to the recollection room, return
constexpr int32_t kToMusicRoom = 6;
constexpr int32_t kToRecollection = 7;
constexpr int32_t kReturn = 8;
// Picture numbers in the set used in place of rows the reader has not seen.
constexpr int32_t kUnseenThumbnail = 16;
constexpr int32_t kUnseenPicture = 17;
constexpr int32_t kUnseenThumbnailHighlight = 18;
// The viewer changes transparency by this much per frame passed, in both directions.
constexpr int32_t kViewerFadeStep = 8;
constexpr int32_t kViewerDepth = 10;
constexpr int32_t kViewerPreviousDepth = 5;

struct Thumbnail {
    lmfSPRITE* normal = nullptr;
    lmfSPRITE* highlight = nullptr;
};

// Filled by CgGalleryOpen and emptied by CgGalleryClose. page is kept in a separate global and
// survives a close, so the gallery reopens on the same page.
struct CgScreen {
    ScreenCanvas canvas;
    std::array<lmfSPRITE*, kButtonCount> highlights{};
    std::array<lmfSPRITE*, kCgPageCount> marks{};
    std::array<Thumbnail, kCgThumbnailsPerPage> thumbnails{};
};
CgScreen cg;
int32_t page = 0;

// Page buttons are stacked at x 616 from y 152, 40 apart. The other three share row y 424: music
// room at x 248, recollection room at 400, return at 552.
void buttonPosition(int32_t button, int32_t* x, int32_t* y) {
    if (button < kCgPageCount) {
        *x = 616;
        *y = 152 + 40 * button;
    } else {
        *x = 248 + 152 * (button - kToMusicRoom);
        *y = 424;
    }
}

// Returns null when the image does not load, so the caller's slot stays empty.
lmfSPRITE* addNamedPicture(lmfSCREEN* screen, const std::string& name, int32_t x, int32_t y, int32_t z, bool shown) {
    lmfIMAGE* image = loadImage("%s", name.c_str());
    if (!image) return nullptr;
    lmfSPRITE* sprite = AddSprite(screen, x, y, z, image, 0);
    lmfImageRelease(image);
    lmfSpriteShow(sprite, shown);
    return sprite;
}

// Thumbnails sit five to a row. For t = 7, x = 80 + 104 * 2 = 288 and y = 152 + 80 * 1 = 232.
// Filling stops at the first index past the gallery's rows.
void showPage(int32_t next) {
    for (Thumbnail& thumbnail : cg.thumbnails) {
        if (thumbnail.normal) lmfSpriteRemove(thumbnail.normal);
        if (thumbnail.highlight) lmfSpriteRemove(thumbnail.highlight);
        thumbnail = Thumbnail{};
    }
    // The old page's mark is hidden before page is changed at the end, so only one mark stays lit.
    lmfSpriteShow(cg.marks[static_cast<size_t>(page)], false);
    lmfSpriteShow(cg.marks[static_cast<size_t>(next)], true);
    lmfSCREEN* screen = cg.canvas.screen();
    for (int32_t t = 0; t < kCgThumbnailsPerPage && screen; ++t) {
        const int32_t row = cgThumbnailRow(next, t);
        if (row < 0) break;
        const CgThumbnailNames names = cgThumbnailNames(row);
        const int32_t x = 80 + 104 * (t % 5);
        const int32_t y = 152 + 80 * (t / 5);
        Thumbnail& thumbnail = cg.thumbnails[static_cast<size_t>(t)];
        thumbnail.normal = addNamedPicture(screen, names.normal, x, y, 0, true);
        thumbnail.highlight = addNamedPicture(screen, names.highlight, x, y, 0, false);
    }
    page = next;
}

// Shows or hides a highlight; the hover sound when it appears.
void showHighlight(lmfSPRITE* sprite, bool shown) {
    if (!sprite) return;
    if (!lmfSpriteShow(sprite, shown) && shown) PlaySystemSe(kSeHover);
}

// A later index wins if several highlights are under the mouse.
int32_t buttonUnderMouse() {
    int32_t found = -1;
    for (int32_t k = 0; k < kButtonCount; ++k)
        if (cg.canvas.mouseOver(cg.highlights[static_cast<size_t>(k)])) found = k;
    return found;
}

int32_t thumbnailUnderMouse() {
    int32_t found = -1;
    for (int32_t t = 0; t < kCgThumbnailsPerPage; ++t)
        if (cg.canvas.mouseOver(cg.thumbnails[static_cast<size_t>(t)].normal)) found = t;
    return found;
}

// The viewer's pictures on mainScreen, removed on every way out (the quit handler included).
struct ViewerPictures {
    lmfSPRITE* current = nullptr;
    lmfSPRITE* previous = nullptr;
    // Also runs when runViewer returns because lmfWait gave 0, so the pictures go away and the
    // gallery canvas shows again.
    ~ViewerPictures() {
        if (previous) lmfSpriteRemove(previous);
        if (current) lmfSpriteRemove(current);
        if (lmfSPRITE* canvas = cg.canvas.sprite()) lmfSpriteShow(canvas, true);
    }
};

// Falls back from the named picture to the unseen picture, and then to a black fill.
lmfIMAGE* viewerImage(const std::string& name) {
    if (lmfIMAGE* image = loadImage("%s", name.c_str())) return image;
    if (lmfIMAGE* image = loadImage("%s%02d", kSet, kUnseenPicture)) return image;
    return lmfImageCreateFill(kMainScreenWidth, kMainScreenHeight, 1, -1);  // a missing picture shows black
}

void runViewer(int32_t row) {
    lmfSPRITE* canvasSprite = cg.canvas.sprite();
    if (!canvasSprite || !mainScreen) return;
    // The gallery canvas is moved to depth 0, under the viewer's depths 5 and 10.
    lmfSpriteSetZ(mainScreen, canvasSprite, 0);
    ViewerPictures pictures;
    for (const std::string& name : cgViewerPictures(row)) {
        lmfWait(0, nullptr);
        lmfIMAGE* image = viewerImage(name);
        // The picture shown so far drops to depth 5, so the new one at depth 10 fades in over it.
        if (pictures.current) lmfSpriteSetZ(mainScreen, pictures.current, kViewerPreviousDepth);
        pictures.previous = pictures.current;
        pictures.current = AddSprite(mainScreen, 0, 0, kViewerDepth, image, 0);
        lmfImageRelease(image);
        lmfSpriteSetTransparency(pictures.current, kTransparent);

        int32_t transparency = kTransparent;
        int32_t anchor = 0;
        while (transparency > 0) {
            const int32_t n = lmfWait(kFrameMicros, &anchor);
            // A wait of 0 returns at once; ViewerPictures removes what is on screen.
            if (n == 0) return;
            transparency = std::max(transparency - kViewerFadeStep * n, 0);
            lmfSpriteSetTransparency(pictures.current, transparency);
            refreshScreen();
        }
        // Once the first picture is opaque the gallery canvas is hidden; each earlier picture is
        // removed as soon as the next covers it.
        if (canvasSprite->visible) lmfSpriteShow(canvasSprite, false);
        if (pictures.previous) lmfSpriteRemove(pictures.previous);
        pictures.previous = nullptr;
        refreshScreen();

        bool cancelled = false;
        // Confirm moves to the next picture, or ends the loop after the last one; cancel leaves at
        // once.
        for (;;) {
            if (lmfWait(kFrameMicros, nullptr) == 0) return;
            if (confirmPressed()) {
                PlaySystemSe(kSeClick);
                break;
            }
            if (cancelPressed()) {
                PlaySystemSe(kSeCancel);
                cancelled = true;
                break;
            }
        }
        if (cancelled) break;
    }

    // The canvas is shown again so that it appears as the current picture fades back out to
    // kTransparent.
    lmfSpriteShow(canvasSprite, true);
    int32_t transparency = pictures.current ? pictures.current->transparency : kTransparent;
    int32_t anchor = 0;
    while (transparency < kTransparent) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) break;
        transparency = std::min(transparency + kViewerFadeStep * n, kTransparent);
        lmfSpriteSetTransparency(pictures.current, transparency);
        refreshScreen();
    }
    // The pointer is cleared so the ViewerPictures destructor does not remove the sprite a second
    // time.
    lmfSpriteRemove(pictures.current);
    pictures.current = nullptr;
    refreshScreen();
}

}  // namespace

bool cgRowSeen(int32_t row) {
    if (row < 0 || row >= kGalleryRows) return false;
    const auto& seen = persistentData().gallerySeen[static_cast<size_t>(row)];
    const auto& names = kGalleryNames[static_cast<size_t>(row)];
    // A row counts as seen if any named cell in it has been seen; the first null name ends the
    // row.
    for (size_t cell = 0; cell < seen.size() && names[cell]; ++cell)
        if (seen[cell]) return true;
    return false;
}

CgThumbnailNames cgThumbnailNames(int32_t row) {
    char normal[48];
    char highlight[48];
    if (cgRowSeen(row)) {
        // Both thumbnail names come from the row's first picture name plus "_ta" (normal) or "_tb"
        // (highlight).
        const char* first = kGalleryNames[static_cast<size_t>(row)][0];
        std::snprintf(normal, sizeof normal, "%s_ta", first);
        std::snprintf(highlight, sizeof highlight, "%s_tb", first);
    } else {
        std::snprintf(normal, sizeof normal, "%s%02d", kSet, kUnseenThumbnail);
        std::snprintf(highlight, sizeof highlight, "%s%02d", kSet, kUnseenThumbnailHighlight);
    }
    return {normal, highlight};
}

int32_t cgThumbnailRow(int32_t shownPage, int32_t thumbnail) {
    // Indices outside the page, or rows past the table, give -1, which showPage and CgGalleryRun
    // treat as no thumbnail.
    const int32_t row = kCgThumbnailsPerPage * shownPage + thumbnail;
    return thumbnail >= 0 && thumbnail < kCgThumbnailsPerPage && row >= 0 && row < kGalleryRows ? row : -1;
}

std::vector<std::string> cgViewerPictures(int32_t row) {
    std::vector<std::string> pictures;
    if (row < 0 || row >= kGalleryRows) return pictures;
    const auto& names = kGalleryNames[static_cast<size_t>(row)];
    const auto& seen = persistentData().gallerySeen[static_cast<size_t>(row)];
    char unseen[32];
    std::snprintf(unseen, sizeof unseen, "%s%02d", kSet, kUnseenPicture);
    // Unseen cells keep their place as the unseen picture, so the viewer still steps through every
    // named cell of the row, up to kCgViewerMaxPictures.
    for (size_t cell = 0; cell < names.size() && names[cell] && pictures.size() < kCgViewerMaxPictures; ++cell)
        pictures.emplace_back(seen[cell] ? names[cell] : unseen);
    return pictures;
}

int32_t cgGalleryPage() { return page; }
// Out-of-range pages are clamped to the first or last page.
void setCgGalleryPage(int32_t shownPage) { page = std::clamp(shownPage, 0, kCgPageCount - 1); }

void CgGalleryOpen() {
    cg.canvas.create(kMainScreenWidth, kMainScreenHeight, FadeSteps{kGalleryFadeStep, kGalleryFadeStep, effectsOff});
    cg.canvas.addPicture(kSet, 0, 0, 0, 0, true);
    for (int32_t k = 0; k < kButtonCount; ++k) {
        int32_t x = 0;
        int32_t y = 0;
        buttonPosition(k, &x, &y);
        // Highlights sit at depth 2, hidden; the page marks at depth 3 lie on the page buttons.
        cg.highlights[static_cast<size_t>(k)] = cg.canvas.addPicture(kSet, 1 + k, x, y, 2, false);
    }
    for (int32_t k = 0; k < kCgPageCount; ++k)
        cg.marks[static_cast<size_t>(k)] = cg.canvas.addPicture(kSet, 10 + k, 616, 152 + 40 * k, 3, false);
    showPage(page);
    cg.canvas.show(0, 0, kGalleryCanvasDepth);
    galleryCanvases().incoming = &cg.canvas;
}

// Returns 1 for the music room, 2 for the recollection room, and -1 for return, cancel or a wait
// of 0.
int32_t CgGalleryRun() {
    int32_t button = -1;
    int32_t thumbnail = -1;
    bool buttonsArea = false;  // the keyboard's area: thumbnails first
    for (;;) {
        if (lmfWait(kFrameMicros, nullptr) == 0) return -1;
        const FrameInput input = readFrameInput();
        // With the mouse, the button and thumbnail under it are found again each frame; with the
        // keyboard, they move only by direction.
        if (!input.keyboard) {
            button = buttonUnderMouse();
            thumbnail = thumbnailUnderMouse();
        } else if (!buttonsArea) {
            const int32_t last = kCgThumbnailsPerPage * page;
            if (thumbnail < 0) {
                thumbnail = 0;
            } else if (input.direction == 1) {
                if (thumbnail > 4) thumbnail -= 5;
            } else if (input.direction == 2) {
                // Down from the third row, or at row index 85 or more, moves to the button area at
                // the music room button.
                if (thumbnail >= 10 || thumbnail + last >= 85) {
                    buttonsArea = true;
                    button = kToMusicRoom;
                } else {
                    thumbnail += 5;
                }
            } else if (input.direction == 3) {
                if (thumbnail % 5 > 0) --thumbnail;
            } else if (input.direction == 4) {
                // Right from the fifth column, or from the last row of the gallery, moves to the
                // current page's button.
                if (thumbnail % 5 == 4 || thumbnail + last >= kGalleryRows - 1) {
                    buttonsArea = true;
                    button = page;
                } else {
                    thumbnail = std::min(thumbnail + 1, kCgThumbnailsPerPage - 1);
                }
            }
        } else {
            const bool pageButton = button < kCgPageCount;
            if (button < 0) {
                button = 0;
            } else if (input.direction == 1) {
                // Up moves along page buttons 1 to 5. Any bottom-row button goes to page button 5,
                // and button 0 stays.
                if (button >= 1 && button <= 5) --button;
                else if (button >= kToMusicRoom) button = 5;
            } else if (input.direction == 2) {
                // Down moves along page buttons 0 to 4. Page button 5 jumps to return, and the
                // bottom row stays.
                if (button <= 4) ++button;
                else if (button == 5) button = kReturn;
            } else if (input.direction == 3) {
                // Left or right from a page button goes back to the thumbnails; in the bottom row
                // they step between 6 and 8.
                if (pageButton) buttonsArea = false;
                else if (button > kToMusicRoom) --button;
            } else if (input.direction == 4) {
                if (pageButton) buttonsArea = false;
                else if (button < kReturn) ++button;
            }
            if (!buttonsArea && thumbnail < 0) thumbnail = 0;
        }
        // With the mouse both areas light; with the keyboard only the area holding the cursor
        // does.
        const bool buttonsLit = !(input.keyboard && !buttonsArea);
        const bool thumbnailsLit = !(input.keyboard && buttonsArea);

        for (int32_t k = 0; k < kButtonCount; ++k)
            showHighlight(cg.highlights[static_cast<size_t>(k)], buttonsLit && button == k);
        bool pageChanged = false;
        if (input.confirm && buttonsLit && button >= 0) {
            if (button < kCgPageCount) {
                PlaySystemSe(kSeClick);
                showPage(button);
                // Set so the same click does not also open a thumbnail on the page just shown.
                pageChanged = true;
            } else if (button == kToMusicRoom) {
                PlaySystemSe(kSeClick);
                return 1;
            } else if (button == kToRecollection) {
                PlaySystemSe(kSeClick);
                return 2;
            } else {
                PlaySystemSe(kSeCancel);
                return -1;
            }
        }
        for (int32_t k = 0; k < kCgPageCount; ++k) {
            const lmfSPRITE* highlight = cg.highlights[static_cast<size_t>(k)];
            // A page's mark is hidden while its button's highlight shows, so only one of the two
            // is on the button.
            lmfSpriteShow(cg.marks[static_cast<size_t>(k)], k == page && !(highlight && highlight->visible));
        }

        for (int32_t t = 0; t < kCgThumbnailsPerPage; ++t) {
            Thumbnail& pair = cg.thumbnails[static_cast<size_t>(t)];
            const bool lit = thumbnailsLit && thumbnail == t && pair.highlight;
            showHighlight(pair.highlight, lit);
            lmfSpriteShow(pair.normal, !lit);
        }
        const int32_t row = cgThumbnailRow(page, thumbnail);
        // Unseen rows do not open the viewer, and a click on one is silent.
        if (input.confirm && !pageChanged && thumbnailsLit && row >= 0 && cgRowSeen(row)) {
            PlaySystemSe(kSeClick);
            Thumbnail& pair = cg.thumbnails[static_cast<size_t>(thumbnail)];
            // The thumbnail is set back to normal before the viewer, so it is not left lit on
            // return; continue skips this frame's cancel check.
            lmfSpriteShow(pair.highlight, false);
            lmfSpriteShow(pair.normal, true);
            refreshScreen();
            runViewer(row);
            continue;
        }
        if (input.cancel) {
            PlaySystemSe(kSeCancel);
            return -1;
        }
        refreshScreen();
    }
}

void CgGalleryClose() {
    // The pointers are dropped before the canvas is destroyed. page is left as it is, so
    // CgGalleryOpen shows it again.
    cg.thumbnails.fill(Thumbnail{});
    cg.highlights.fill(nullptr);
    cg.marks.fill(nullptr);
    cg.canvas.destroy();
}
