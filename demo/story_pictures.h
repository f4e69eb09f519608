// The story's pictures: the backgrounds, the two characters and the event pictures, which the
// title, the screens and the movie draw on too.
#pragma once

#include <cstdint>

#include "demo/draw.h"

Canvas backgroundRoom();
Canvas backgroundStreet();
Canvas backgroundNight();
// A character standing: hair, face, eyes, clothes. `hair` and `dress` colour her.
Canvas character(uint32_t hair, uint32_t dress, bool smile);
// An event picture: the two of them seen from behind under a sky of rising lanterns.
Canvas eventPicture(int32_t number, int32_t variant);
// The picture scaled to w x h with a box filter.
Canvas scaled(const Canvas& source, int32_t w, int32_t h);
