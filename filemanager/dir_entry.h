// One listed entry of a folder, in the form every device's reader fills.
#pragma once
#include "ee/libmc.h"

struct DirEntry {
    char name[256];   // NUL-terminated name as the device gives it
    char title[128];  // save title (Shift-JIS), "" when none
    sceMcTblGetDir stats;
};
static_assert(sizeof(DirEntry) == 448);

// Attributes the readers of file devices write.
enum { ATTR_FOLDER_OFFCARD = 0x8427, ATTR_FILE_OFFCARD = 0x8497 };
// Bits the system tests in AttrFile.
enum { ATTR_IS_FOLDER = 0x20, ATTR_IS_FILE = 0x10 };

// Records one folder listing can hold, and one browser list.
enum { MAX_LISTED = 2046, MAX_LIST_ENTRIES = 2048 };

inline bool isFolderEntry(const DirEntry &e) { return (e.stats.AttrFile & ATTR_IS_FOLDER) != 0; }
