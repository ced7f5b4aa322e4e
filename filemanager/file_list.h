// The browser's lists: the device root, the MISC commands, and folders.
#pragma once
#include "filemanager/dir_entry.h"

// Fills list (room for MAX_LIST_ENTRIES) for path ("" the root list) with
// files passing filter ("*" all, "" none, else an extension) under mode.
// Returns the count: at least 1 for a folder (".."), 4 for the root.
int buildFileList(const char *path, const char *filter, DirEntry *list, int mode);
