// Game titles of saves: a save folder's icon.sys, a single-file save, a .psu.
#pragma once
#include "filemanager/dir_entry.h"

// out (room for 65 bytes) gets the 64-byte Shift-JIS title and a NUL at 64.
// 0 when a title was found, -1 otherwise (out then "").
int readSaveTitle(const char *folder, const DirEntry *entry, char *out);
