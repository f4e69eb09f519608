// The save/load screen: 40 slots on four pages of ten, labels and previews from the slot files'
// headers, two-click mouse use (select, then act) and keyboard use (select by moving, act with
// confirm). Returns 2 when a game was loaded into the pending-restore snapshot, else 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/save_slot.h"
#include "gfx/text.h"
#include "ui/screen_settings.h"
#include "widgets/screen_kit.h"

inline constexpr int32_t kSaveLoadDepth = 9500;
inline constexpr int32_t kSlotsPerPage = 10;
inline constexpr int32_t kSlotPages = 4;
inline constexpr int32_t kLoadedResult = 2;
inline constexpr int32_t kSaveLoadFontHeight = 16;

// The slot label (GBK): the placeholder "%2d.----/--/-- --:-- ------" for an empty slot, the date
// (local time) with "第NN话" for chapters below 16 or "暑假" otherwise, or a damaged mark.
std::string slotLabel(int32_t slot, const SlotHeader& header);
// Up to three preview lines of a page text (GBK): whole characters, a line ends once it holds
// more than 52 bytes (the third more than 50, then "…" when text remains).
std::vector<std::string> previewLines(const std::string& text);

// What the player is told when a slot cannot be written (GBK): "无法保存记录" over the reason in
// plain words.
std::string saveFailureHeadline();
std::string saveFailureReason(SaveFailure failure);

// The page shown when the screen opens (kept for the program run).
int32_t saveLoadPage();
void setSaveLoadPage(int32_t page);

// The screen while it is open: the captured thumbnail, the font, the canvas with the slot
// labels and previews, all released when the object goes, on every path.
class SaveLoadView {
public:
    explicit SaveLoadView(bool saveMode) : saveMode_(saveMode) {}
    // Runs until the reader leaves, saves or loads; returns kLoadedResult after a load, else 0.
    int32_t run();

private:
    // The mainScreen picture for the slots, kept until the screen closes.
    struct ThumbnailCapture {
        ThumbnailCapture();
        ~ThumbnailCapture();
        ThumbnailCapture(const ThumbnailCapture&) = delete;
        ThumbnailCapture& operator=(const ThumbnailCapture&) = delete;
    };
    struct SlotRecord {
        SlotHeader header;
        lmfSPRITE* label = nullptr;
        lmfSPRITE* thumbnail = nullptr;
        std::array<lmfSPRITE*, 3> lines{};
    };
    static constexpr int32_t kTabCount = 5;  // four page tabs and return

    void build();
    void readSlots();
    void showPage(int32_t oldPage, int32_t newPage);

    bool saveMode_;
    std::optional<ThumbnailCapture> thumbnail_;
    ScreenFont font_{kGameFontFace, kSaveLoadFontHeight};
    ScreenCanvas canvas_;
    std::array<SlotRecord, kSaveSlotCount> records_{};
    std::array<lmfSPRITE*, 18> pictures_{};
    Button tabs_[kTabCount];
    std::array<lmfSPRITE*, kSlotPages> marks_{};
    lmfSPRITE* cursor_ = nullptr;
};

int32_t runSaveLoadScreen(bool saveMode);

// Where a row's slot cursor and label lie on the canvas.
inline int32_t slotCursorX(int32_t row) { return 108 + 232 * (row / 5); }
inline int32_t slotCursorY(int32_t row) { return 176 + 24 * (row % 5); }
inline int32_t slotLabelX(int32_t row) { return 112 + 232 * (row / 5); }
inline int32_t slotLabelY(int32_t row) { return 180 + 24 * (row % 5); }
inline int32_t pageTabY(int32_t page) { return 148 + 40 * page; }
inline constexpr int32_t kPageTabX = 600;
inline constexpr int32_t kReturnX = 568;
inline constexpr int32_t kReturnY = 428;
