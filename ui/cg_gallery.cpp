// The CG gallery: pages of thumbnails over the gallery name table, and the row viewer.
#include "ui/cg_gallery.h"

#include <algorithm>

#include "game/gallery_names.h"
#include "game/game_state.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "sound/channels.h"
#include "ui/screen_memory.h"
#include "widgets/screen_kit.h"

namespace {

constexpr const char* kSet = "omake_cg_";
constexpr int32_t kButtonCount = CgGallery::kButtonCount;
constexpr int32_t kToMusicRoom = 6;
constexpr int32_t kToRecollection = 7;
constexpr int32_t kReturn = 8;
constexpr int32_t kUnseenThumbnail = 16;
constexpr int32_t kUnseenPicture = 17;
constexpr int32_t kUnseenThumbnailHighlight = 18;
constexpr int32_t kViewerFadeStep = 8;
constexpr int32_t kViewerDepth = 10;
constexpr int32_t kViewerPreviousDepth = 5;

int32_t& shownPage() { return screenMemory().cgGalleryPage; }

void buttonPosition(int32_t button, int32_t* x, int32_t* y) {
    if (button < kCgPageCount) {
        *x = 616;
        *y = 152 + 40 * button;
    } else {
        *x = 248 + 152 * (button - kToMusicRoom);
        *y = 424;
    }
}

lmfSPRITE* addNamedPicture(lmfSCREEN* screen, const std::string& name, int32_t x, int32_t y, int32_t z, bool shown) {
    lmfIMAGE* image = loadImage("%s", name.c_str());
    if (!image) return nullptr;
    lmfSPRITE* sprite = AddSprite(screen, x, y, z, image, 0);
    lmfImageRelease(image);
    lmfSpriteShow(sprite, shown);
    return sprite;
}

// The viewer's pictures on mainScreen, removed on every way out (the quit handler included),
// and the gallery's canvas shown again.
struct ViewerPictures {
    explicit ViewerPictures(lmfSPRITE* canvas) : canvas(canvas) {}
    ~ViewerPictures() {
        previous.reset();
        current.reset();
        lmfSpriteShow(canvas, true);
    }
    ViewerPictures(const ViewerPictures&) = delete;
    ViewerPictures& operator=(const ViewerPictures&) = delete;
    lmfSPRITE* canvas;
    OwnedSprite current;
    OwnedSprite previous;
};

lmfIMAGE* viewerImage(const std::string& name) {
    if (lmfIMAGE* image = loadImage("%s", name.c_str())) return image;
    if (lmfIMAGE* image = loadImage("%s%02d", kSet, kUnseenPicture)) return image;
    return lmfImageCreateFill(kMainScreenWidth, kMainScreenHeight, 1, -1);  // a missing picture shows black
}

}  // namespace

void CgGallery::showPage(int32_t next) {
    for (int32_t t = 0; t < kCgThumbnailsPerPage; ++t) {
        lmfSpriteRemove(thumbnails_[static_cast<size_t>(t)]);
        lmfSpriteRemove(thumbnailHighlights_[static_cast<size_t>(t)]);
    }
    thumbnails_.fill(nullptr);
    thumbnailHighlights_.fill(nullptr);
    lmfSpriteShow(marks_[static_cast<size_t>(shownPage())], false);
    lmfSpriteShow(marks_[static_cast<size_t>(next)], true);
    lmfSCREEN* screen = canvas.screen();
    for (int32_t t = 0; t < kCgThumbnailsPerPage && screen; ++t) {
        const int32_t row = cgThumbnailRow(next, t);
        if (row < 0) break;
        const CgThumbnailNames names = cgThumbnailNames(row);
        const int32_t x = 80 + 104 * (t % 5);
        const int32_t y = 152 + 80 * (t / 5);
        thumbnails_[static_cast<size_t>(t)] = addNamedPicture(screen, names.normal, x, y, 0, true);
        thumbnailHighlights_[static_cast<size_t>(t)] = addNamedPicture(screen, names.highlight, x, y, 0, false);
    }
    shownPage() = next;
}

void CgGallery::runViewer(int32_t row) {
    lmfSPRITE* canvasSprite = canvas.sprite();
    if (!canvasSprite || !mainScreen) return;
    lmfSpriteSetZ(mainScreen, canvasSprite, 0);
    ViewerPictures pictures(canvasSprite);
    for (const std::string& name : cgViewerPictures(row)) {
        lmfWait(0, nullptr);
        lmfIMAGE* image = viewerImage(name);
        if (pictures.current) lmfSpriteSetZ(mainScreen, pictures.current.get(), kViewerPreviousDepth);
        pictures.previous = std::move(pictures.current);
        pictures.current.reset(AddSprite(mainScreen, 0, 0, kViewerDepth, image, 0));
        lmfImageRelease(image);
        lmfSpriteSetTransparency(pictures.current.get(), kTransparent);

        int32_t transparency = kTransparent;
        int32_t anchor = 0;
        while (transparency > 0) {
            const int32_t n = lmfWait(kFrameMicros, &anchor);
            if (n == 0) return;
            transparency = std::max(transparency - kViewerFadeStep * n, 0);
            lmfSpriteSetTransparency(pictures.current.get(), transparency);
            refreshScreen();
        }
        if (canvasSprite->visible) lmfSpriteShow(canvasSprite, false);
        pictures.previous.reset();
        refreshScreen();

        bool cancelled = false;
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

    lmfSpriteShow(canvasSprite, true);
    int32_t transparency = pictures.current ? pictures.current.get()->transparency : kTransparent;
    int32_t anchor = 0;
    while (transparency < kTransparent) {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) break;
        transparency = std::min(transparency + kViewerFadeStep * n, kTransparent);
        lmfSpriteSetTransparency(pictures.current.get(), transparency);
        refreshScreen();
    }
    pictures.current.reset();
    refreshScreen();
}

bool cgRowSeen(int32_t row) {
    if (row < 0 || row >= kGalleryRows) return false;
    const auto& seen = persistentData().gallerySeen[static_cast<size_t>(row)];
    const auto& names = kGalleryNames[static_cast<size_t>(row)];
    for (size_t cell = 0; cell < seen.size() && names[cell]; ++cell)
        if (seen[cell]) return true;
    return false;
}

CgThumbnailNames cgThumbnailNames(int32_t row) {
    char normal[48];
    char highlight[48];
    if (cgRowSeen(row)) {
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
    for (size_t cell = 0; cell < names.size() && names[cell] && pictures.size() < kCgViewerMaxPictures; ++cell)
        pictures.emplace_back(seen[cell] ? names[cell] : unseen);
    return pictures;
}

int32_t cgGalleryPage() { return shownPage(); }
void setCgGalleryPage(int32_t page) { shownPage() = std::clamp(page, 0, kCgPageCount - 1); }

void CgGallery::open() {
    createCanvas(kSet);
    for (int32_t k = 0; k < kButtonCount; ++k) {
        int32_t x = 0;
        int32_t y = 0;
        buttonPosition(k, &x, &y);
        highlights_[static_cast<size_t>(k)] = canvas.addPicture(kSet, 1 + k, x, y, 2, false);
    }
    for (int32_t k = 0; k < kCgPageCount; ++k)
        marks_[static_cast<size_t>(k)] = canvas.addPicture(kSet, 10 + k, 616, 152 + 40 * k, 3, false);
    showPage(shownPage());
    canvas.show(0, 0, kGalleryCanvasDepth);
}

int32_t CgGallery::run() {
    const int32_t& page = shownPage();
    int32_t button = -1;
    int32_t thumbnail = -1;
    bool buttonsArea = false;  // the keyboard's area: thumbnails first
    for (;;) {
        if (lmfWait(kFrameMicros, nullptr) == 0) return -1;
        const FrameInput input = readFrameInput();
        if (!input.keyboard) {
            button = lastUnderMouse(highlights_);
            thumbnail = lastUnderMouse(thumbnails_);
        } else if (!buttonsArea) {
            const int32_t last = kCgThumbnailsPerPage * page;
            if (thumbnail < 0) {
                thumbnail = 0;
            } else if (input.direction == 1) {
                if (thumbnail > 4) thumbnail -= 5;
            } else if (input.direction == 2) {
                if (thumbnail >= 10 || thumbnail + last >= 85) {
                    buttonsArea = true;
                    button = kToMusicRoom;
                } else {
                    thumbnail += 5;
                }
            } else if (input.direction == 3) {
                if (thumbnail % 5 > 0) --thumbnail;
            } else if (input.direction == 4) {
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
                if (button >= 1 && button <= 5) --button;
                else if (button >= kToMusicRoom) button = 5;
            } else if (input.direction == 2) {
                if (button <= 4) ++button;
                else if (button == 5) button = kReturn;
            } else if (input.direction == 3) {
                if (pageButton) buttonsArea = false;
                else if (button > kToMusicRoom) --button;
            } else if (input.direction == 4) {
                if (pageButton) buttonsArea = false;
                else if (button < kReturn) ++button;
            }
            if (!buttonsArea && thumbnail < 0) thumbnail = 0;
        }
        const bool buttonsLit = !(input.keyboard && !buttonsArea);
        const bool thumbnailsLit = !(input.keyboard && buttonsArea);

        lightButtons(highlights_, buttonsLit, button);
        bool pageChanged = false;
        if (input.confirm && buttonsLit && button >= 0) {
            if (button < kCgPageCount) {
                PlaySystemSe(kSeClick);
                showPage(button);
                pageChanged = true;
            } else {
                return leaveFor(button == kToMusicRoom ? 1 : button == kToRecollection ? 2 : -1);
            }
        }
        showPageMarks(marks_, highlights_, page);

        for (int32_t t = 0; t < kCgThumbnailsPerPage; ++t) {
            lmfSPRITE* highlight = thumbnailHighlights_[static_cast<size_t>(t)];
            const bool lit = thumbnailsLit && thumbnail == t && highlight;
            showHighlight(highlight, lit);
            lmfSpriteShow(thumbnails_[static_cast<size_t>(t)], !lit);
        }
        const int32_t row = cgThumbnailRow(page, thumbnail);
        if (input.confirm && !pageChanged && thumbnailsLit && row >= 0 && cgRowSeen(row)) {
            PlaySystemSe(kSeClick);
            lmfSpriteShow(thumbnailHighlights_[static_cast<size_t>(thumbnail)], false);
            lmfSpriteShow(thumbnails_[static_cast<size_t>(thumbnail)], true);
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

void CgGallery::close() {
    thumbnails_.fill(nullptr);
    thumbnailHighlights_.fill(nullptr);
    highlights_.fill(nullptr);
    marks_.fill(nullptr);
    GalleryPanel::close();
}
