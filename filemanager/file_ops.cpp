// Size, delete, rename, new folder and the save-folder date, each by device:
// HDD partitions through the mount table, memory cards through the card
// client, everything else through fileXio.
#include "filemanager/file_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/failure_report.h"
#include "filemanager/file_paths.h"
#include "filemanager/folder_listing.h"
#include "launcher/device_io.h"
#include "launcher/mount_table.h"

namespace {

// Carries out one operation on one entry, choosing the device calls by the prefix of the folder
// path. An hdd path becomes a pfs path whose slot digit is filled in after the mount, and most
// card calls go through mcRequest, which waits for the card's answer. Size and delete recurse
// through Children; delete empties a folder before removing the folder itself. Rename and makeDir
// hand the device's result back to the caller without reporting it. A vmc delete is followed by a
// control call to the unit named in the path.
void vmcPurge(const char *path)
{
    char unit[6] = {'v', 'm', 'c', path[3], ':', 0};
    fileXioDevctl(unit, 0x564D4301, nullptr, 0, nullptr, 0);
}

// A folder's whole listing, freed with the holder.
struct Children {
    DirEntry *entries = nullptr;
    // Negative when the folder could not be listed; entries is then null, and freeing null does
    // nothing.
    int count = 0;
    explicit Children(const char *folder) { count = listDirWhole(folder, &entries); }
    ~Children() { std::free(entries); }
};

// A result passed on, with one line naming the entry when it is a failure.
int reported(const char *action, const char *path, int r, bool card)
{
    if (r < 0)
        reportFailure(action, path, r, card);
    return r;
}

}  // namespace

int entryDevicePath(const char *folder, const DirEntry *entry, char *out)
{
    if (hasPrefix(folder, "hdd")) {
        char partition[FILE_PATH_SIZE];
        if (splitHddPath(folder, entry, partition, out) < 0)
            return -1;
        int slot = pfsMountPartition(partition);
        if (slot < 0) {
            // The split has already written a path here, so it is emptied: without a mounted slot
            // its unit digit means nothing.
            out[0] = 0;
            return -1;
        }
        // Character 3 is the unit digit of "pfsN:", so slot 1 gives "pfs1:/...".
        out[3] = (char)('0' + slot);
        return 0;
    }
    return joinPath(out, FILE_PATH_SIZE, folder, entry->name) ? 0 : -1;
}

u64 sizeOfEntry(const char *folder, const DirEntry *entry)
{
    char path[FILE_PATH_SIZE];
    if (isFolderEntry(*entry)) {
        // Nothing is put between folder and name, so folder must already end in '/'; the '/' added
        // here keeps that rule for the next level.
        if (!joinPath3(path, folder, entry->name, "/"))
            return 0;
        Children children(path);
        u64 total = 0;
        // A failed listing has a negative count, so the loop is skipped and the folder adds 0
        // bytes.
        for (int i = 0; i < children.count; i++)
            total += sizeOfEntry(path, &children.entries[i]);
        return total;
    }
    if (entryDevicePath(folder, entry, path) < 0)
        return 0;
    iox_stat_t st;
    if (fileXioGetStat(path, &st) < 0)
        return 0;
    // Widened before the shift, or the high half would be lost: hisize 1 and size 5 give
    // 4294967301.
    return ((u64)st.hisize << 32) | st.size;
}

int deleteEntry(const char *folder, const DirEntry *entry)
{
    char path[FILE_PATH_SIZE];
    const bool hdd = hasPrefix(folder, "hdd"), mc = hasPrefix(folder, "mc"), vmc = hasPrefix(folder, "vmc");
    if (entryDevicePath(folder, entry, path) < 0) {
        reportRefusal("Delete", entry->name, "the path is too long or its partition does not mount");
        return -1;
    }
    if (!hdd)
        limitObjectName(path, 0);

    if (isFolderEntry(*entry)) {
        // Children are walked in the folder's own form, so a partition's
        // folders are listed through the mount table again.
        char inner[FILE_PATH_SIZE];
        // For hdd the walk needs the "hdd" form, not the mounted path; other devices continue from
        // the path already limited above.
        if (!(hdd ? joinPath3(inner, folder, entry->name, "/") : joinPath(inner, path, "/")))
            return -1;
        // Every entry is listed, however many the folder holds; one that
        // cannot be listed whole is not deleted at all.
        Children children(inner);
        if (children.count < 0) {
            reportFailure("Delete: list", inner, children.count);
            return -1;
        }
        int r = 0;
        // Stops at the first failure. Children deleted before it stay deleted, and the folder
        // itself is kept.
        for (int i = 0; i < children.count && r >= 0; i++)
            r = deleteEntry(inner, &children.entries[i]);
        // No second line is reported for the parent, so one failure deep down does not repeat at
        // every level above it.
        if (r < 0)
            return -1;
        // Adding 4 skips the device part: "mc0:/SAVE/" is sent as "/SAVE/", with port 0 taken from
        // character 2.
        if (mc)
            return reported("Delete", inner, mcRequest([&] { return mcDelete(mcPortOf(inner), 0, inner + 4); }), true);
        if (hdd) {
            // The pfs path already ends in '/'; the partition may have been
            // unmounted by the walk, so it is resolved again.
            if (entryDevicePath(folder, entry, path) < 0) {
                reportRefusal("Delete", inner, "the partition does not mount");
                return -1;
            }
            return reported("Delete", path, fileXioRmdir(path), false);
        }
        if (vmc) {
            r = fileXioRmdir(inner);
            // Runs whether or not the removal worked, which is why the removal's result is kept in
            // r and reported afterwards.
            vmcPurge(inner);
            return reported("Delete", inner, r, false);
        }
        return reported("Delete", path, fileXioRmdir(path), false);
    }
    if (mc)
        return reported("Delete", path, mcRequest([&] { return mcDelete(mcPortOf(path), 0, path + 4); }), true);
    int r = fileXioRemove(path);
    if (vmc)
        vmcPurge(path);
    return reported("Delete", path, r, false);
}

int renameEntry(const char *folder, const DirEntry *entry, const char *newName)
{
    char oldPath[FILE_PATH_SIZE], newPath[FILE_PATH_SIZE];
    if (hasPrefix(folder, "hdd")) {
        char partition[FILE_PATH_SIZE];
        // Both names lie in the same folder and so in the same partition; the second split needs
        // only the inner path, and one slot serves both.
        if (splitHddPathName(folder, entry->name, 0, partition, oldPath) < 0 ||
            splitHddPathName(folder, newName, 0, nullptr, newPath) < 0)
            return -1;
        int slot = pfsMountPartition(partition);
        if (slot < 0)
            return -1;
        oldPath[3] = newPath[3] = (char)('0' + slot);
        return fileXioRename(oldPath, newPath);
    }
    if (!joinPath(oldPath, folder, entry->name) || !joinPath(newPath, folder, newName))
        return -1;
    if (hasPrefix(folder, "mc")) {
        // The new name is tried as a folder and then as a file; if either opens, the name is taken
        // and the card is left untouched.
        int fd = fileXioDopen(newPath);
        if (fd >= 0) {
            fileXioDclose(fd);
            return -17;
        }
        fd = fileXioOpen(newPath, EE_O_RDONLY);
        if (fd >= 0) {
            fileXioClose(fd);
            return -17;
        }
        int port = mcPortOf(folder);
        mcRequest([&] { return mcGetInfo(port, 0, &mcCardType, nullptr, nullptr); });
        // A copy is changed, so the caller's entry keeps its old name even when the card refuses.
        sceMcTblGetDir stats = entry->stats;
        // Cleared first so that a shorter new name leaves no tail of the old one. A name that
        // fills the field has no terminating zero.
        std::memset(stats.EntryName, 0, sizeof stats.EntryName);
        std::memcpy(stats.EntryName, newName, strnlen(newName, sizeof stats.EntryName));
        // The card's own answer decides: a refused rename is reported.
        int r = mcRequest([&] { return mcSetFileInfo(port, 0, oldPath + 4, &stats, MC_INFO_NAME); });
        // The card's -4 becomes -17, the value callers know as "name taken".
        return r == -4 ? -17 : r;
    }
    return fileXioRename(oldPath, newPath);
}

namespace {

// made := the last component of path, the name the folder gets.
void madeName(const char *path, char *made)
{
    if (!made)
        return;
    const char *slash = std::strrchr(path, '/');
    // "mc0:/ABC" gives "ABC"; a path without '/' is copied whole.
    copyPath(made, FILE_PATH_SIZE, slash ? slash + 1 : path);
}

}  // namespace

int makeDir(const char *folder, const char *name, char *made)
{
    // Gives made a value even if a later step fails; madeName replaces it once the name has been
    // limited.
    if (made)
        copyPath(made, FILE_PATH_SIZE, name);
    char path[FILE_PATH_SIZE];
    if (hasPrefix(folder, "hdd")) {
        char partition[FILE_PATH_SIZE], inner[FILE_PATH_SIZE];
        // With no name given, the split yields the folder's own inner path, to which the new name
        // is then joined.
        if (splitHddPathName(folder, nullptr, 0, partition, inner) < 0)
            return -1;
        int slot = pfsMountPartition(partition);
        if (slot < 0)
            return -1;
        inner[3] = (char)('0' + slot);
        if (!joinPath(path, inner, name))
            return -1;
        limitObjectName(path, 0);
        madeName(path, made);
        return fileXioMkdir(path, fileCreateMode);
    }
    if (!joinPath(path, folder, name))
        return -1;
    limitObjectName(path, 0);
    madeName(path, made);
    if (hasPrefix(folder, "vmc") || hasPrefix(folder, "host")) {
        // On these two devices an existing folder is detected by opening it, so the caller gets
        // -17 here too.
        int fd = fileXioDopen(path);
        if (fd >= 0) {
            fileXioDclose(fd);
            return -17;
        }
        return fileXioMkdir(path, fileCreateMode);
    }
    if (hasPrefix(folder, "mc")) {
        int r = mcRequest([&] { return mcMkDir(mcPortOf(path), 0, path + 4); });
        return r == -4 ? -17 : r;
    }
    return fileXioMkdir(path, fileCreateMode);
}

void setSaveFolderDate(const char *folder, const DirEntry *entry, char *message)
{
    // Cleared on every call because a static record keeps its contents from the previous one.
    static sceMcTblGetDir record;
    // The fields run from seconds up to the year after one leading byte, hence 59, 59, 23, 31, 12,
    // 2099.
    const sceMcStDateTime date = {0, 59, 59, 23, 31, 12, 2099};
    std::memset(&record, 0, sizeof record);
    record._Create = date;
    record._Modify = date;
    int port = mcPortOf(folder);
    // Waits for any pending card request before a new one is sent.
    mcSync(0, nullptr, nullptr);
    int r = mcSetFileInfo(port, 0, entry->name, &record, MC_INFO_MODIFY_TIME);
    // Success is reported only once the card has done it.
    if (r >= 0) {
        // Sending only starts the request; r is reused for the card's final answer, which decides
        // the message below.
        r = 0;
        mcSync(0, nullptr, &r);
    }
    if (r >= 0)
        std::snprintf(message, 1025, "success, folder [%s]  Mc Slot [%d] .", entry->name, port);
    else
        std::snprintf(message, 1025, "error [%d], folder[%s]  Mc Slot=[%d] .", r, entry->name, port);
}
