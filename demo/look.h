// The look the demo's screens share: deep blue-grey panels, warm gold highlights, ink text; the
// buttons in their states and the backdrops.
#pragma once

#include <cstdint>
#include <string>

#include "demo/draw.h"

inline constexpr uint32_t kInk = 0xFF522B23;  // the message text colour (red 0x52, green 0x2B, blue 0x23)
inline constexpr uint32_t kPanel = 0xF0F4EEE2;  // paper
inline constexpr uint32_t kPanelEdge = 0xFF8A6A4A;
inline constexpr uint32_t kNight = 0xFF1E2A44;
inline constexpr uint32_t kGold = 0xFFE8B04A;
inline constexpr uint32_t kWhite = 0xFFFFFFFF;
inline constexpr uint32_t kGrey = 0xFF9A9A9A;

enum class Look { Normal, Highlight, Disabled, Mark, Selected };

// A button picture in one of its states, its caption centred in the game's font.
Canvas button(int32_t w, int32_t h, const std::string& caption, Look look, int32_t textHeight = 20);
// A backdrop: a night-blue gradient with soft circles, a paper panel and a title.
Canvas backdrop(int32_t w, int32_t h, const std::string& title, uint32_t top = 0xFF2C3E66, uint32_t bottom = 0xFF10182A);
