// The fields of a saved state, described once in the order a slot file holds them. Writing and
// reading a slot, recording a choice and restoring a snapshot all walk this one list, so a field
// added here reaches all four (each visitor must handle every kind of field it names).
#pragma once

#include <cstddef>

#include "game/game_state.h"

// Marks a field the choice history does not record: a snapshot taken at a choice keeps it at 0.
struct NotInChoiceHistory {};

// Calls the visitor for every field of the snapshot, in slot-file order:
//   field(value, &GameState::member)      a value the live state keeps as it is
//   field(value, &GameState::member, NotInChoiceHistory{})
//   preview()                             where a slot file keeps its thumbnail and page text
//   windowStyle(value)                    the message window's style (not in the choice history)
//   soundEffect(i, name, loop)            effect slot i; its name counts only while it loops
//   layer(n, record)                      picture layer n
//   currentSlot(value)                    the script slot the run fetches from
//   scriptSlot(k, record)                 script slot k: name, resume position, locals
template <typename Visitor>
void visitSnapshot(Visitor& visitor, StateSnapshot& snapshot) {
    visitor.field(snapshot.chapter, &GameState::chapter);
    visitor.preview();
    visitor.windowStyle(snapshot.windowStyle);
    visitor.field(snapshot.musicName, &GameState::musicName);
    visitor.field(snapshot.musicLoop, &GameState::musicLoop);
    for (size_t i = 0; i < kSeNameSlots; ++i) visitor.soundEffect(i, snapshot.seNames[i], snapshot.seLoop[i]);
    for (size_t n = 0; n < kLayerCount; ++n) visitor.layer(n, snapshot.layers[n]);
    visitor.field(snapshot.globals, &GameState::globals);
    visitor.field(snapshot.stringRegisters, &GameState::stringRegisters);
    visitor.field(snapshot.numberRegisters, &GameState::numberRegisters, NotInChoiceHistory{});
    visitor.currentSlot(snapshot.currentSlot);
    for (size_t k = 0; k < snapshot.slots.size(); ++k) visitor.scriptSlot(k, snapshot.slots[k]);
}
