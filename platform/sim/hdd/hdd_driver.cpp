// The DEV9, ATA and APA drivers: the "dev9x" and "hdd" devices and the HDD
// utility library over the disk image.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "ee/libhdd.h"
#include "hdd/apa.h"
#include "hdd/hdd_sim.h"
#include "hdd/old_folders.h"
#include "iop/atad.h"
#include "iop/iomanX.h"

namespace sim::hdd {

namespace {

// Which driver modules have started since the last console or IOP reset. The start functions form
// a chain, dev9, atad, hdd, pfs, and each one after the first refuses to start while the flag
// before its own is clear. dev9Off stands apart: it records the switch-off request and leaves dev9
// set.
struct DriverState {
    bool dev9 = false, atad = false, hdd = false, pfs = false, dev9Off = false;
};
DriverState &state()
{
    static DriverState s;
    return s;
}

// Reduces a device path to a bare partition name. Null becomes "" and all leading slashes go, so
// "//__common" gives "__common" and "/" gives "", which hddDopen takes as the device's root.
std::string partitionArg(const char *name)
{
    std::string s = name ? name : "";
    while (!s.empty() && s[0] == '/')
        s.erase(0, 1);
    return s;
}

// Size and start are passed on in sectors, not bytes. A sub-partition reports no subs of its own,
// and both times come from the creation stamp.
void fillStat(const Entry &e, iox_stat_t *st)
{
    std::memset(st, 0, sizeof *st);
    st->mode = e.header.type;
    st->attr = e.header.flags;
    st->size = e.header.length;
    st->private_0 = e.isSub() ? 0 : e.header.nsub;
    st->private_5 = e.header.start;
    std::memcpy(st->ctime, &e.header.created, 8);
    std::memcpy(st->mtime, &e.header.created, 8);
}

// ---- "hdd" ------------------------------------------------------------------

struct HddDir {
    // The table as it was at hddDopen, so later changes do not disturb a listing under way. owners
    // runs parallel to entries; a negative owner means the entry is listed as itself.
    std::vector<Entry> entries;
    std::vector<int> owners;  // mainsOfSubs(entries)
    size_t next = 0;
};

struct HddFile {
    Entry main;
    std::vector<Entry> subs;
    uint32_t pos = 0;  // byte offset in the attribute area
    bool write = false;
};

// The attribute area a partition's file I/O reaches: sectors 8 to 0x1FFF.
constexpr uint32_t kAttrFirst = 8, kAttrEnd = 0x2000;

int hddInit(iop_device_t *) { return 0; }

int hddDopen(iop_file_t *f, const char *path)
{
    // Partitions are not folders on this device, so only its root can be listed.
    if (!partitionArg(path).empty())
        return -20;
    auto *d = new HddDir;
    int r = readTable(d->entries);
    // privdata is set only after the table was read, so a failed open must free the handle here;
    // after a good one hddDclose owns that job.
    if (r < 0) {
        delete d;
        return r;
    }
    d->owners = mainsOfSubs(d->entries);
    f->privdata = d;
    return 0;
}

int hddDread(iop_file_t *f, iox_dirent_t *de)
{
    auto *d = static_cast<HddDir *>(f->privdata);
    // 0 ends the listing, 1 means one entry was filled in.
    if (!d || d->next >= d->entries.size())
        return 0;
    size_t at = d->next++;
    const Entry &e = d->entries[at];
    std::memset(de, 0, sizeof *de);
    fillStat(e, &de->stat);
    // A sub-partition is listed under its main partition's name and type:
    // readers add up the entries of one name, and other tools may leave a
    // sub's own id empty or different.
    const Entry *owner = d->owners[at] >= 0 ? &d->entries[(size_t)d->owners[at]] : nullptr;
    if (owner)
        de->stat.mode = owner->header.type;
    std::snprintf(de->name, sizeof de->name, "%s", (owner ? *owner : e).name().c_str());
    return 1;
}

int hddDclose(iop_file_t *f)
{
    delete static_cast<HddDir *>(f->privdata);
    f->privdata = nullptr;
    return 0;
}

int hddGetstat(iop_file_t *, const char *name, iox_stat_t *st)
{
    Entry main;
    int r = findPartition(partitionArg(name), main, nullptr);
    if (r < 0)
        return r;
    fillStat(main, st);
    return 0;
}

int hddOpen(iop_file_t *f, const char *name, int flags, int)
{
    std::string n = partitionArg(name);
    n = n.substr(0, n.find(','));  // "name,password,..." forms
    auto *h = new HddFile;
    int r = findPartition(n, h->main, &h->subs);
    if (r < 0) {
        delete h;
        return r;
    }
    // A read-and-write open carries the write bit too, so testing this one bit covers both modes.
    h->write = (flags & FIO_O_WRONLY) != 0;
    f->privdata = h;
    return 0;
}

int hddClose(iop_file_t *f)
{
    delete static_cast<HddFile *>(f->privdata);
    f->privdata = nullptr;
    return 0;
}

// Shared body of hddRead and hddWrite. It goes sector by sector from pos and stops at the end of
// the attribute area, so a request that crosses the end gets a short count and one that starts
// there gets 0.
int hddTransfer(iop_file_t *f, void *buf, int size, bool write)
{
    auto *h = static_cast<HddFile *>(f->privdata);
    if (!h || size < 0 || (write && !h->write))
        return -9;
    uint32_t areaBytes = (kAttrEnd - kAttrFirst) * kSectorSize;
    int done = 0;
    uint8_t sector[kSectorSize];
    while (done < size && h->pos < areaBytes) {
        // With 512-byte sectors, pos 1000 lands in sector start + 8 + 1 at offset 488, so this
        // round moves at most 24 bytes and the next starts on a sector boundary.
        uint32_t lba = h->main.header.start + kAttrFirst + h->pos / kSectorSize;
        uint32_t off = h->pos % kSectorSize;
        int n = std::min<int>(size - done, (int)(kSectorSize - off));
        // A write reads the sector first as well, so that the bytes around the changed part
        // survive. After a failure the bytes already moved are reported, and -5 is returned only
        // when there are none.
        if (readSectors(lba, 1, sector) < 0)
            return done ? done : -5;
        if (write) {
            std::memcpy(sector + off, (uint8_t *)buf + done, n);
            if (writeSectors(lba, 1, sector) < 0)
                return done ? done : -5;
        } else {
            std::memcpy((uint8_t *)buf + done, sector + off, n);
        }
        done += n;
        h->pos += n;
    }
    return done;
}

int hddRead(iop_file_t *f, void *buf, int size) { return hddTransfer(f, buf, size, false); }
int hddWrite(iop_file_t *f, void *buf, int size) { return hddTransfer(f, buf, size, true); }

int hddLseek(iop_file_t *f, int offset, int whence)
{
    auto *h = static_cast<HddFile *>(f->privdata);
    if (!h)
        return -9;
    // Any whence other than 0 and 1 counts from the end of the attribute area, not of the
    // partition: with 512-byte sectors that is 8184 * 512 = 4190208. A position past the end is
    // accepted, and transfers there move nothing.
    long long base = whence == 0 ? 0 : whence == 1 ? h->pos : (long long)(kAttrEnd - kAttrFirst) * kSectorSize;
    long long p = base + offset;
    if (p < 0)
        return -22;
    h->pos = (uint32_t)p;
    return (int)h->pos;
}

int hddIoctl2(iop_file_t *f, int cmd, void *arg, unsigned int argLen, void *, unsigned int)
{
    auto *h = static_cast<HddFile *>(f->privdata);
    if (!h)
        return -9;
    if (cmd != 0x6833 || !arg || argLen < 4)
        return -22;
    uint32_t index;
    std::memcpy(&index, arg, 4);
    // Index 0 asks for the main partition's length, 1 to nsub for that sub's, which sits at
    // subs[index - 1]. All lengths are in sectors.
    if (index == 0)
        return (int)h->main.header.length;
    // nsub comes from the disk, so the index is also held to the size of the subs array.
    if (index > h->main.header.nsub || index > (uint32_t)kMaxSubPartitions)
        return -22;
    return (int)h->main.header.subs[index - 1].length;
}

int hddRemove(iop_file_t *, const char *name) { return removePartition(partitionArg(name)); }

int hddRename(iop_file_t *, const char *from, const char *to)
{
    return renamePartition(partitionArg(from), partitionArg(to));
}

int hddDevctl(iop_file_t *, const char *, int cmd, void *arg, unsigned int argLen, void *buf,
              unsigned int bufLen)
{
    switch (cmd) {
    case 0x4802:
        return (int)(uint32_t)std::min<uint64_t>(diskSectors(), 0xFFFFFFFFu);
    case 0x4807: {
        std::vector<Entry> table;
        return readTable(table) == 0 ? 0 : -5;
    }
    case 0x6836:
    case 0x6837: {
        // Both raw transfers start their argument with the first sector and the count, four bytes
        // each. They are copied out because arg need not be aligned.
        if (!arg || argLen < 8)
            return -22;
        uint32_t lba, count;
        std::memcpy(&lba, arg, 4);
        std::memcpy(&count, (uint8_t *)arg + 4, 4);
        if (count == 0 || count > 256)
            return -22;
        uint64_t bytes = (uint64_t)count * kSectorSize;
        if (cmd == 0x6836) {
            if (!buf || bufLen < bytes)
                return -22;
            return readSectors(lba, count, buf);
        }
        // The data to write follows the eight header bytes in the same argument: two 512-byte
        // sectors need an argLen of at least 1032.
        if (argLen < 8 + bytes)
            return -22;
        return writeSectors(lba, count, (uint8_t *)arg + 8);
    }
    default:
        return -22;
    }
}

iop_device_ops_t &hddOps()
{
    // Filled on the first call and kept for the program's life, since the device keeps a pointer
    // to it. Operations not set here stay null.
    static iop_device_ops_t ops = [] {
        iop_device_ops_t o{};
        o.init = hddInit;
        o.deinit = hddInit;
        o.open = hddOpen;
        o.close = hddClose;
        o.read = hddRead;
        o.write = hddWrite;
        o.lseek = hddLseek;
        o.remove = hddRemove;
        o.dopen = hddDopen;
        o.dclose = hddDclose;
        o.dread = hddDread;
        o.getstat = hddGetstat;
        o.rename = hddRename;
        o.devctl = hddDevctl;
        o.ioctl2 = hddIoctl2;
        return o;
    }();
    return ops;
}

// ---- "dev9x" ------------------------------------------------------------------

int dev9Devctl(iop_file_t *, const char *, int cmd, void *, unsigned int, void *, unsigned int)
{
    if (cmd != 0x4402)
        return -22;
    // Only the request is noted; the driver flags stay as they are until a reset.
    state().dev9Off = true;
    return 0;
}

iop_device_ops_t &dev9Ops()
{
    static iop_device_ops_t ops = [] {
        iop_device_ops_t o{};
        o.init = hddInit;
        o.deinit = hddInit;
        o.devctl = dev9Devctl;
        return o;
    }();
    return ops;
}

iop_device_t hddDevice{"hdd", IOP_DT_BLOCK | IOP_DT_FSEXT, 1, "HDD Driver", nullptr};
iop_device_t dev9Device{"dev9x", IOP_DT_BLOCK | IOP_DT_FSEXT, 1, "DEV9", nullptr};

int startDev9(int, const char *)
{
    dev9Device.ops = &dev9Ops();
    AddDrv(&dev9Device);
    state().dev9 = true;
    return 0;
}

int startAtad(int, const char *)
{
    // A result of 1 tells the loader that the module did not stay, here because the driver it
    // builds on is not running.
    if (!state().dev9)
        return 1;
    state().atad = true;
    return 0;
}

int startHdd(int, const char *)
{
    if (!state().atad)
        return 1;
    // A console from before the files moved into the image: move them now,
    // before anything lists or mounts a partition.
    moveOldPartitionFolders();
    hddDevice.ops = &hddOps();
    AddDrv(&hddDevice);
    state().hdd = true;
    return 0;
}

int startPfs(int, const char *)
{
    if (!state().hdd)
        return 1;
    registerPfsDevice();
    state().pfs = true;
    return 0;
}

// Exists for its initialiser, which runs before main and makes the four modules known by name.
// Both kinds of reset clear the flags, so the chain must be started again from dev9.
const bool registered = [] {
    registerBuiltinModule("dev9", startDev9);
    registerBuiltinModule("atad", startAtad);
    registerBuiltinModule("hdd_driver", startHdd);
    registerBuiltinModule("pfs_driver", startPfs);
    onReset([] { state() = DriverState{}; });
    onIopReset([] { state() = DriverState{}; });
    return true;
}();

}  // namespace

bool dev9Loaded() { return state().dev9; }
bool atadLoaded() { return state().atad; }
bool hddDriverLoaded() { return state().hdd; }
bool pfsDriverLoaded() { return state().pfs; }
bool dev9SwitchedOff() { return state().dev9Off; }

}  // namespace sim::hdd

// ---- the ATA driver (IOP), over the same image -------------------------------------

ata_devinfo_t *ata_get_devinfo(int device)
{
    if (!sim::hdd::atadLoaded() || device < 0 || device > 1)
        return nullptr;
    // The caller gets a pointer to static storage that the next call for the same unit fills anew.
    // Without an image the entry is all zero, so exists is 0 though the pointer is not null.
    static ata_devinfo_t info[2];
    ata_devinfo_t &d = info[device];
    d = ata_devinfo_t{};
    // Unit 1 is the slave, which the console never has.
    if (device == 0 && sim::hdd::imagePresent()) {
        d.exists = 1;
        // Clamped, not cut off: an image of 2^32 + 8 sectors would otherwise be reported as 8.
        d.total_sectors = (unsigned)std::min<uint64_t>(sim::hdd::diskSectors(), 0xFFFFFFFFu);
    }
    return &d;
}

int ata_device_sector_io(int device, void *buf, unsigned int lba, unsigned int nsectors, int dir)
{
    if (!sim::hdd::atadLoaded() || device != 0 || !buf || !sim::hdd::imagePresent())
        return -19;
    if (nsectors == 0)
        return 0;
    // Any direction other than ATA_DIR_WRITE reads.
    return dir == ATA_DIR_WRITE ? sim::hdd::writeSectors(lba, nsectors, buf) : sim::hdd::readSectors(lba, nsectors, buf);
}

// ---- the HDD utility library (EE) ---------------------------------------------------

using namespace sim::hdd;

// The disk counts as present only once the hdd driver runs, so an image alone is not enough. The
// other library calls start with this check.
int hddCheckPresent(void)
{
    return hddDriverLoaded() && imagePresent() ? 0 : -1;
}

int hddCheckFormatted(void)
{
    if (hddCheckPresent() < 0)
        return -1;
    std::vector<Entry> table;
    return readTable(table) == 0 ? 0 : -1;
}

int hddFormat(void)
{
    if (hddCheckPresent() < 0)
        return -19;
    return formatDisk();
}

int hddMakeFilesystem(int sizeMB, const char *name, int group)
{
    if (hddCheckPresent() < 0)
        return -19;
    if (!name || sizeMB < 128 || sizeMB > 131072)
        return -22;
    std::string n = name;
    // System partitions carry a "__" prefix, added only where it is lacking: "common" and
    // "__common" both end up as "__common".
    if (group == HDD_GROUP_SYSTEM && n.rfind("__", 0) != 0)
        n = "__" + n;
    uint32_t made = 0;
    int r = createPartition(n, (uint32_t)sizeMB, kTypePfs, &made);
    // On success the result is the size createPartition put in made, not the size asked for.
    return r < 0 ? r : (int)made;
}

int hddGetPartitionList(hddPartitionInfo *list, int max)
{
    if (hddCheckPresent() < 0)
        return -19;
    std::vector<Entry> table;
    int r = readTable(table);
    if (r < 0)
        return r;
    int n = 0;
    for (const Entry &e : table) {
        // Subs are not listed by themselves but added to their main below. Once list is full the
        // remaining mains are passed over, so the result is never more than max.
        if (e.isSub() || n >= max)
            continue;
        hddPartitionInfo &p = list[n++];
        std::memset(&p, 0, sizeof p);
        std::snprintf(p.name, sizeof p.name, "%s", e.name().c_str());
        p.type = e.header.type;
        p.start = e.header.start;
        p.subCount = e.header.nsub;
        uint64_t sectors = e.header.length;
        // The total is taken from the main's own list of subs, held to the array's size. With 2048
        // sectors to the MB, a main of 262144 sectors with two subs of the same length gives 384.
        for (uint32_t i = 0; i < e.header.nsub && i < (uint32_t)kMaxSubPartitions; i++)
            sectors += e.header.subs[i].length;
        p.sizeMB = (unsigned)(sectors / kSectorsPerMB);
    }
    return n;
}
