// The ASCII to Shift-JIS copy used for memory-card save titles.
#pragma once

// Copies src into dst as full-width Shift-JIS, two bytes for every byte of
// src, then a NUL; dst needs 2 * strlen(src) + 1 bytes. Printable ASCII gets
// its full-width form; any other byte becomes the full-width '?'. Returns dst.
char *strcpy_sjis(char *dst, const char *src);
