// The save/load screen: 40 slots on four pages of ten, labels and previews from the slot files'
// headers, two-click mouse use (select, then act) and keyboard use (select by moving, act with
// confirm). Returns 2 when a game was loaded into the pending-restore snapshot, else 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/save_slot.h"

inline constexpr int32_t kSaveLoadDepth = 9500;
inline constexpr int32_t kSlotsPerPage = 10;
inline constexpr int32_t kSlotPages = 4;
inline constexpr int32_t kLoadedResult = 2;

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
