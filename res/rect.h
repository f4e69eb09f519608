// Rectangles shared by the compositor and the window, with their union and intersection rules.
#pragma once

#include <algorithm>
#include <cstdint>

// left/top inclusive, right/bottom exclusive; lines count from the top.
struct lmfRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    friend bool operator==(const lmfRECT&, const lmfRECT&) = default;
};

inline bool rectIsEmpty(const lmfRECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Union: an empty operand yields the other one; two empties yield (0, 0, 0, 0).
inline lmfRECT rectUnion(const lmfRECT& a, const lmfRECT& b) {
    if (rectIsEmpty(a)) return rectIsEmpty(b) ? lmfRECT{} : b;
    if (rectIsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Intersection: no overlap yields (0, 0, 0, 0).
inline lmfRECT rectIntersect(const lmfRECT& a, const lmfRECT& b) {
    const lmfRECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    return rectIsEmpty(r) ? lmfRECT{} : r;
}

inline lmfRECT rectOffset(const lmfRECT& r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
