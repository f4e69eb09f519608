// The recollection room (gallery screen 2): fifteen short scenes, each replayed once its
// persistent flag (7 to 21) is set; a replay returns to the room.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kRecollectionItemCount = 15;

// Item k is unlocked by persistent flag 7 + k.
bool recollectionUnlocked(int32_t item);
// The replay script of item k: "r%02d" with the item's number from the room's table.
std::string recollectionScriptName(int32_t item);

// Gallery screen 2: open builds the canvas (the switcher's incoming one), run is the frame loop
// (next screen 0 or 1, -1 to leave, 0 on a quit), close tears the canvas down.
void RecollectionOpen();
int32_t RecollectionRun();
void RecollectionClose();
