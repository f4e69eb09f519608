// What the screens hand the toolkit from the game: the effects-off setting (instant fades) and
// the face of the screens' font.
#pragma once

// The effects-off configuration word is set.
bool effectsOff();
// The GBK face name of the screens' font ("黑体").
const char* screenFontFace();
