// Folder readers per device, the USB unit probe, and the browser's ordering.
#include "filemanager/folder_listing.h"

#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libcdvd.h"
#include "ee/libmc.h"
#include "filemanager/file_browser.h"
#include "filemanager/pending_decls.h"
#include "launcher/timer.h"

int listSizesValid = 0;
int listTimesValid = 0;
int mcCardType = 0;
sceMcTblGetDir mcDirTable[MAX_LISTED];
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
    size_t len = strnlen(d.name, sizeof e.name - 1);
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, d.name, len);
    clearEntryStats(&e.stats);
    std::memcpy(e.stats.EntryName, e.name, sizeof e.stats.EntryName);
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
    if (mcGetDir(port, 0, request, 0, MAX_LISTED, mcDirTable) < 0)
        return 0;
    mcSync(0, nullptr, &result);
    if (result <= 0)
        return 0;
    if (result > MAX_LISTED)
        result = MAX_LISTED;

    int n = 0;
    for (int i = 0; i < result; i++) {
        const sceMcTblGetDir &r = mcDirTable[i];
        char name[33];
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

static int readFolder(const char *path, DirEntry *entries, int max, Kinds kinds)
{
    int fd = fileXioDopen(path);
    if (fd < 0)
        return 0;
    iox_dirent_t d;
    int n = 0;
    while (n < max) {
        std::memset(&d, 0, sizeof d);
        if (fileXioDread(fd, &d) <= 0)
            break;
        d.name[sizeof d.name - 1] = 0;
        u32 mode = d.stat.mode;
        bool folder, file;
        switch (kinds) {
        case Kinds::Vmc:
            folder = (mode & 0x20) != 0;
            file = !folder && (mode & 0x10) != 0;
            break;
        case Kinds::Pfs:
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
        DirEntry &e = entries[n++];
        fillFromDirent(e, d);
        if (kinds == Kinds::Vmc)
            e.stats.AttrFile = (u16)(mode & 0xFFFF);
        else
            e.stats.AttrFile = folder ? ATTR_FOLDER_OFFCARD : ATTR_FILE_OFFCARD;
        if (file) {
            e.stats.FileSizeByte = d.stat.size;
            e.stats.Reserve2 = kinds == Kinds::Cdfs ? 0 : d.stat.hisize;
        }
    }
    fileXioDclose(fd);
    listSizesValid = 1;
    if (kinds != Kinds::Cdfs)
        listTimesValid = 1;
    return n;
}

int listCdDir(const char *path, DirEntry *entries, int max)
{
    if (sceCdGetDiskType() < 6) {
        u64 start = timerMs();
        while (timerMs() - start < 500) {
            if (probeDiscType() == 1)
                break;
            if (discType == 0)
                return 0;
        }
        if (discType == 0)
            return 0;
        if (discType < 0x10 || discType > 0x14) {
            updateDiscState();
            return 0;
        }
    }
    return readFolder(path, entries, max, Kinds::Cdfs);
}

int listVmcDir(const char *path, DirEntry *entries, int max)
{
    char local[1025];
    std::snprintf(local, sizeof local, "%s", path);
    return readFolder(local, entries, max, Kinds::Vmc);
}

int listHddDir(const char *path, DirEntry *entries, int max)
{
    if (partitionCount == 0) {
        ensureHddStack();
        loadPartitionNames();
    }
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
    inner[3] = (char)('0' + slot);
    return readFolder(inner, entries, max, Kinds::Pfs);
}

int listMassDir(const char *path, DirEntry *entries, int max)
{
    if (!massUnitsScanned)
        scanMassUnits();
    return readFolder(path, entries, max, Kinds::Mass);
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
    return 0;
}

void scanMassUnits(void)
{
    if (massUnitCount < 2)
        return;
    if (massUnitsScanned && timerMs() - massLastScanMs < 5000)
        return;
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
            massUnitsPresent[n] = 0;
        }
    }
}

// ---- ordering ---------------------------------------------------------------

static bool isElfName(const char *name) { return hasExtension(name, "elf") != 0; }

static u64 modifyKey(const sceMcTblGetDir &s)
{
    u8 b[8];
    std::memcpy(b, &s._Modify, 8);
    u64 v = 0;
    for (int i = 7; i >= 0; i--)
        v = (v << 8) | b[i];
    return v;
}

static int compareKeys(const char *a, const char *b, bool fold)
{
    for (size_t i = 0;; i++) {
        int ca = (signed char)a[i];
        int cb = (signed char)b[i];
        if (fold) {
            if (ca >= 'a' && ca <= 'z')
                ca -= 32;
            if (cb >= 'a' && cb <= 'z')
                cb -= 32;
        }
        if (ca != cb)
            return ca - cb;
        if (a[i] == 0)
            return 0;
    }
}

static bool titlesAreKey(void)
{
    return browserSortMode == 2 || (browserSortMode == 3 && browserShowMode == 2);
}

int compareEntries(const DirEntry *a, const DirEntry *b)
{
    if (browserSortMode == 0)
        return 0;
    u16 aa = a->stats.AttrFile, ba = b->stats.AttrFile;
    if ((aa & 0x30) != (ba & 0x30))
        return (aa & ATTR_IS_FOLDER) ? -1 : 1;
    if (aa & ATTR_IS_FILE) {
        bool ea = isElfName(a->name), eb = isElfName(b->name);
        if (ea && !eb)
            return -1;
        if (eb && !ea)
            return 1;
    }
    if (browserSortMode == 3 && listTimesValid) {
        u64 ta = modifyKey(a->stats), tb = modifyKey(b->stats);
        if (ta > tb)
            return -1;
        if (ta < tb)
            return 1;
    }
    if (titlesAreKey()) {
        bool ha = a->title[0] != 0, hb = b->title[0] != 0;
        if (ha && !hb)
            return -1;
        if (hb && !ha)
            return 1;
        if (ha)
            return compareKeys(a->title, b->title, false);
    }
    return compareKeys(a->name, b->name, true);
}

// The reference scheme: quicksort with the first element as pivot; equal
// entries stay behind the pivot. It recurses into the smaller part only.
static void quicksortEntries(DirEntry *v, int left, int right)
{
    static DirEntry pivot;
    while (left < right) {
        pivot = v[left];
        int last = left;
        for (int j = left + 1; j <= right; j++) {
            if (compareEntries(&v[j], &pivot) < 0) {
                last++;
                if (last != j)
                    std::swap(v[last], v[j]);
            }
        }
        v[left] = v[last];
        v[last] = pivot;
        if (last - left < right - last) {
            quicksortEntries(v, left, last - 1);
            left = last + 1;
        } else {
            quicksortEntries(v, last + 1, right);
            right = last - 1;
        }
    }
}

// Sort keys computed once per entry, so the fast path compares cheaply.
struct SortKey {
    const DirEntry *e;
    int kind;  // AttrFile & 0x30
    bool folderBit;
    bool elf;
    u64 time;
};

static int compareSortKeys(const SortKey &a, const SortKey &b, bool byTime, bool byTitle)
{
    if (a.kind != b.kind)
        return a.folderBit ? -1 : 1;
    if (a.kind & ATTR_IS_FILE) {
        if (a.elf != b.elf)
            return a.elf ? -1 : 1;
    }
    if (byTime && a.time != b.time)
        return a.time > b.time ? -1 : 1;
    if (byTitle) {
        bool ha = a.e->title[0] != 0, hb = b.e->title[0] != 0;
        if (ha != hb)
            return ha ? -1 : 1;
        if (ha)
            return compareKeys(a.e->title, b.e->title, false);
    }
    return compareKeys(a.e->name, b.e->name, true);
}

void sortEntries(DirEntry *entries, int left, int right)
{
    if (left >= right || browserSortMode == 0)
        return;
    int n = right - left + 1;
    if (n > MAX_LIST_ENTRIES) {
        quicksortEntries(entries, left, right);
        return;
    }
    // When no two entries compare equal the order is unique, so any sort
    // gives the reference scheme's result; ties take the reference scheme.
    static SortKey keys[MAX_LIST_ENTRIES];
    static int order[MAX_LIST_ENTRIES];
    static DirEntry tmp;
    DirEntry *v = entries + left;
    bool byTime = browserSortMode == 3 && listTimesValid;
    bool byTitle = titlesAreKey();
    for (int i = 0; i < n; i++) {
        SortKey &k = keys[i];
        k.e = &v[i];
        k.kind = v[i].stats.AttrFile & 0x30;
        k.folderBit = (v[i].stats.AttrFile & ATTR_IS_FOLDER) != 0;
        k.elf = (k.kind & ATTR_IS_FILE) && isElfName(v[i].name);
        k.time = modifyKey(v[i].stats);
        order[i] = i;
    }
    std::sort(order, order + n, [&](int x, int y) {
        return compareSortKeys(keys[x], keys[y], byTime, byTitle) < 0;
    });
    for (int i = 1; i < n; i++) {
        if (compareSortKeys(keys[order[i - 1]], keys[order[i]], byTime, byTitle) == 0) {
            quicksortEntries(entries, left, right);
            return;
        }
    }
    // Apply the permutation in place, one cycle at a time: position i takes
    // the entry that was at order[i].
    for (int i = 0; i < n; i++) {
        if (order[i] < 0 || order[i] == i)
            continue;
        tmp = v[i];
        int cur = i;
        while (true) {
            int src = order[cur];
            order[cur] = -1;
            if (src == i) {
                v[cur] = tmp;
                break;
            }
            v[cur] = v[src];
            cur = src;
        }
    }
}
