// The game settings the screens pass to the toolkit.
#include "ui/screen_settings.h"

#include <string>

#include "game/game_state.h"
#include "res/codepage.h"

bool effectsOff() { return configWord(kConfigEffectsOff) != 0; }

const char* screenFontFace() {
    static const std::string face = [] {
        std::string gbk;
        utf8ToGbk("黑体", gbk);
        return gbk;
    }();
    return face.c_str();
}
