// Single-entry operations of the file manager on any writable device: size,
// recursive delete, rename, new folder and the save-folder date.
#pragma once
#include "ee/libmc.h"
#include "ee/types.h"
#include "filemanager/dir_entry.h"

// Bytes of a file, or of every file below a folder.
u64 sizeOfEntry(const char *folder, const DirEntry *entry);
// 0 or more when the entry (a folder with all it holds) is gone, else
// negative, with one line naming the entry that failed and the answer.
int deleteEntry(const char *folder, const DirEntry *entry);
// 0 or more renamed; -17 the new name is taken; -1 no partition; else the
// device's negative result.
int renameEntry(const char *folder, const DirEntry *entry, const char *newName);
// 0 or more made; -17 exists; -1 no partition; else the device's result.
// made (FILE_PATH_SIZE bytes, or null) gets the name as the device takes
// it: cut to the device's limit.
int makeDir(const char *folder, const char *name, char *made = nullptr);
// Sets a card save folder's modification time to 2099-12-31 23:59:59 and
// writes the outcome into message (room for 1025 bytes).
void setSaveFolderDate(const char *folder, const DirEntry *entry, char *message);

// The path the file calls take for entry in folder: on "hdd" the mounted
// "pfsN:/..." form (a folder with a trailing '/'), else folder + name.
// 0, or -1 when the partition cannot be mounted or the path is too long.
int entryDevicePath(const char *folder, const DirEntry *entry, char *out);

// Completes any memory-card request still pending, then runs one and gives
// the card's answer once it has completed (the call's own result when it
// could not be sent).
template <typename Fn>
int mcRequest(Fn fn)
{
    mcSync(0, nullptr, nullptr);
    int r = fn();
    if (r < 0)
        return r;
    int result = 0;
    mcSync(0, nullptr, &result);
    return result;
}
