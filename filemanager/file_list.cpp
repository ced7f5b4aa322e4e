// Builds the browser's lists: the device root, the MISC folder, folders.
#include "filemanager/file_list.h"

#include <cstring>

#include "filemanager/file_browser.h"
#include "filemanager/folder_listing.h"
#include "launcher/device_io.h"
#include "launcher/mount_table.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "filemanager/save_titles.h"

// Turns a path into the rows the browser shows. buildFileList picks one of three sources: an empty
// path gives the device list, the path in settings->Misc gives a fixed command menu, and anything
// else is read with listDir. Folder rows are then filtered, given titles and sorted in that order,
// in place in the caller's array. The fixed rows are made by setEntry, which fills name, title and
// attributes and leaves the other stats as they were.
static void setEntry(DirEntry &e, const char *name, u16 attr)
{
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.title[0] = 0;
    e.stats.AttrFile = attr;
}

static int buildRootList(DirEntry *list, int mode)
{
    if (massUnitsScanned)
        scanMassUnits();
    int n = 0;
    for (const char *dev : {"mc0:", "mc1:", "hdd0:", "cdfs:"})
        setEntry(list[n++], dev, ATTR_IS_FOLDER);
    if (mode != BROWSE_USBD_IRX && mode != BROWSE_USBKBD_IRX && mode != BROWSE_USBMASS_IRX) {
        // Until a scan has run nothing is known about unit 0, so "mass:" is listed anyway.
        if (massUnitsPresent[0] || !massUnitsScanned)
            setEntry(list[n++], "mass:", ATTR_IS_FOLDER);
        for (int u = 1; u < 10; u++) {
            if (massUnitsPresent[u]) {
                char dev[8] = "mass0:";
                // The array holds the unit's digit as a character, so '3' turns "mass0:" into
                // "mass3:".
                dev[4] = massUnitsPresent[u];
                setEntry(list[n++], dev, ATTR_IS_FOLDER);
            }
        }
        if (mode == BROWSE_MANAGER || mode == BROWSE_VIEWER_JPG) {
            if (vmcMounted[0])
                setEntry(list[n++], "vmc0:", ATTR_IS_FOLDER);
            if (vmcMounted[1])
                setEntry(list[n++], "vmc1:", ATTR_IS_FOLDER);
        }
        if (mode == BROWSE_MANAGER || mode == BROWSE_ELF)
            setEntry(list[n++], langTable[14], ATTR_IS_FOLDER);
    }
    freeSpaceValid = 0;
    return n;
}

static int buildMiscList(DirEntry *list, int mode)
{
    static const int commands[] = {17, 15, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 299, 323, 324};
    int n = 0;
    setEntry(list[n++], "..", ATTR_IS_FOLDER);
    if (mode != BROWSE_MANAGER)
        setEntry(list[n++], langTable[16], ATTR_IS_FILE);
    for (int t : commands)
        setEntry(list[n++], langTable[t], ATTR_IS_FILE);
    return n;
}

// A plain file whose listed size no single-file save can have holds no
// title; skipping it saves an open per file in large folders.
static bool mayHaveTitle(const DirEntry &e)
{
    if (isFolderEntry(e) || !listSizesValid || hasExtension(e.name, "psu"))
        return true;
    u64 size = ((u64)e.stats.Reserve2 << 32) | e.stats.FileSizeByte;
    // 8192 and 16384 pass; 0 and 10000 do not.
    return size >= 8192 && size % 8192 == 0;
}

int buildFileList(const char *path, const char *filter, DirEntry *list, int mode)
{
    // Cleared first, so the root and MISC lists cannot inherit the flags of the folder listed
    // before.
    listSizesValid = 0;
    listTimesValid = 0;
    if (path[0] == 0)
        return buildRootList(list, mode);
    if (std::strcmp(path, settings->Misc) == 0)
        return buildMiscList(list, mode);

    setEntry(list[0], "..", ATTR_IS_FOLDER);
    int n = listDir(path, list + 1);
    int count = n + 1;
    if (std::strcmp(filter, "*") != 0) {
        count = 1;
        for (int i = 1; i <= n; i++) {
            if (isFolderEntry(list[i]) || hasExtension(list[i].name, filter)) {
                // Compacts in place: count never runs ahead of i, so no unread entry is
                // overwritten. If only entry 2 of 3 fails, entry 3 moves to slot 2 and count ends
                // at 3.
                if (count != i)
                    list[count] = list[i];
                count++;
            }
        }
    }
    for (int i = 1; i < count; i++)
        list[i].title[0] = 0;
    if (browserShowMode == 2 || browserSortMode == 2) {
        for (int i = 1; i < count; i++)
            if (mayHaveTitle(list[i]))
                readSaveTitle(path, &list[i], list[i].title);
    }
    if (std::strcmp(path, "hdd0:/") == 0) {
        freeSpaceValid = 0;
        return count;
    }
    // Both bounds are inclusive and relative to list + 1, so ".." stays first. With count 5, the
    // four entries 0 to 3 are sorted.
    if (count >= 2)
        sortEntries(list + 1, 0, count - 2);
    return count;
}
