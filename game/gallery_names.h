// The CG gallery's name table, shared by image registration and the gallery screens.
#pragma once

#include <array>
#include <cstdint>

#include "game/game_state.h"

// Cells past a row's last picture are null.
extern const std::array<std::array<const char*, kGalleryColumns>, kGalleryRows> kGalleryNames;

// h = 0, then for each byte c (signed): h = (c + NOT h) x 0x1010844B mod 2^32.
uint32_t galleryNameHash(const char* name);
// Marks the first cell naming the image (hash and case-blind name) as seen, unless gallery
// registration is off. Returns the cell index row * 41 + column, or -1.
int32_t registerGalleryImage(const char* name);
