// The built-in 16 x 16 icon: RGBA bytes per pixel, alpha 0 clear to 0x80 opaque.
#pragma once

extern const unsigned char builtinIcon[16 * 16 * 4];
