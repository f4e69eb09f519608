// The CG gallery's name table, shared by image registration (game/gallery_seen.h) and the gallery
// screens.
#pragma once

#include <array>
#include <cstdint>

#include "game/game_state.h"

// Cells past a row's last picture are null.
extern const std::array<std::array<const char*, kGalleryColumns>, kGalleryRows> kGalleryNames;
