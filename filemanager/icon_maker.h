#pragma once
// Save icons for a folder: "icon.sys" with a title, "icon.icn" with a text
// drawn on a flat square.
#include "ee/types.h"

constexpr int ICON_TEXTURE_SIDE = 128;
constexpr int ICON_TEXELS = ICON_TEXTURE_SIDE * ICON_TEXTURE_SIDE;
constexpr int ICON_SYS_SIZE = 964;
// Title characters that fit the 68-byte Shift-JIS field with its NUL.
constexpr int ICON_TITLE_MAX = 33;

// 128 x 128 texels, row after row (0 transparent, 0xFFFF white). Twice the
// texels' room, because the packed form of a texture with many short runs is
// longer than the texture.
extern u16 iconTexture[2 * ICON_TEXELS];

// Both writers build the file beside path and put it in place only once
// every byte is written: 0 written, -1 the file cannot be created (or put in
// place), -5 a short write (an older file at path is left as it was).
// A title longer than ICON_TITLE_MAX characters is cut to that length.
int iconWriteSys(const char *title, const char *iconFileName, const char *path);
int iconWriteIcn(const char *text, const char *path);

// Draws text into iconTexture with the pen starting at texel (x, y); returns
// the largest pen x reached at a line end or at the end.
int iconDrawText(const char *text, int x, int y);
// Draws one 16 x 32 cell: a built-in font glyph at double size (282 and above
// as '_'). Texels outside the texture are left out.
void iconDrawGlyph(int glyph, int x, int y);
// Replaces iconTexture by its runs (length, texel); the packed length in bytes.
int iconPackTexture(void);
