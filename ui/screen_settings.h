// What the screens take from the game: the effects-off setting (instant fades) and the face of
// the screens' font for the toolkit, and the game's clock held while a screen is open.
#pragma once

// The effects-off configuration word is set.
bool effectsOff();
// The GBK face name of the screens' font ("黑体").
const char* screenFontFace();

// The game's clock stands still (tick suspended) while the holder lives, on every way out.
class TickSuspension {
public:
    TickSuspension();
    ~TickSuspension();
    TickSuspension(const TickSuspension&) = delete;
    TickSuspension& operator=(const TickSuspension&) = delete;
};
