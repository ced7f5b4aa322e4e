// Folder readers per device, the USB unit probe, and the browser's ordering.
#include "filemanager/folder_listing.h"

#include <cstdlib>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libcdvd.h"
#include "ee/libmc.h"
#include "filemanager/file_browser.h"
#include "launcher/disc.h"
#include "launcher/device_io.h"
#include "launcher/mount_table.h"
#include "launcher/iop_drivers.h"
#include "launcher/timer.h"

// Reads folders from each kind of device into DirEntry records, for the browser and for recursive
// file operations. listDir picks a reader by path prefix and fills the caller's fixed array, while
// listDirWhole uses a growing Listing and hands the array to its caller. File devices share
// readInto, which maps their mode bits to card-style attributes; memory cards are read through
// libmc. Hdd folders need their partition mounted first, and mass folders may start a unit scan.
// The readers also update shared state on valid columns, card type and present units.
int listSizesValid = 0;
// The readers here only raise these two flags; resetFolderListing clears them.
int listTimesValid = 0;
int mcCardType = 0;
sceMcTblGetDir mcDirTable[MC_DIR_RECORDS];
// Each slot holds the unit's digit as a character, or 0 when absent. Unit 0 is present from the
// start, because the scan does nothing with fewer than two units.
char massUnitsPresent[10] = {'0', 0, 0, 0, 0, 0, 0, 0, 0, 0};
int massUnitsScanned = 0;
u64 massLastScanMs = 0;

void resetFolderListing(void)
{
    listSizesValid = 0;
    listTimesValid = 0;
    mcCardType = 0;
    std::memset(mcDirTable, 0, sizeof mcDirTable);
    std::memset(massUnitsPresent, 0, sizeof massUnitsPresent);
    // Written after the clearing, which would otherwise mark unit 0 absent.
    massUnitsPresent[0] = '0';
    massUnitsScanned = 0;
    massLastScanMs = 0;
}

void clearEntryStats(sceMcTblGetDir *stats) { std::memset(stats, 0, sizeof *stats); }

static bool isDotName(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Name, cleared stats, EntryName and times from a file device's record.
static void fillFromDirent(DirEntry &e, const iox_dirent_t &d)
{
    // One byte is kept back, and the field is zeroed first, so the name ends in a zero even when
    // it is cut.
    size_t len = strnlen(d.name, sizeof e.name - 1);
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, d.name, len);
    clearEntryStats(&e.stats);
    // Copies the field's full width, so a longer name is cut there without a terminating zero;
    // e.name holds the longer form.
    std::memcpy(e.stats.EntryName, e.name, sizeof e.stats.EntryName);
    // Both time layouts take eight bytes and are copied as they stand.
    std::memcpy(&e.stats._Create, d.stat.ctime, 8);
    std::memcpy(&e.stats._Modify, d.stat.mtime, 8);
}

int listMcDir(const char *path, DirEntry *entries)
{
    mcSync(0, nullptr, nullptr);
    int port = path[2] - '0';
    int result = 0;
    mcGetInfo(port, 0, &mcCardType, nullptr, nullptr);
    mcSync(0, nullptr, &result);
    if (mcCardType == MC_TYPE_PS2)
        listTimesValid = 1;
    listSizesValid = 1;

    char request[1100];
    std::snprintf(request, sizeof request, "%s*", std::strlen(path) >= 4 ? path + 4 : "");
    result = 0;
    if (mcGetDir(port, 0, request, 0, MC_DIR_RECORDS, mcDirTable) < 0)
        return 0;
    mcSync(0, nullptr, &result);
    // An error from the card and an empty folder both come back as 0 entries.
    if (result <= 0)
        return 0;
    if (result > MC_DIR_RECORDS)
        result = MC_DIR_RECORDS;

    int n = 0;
    for (int i = 0; i < result && n < MAX_LISTED; i++) {
        const sceMcTblGetDir &r = mcDirTable[i];
        char name[33];
        // EntryName may use all 32 bytes without a terminating zero, so the copy has a 33rd byte
        // for it.
        std::memcpy(name, r.EntryName, 32);
        name[32] = 0;
        if ((r.AttrFile & ATTR_IS_FOLDER) && isDotName(name))
            continue;
        DirEntry &e = entries[n++];
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, name, sizeof name);
        e.stats = r;
    }
    return n;
}

// The record kinds of one device and what they fill.
enum class Kinds { Cdfs, Mass, Vmc, Pfs };

// Entries read so far; a growing one takes every entry of the folder.
struct Listing {
    DirEntry *entries;
    int count;
    // Entries that fit in the array. A growing listing starts with a null array and room 0, so its
    // first entry causes the first allocation.
    int room;
    bool grows;
};

// Room for one more entry: false when a fixed listing is full or no memory.
static bool makeRoom(Listing &l)
{
    if (l.count < l.room)
        return true;
    if (!l.grows)
        return false;
    // Grows 64, 128, 256 and so on, which keeps the number of reallocations small in large
    // folders.
    int room = l.room ? l.room * 2 : 64;
    // Held in a separate pointer because a failed realloc leaves the old block allocated;
    // l.entries must still point to it so that it can be freed.
    void *more = std::realloc(l.entries, sizeof(DirEntry) * (size_t)room);
    if (!more)
        return false;
    l.entries = static_cast<DirEntry *>(more);
    l.room = room;
    return true;
}

// 0, the folder's open result when it does not open, or -12 when a growing
// listing runs out of memory.
static int readInto(const char *path, Listing &l, Kinds kinds)
{
    int fd = fileXioDopen(path);
    if (fd < 0)
        return fd;
    iox_dirent_t d;
    int result = 0;
    for (;;) {
        std::memset(&d, 0, sizeof d);
        // A full fixed listing stops before another record is read, and this is not an error.
        if (l.count >= l.room && !l.grows)
            break;
        // A read error ends the loop just as the end of the folder does, and the entries read so
        // far are kept.
        if (fileXioDread(fd, &d) <= 0)
            break;
        d.name[sizeof d.name - 1] = 0;
        u32 mode = d.stat.mode;
        bool folder, file;
        switch (kinds) {
        case Kinds::Vmc:
            // Vmc modes carry card attribute bits, which is also why the mode is stored directly
            // as AttrFile below.
            folder = (mode & 0x20) != 0;
            file = !folder && (mode & 0x10) != 0;
            break;
        case Kinds::Pfs:
            // Tests single bits, whereas the default case compares the whole type field.
            folder = (mode & FIO_S_IFDIR) != 0;
            file = !folder && (mode & FIO_S_IFREG) != 0;
            break;
        default:
            folder = (mode & FIO_S_IFMT) == FIO_S_IFDIR;
            file = (mode & FIO_S_IFMT) == FIO_S_IFREG;
            break;
        }
        if (!folder && !file)
            continue;
        if (folder && isDotName(d.name))
            continue;
        // Asked for only after unwanted records are skipped, so those never cause growth.
        if (!makeRoom(l)) {
            result = -12;
            break;
        }
        DirEntry &e = l.entries[l.count++];
        fillFromDirent(e, d);
        if (kinds == Kinds::Vmc)
            e.stats.AttrFile = (u16)(mode & 0xFFFF);
        else
            e.stats.AttrFile = folder ? ATTR_FOLDER_OFFCARD : ATTR_FILE_OFFCARD;
        // Folders keep the zero sizes left by fillFromDirent.
        if (file) {
            e.stats.FileSizeByte = d.stat.size;
            // Reserve2 holds the upper 32 bits of the size: a file of 5368709120 bytes is stored
            // as 1 here and 1073741824 in FileSizeByte.
            e.stats.Reserve2 = kinds == Kinds::Cdfs ? 0 : d.stat.hisize;
        }
    }
    fileXioDclose(fd);
    listSizesValid = 1;
    // Disc listings leave the time flag as it was.
    if (kinds != Kinds::Cdfs)
        listTimesValid = 1;
    return result;
}

static int readFolder(const char *path, DirEntry *entries, int max, Kinds kinds)
{
    Listing l{entries, 0, max, false};
    // The result is dropped, so a folder that does not open looks like an empty one.
    readInto(path, l, kinds);
    return l.count;
}

// A disc whose folders can be read is in the drive.
static bool discReadable()
{
    if (sceCdGetDiskType() < 6) {
        u64 start = timerMs();
        // Polls for up to half a second. Running out of time is not a failure in itself; the last
        // discType is judged after the loop.
        while (timerMs() - start < 500) {
            if (probeDiscType() == 1)
                break;
            if (discType == 0)
                return false;
        }
        if (discType == 0)
            return false;
        if (discType < 0x10 || discType > 0x14) {
            updateDiscState();
            return false;
        }
    }
    return true;
}

int listCdDir(const char *path, DirEntry *entries, int max)
{
    return discReadable() ? readFolder(path, entries, max, Kinds::Cdfs) : 0;
}

int listVmcDir(const char *path, DirEntry *entries, int max)
{
    char local[1025];
    std::snprintf(local, sizeof local, "%s", path);
    return readFolder(local, entries, max, Kinds::Vmc);
}

int listHddDir(const char *path, DirEntry *entries, int max)
{
    // The partition table is loaded on first use and again on later calls for as long as it stays
    // empty.
    if (partitionCount == 0) {
        ensureHddStack();
        loadPartitionNames();
    }
    // The root has no files of its own: partitions are shown as folders, and only name and
    // AttrFile are written for them.
    if (std::strcmp(path, "hdd0:/") == 0) {
        int n = partitionCount < max ? partitionCount : max;
        for (int i = 0; i < n; i++) {
            DirEntry &e = entries[i];
            std::memset(e.name, 0, sizeof e.name);
            std::memcpy(e.name, partitionNames[i], 32);
            e.stats.AttrFile = ATTR_FOLDER_OFFCARD;
        }
        return n;
    }
    char partition[1100], inner[1100];
    if (splitHddPath(path, nullptr, partition, inner) < 0)
        return 0;
    int slot = pfsMountPartition(partition);
    if (slot < 0)
        return 0;
    // The split leaves the unit digit open; the slot is known only after the mount.
    inner[3] = (char)('0' + slot);
    return readFolder(inner, entries, max, Kinds::Pfs);
}

int listMassDir(const char *path, DirEntry *entries, int max)
{
    // The flag is raised only when a unit answers, so each listing scans again until one does.
    if (!massUnitsScanned)
        scanMassUnits();
    return readFolder(path, entries, max, Kinds::Mass);
}

int splitHddPath(const char *path, const DirEntry *entry, char *partition, char *inner)
{
    // Without an entry, the path itself is split; with one, its name and folder flag are passed
    // along.
    return splitHddPathName(path, entry ? entry->name : nullptr, entry ? isFolderEntry(*entry) : 0, partition,
                            inner);
}

int listDir(const char *path, DirEntry *entries)
{
    if (std::strncmp(path, "mc", 2) == 0)
        return listMcDir(path, entries);
    if (std::strncmp(path, "hdd", 3) == 0)
        return listHddDir(path, entries, MAX_LISTED);
    if (std::strncmp(path, "mass", 4) == 0)
        return listMassDir(path, entries, MAX_LISTED);
    if (std::strncmp(path, "cdfs", 4) == 0)
        return listCdDir(path, entries, MAX_LISTED);
    if (std::strncmp(path, "vmc", 3) == 0)
        return listVmcDir(path, entries, MAX_LISTED);
    if (std::strncmp(path, "host", 4) == 0)
        return readFolder(path, entries, MAX_LISTED, Kinds::Mass);
    // An unknown prefix gives 0 entries, the same as an empty folder.
    return 0;
}

void scanMassUnits(void)
{
    if (massUnitCount < 2)
        return;
    // After a unit has answered, calls within five seconds reuse the known units instead of
    // probing again.
    if (massUnitsScanned && timerMs() - massLastScanMs < 5000)
        return;
    // Capped at ten, the size of massUnitsPresent and the most that one digit can name.
    int units = massUnitCount < 10 ? massUnitCount : 10;
    for (int n = 0; n < units; n++) {
        char probe[8] = "mass0:/";
        probe[4] = (char)('0' + n);
        iox_stat_t st;
        if (fileXioGetStat(probe, &st) >= 0) {
            massUnitsPresent[n] = (char)('0' + n);
            massUnitsScanned = 1;
            massLastScanMs = timerMs();
        } else {
            // Clears a unit that answered an earlier scan but is now gone.
            massUnitsPresent[n] = 0;
        }
    }
}


// Every record of a card folder: the request is repeated with a table twice
// the size until one comes back with room to spare.
static int listMcWhole(const char *path, Listing &l)
{
    mcSync(0, nullptr, nullptr);
    int port = path[2] - '0';
    int result = 0;
    mcGetInfo(port, 0, &mcCardType, nullptr, nullptr);
    mcSync(0, nullptr, &result);
    char request[1100];
    std::snprintf(request, sizeof request, "%s*", std::strlen(path) >= 4 ? path + 4 : "");
    // A table of its own is used, so this listing leaves the records in mcDirTable alone.
    int room = MC_DIR_RECORDS;
    sceMcTblGetDir *table = nullptr;
    for (;;) {
        std::free(table);
        table = static_cast<sceMcTblGetDir *>(std::malloc(sizeof(sceMcTblGetDir) * (size_t)room));
        if (!table)
            return -12;
        result = 0;
        if (mcGetDir(port, 0, request, 0, room, table) < 0) {
            std::free(table);
            return -1;
        }
        mcSync(0, nullptr, &result);
        // A completely full table may hide further records: exactly room records cause another
        // request with twice the room. The upper limit ends the doubling.
        if (result < room || room >= (1 << 20))
            break;
        room *= 2;
    }
    // Still full at the limit, so the list may be incomplete and is refused rather than returned
    // short.
    if (result >= room) {
        std::free(table);
        return -1;
    }
    int r = 0;
    for (int i = 0; i < result; i++) {
        const sceMcTblGetDir &rec = table[i];
        char name[33];
        std::memcpy(name, rec.EntryName, 32);
        name[32] = 0;
        if ((rec.AttrFile & ATTR_IS_FOLDER) && isDotName(name))
            continue;
        if (!makeRoom(l)) {
            r = -12;
            break;
        }
        DirEntry &e = l.entries[l.count++];
        std::memset(e.name, 0, sizeof e.name);
        std::memcpy(e.name, name, sizeof name);
        e.stats = rec;
    }
    std::free(table);
    // A negative answer from the card skips the loop above and is passed on here.
    return result < 0 ? result : r;
}

int listDirWhole(const char *path, DirEntry **entries)
{
    Listing l{nullptr, 0, 0, true};
    int r = 0;
    if (std::strncmp(path, "mc", 2) == 0) {
        r = listMcWhole(path, l);
    } else if (std::strncmp(path, "hdd", 3) == 0) {
        char partition[1100], inner[1100];
        // The partition list itself is refused; only folders inside a partition can be listed
        // whole.
        if (splitHddPath(path, nullptr, partition, inner) < 0 || std::strcmp(path, "hdd0:/") == 0) {
            r = -1;
        } else {
            int slot = pfsMountPartition(partition);
            if (slot < 0) {
                r = -1;
            } else {
                inner[3] = (char)('0' + slot);
                r = readInto(inner, l, Kinds::Pfs);
            }
        }
    } else if (std::strncmp(path, "mass", 4) == 0) {
        if (!massUnitsScanned)
            scanMassUnits();
        r = readInto(path, l, Kinds::Mass);
    } else if (std::strncmp(path, "cdfs", 4) == 0) {
        r = discReadable() ? readInto(path, l, Kinds::Cdfs) : -1;
    } else if (std::strncmp(path, "vmc", 3) == 0) {
        r = readInto(path, l, Kinds::Vmc);
    } else if (std::strncmp(path, "host", 4) == 0) {
        r = readInto(path, l, Kinds::Mass);
    } else {
        r = -1;
    }
    if (r < 0) {
        // Entries gathered before the failure are thrown away, so the caller gets null and a
        // negative result, not a partial list.
        std::free(l.entries);
        *entries = nullptr;
        return r;
    }
    *entries = l.entries;
    // The caller now owns the array and must free it. An empty folder gives 0 with a null array.
    return l.count;
}
