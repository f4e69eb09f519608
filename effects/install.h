// Hands the effects to the game: fills the game's effect hook table.
#pragma once

// Installs particles, transitions, the screen fade, animations and movies as the game's effects.
void installEffects();
