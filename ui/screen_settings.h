// What the screens take from the game besides its state: the game's clock held while a screen is
// open. (The effects-off setting is effectsOff() of the game state, the font face kGameFontFace.)
#pragma once

// The game's clock stands still (tick suspended) while the holder lives, on every way out.
class TickSuspension {
public:
    TickSuspension();
    ~TickSuspension();
    TickSuspension(const TickSuspension&) = delete;
    TickSuspension& operator=(const TickSuspension&) = delete;
};
