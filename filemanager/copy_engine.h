// The copy engine: one file or folder tree from a source folder into a
// target folder on any writable device, with the paste variants of pasteMode.
#pragma once
#include <cstddef>

#include "ee/types.h"
#include "filemanager/dir_entry.h"

// The values of pasteMode.
using PasteMode = int;
enum {
    PASTE_PLAIN = 0,
    PASTE_ATTR_BACKUP = 1,
    PASTE_ATTR_RESTORE = 2,
    PASTE_PSU_EXPORT = 3,
    PASTE_PSU_IMPORT = 4,
    PASTE_RENAME = 5,
};
// What each level's slot holds.
enum {
    COPY_SLOT_NONE = 0,
    COPY_SLOT_ATTR_WRITE = 1,
    COPY_SLOT_ATTR_READ = 2,
    COPY_SLOT_PSU_WRITE = 3,
    COPY_SLOT_PSU_READ = 4,
};
enum { COPY_LEVEL_SLOTS = 16, COPY_MAX_LEVEL = COPY_LEVEL_SLOTS - 2 };

extern PasteMode pasteMode;
extern u64 copyWrittenTotal;
extern u64 copyStartTime;
extern int copyLevelFd[COPY_LEVEL_SLOTS];
extern int copyLevelMode[COPY_LEVEL_SLOTS];
extern int psuEntryCount;
extern int copyBoxShown;

// The result of a copy whose target is its own source: nothing copied.
enum { COPY_SAME_ENTRY = 1 };

// outFolder and inFolder end in '/'. 0 or more copied or skipped by rule
// (COPY_SAME_ENTRY: the target is the source); -1 error, refusal or cancel;
// -5 a short read or write; -12 no memory. Each failure prints one line
// naming the entry and the device's answer.
int copyEntry(const char *outFolder, const char *inFolder, DirEntry entry, int level);

// The progress box's text. A negative speed, time or average is shown as
// "Unknown".
void formatCopyProgress(char *out, size_t size, const char *name, u64 remaining, long long speed,
                        long long seconds, u64 written, long long average);

// Transfer buffer size for a file from source to target (device paths).
int copyBufferSize(const char *source, const char *target);

void resetCopyEngine(void);
