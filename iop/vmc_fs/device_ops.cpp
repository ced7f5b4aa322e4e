// The "vmc" device: mounting an image on a unit, folders, entries and the
// card's own requests.
#include "iop/vmc_fs/device_ops.h"

#include <cstring>

namespace vmc {

// Serves a card image as a small file system: mounting checks the image's superblock and fills a
// Unit, and later requests work on that Unit through the lookup, folder and allocation-table
// helpers. Requests on card contents pass unitOf first, which demands a ready device, a mounted
// image and an accepted format. Changes to the allocation table gather in a per-unit cache, so
// operations that touch it leave through finish or flush it themselves. Units, their buffers and
// deviceReady are shared by all requests; init must have succeeded before mounting, and unmounting
// flushes before it closes the image.
Unit units[kUnits];
int deviceReady = 0;

namespace {

const char kMagic[] = "Sony PS2 Memory Card Format ";

// Superblock numbers are little-endian and are put together bytewise, so neither alignment nor
// host byte order matters: bytes 00 02 give 0x0200, which is 512.
uint16_t sb16(const Unit &u, int off) { return uint16_t(u.superblock[off] | u.superblock[off + 1] << 8); }
uint32_t sb32(const Unit &u, int off)
{
    return uint32_t(u.superblock[off]) | uint32_t(u.superblock[off + 1]) << 8 | uint32_t(u.superblock[off + 2]) << 16 |
           uint32_t(u.superblock[off + 3]) << 24;
}

// Only forgets state: it neither closes fd nor writes dirty table pages, so callers do both first
// where needed. The buffers stay allocated for the next mount, and generation moves on so that a
// number remembered from before no longer matches.
void clearUnit(Unit &u)
{
    u.fd = -1;
    u.formatted = 0;
    u.ecc = 0;
    u.length = 0;
    u.pages = 0;
    u.clustersPerCard = 0;
    u.fatEntries = 0;
    u.ifcCluster = -1;
    u.fatCluster = -1;
    u.fatDirty = 0;
    dropFolderCache(u);
    u.generation++;
}

// Steps 3 on of a mount, on the image's open file.
int mountImage(Unit &u, int fd)
{
    // From here a failure leaves the unit half filled; vmcMount answers any negative result by
    // closing fd and calling clearUnit.
    u.fd = fd;
    if (iomanX_lseek(fd, 0, 0) != 0 || iomanX_read(fd, u.superblock, int(kSuperblockSize)) != int(kSuperblockSize))
        return R_SHORT;
    int end = iomanX_lseek(fd, 0, 2);
    if (end < 0) return R_LENGTH;
    uint32_t length = uint32_t(end);
    // The 28 bytes compared leave out the string's terminator. Without the magic, the length alone
    // decides the answer: a multiple of 528 or 512 counts as an unformatted card, anything else as
    // a wrong length.
    if (std::memcmp(u.superblock, kMagic, 28) != 0)
        return (length % (kPageSize + kSpareSize) == 0 || length % kPageSize == 0) ? R_UNFORMATTED : R_LENGTH;
    if (u.superblock[0x150] != 2) return R_CARD_TYPE;
    u.erase = (u.superblock[0x151] & 0x10) ? 0x00 : 0xFF;
    // Cached tables belong to one image, so the tags are reset to -1 and the dirty bits dropped
    // before this image's tables are used.
    std::memset(u.ifcCache, u.erase, kClusterSize);
    std::memset(u.fatCache, u.erase, kClusterSize);
    u.ifcCluster = -1;
    u.fatCluster = -1;
    u.fatDirty = 0;
    dropFolderCache(u);
    uint32_t pageSize = sb16(u, 0x28), perCluster = sb16(u, 0x2A);
    // Computed in 64 bits, because a 16-bit times a 32-bit field can exceed 32 bits and might then
    // match the file length by accident.
    uint64_t pages = uint64_t(perCluster) * sb32(u, 0x30);
    // The file length tells the two forms apart. With 512-byte pages, 2 pages per cluster and 8192
    // clusters there are 16384 pages: 8650752 bytes means spare areas are present, 8388608 means
    // they are not.
    if (uint64_t(pageSize + kSpareSize) * pages == length)
        u.ecc = 1;
    else if (uint64_t(pageSize) * pages == length)
        u.ecc = 0;
    else
        return R_LENGTH;
    // The geometry decides every offset the module computes: only the
    // card's own is taken.
    u.clustersPerCard = sb32(u, 0x30);
    u.allocOffset = sb32(u, 0x34);
    u.allocEnd = sb32(u, 0x38);
    if (pageSize != kPageSize || perCluster != kPagesPerCluster || u.clustersPerCard == 0) return R_UNFORMATTED;
    // Guarantees a non-empty allocatable area inside the card, so the subtractions further down
    // cannot wrap.
    if (u.allocOffset >= u.allocEnd || u.allocEnd > u.clustersPerCard) return R_UNFORMATTED;
    uint32_t mapped = 0;
    for (uint32_t i = 0; i < kIfcListSize; i++) {
        u.ifcList[i] = sb32(u, 0x50 + 4 * int(i));
        // A zero ends the list. The remaining slots are cleared because ifcList may still hold
        // entries of an image mounted earlier.
        if (u.ifcList[i] == 0) {
            for (uint32_t j = i; j < kIfcListSize; j++) u.ifcList[j] = 0;
            break;
        }
        if (u.ifcList[i] >= u.clustersPerCard) return R_UNFORMATTED;
        mapped++;
    }
    // Each listed cluster holds 256 numbers of table clusters, and each of those holds 256
    // entries, so one listed cluster maps 65536 clusters.
    uint64_t entries = uint64_t(mapped) * kFatPerCluster * kFatPerCluster;
    uint32_t inCard = u.clustersPerCard - u.allocOffset;
    // Capped at what the card really has, since validCluster relies on fatEntries alone. With 8192
    // clusters and an allocation offset of 41, 65536 mapped entries shrink to 8151.
    u.fatEntries = entries < inCard ? uint32_t(entries) : inCard;
    // The table must cover the whole allocatable area. An empty list also ends here, because it
    // gives 0 entries and the area has at least one cluster.
    if (u.fatEntries < u.allocEnd - u.allocOffset) return R_UNFORMATTED;
    u.length = length;
    u.pages = uint32_t(pages);
    u.clusterSize = pageSize * perCluster;
    u.freeMark = u.allocOffset;
    // Set only after every check has passed, because unitOf takes this flag as leave to use the
    // geometry.
    u.formatted = 1;
    return 0;
}

// Tests the device and the unit number only; whether an image is mounted is left to the caller, as
// mount and format must work without one.
bool validUnit(iop_file_t *f) { return deviceReady && f && f->unit >= 0 && f->unit < kUnits; }

// For a folder, size is the number of entries rather than bytes. The access time is simply the
// present time, as only the created and modified stamps are taken from the entry.
void statOf(Entry &e, iox_stat_t *st)
{
    std::memset(st, 0, sizeof *st);
    st->mode = e.mode();
    st->attr = e.attr();
    st->size = e.length();
    std::memcpy(st->ctime, e.created(), 8);
    std::memcpy(st->mtime, e.modified(), 8);
    timeNow(st->atime);
    st->hisize = 0;
}

bool isDotName(const char *n) { return std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0; }

// ---- mounting ----------------------------------------------------------------------------------

// out := the one spelling of an image path: device, unit number (none is
// 0), then "/name" per component, ASCII case folded on a USB unit, whose
// FAT ignores it. false when it is no device path or does not fit.
bool imageKey(const char *path, char *out)
{
    // For example "mass:\Saves//./Card.vmc" becomes "mass0:/saves/card.vmc": the missing unit
    // number is filled in, separators are unified, and empty and "." components vanish.
    const char *colon = std::strchr(path, ':');
    if (!colon || colon == path) return false;
    const char *digits = colon;
    while (digits > path && digits[-1] >= '0' && digits[-1] <= '9') digits--;
    if (digits == path) return false;
    uint32_t n = 0;
    auto put = [&](char c) {
        // Keeps one byte back for the terminator written at the end.
        if (n + 1 >= kImageKeySize) return false;
        out[n++] = c;
        return true;
    };
    for (const char *c = path; c < digits; c++)
        if (!put(*c)) return false;
    unsigned long unit = 0;
    for (const char *c = digits; c < colon; c++) {
        unit = unit * 10 + unsigned(*c - '0');
        // Stops long digit runs before the number can overflow, and keeps it well within
        // number[12]. Going through a number also makes "00" and "0" the same unit.
        if (unit > 1000000) return false;
    }
    char number[12];
    int len = 0;
    // Digits come out lowest first and are then copied backwards; do-while makes unit 0 yield one
    // digit.
    do {
        number[len++] = char('0' + unit % 10);
        unit /= 10;
    } while (unit);
    while (len > 0)
        if (!put(number[--len])) return false;
    if (!put(':')) return false;
    const bool fold = digits - path == 4 && std::strncmp(path, "mass", 4) == 0;
    const char *p = colon + 1;
    while (*p) {
        while (*p == '/' || *p == '\\') p++;
        const char *start = p;
        while (*p && *p != '/' && *p != '\\') p++;
        size_t len2 = size_t(p - start);
        if (len2 == 0 || (len2 == 1 && start[0] == '.')) continue;
        if (!put('/')) return false;
        for (const char *c = start; c < p; c++) {
            char ch = *c;
            if (fold && ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
            if (!put(ch)) return false;
        }
    }
    out[n] = 0;
    return true;
}

int vmcMount(iop_file_t *f, const char *, const char *image, int, void *, int)
{
    if (!validUnit(f)) return R_FAIL;
    Unit &u = units[f->unit];
    // The buffers and caches serve one image at a time, so the old one must be unmounted first.
    if (u.fd >= 0) return R_BUSY;
    // Each unit caches its own tables: two units on one image would write
    // over each other's entries and clusters.
    if (!image || !imageKey(image, u.imageKey)) return R_OPEN;
    // Only units with an open file count, so a key left behind by an unmounted image or a failed
    // mount blocks nothing. The test comes before the open, so a refused image is not opened a
    // second time.
    for (int other = 0; other < kUnits; other++)
        if (other != f->unit && units[other].fd >= 0 && std::strcmp(units[other].imageKey, u.imageKey) == 0)
            return R_IMAGE_IN_USE;
    int fd = iomanX_open(image, FIO_O_RDWR, 0666);
    if (fd < 0) return R_OPEN;
    int r = mountImage(u, fd);
    if (r < 0) {
        iomanX_close(fd);
        clearUnit(u);
        return r;
    }
    u.generation++;
    return 0;
}

int vmcUmount(iop_file_t *f, const char *)
{
    if (!validUnit(f)) return R_FAIL;
    Unit &u = units[f->unit];
    if (u.fd < 0) return R_NO_IMAGE;
    // The flush must come first: it needs the open file, and clearUnit discards the dirty bits.
    if (u.formatted) fatFlush(u);
    iomanX_close(u.fd);
    clearUnit(u);
    return 0;
}

// ---- folders -----------------------------------------------------------------------------------

int vmcDopen(iop_file_t *f, const char *path)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Found found;
    if (lookup(*u, path, found) < 0) return R_FAIL;
    Folder folder;
    // The root has no entry in a parent folder to start from, so rootFolder supplies its first
    // cluster and count.
    if (found.root) {
        if (rootFolder(*u, folder) < 0) return R_FAIL;
    } else if (!found.entry.isFolder() || folderOf(*u, found.entry, found.page, folder) < 0) {
        return R_FAIL;
    }
    // The open handle owns this cursor through privdata until vmcDclose frees it. The cursor holds
    // its own copy of the folder's start and count as they were at open.
    FolderCursor *c = static_cast<FolderCursor *>(allocMemory(sizeof(FolderCursor)));
    if (!c) return R_FAIL;
    *c = FolderCursor{};
    c->folder = folder;
    f->privdata = c;
    return 1;
}

// Gives one existing entry per call and passes over removed ones, whose slots remain in the
// folder. The end of the folder is reported as R_FAIL, while a broken chain keeps its own negative
// code.
int vmcDread(iop_file_t *f, iox_dirent_t *d)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    FolderCursor *c = static_cast<FolderCursor *>(f->privdata);
    if (!c) return R_FAIL;
    Entry e;
    uint32_t page;
    while ((r = c->next(*u, e, page)) == 1) {
        if (!e.exists()) continue;
        statOf(e, &d->stat);
        // A name of the full 32 bytes has no terminator on the card, so its length is bounded here
        // and the terminator added in the copy.
        size_t n = strnlen(e.name(), kNameSize);
        std::memcpy(d->name, e.name(), n);
        d->name[n] = '\0';
        return 1;
    }
    return r < 0 ? r : R_FAIL;
}

// Does not ask for a mounted unit, so the cursor is released even if the image has been unmounted
// meanwhile.
int vmcDclose(iop_file_t *f)
{
    freeMemory(f->privdata);
    f->privdata = nullptr;
    return 0;
}

int vmcGetstat(iop_file_t *f, const char *path, iox_stat_t *st)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Found found;
    if (lookup(*u, path, found) < 0) return R_FAIL;
    statOf(found.entry, st);
    return 0;
}

int vmcChstat(iop_file_t *f, const char *path, iox_stat_t *st, unsigned mask)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Found found;
    if (lookup(*u, path, found) < 0) return R_FAIL;
    Entry &e = found.entry;
    // Only the low four mode bits can be changed, so a caller cannot turn a file into a folder or
    // clear the exists bit: 0x8427 with a requested 0x0001 becomes 0x8421.
    if (mask & 0x01) e.setMode(uint16_t((e.mode() & ~0xF) | (st->mode & 0xF)));
    if (mask & 0x08) std::memcpy(e.created(), st->ctime, 8);
    if (mask & 0x20) std::memcpy(e.modified(), st->mtime, 8);
    // No finish is needed, because only the entry's page changes and the allocation table is
    // untouched.
    return writePage(*u, found.page, &e);
}

int vmcRemove(iop_file_t *f, const char *path)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Found found;
    if (lookup(*u, path, found) < 0 || found.root || !found.entry.isFile()) return R_FAIL;
    return finish(*u, removeEntry(*u, found.entry, found.page, nullptr, 0));
}

// Unlike the usual rmdir, this takes a folder with its contents. removeEntry runs twice: with a
// bitmap it only checks, with nullptr it removes.
int vmcRmdir(iop_file_t *f, const char *path)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Found found;
    if (lookup(*u, path, found) < 0 || found.root || !found.entry.isFolder()) return R_FAIL;
    // Checked whole before anything changes, so that a broken tree leaves the image as it was.
    uint32_t bytes = (u->fatEntries + 7) / 8;
    // One bit per table entry, rounded up: 8151 entries need 1019 bytes. It must start at zero, as
    // a set bit means the cluster was already reached.
    uint8_t *visited = static_cast<uint8_t *>(allocMemory(bytes));
    if (!visited) return R_FAIL;
    std::memset(visited, 0, bytes);
    r = removeEntry(*u, found.entry, found.page, visited, 0);
    freeMemory(visited);
    if (r < 0) return finish(*u, r);
    return finish(*u, removeEntry(*u, found.entry, found.page, nullptr, 0));
}

int vmcMkdir(iop_file_t *f, const char *path, int)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Folder parent;
    char leaf[kNameSize + 1];
    r = lookupParent(*u, path, parent, leaf);
    // The root has no last component to split off, so its path fails in lookupParent; the lookup
    // of the whole path tells that case from a missing parent.
    if (r == R_FAIL) {
        Found found;
        if (lookup(*u, path, found) == 0) return R_EXISTS;  // the root
    }
    if (r < 0) return r;
    if (isDotName(leaf)) return R_EXISTS;
    Found found;
    int where = findInFolder(*u, parent, leaf, found);
    if (where < 0) return where;
    if (where == 1) return R_EXISTS;
    uint32_t cluster;
    r = allocCluster(*u, cluster);
    if (r < 0) return finish(*u, r);
    // Two 512-byte entries fill exactly one cluster, so the new folder's first cluster is written
    // whole and nothing old remains in it.
    Entry pair[2];
    std::memset(pair, 0, sizeof pair);
    uint8_t now[8];
    timeNow(now);
    for (int i = 0; i < 2; i++) {
        pair[i].setMode(MODE_NEW_FOLDER);
        std::memcpy(pair[i].created(), now, 8);
        std::memcpy(pair[i].modified(), now, 8);
    }
    pair[0].setCluster(parent.first);
    // The "." entry points back to the folder's own entry: the parent's first cluster above, and
    // here the index within the parent. That is the reused slot's index, or parent.count for an
    // appended one; a parent with entries 0 to 4 gives 5.
    pair[0].setU32(0x14, where == 2 ? found.index : parent.count);
    pair[0].name()[0] = '.';
    pair[1].setCluster(0);
    pair[1].name()[0] = pair[1].name()[1] = '.';
    // Written before the parent gets its entry, so that the entry never leads to a cluster without
    // "." and "..". allocCluster gives a relative number, hence the added offset: 41 + 100 is
    // absolute cluster 141.
    if (writeClusters(*u, u->allocOffset + cluster, 1, pair) < 0) return finish(*u, R_UNFORMATTED);
    Entry e;
    std::memset(&e, 0, sizeof e);
    e.setMode(MODE_NEW_FOLDER);
    // A folder's length counts entries, here "." and "..".
    e.setLength(2);
    e.setCluster(cluster);
    std::memcpy(e.created(), now, 8);
    std::memcpy(e.modified(), now, 8);
    std::memcpy(e.name(), leaf, std::strlen(leaf));
    uint32_t page, index;
    r = addEntry(*u, parent, where == 2 ? &found : nullptr, e, page, index);
    if (r < 0) {
        // Without an entry nothing would refer to the cluster, so it is given back and the free
        // mark lowered for it to be found again.
        fatSet(*u, cluster, FAT_FREE);
        noteFree(*u, cluster);
    }
    return finish(*u, r);
}

// The entry keeps its folder; only the last component of the new path is taken.
int vmcRename(iop_file_t *f, const char *oldPath, const char *newPath)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Found found;
    if (lookup(*u, oldPath, found) < 0 || found.root) return R_FAIL;
    // Each turn overwrites leaf, so the last non-empty component remains and trailing slashes do
    // not matter: "/A/B/" gives "B".
    const char *p = newPath ? newPath : "";
    const char *leaf = nullptr;
    size_t len = 0;
    for (const char *s = p; *s;) {
        while (*s == '/') s++;
        if (!*s) break;
        const char *start = s;
        while (*s && *s != '/') s++;
        leaf = start;
        len = size_t(s - start);
    }
    if (!leaf) return R_FAIL;
    if (len > kNameSize) return R_NAME_TOO_LONG;
    char name[kNameSize + 1];
    std::memcpy(name, leaf, len);
    name[len] = '\0';
    if (isDotName(name)) return R_FAIL;
    Found other;
    int where = findInFolder(*u, found.parent, name, other);
    if (where < 0) return where;
    // Each entry fills one page, so an equal page means the name found is the entry's own;
    // renaming it to itself succeeds without a write.
    if (where == 1) return other.page == found.page ? 0 : R_EXISTS;
    Entry &e = found.entry;
    // The full field is cleared first, or a shorter name would keep the old tail: "TEMP" over
    // "SAVEDATA" would read "TEMPDATA".
    std::memset(e.name(), 0, kNameSize);
    std::memcpy(e.name(), name, len);
    timeNow(e.modified());
    return writePage(*u, found.page, &e);
}

// ---- the card's requests -------------------------------------------------------------------------

int vmcDevctl(iop_file_t *f, const char *, int cmd, void *, unsigned, void *, unsigned)
{
    // Unknown requests succeed without any effect, even on a unit with nothing mounted.
    if (cmd != DEVCTL_PURGE && cmd != DEVCTL_FREE_SPACE) return 0;
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    if (cmd == DEVCTL_PURGE) return finish(*u, purge(*u) < 0 ? R_UNFORMATTED : 0);
    return finish(*u, freeSpace(*u));
}

// Brings back a removed entry when every cluster of its chain is still in
// the removed state; a chain whose clusters were handed out again is refused.
int undelete(const char *fullPath)
{
    // The tests run left to right and stop at the first mismatch, so a short string is not read
    // past its terminator.
    if (!fullPath || std::strncmp(fullPath, "vmc", 3) != 0 || fullPath[3] < '0' || fullPath[3] > '1' ||
        fullPath[4] != ':')
        return R_FAIL;
    // A stand-alone request carrying just the unit number, which is all that unitOf reads.
    iop_file_t unit{};
    unit.unit = fullPath[3] - '0';
    Unit *u;
    int r = unitOf(&unit, u);
    if (r < 0) return r;
    Folder parent;
    char leaf[kNameSize + 1];
    r = lookupParent(*u, fullPath + 5, parent, leaf);
    if (r < 0) return r;
    Found found;
    int where = findInFolder(*u, parent, leaf, found);
    if (where < 0) return where;
    if (where == 1) return R_EXISTS;
    // Only result 2, a removed entry whose slot is still there, can be brought back.
    if (where == 0) return R_FAIL;
    Entry &e = found.entry;
    uint32_t first = e.cluster();
    uint32_t count = 0;
    if (e.isFolder()) {
        // Two entries share a cluster, so 5 entries need 3 clusters. Only the folder's own chain
        // and entry are restored here, not the entries inside it.
        count = (e.length() + 1) / 2;
        if (count == 0) count = 1;
    } else if (first != NO_CLUSTER) {
        // Rounds up, so 1025 bytes need 2 clusters. A file with NO_CLUSTER keeps count 0, skips
        // both loops and has only its entry restored.
        count = (e.length() + kClusterSize - 1) / kClusterSize;
        if (count == 0) count = 1;
    }
    if (count > u->fatEntries) return R_FAIL;
    uint32_t bytes = (u->fatEntries + 7) / 8;
    uint8_t *seen = count ? static_cast<uint8_t *>(allocMemory(bytes)) : nullptr;
    if (count && !seen) return R_FAIL;
    if (seen) std::memset(seen, 0, bytes);
    uint32_t c = first;
    for (uint32_t i = 0; i < count && r == 0; i++) {
        uint32_t v;
        // The range test must stay first, since c indexes the bitmap and the table. A repeated
        // cluster means a loop, and a set FAT_USED bit means the cluster is in use again.
        if (!validCluster(*u, c) || (seen[c / 8] & (1 << (c % 8))) || fatGet(*u, c, v) < 0 || (v & FAT_USED)) {
            r = R_FAIL;
            break;
        }
        seen[c / 8] |= uint8_t(1 << (c % 8));
        bool last = i + 1 == count;
        // Removal clears bit 31 and keeps the links, so the end mark 0xFFFFFFFF now reads
        // 0x7FFFFFFF, the same as FAT_FREE. The last cluster must therefore look free, and every
        // earlier one must still hold a valid link.
        if (last ? v != FAT_FREE : (v == FAT_FREE || !validCluster(*u, v))) r = R_FAIL;
        c = v;
    }
    freeMemory(seen);
    if (r < 0) return r;
    c = first;
    // Starts only once the whole chain has been checked, so a refused chain stays unchanged. A
    // link of 0x00000065 becomes 0x80000065, and the last cluster gets FAT_END again.
    for (uint32_t i = 0; i < count; i++) {
        uint32_t v;
        if (fatGet(*u, c, v) < 0) return finish(*u, R_UNFORMATTED);
        bool last = i + 1 == count;
        if (fatSet(*u, c, last ? FAT_END : (FAT_USED | v)) < 0) return finish(*u, R_UNFORMATTED);
        c = v;
    }
    e.setMode(uint16_t(e.mode() | MODE_EXISTS));
    timeNow(e.created());
    std::memcpy(e.modified(), e.created(), 8);
    // The table goes out before the entry: if the flush fails, the entry stays removed instead of
    // claiming clusters still marked free.
    if (fatFlush(*u) < 0) return R_UNFORMATTED;
    return writePage(*u, found.page, &e);
}

int vmcIoctl(iop_file_t *, int cmd, void *data)
{
    if (cmd != IOCTL_UNDELETE) return 0;
    return undelete(static_cast<const char *>(data));
}

// Writes a whole empty card to the image file named by blockdev; arg, when
// given, is an int: non-zero for the form with spare areas.
int vmcFormat(iop_file_t *f, const char *, const char *blockdev, void *arg, int arglen)
{
    // The unit needs no mounted image, because the work is done on a file opened here and the
    // Unit's state is not used.
    if (!validUnit(f) || !blockdev || !*blockdev) return R_FAIL;
    int ecc = 0;
    if (arg && arglen >= int(sizeof(int))) std::memcpy(&ecc, arg, sizeof ecc);
    // Creates the file if it is missing and empties an existing one before formatting begins.
    int fd = iomanX_open(blockdev, FIO_O_RDWR | FIO_O_CREAT | FIO_O_TRUNC, 0666);
    if (fd < 0) return R_OPEN;
    int r = formatImage(fd, ecc != 0);
    iomanX_close(fd);
    return r;
}

// Allocates only buffers that are still missing, so a call after a failed init or after vmcDeinit
// reuses those already held. deviceReady is set last, once both units have all their buffers.
int vmcInit(iop_device_t *)
{
    for (Unit &u : units) {
        if (!u.ifcCache) u.ifcCache = static_cast<uint8_t *>(allocMemory(kClusterSize));
        if (!u.fatCache) u.fatCache = static_cast<uint8_t *>(allocMemory(kClusterSize));
        if (!u.io) u.io = static_cast<uint8_t *>(allocMemory(kRunClusters * kPagesPerCluster * (kPageSize + kSpareSize)));
        if (!u.dirCache) u.dirCache = static_cast<uint8_t *>(allocMemory(kDirSlots * kClusterSize));
        if (!u.ifcCache || !u.fatCache || !u.io || !u.dirCache) return R_FAIL;
        clearUnit(u);
    }
    deviceReady = 1;
    return 0;
}

// Closes units still mounted, flushing their tables first. The buffers are kept for a later
// vmcInit.
int vmcDeinit(iop_device_t *)
{
    for (Unit &u : units) {
        if (u.fd >= 0) {
            if (u.formatted) fatFlush(u);
            iomanX_close(u.fd);
        }
        clearUnit(u);
    }
    deviceReady = 0;
    return 0;
}

int vmcNoChdir(iop_file_t *, const char *) { return R_UNSUPPORTED; }
// Reports success without doing anything, whereas the neighbouring stubs refuse with
// R_UNSUPPORTED.
int vmcNoSync(iop_file_t *, const char *, int) { return 0; }
s64 vmcNoLseek64(iop_file_t *, s64, int) { return R_UNSUPPORTED; }
int vmcNoSymlink(iop_file_t *, const char *, const char *) { return R_UNSUPPORTED; }
int vmcNoReadlink(iop_file_t *, const char *, char *, unsigned) { return R_UNSUPPORTED; }
int vmcNoIoctl2(iop_file_t *, int, void *, unsigned, void *, unsigned) { return R_UNSUPPORTED; }

iop_device_ops_t makeOps()
{
    iop_device_ops_t o{};
    o.init = vmcInit;
    o.deinit = vmcDeinit;
    o.format = vmcFormat;
    // Fills in further slots of the table. It runs before the assignments below, so those win
    // wherever both set the same slot.
    installFileOps(o);
    o.ioctl = vmcIoctl;
    o.remove = vmcRemove;
    o.mkdir = vmcMkdir;
    o.rmdir = vmcRmdir;
    o.dopen = vmcDopen;
    o.dclose = vmcDclose;
    o.dread = vmcDread;
    o.getstat = vmcGetstat;
    o.chstat = vmcChstat;
    o.rename = vmcRename;
    o.chdir = vmcNoChdir;
    o.sync = vmcNoSync;
    o.mount = vmcMount;
    o.umount = vmcUmount;
    o.lseek64 = vmcNoLseek64;
    o.devctl = vmcDevctl;
    o.symlink = vmcNoSymlink;
    o.readlink = vmcNoReadlink;
    o.ioctl2 = vmcNoIoctl2;
    return o;
}

// Filled by a call during static initialisation, so the slots are empty until that has run; device
// below needs only its address.
iop_device_ops_t ops = makeOps();

}  // namespace

// The order of the tests decides the error: a bad unit or unready device first, then no image,
// then no accepted format. u may be used only when the result is 0.
int unitOf(iop_file_t *f, Unit *&u)
{
    if (!validUnit(f)) return R_FAIL;
    u = &units[f->unit];
    if (u->fd < 0) return R_NO_IMAGE;
    if (!u->formatted) return R_UNFORMATTED;
    return 0;
}

// Flushes even after a failure, since table entries may already have changed. The first error
// wins: r = -28 with a flush result of -5 gives -28, while a positive r, such as a free-space
// figure, survives only a successful flush.
int finish(Unit &u, int r)
{
    int f = fatFlush(u);
    return r < 0 ? r : (f < 0 ? f : r);
}

iop_device_t device = {"vmc", IOP_DT_FS | IOP_DT_FSEXT, 1, "Virtual Memory Card s_Vmc_Driver", &ops};

}  // namespace vmc
