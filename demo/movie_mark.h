// The small mark in the letterbox bar of every picture of the demo's movie "all.mpg": three dim
// squares in the lower right corner spelling, in binary, the number of the movie-table segment
// the frame belongs to (3 the logos, 4 the opening proper, 2 the lanterns, 1 the ending; the
// opening 0 is the logos and the opening proper together). make_demo draws it; the tests read
// it back from the pictures the game shows.
#pragma once

#include <cstdint>

namespace movie_mark {

// The movie's own picture.
inline constexpr int32_t kMovieWidth = 400;
inline constexpr int32_t kMovieHeight = 300;
// The letterbox: black bars above and below the 400 x 224 picture.
inline constexpr int32_t kPictureTop = 38;
inline constexpr int32_t kPictureHeight = 224;
// Cell i (most significant first) is the square of kCellSize at (kLeft + i * kCellStep, kTop).
inline constexpr int32_t kCells = 3;
inline constexpr int32_t kLeft = 352;
inline constexpr int32_t kTop = 280;
inline constexpr int32_t kCellSize = 8;
inline constexpr int32_t kCellStep = 16;
inline constexpr uint8_t kLumaOn = 48;  // video-range luma of a set cell (black is 16)

// The segment number a picture scaled to 800 x 600 carries; grey(x, y) gives a pixel's
// brightness 0..255 there.
template <class Grey>
int32_t readMark(Grey grey) {
    int32_t value = 0;
    for (int32_t i = 0; i < kCells; ++i) {
        const int32_t x = (kLeft + i * kCellStep + kCellSize / 2) * 800 / kMovieWidth;
        const int32_t y = (kTop + kCellSize / 2) * 600 / kMovieHeight;
        value = value << 1 | (grey(x, y) >= 18 ? 1 : 0);
    }
    return value;
}

}  // namespace movie_mark
