// The built-in 8 x 16 font: glyphs 0..255 for ISO 8859-1 and 256..291 the
// eighteen two-cell symbols.
#pragma once

extern const unsigned char builtinFont[292 * 16];
