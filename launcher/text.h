// Text: glyphs, the text printer with its pad-symbol escapes, and the
// Shift-JIS printer for game titles.
#pragma once
#include <cstdint>

// Size of ELISA100.FNT: 6877 glyphs of 8 x 8 pixels, 8 bytes each.
constexpr int ELISA_FONT_SIZE = 55016;

// The loaded ELISA100.FNT data, or nullptr.
extern unsigned char *elisaFont;

// Draws one glyph: 0..255 from currentFont, 256..291 from the built-in font,
// 292 and above '_'.
void drawGlyph(int glyph, int x, int y, uint64_t colour);
// Prints (draw 1) or measures (draw 0) text from x; returns the x after the
// last character handled. space > 0 is the width to fit, else the screen width.
int printText(const char *text, int x, int y, uint64_t colour, int draw, int space = 0);
// Draws the ELISA glyph whose 8 bytes start at offset of elisaFont.
void drawElisaGlyph(int offset, int x, int y, uint64_t colour);
// Prints or measures a Shift-JIS string; returns the x after it.
int printSjisText(const char *text, int x, int y, uint64_t colour, int draw);
// Shift-JIS to single bytes; out holds strlen(text) + 1 bytes. Returns out.
char *sjisToAscii(char *out, const char *text);
// The ASCII look-alike of a two-byte Shift-JIS code, or 0xFF for none.
unsigned char sjisFallback(unsigned char first, unsigned char second);
