// The CG gallery (gallery screen 0): the 90 rows of the gallery name table on six pages of
// fifteen thumbnails, and the viewer that shows a seen row's pictures one after another.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/gallery_panel.h"

inline constexpr int32_t kCgPageCount = 6;
inline constexpr int32_t kCgThumbnailsPerPage = 15;
// The viewer shows at most this many pictures of a row.
inline constexpr int32_t kCgViewerMaxPictures = 41;

// A row has at least one seen cell.
bool cgRowSeen(int32_t row);
// The thumbnail pair of a row: "%s_ta" / "%s_tb" of its first cell when seen, else the gallery's
// pictures 16 and 18.
struct CgThumbnailNames {
    std::string normal;
    std::string highlight;
};
CgThumbnailNames cgThumbnailNames(int32_t row);
// The gallery row thumbnail t (0 to 14) of page p shows, or -1 past the last row.
int32_t cgThumbnailRow(int32_t page, int32_t thumbnail);
// The pictures the viewer shows for a row, in order: each cell's name when seen, else picture 17.
std::vector<std::string> cgViewerPictures(int32_t row);

// The page shown (it lives for the program run).
int32_t cgGalleryPage();
void setCgGalleryPage(int32_t page);

// The gallery screen table's row 0 (CgGalleryOpen, CgGalleryRun, CgGalleryClose): run returns
// the next screen, 1 or 2, or -1 to leave.
class CgGallery : public GalleryPanel {
public:
    static constexpr int32_t kButtonCount = 9;  // six page buttons, to the music room, to the recollection room, return

    void open() override;
    int32_t run() override;
    void close() override;

private:
    void showPage(int32_t next);
    void runViewer(int32_t row);

    std::array<lmfSPRITE*, kButtonCount> highlights_{};
    std::array<lmfSPRITE*, kCgPageCount> marks_{};
    std::array<lmfSPRITE*, kCgThumbnailsPerPage> thumbnails_{};
    std::array<lmfSPRITE*, kCgThumbnailsPerPage> thumbnailHighlights_{};
};
