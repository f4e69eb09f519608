// The text rasteriser: fonts found by face name through the system's font catalogue, text
// extents and 1-bit rendering. Callers see no font-library types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/text_rasteriser.h"

// The rasteriser over the functions below, for the text images of gfx.
TextRasteriser& systemTextRasteriser();

// Opens the face named `family` (UTF-8) at a character (em) height in pixels. When no installed
// family has that name, the closest face for Simplified Chinese is taken, fixed pitch first.
// Italic uses the face's italic style, else a slanted rendering. Null when no font exists at all.
GameFont* fontOpen(const std::string& family, int32_t pixelHeight, bool italic);
void fontClose(GameFont* font);

// What was chosen, for diagnostics and tests.
std::string fontFamily(const GameFont* font);
bool fontIsMonospaced(const GameFont* font);
bool fontSlantIsSynthetic(const GameFont* font);
int32_t fontPixelHeight(const GameFont* font);

// The line at `scale` times the font's height (see MonoText); fontMeasure only measures (bits
// stays empty).
MonoText fontMeasure(GameFont* font, std::u32string_view text, int32_t scale);
MonoText fontRenderMono(GameFont* font, std::u32string_view text, int32_t scale);
// Whether the face has a glyph of its own for the character.
bool fontHasGlyph(GameFont* font, char32_t character);
