// The game's clock the screens hold.
#include "ui/screen_settings.h"

#include "game/game_state.h"

TickSuspension::TickSuspension() { gameState().message.tickSuspended = true; }
TickSuspension::~TickSuspension() { gameState().message.tickSuspended = false; }
