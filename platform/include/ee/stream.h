// Standard streams on the console's devices. Product code opens streams with
// this in place of fopen; the FILE* then works with fread, fwrite, fseek,
// ftell, fgets and fclose as usual.
#pragma once
#include <cstdio>

// Stream on a device path ("mc0:/A/B.JPG", "cdrom0:\\X;1"), or nullptr.
// Modes "r", "rb", "w", "wb", "a", "r+" ...
FILE *ps2Fopen(const char *path, const char *mode);
