// Fonts: the 8 x 16 glyphs in use, the built-in font and font files.
#pragma once
#include <cstdint>

// A glyph: 16 bytes, one per pixel row from the top, bit 7 the leftmost pixel.
constexpr int GLYPH_BYTES = 16;
constexpr int BUILTIN_GLYPHS = 292;
// Glyph numbers of the two-cell symbols: symbol s is glyph
// SYMBOL_GLYPH_BASE + 2s (left cell) and + 2s + 1 (right cell).
constexpr int SYMBOL_GLYPH_BASE = 256;
// The list cursor: the right half of the outward triangles.
constexpr int CURSOR_GLYPH = 267;

// Glyphs of character codes 0..255 in use.
extern unsigned char currentFont[256 * GLYPH_BYTES];

// 1 when the font file at path was accepted, 0 when the built-in font is in use.
int loadFont(const char *path);
// currentFont back to the built-in glyphs (tests).
void resetFont();
