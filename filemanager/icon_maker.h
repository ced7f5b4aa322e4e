#pragma once
// Save icons for a folder: "icon.sys" with a title, "icon.icn" with a text
// drawn on a flat square.

// 0 written, -1 the file cannot be created.
int iconWriteSys(const char *title, const char *iconFileName, const char *path);
// 0 written, -1 the file cannot be created.
int iconWriteIcn(const char *text, const char *path);
