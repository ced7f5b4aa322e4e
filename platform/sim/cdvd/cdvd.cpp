// The simulated disc drive. The tray holds an ISO 9660 image (libiso9660
// reads its file system) and the disc type code the drive reports; sector
// reads serve the image's 2048-byte sectors straight from the host file, so
// a disc whose file system is damaged still answers raw reads.
#include "cdvd/cdvd.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/host_fs.h"
#include "ee/libcdvd.h"
#include "iop/iomanX.h"

namespace {

// A file or folder as the callers see it, copied out of the library's listing so that it stays
// valid after that list is freed. The exact image name, with its version, travels beside it in
// listFolder's pairs.
struct Entry {
    std::string name;  // as the disc file system shows it, without ";1"
    bool folder = false;
    uint32_t lsn = 0;
    uint32_t size = 0;
    struct tm tm {};
};

// Three disc states follow from the fields: iso empty is an empty tray; iso set with fs null is a
// disc that answers raw reads but opens no files; both handles set is a disc with a working file
// system.
struct Tray {
    bool ready = false;   // the console folder's disc was looked at
    std::string iso;      // host path of the image; "" for an empty tray
    int type = 0;
    iso9660_t *fs = nullptr;  // nullptr when the file system does not open
    FILE *raw = nullptr;
};

// Guards tray and its file position. The helpers (ensureTray, loadImage, findEntry, readSectors)
// do not lock; whoever calls them must hold this.
std::recursive_mutex trayLock;
Tray tray;
// Outcome of the last client read: 0, or 0x32 after a short one. sceCdStop and a reset clear it.
int lastError = 0;
int stopCount = 0;

// Nulling both handles makes a second call harmless. iso and type keep their old values, so the
// caller has to replace them.
void closeImage()
{
    if (tray.fs)
        iso9660_close(tray.fs);
    if (tray.raw)
        std::fclose(tray.raw);
    tray.fs = nullptr;
    tray.raw = nullptr;
}

// Takes the number at the start of the file's first line. Base 0 accepts "0x12" and "18" alike,
// while a leading zero means octal. A missing file, an empty line, text without a number or a
// value outside 0..255 falls back to a PS2 DVD.
int readTypeFile(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return SCECdPS2DVD;
    char *end = nullptr;
    long v = std::strtol(line.c_str(), &end, 0);
    if (end == line.c_str() || v < 0 || v > 0xFF)
        return SCECdPS2DVD;
    return (int)v;
}

// The library's warnings are diagnostics: standard error, never the
// standard output the hand-over records go to.
void cdioLog(cdio_log_level_t level, const char *message)
{
    if (level >= CDIO_LOG_WARN)
        std::fprintf(stderr, "velmorant: disc image: %s\n", message);
}

// ISO 9660 stores these numbers twice, little-endian first, so the first four bytes are enough: 00
// 08 00 00 gives 2048. The top byte is widened before its shift because a value of 0x80 or more
// would not fit a signed int.
uint32_t isoLe32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Walks every directory of the image with checks of our own before the
// library sees it: each directory within the image, each record within its
// sector and its directory. "" when sound, else what is wrong.
std::string checkIsoImage(FILE *raw)
{
    if (!raw || std::fseek(raw, 0, SEEK_END) != 0)
        return "cannot be read";
    const long end = std::ftell(raw);
    if (end < 0)
        return "cannot be read";
    const uint64_t imageSize = uint64_t(end);
    // Tests the range before seeking, since fseek past the end of a file succeeds. The 64-bit
    // offset keeps a 32-bit sector number times 2048 from wrapping.
    auto readAt = [&](uint64_t off, void *buf, size_t n) {
        return off + n <= imageSize && std::fseek(raw, long(off), SEEK_SET) == 0 && std::fread(buf, 1, n, raw) == n;
    };
    uint8_t pvd[2048];
    if (!readAt(16 * 2048, pvd, sizeof pvd) || pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0)
        return "has no primary volume descriptor";
    // The root folder's record is embedded at byte 156. A record has 33 fixed bytes and at least
    // one name byte, hence the minimum of 34.
    if (pvd[156] < 34)
        return "has a primary volume descriptor that cannot be read";
    // Folders still to check, as (first sector, size in bytes). The list grows while the loop
    // walks it, so indexes are used rather than iterators.
    std::vector<std::pair<uint32_t, uint32_t>> queue = {{isoLe32(pvd + 156 + 2), isoLe32(pvd + 156 + 10)}};
    // A folder is read with the size of the record that names it, so each
    // extent is checked once for every size it is named with.
    std::set<std::pair<uint32_t, uint32_t>> seen = {queue[0]};
    std::vector<uint8_t> dir;
    for (size_t next = 0; next < queue.size(); next++) {
        // Bounds the work on an image that names a huge number of different extents; seen already
        // stops plain cycles.
        if (next >= 65536)
            return "has too many folders";
        auto [extent, size] = queue[next];
        if (uint64_t(extent) * 2048 + size > imageSize)
            return "has a folder that runs past the end of the image";
        dir.resize(size);
        if (size && !readAt(uint64_t(extent) * 2048, dir.data(), size))
            return "has a folder that cannot be read";
        for (size_t p = 0; p < size;) {
            // Records do not cross a sector boundary, so each is held to the end of its own sector
            // or of the folder: p = 2100 in a 4096-byte folder gives 4096.
            size_t sectorEnd = std::min<size_t>((p / 2048 + 1) * 2048, size);
            uint8_t len = dir[p];
            // A zero length marks the unused tail of a sector; the next record, if there is one,
            // starts at the next boundary.
            if (len == 0) {
                p = sectorEnd;
                continue;
            }
            // The order of the tests matters: the name length at p + 32 may be read after the
            // record is known to have 34 bytes inside the sector. The last test keeps the name
            // within the record.
            if (len < 34 || p + len > sectorEnd || 33u + dir[p + 32] > len)
                return "has a folder record that runs past its sector";
            uint32_t childExtent = isoLe32(&dir[p + 2]), childSize = isoLe32(&dir[p + 10]);
            bool self = dir[p + 32] == 1 && dir[p + 33] <= 1;  // "." and ".."
            // Bit 2 of byte 25 marks a folder. A child is queued the first time its extent and
            // size appear. A "." or ".." record is queued just when it runs past the image, so
            // that the range check at the top of the loop then rejects the disc; otherwise it is
            // skipped.
            if ((dir[p + 25] & 2) && (self ? uint64_t(childExtent) * 2048 + childSize > imageSize
                                           : seen.insert({childExtent, childSize}).second))
                queue.push_back({childExtent, childSize});
            p += len;
        }
    }
    return "";
}

// Replaces whatever is in the tray. An empty iso leaves an empty tray and ignores type. An image
// that cannot be opened still counts as a disc: iso stays set, and reads then fail with an error
// code.
void loadImage(const std::string &iso, int type)
{
    // A static initialiser installs the log handler once, ahead of the first iso9660_open.
    static const bool logged = (cdio_log_set_handler(cdioLog), true);
    (void)logged;
    closeImage();
    tray.iso = iso;
    tray.type = iso.empty() ? SCECdNODISC : type;
    if (iso.empty())
        return;
    tray.raw = std::fopen(iso.c_str(), "rb");
    // The library gets to open the image after this check has passed; raw stays open either way.
    std::string damage = checkIsoImage(tray.raw);
    if (damage.empty())
        tray.fs = iso9660_open(iso.c_str());
    else
        std::fprintf(stderr, "velmorant: the disc image %s %s; its files cannot be read\n", iso.c_str(),
                     damage.c_str());
}

// The type file sits beside the image: "/d/GAME.iso" gives "/d/GAME.type".
std::string typeFileFor(const std::string &iso)
{
    std::filesystem::path p(iso);
    p.replace_extension(".type");
    return p.string();
}

// The console folder's own disc, looked at on first use after a reset.
void ensureTray()
{
    if (tray.ready)
        return;
    // Set before the search so that an empty tray is remembered too, and the folder is not
    // searched again until a reset.
    tray.ready = true;
    std::string iso;
    if (!sim::consoleDir().empty()) {
        std::string p = sim::consolePath("disc.iso");
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec))
            iso = p;
    }
    loadImage(iso, iso.empty() ? 0 : readTypeFile(sim::consolePath("disc.type")));
}

// ---- the disc's file system --------------------------------------------

std::string plainName(const char *isoName)
{
    // Drops the version and then the dot that ISO names without an extension keep: "README.;1"
    // becomes "README".
    std::string n(isoName);
    size_t semi = n.find(';');
    if (semi != std::string::npos)
        n.erase(semi);
    if (!n.empty() && n.back() == '.')
        n.pop_back();
    return n;
}

// Compares without regard to case. The casts are needed because toupper is undefined for negative
// char values.
bool sameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i]))
            return false;
    return true;
}

// Splits at either slash and drops empty parts, so "\\A\\B.ELF;1" gives "A", "B.ELF", and both ""
// and "/" give no parts, which findEntry takes as the root.
std::vector<std::string> splitPath(const char *path)
{
    std::vector<std::string> parts;
    std::string cur;
    for (const char *p = path; *p; p++) {
        if (*p == '/' || *p == '\\') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    for (auto &s : parts) {
        size_t semi = s.find(';');
        if (semi != std::string::npos)
            s.erase(semi);
    }
    return parts;
}

// Lists the folder at the exact image path isoDir ("/" or "/A/B").
bool listFolder(const std::string &isoDir, std::vector<std::pair<std::string, Entry>> &out)
{
    out.clear();
    if (!tray.fs)
        return false;
    CdioList_t *list = iso9660_ifs_readdir(tray.fs, isoDir.c_str());
    if (!list)
        return false;
    CdioListNode_t *node;
    _CDIO_LIST_FOREACH (node, list) {
        auto *st = (iso9660_stat_t *)_cdio_list_node_data(node);
        if (!st || std::strcmp(st->filename, ".") == 0 || std::strcmp(st->filename, "..") == 0)
            continue;
        Entry e;
        e.name = plainName(st->filename);
        e.folder = st->type == iso9660_stat_s::_STAT_DIR;
        e.lsn = (uint32_t)st->lsn;
        e.size = st->size;
        e.tm = st->tm;
        // The exact name goes along because the library needs it to list a subfolder; the plain
        // name in Entry is for matching and display.
        out.emplace_back(std::string(st->filename), e);
    }
    iso9660_filelist_free(list);
    return true;
}

// Finds a path of the disc ("\\A\\B.ELF;1", "/A/B.ELF", "A"): 0 found,
// -2 missing, -19 no readable disc. The root is a folder.
int findEntry(const char *path, Entry &found, std::string *exactPath = nullptr)
{
    ensureTray();
    if (!tray.fs)
        return -19;
    std::vector<std::string> parts = splitPath(path);
    std::string dir = "/";
    Entry cur;
    // The root has no entry of its own, so it is made up here with no sector, size or date.
    cur.folder = true;
    std::vector<std::pair<std::string, Entry>> items;
    for (const auto &part : parts) {
        // A file in the middle of a path gives -2, just like a missing name.
        if (!cur.folder || !listFolder(dir, items))
            return -2;
        bool hit = false;
        for (const auto &it : items) {
            if (sameName(it.second.name, part)) {
                // Builds the path from the image's own spelling, not the caller's: "a/b.elf"
                // becomes "/A" and then "/A/B.ELF;1".
                dir = (dir == "/" ? "/" : dir + "/") + it.first;
                cur = it.second;
                hit = true;
                break;
            }
        }
        if (!hit)
            return -2;
    }
    found = cur;
    if (exactPath)
        *exactPath = dir;
    return 0;
}

// Reads count 2048-byte sectors from the image file; false on a short read
// (the rest of buf is zero).
bool readSectors(uint32_t lsn, uint32_t count, uint8_t *buf)
{
    // Widening count first keeps the product from overflowing 32 bits. The buffer is cleared up
    // front so that each failure path leaves zeros where no data came.
    size_t want = (size_t)count * CD_SECTOR_SIZE;
    std::memset(buf, 0, want);
    if (!tray.raw)
        return false;
    if (std::fseek(tray.raw, (long)lsn * CD_SECTOR_SIZE, SEEK_SET) != 0)
        return false;
    return std::fread(buf, 1, want, tray.raw) == want;
}

void fillStat(iox_stat_t *st, const Entry &e)
{
    std::memset(st, 0, sizeof *st);
    // Read-only permissions: 0x0049 is octal 0111 and 0x0124 is octal 0444.
    st->mode = e.folder ? (FIO_S_IFDIR | 0x0049) : (FIO_S_IFREG | 0x0124);
    st->size = e.folder ? 0 : e.size;
    sim::hostfs::packConsoleDate(e.tm, st->ctime);
    sim::hostfs::packConsoleDate(e.tm, st->atime);
    sim::hostfs::packConsoleDate(e.tm, st->mtime);
}

// ---- the IOP device ------------------------------------------------------

struct OpenFile {
    // A copy of the entry and a position, with no handle on the image; devRead goes through the
    // tray's current one.
    Entry entry;
    uint32_t pos = 0;
};

struct OpenFolder {
    std::vector<Entry> entries;
    size_t next = 0;
};

int devInit(iop_device_t *) { return 0; }

int devOpen(iop_file_t *f, const char *name, int flags, int)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    // FIO_O_RDWR contains the FIO_O_WRONLY bit, so the first test refuses both. This comes before
    // the disc lookup, so a write open gives -30 even with an empty tray.
    if ((flags & FIO_O_WRONLY) || (flags & (FIO_O_CREAT | FIO_O_TRUNC | FIO_O_APPEND)))
        return -30;  // read-only medium
    Entry e;
    int r = findEntry(name, e);
    if (r < 0)
        return r;
    if (e.folder)
        return -21;
    // Owned by the open file and freed in devClose.
    f->privdata = new OpenFile{e, 0};
    return 0;
}

int devClose(iop_file_t *f)
{
    delete (OpenFile *)f->privdata;
    f->privdata = nullptr;
    return 0;
}

int devRead(iop_file_t *f, void *buf, int size)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    auto *of = (OpenFile *)f->privdata;
    if (!of || size < 0)
        return -9;
    if (!tray.raw)
        return -5;
    // A seek may leave pos past the end; the test then gives 0 instead of a wrapped difference.
    // With size 3000 and pos 2048, a request for 4096 bytes is cut to 952.
    uint32_t left = of->pos < of->entry.size ? of->entry.size - of->pos : 0;
    uint32_t n = (uint32_t)size < left ? (uint32_t)size : left;
    if (n == 0)
        return 0;
    // Seeks on each read because all open files and the raw sector reads share one FILE and its
    // position.
    long off = (long)of->entry.lsn * CD_SECTOR_SIZE + (long)of->pos;
    if (std::fseek(tray.raw, off, SEEK_SET) != 0)
        return -5;
    size_t got = std::fread(buf, 1, n, tray.raw);
    if (got == 0)
        return -5;  // the image ends before the file does
    of->pos += (uint32_t)got;
    return (int)got;
}

int devWrite(iop_file_t *, void *, int) { return -30; }

int devLseek(iop_file_t *f, int offset, int whence)
{
    auto *of = (OpenFile *)f->privdata;
    if (!of)
        return -9;
    // 0 counts from the start, 1 from the current position, any other value from the end: offset
    // -1000 from the end of a 3000-byte file gives 2000. Positions past the end are accepted and
    // read as end of file.
    long base = whence == 0 ? 0 : whence == 1 ? (long)of->pos : (long)of->entry.size;
    long p = base + offset;
    if (p < 0)
        return -22;
    of->pos = (uint32_t)p;
    return (int)p;
}

s64 devLseek64(iop_file_t *f, s64 offset, int whence) { return devLseek(f, (int)offset, whence); }

int devIoctl(iop_file_t *, int, void *) { return -48; }
int devRemove(iop_file_t *, const char *) { return -30; }
int devMkdir(iop_file_t *, const char *, int) { return -30; }
int devRmdir(iop_file_t *, const char *) { return -30; }
int devRename(iop_file_t *, const char *, const char *) { return -30; }
int devChstat(iop_file_t *, const char *, iox_stat_t *, unsigned int) { return -30; }
int devDevctl(iop_file_t *, const char *, int, void *, unsigned int, void *, unsigned int) { return -48; }

int devDopen(iop_file_t *f, const char *path)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    Entry e;
    std::string exact;
    int r = findEntry(path, e, &exact);
    if (r < 0)
        return r;
    if (!e.folder)
        return -20;
    std::vector<std::pair<std::string, Entry>> items;
    if (!listFolder(exact, items))
        return -5;
    // The folder is copied whole at open time, so devDread needs neither the image nor the lock.
    // devDclose frees it.
    auto *of = new OpenFolder;
    for (auto &it : items)
        of->entries.push_back(it.second);
    f->privdata = of;
    return 0;
}

int devDclose(iop_file_t *f)
{
    delete (OpenFolder *)f->privdata;
    f->privdata = nullptr;
    return 0;
}

// Hands out one entry per call: 1 with a record, 0 at the end, -9 when no folder is open.
int devDread(iop_file_t *f, iox_dirent_t *d)
{
    auto *of = (OpenFolder *)f->privdata;
    if (!of)
        return -9;
    if (of->next >= of->entries.size())
        return 0;
    const Entry &e = of->entries[of->next++];
    std::memset(d, 0, sizeof *d);
    fillStat(&d->stat, e);
    std::snprintf(d->name, sizeof d->name, "%s", e.name.c_str());
    return 1;
}

int devGetstat(iop_file_t *, const char *name, iox_stat_t *st)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    Entry e;
    int r = findEntry(name, e);
    if (r < 0)
        return r;
    fillStat(st, e);
    return 0;
}

// Slots not set here stay null. This table and the two devices must stay above hooked, whose
// initialiser registers a device during start-up and relies on them being built in file order.
iop_device_ops_t discOps = [] {
    iop_device_ops_t o{};
    o.init = devInit;
    o.deinit = devInit;
    o.open = devOpen;
    o.close = devClose;
    o.read = devRead;
    o.write = devWrite;
    o.lseek = devLseek;
    o.ioctl = devIoctl;
    o.remove = devRemove;
    o.mkdir = devMkdir;
    o.rmdir = devRmdir;
    o.dopen = devDopen;
    o.dclose = devDclose;
    o.dread = devDread;
    o.getstat = devGetstat;
    o.chstat = devChstat;
    o.rename = devRename;
    o.lseek64 = devLseek64;
    o.devctl = devDevctl;
    return o;
}();

// Both names share one set of operations and so show the same disc.
iop_device_t cdromDevice = {"cdrom", IOP_DT_FS, 1, "CD/DVD drive", &discOps};
iop_device_t cdfsDevice = {"cdfs", IOP_DT_FS | IOP_DT_FSEXT, 1, "CD file system", &discOps};

void registerHooks()
{
    sim::setDiscHandler([](const std::string &iso) { sim::cdvdInsertDisc(iso); });
}

// Stand-in module of the CD file-system driver, started by the launcher's
// carried image "SIMMOD:cdfs".
const bool hooked = [] {
    registerHooks();
    sim::cdvdRegisterCdrom();  // the drive's own device is there from power-on
    sim::registerBuiltinModule("cdfs", [](int, const char *) {
        sim::cdvdRegisterCdfs();
        return 0;
    });
    sim::onReset([] {
        std::lock_guard<std::recursive_mutex> g(trayLock);
        // Must come before the assignment, which would otherwise drop the open handles without
        // closing them. The fresh Tray has ready false, so the next use looks in the console
        // folder again.
        closeImage();
        tray = Tray{};
        lastError = 0;
        stopCount = 0;
        registerHooks();
        sim::cdvdRegisterCdrom();
    });
    // The drive's device comes back with the boot ROM after an IOP reset.
    sim::onIopReset([] { sim::cdvdRegisterCdrom(); });
    sim::registerCarriedState(
        "cdvd",
        [] {
            std::lock_guard<std::recursive_mutex> g(trayLock);
            // Settles which disc is in the tray before it is written out, as nothing may have
            // asked for it yet.
            ensureTray();
            return std::to_string(tray.type) + " " + tray.iso;
        },
        [](const std::string &s) {
            std::lock_guard<std::recursive_mutex> g(trayLock);
            // The text is the type in decimal, a space and the path, such as "20 /d/disc.iso" for
            // a PS2 DVD. Cutting at the first space leaves spaces in the path intact. Text without
            // a space changes nothing.
            size_t sp = s.find(' ');
            if (sp == std::string::npos)
                return;
            tray.ready = true;
            loadImage(s.substr(sp + 1), std::atoi(s.substr(0, sp).c_str()));
        });
    return true;
}();

// Packs the two lowest decimal digits, one per half byte: 59 becomes 0x59.
uint8_t bcd(int v) { return (uint8_t)(((v / 10) % 10) << 4 | (v % 10)); }

}  // namespace

namespace sim {

void cdvdInsertDisc(const std::string &isoPath)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    // Keeps ensureTray from replacing this choice with the console folder's disc. It holds for an
    // empty path as well, which empties the tray.
    tray.ready = true;
    loadImage(isoPath, isoPath.empty() ? 0 : readTypeFile(typeFileFor(isoPath)));
}

std::string cdvdDiscPath()
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    ensureTray();
    return tray.iso;
}

void cdvdRegisterCdrom()
{
    registerHooks();
    AddDrv(&cdromDevice);  // already there after an earlier start
}

void cdvdRegisterCdfs()
{
    cdvdRegisterCdrom();
    AddDrv(&cdfsDevice);
}

int cdvdStopCount() { return stopCount; }

}  // namespace sim

// ---- the EE client ----------------------------------------------------------

int sceCdInit(int)
{
    (void)hooked;
    sim::cdvdRegisterCdrom();
    return 1;
}

int sceCdGetDiskType(void)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    ensureTray();
    return tray.iso.empty() ? SCECdNODISC : tray.type;
}

int sceCdDiskReady(int)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    ensureTray();
    return tray.iso.empty() ? 6 : 2;
}

int sceCdStop(void)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    stopCount++;
    lastError = 0;
    return 1;
}

// Reads finish inside sceCdRead and sceCdReadDVDV, so there is no running command to wait for.
int sceCdSync(int) { return 0; }

int sceCdGetError(void) { return lastError; }

// A result of 1 means the read was started, not that it worked: a short read also gives 1 and
// shows up in sceCdGetError. A refusal with 0 leaves the earlier error code in place.
int sceCdRead(u32 lsn, u32 count, void *buf, sceCdRMode *)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    ensureTray();
    if (tray.iso.empty() || !buf)
        return 0;
    lastError = readSectors(lsn, count, (uint8_t *)buf) ? 0 : 0x32;
    return 1;
}

int sceCdReadDVDV(u32 lsn, u32 count, void *buf, sceCdRMode *)
{
    std::lock_guard<std::recursive_mutex> g(trayLock);
    ensureTray();
    if (tray.iso.empty() || !buf)
        return 0;
    // One bad sector marks the whole read as failed, but the loop goes on so that the others are
    // still delivered.
    bool ok = true;
    std::vector<uint8_t> user(CD_SECTOR_SIZE);
    for (u32 i = 0; i < count; i++) {
        uint8_t *out = (uint8_t *)buf + (size_t)i * CD_DVDV_SECTOR_SIZE;
        std::memset(out, 0, CD_DVDV_SECTOR_SIZE);
        // Stored high byte first in header bytes 1 to 3: sector 16 gives 0x030010, so 03 00 10.
        uint32_t id = 0x030000 + lsn + i;  // sector number in the header
        out[1] = (uint8_t)(id >> 16);
        out[2] = (uint8_t)(id >> 8);
        out[3] = (uint8_t)id;
        if (!readSectors(lsn + i, 1, user.data()))
            ok = false;
        // The user data follows the 12 header bytes; the last 4 of the 2064 keep the zeros from
        // the memset.
        std::memcpy(out + 12, user.data(), CD_SECTOR_SIZE);
    }
    lastError = ok ? 0 : 0x32;
    return 1;
}

int sceCdReadClock(sceCdCLOCK *clock)
{
    if (!clock)
        return 0;
    // Adding nine hours and then converting as UTC makes the result independent of the host's time
    // zone: 20:30 UTC reads as 05:30 the next day.
    std::time_t now = std::time(nullptr) + 9 * 3600;  // the console keeps Japan time
    struct tm tm;
    gmtime_r(&now, &tm);
    clock->stat = 0;
    clock->second = bcd(tm.tm_sec);
    clock->minute = bcd(tm.tm_min);
    clock->hour = bcd(tm.tm_hour);
    clock->pad = 0;
    clock->day = bcd(tm.tm_mday);
    clock->month = bcd(tm.tm_mon + 1);
    // tm_year counts from 1900 and the record from 2000: 2024 is 124, then 24, stored as 0x24.
    clock->year = bcd(tm.tm_year - 100);
    return 1;
}
