// The recollection room (gallery screen 2): fifteen short scenes, each replayed once its
// persistent flag (7 to 21) is set; a replay returns to the room.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/gallery_panel.h"

inline constexpr int32_t kRecollectionItemCount = 15;

// Item k is unlocked by persistent flag 7 + k.
bool recollectionUnlocked(int32_t item);
// The replay script of item k: "r%02d" with the item's number from the room's table.
std::string recollectionScriptName(int32_t item);

// Gallery screen 2 (RecollectionOpen, RecollectionRun, RecollectionClose): run returns the next
// screen, 0 or 1, -1 to leave, or 0 on a quit.
class RecollectionRoom : public GalleryPanel {
public:
    static constexpr int32_t kButtonCount = 3;  // to the CG gallery, to the music room, return

    void open() override;
    int32_t run() override;
    void close() override;

private:
    std::array<lmfSPRITE*, kButtonCount> highlights_{};
    std::array<Button, kRecollectionItemCount> items_{};
};
