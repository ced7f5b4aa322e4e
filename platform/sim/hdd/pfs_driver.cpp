// The PFS driver: partitions mounted on "pfs0:" to "pfs3:", their files in
// the PFS file system inside the partition's own sectors of the disk image.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/console.h"
#include "hdd/apa.h"
#include "hdd/hdd_sim.h"
#include "hdd/pfs_volume.h"
#include "iop/iomanX.h"

namespace sim::hdd {

namespace {

constexpr int kSlots = 4;
constexpr size_t kMaxPath = 1024;
constexpr uint16_t kModeFolder = 0x1000, kModeFile = 0x2000, kModeType = 0xF000;

// One partition's file system. Slots that mount the same partition share
// it, so that two of them never hold diverging views of one disk area. The
// volume goes when the partition changes under it (see pfsPartitionGone).
struct Mount {
    std::string partition;
    std::vector<pfs::PartRange> parts;
    std::unique_ptr<pfs::Volume> volume;
    bool readOnly = true;
};

struct Slot {
    bool readOnly = false;
    std::shared_ptr<Mount> mount;  // null: free
};

struct PfsFile {
    int slot = 0;
    std::shared_ptr<Mount> mount;
    pfs::InodeRef inode;
    std::string path;
    uint64_t pos = 0;
    uint64_t size = 0;
    bool canRead = false, canWrite = false, append = false;
    bool open = true;  // false once close-all or a change of its partition ended it
};

struct PfsDirEntry {
    std::string name;
    pfs::Stat stat;
};

struct PfsDir {
    std::vector<PfsDirEntry> entries;
    size_t next = 0;
};

struct PfsState {
    std::recursive_mutex lock;
    Slot slots[kSlots];
    // The records that fileOf accepts; one that a reset dropped from here counts as closed.
    std::set<PfsFile *> files;
};
PfsState &state()
{
    static PfsState s;
    return s;
}

// Partitions changed by the partition code since the last driver call. It
// holds the disk's lock then, which driver calls take after theirs, so it
// only leaves the names here; a leaf lock of their own guards them.
struct GoneList {
    std::mutex lock;
    std::vector<std::string> names;  // "" for every partition
};
GoneList &gone()
{
    static GoneList g;
    return g;
}

// Under the driver's lock, first thing in every call (see Guard): the
// slots of a changed partition stay taken until unmounted but reach the
// disk no more, and their open files end.
void applyGone()
{
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> g(gone().lock);
        names.swap(gone().names);
    }
    for (const std::string &name : names) {
        for (Slot &s : state().slots) {
            if (!s.mount || !s.mount->volume || (!name.empty() && s.mount->partition != name))
                continue;
            for (PfsFile *pf : state().files) {
                if (pf->mount == s.mount)
                    pf->open = false;
            }
            s.mount->volume.reset();
        }
    }
}

// The driver's lock, with the changed partitions seen to.
struct Guard {
    std::lock_guard<std::recursive_mutex> held{state().lock};
    Guard() { applyGone(); }
};

// A slot whose file system reaches the disk.
Slot *slotOf(iop_file_t *f)
{
    if (f->unit < 0 || f->unit >= kSlots || !state().slots[f->unit].mount || !state().slots[f->unit].mount->volume)
        return nullptr;
    return &state().slots[f->unit];
}

pfs::Volume &volumeOf(Slot &s) { return *s.mount->volume; }

// The path inside the file system, without leading '/': "." and empty
// names dropped, ".." taking back one level. -2 when it climbs above the
// root, -91 for a path over 1024 bytes or a name over 255.
int cleanPath(const char *name, std::string &out)
{
    std::string rel = name ? name : "";
    if (rel.size() > kMaxPath)
        return -91;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos)
            j = rel.size();
        std::string part = rel.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".")
            continue;
        if (part.size() > pfs::kMaxName)
            return -91;
        if (part == "..") {
            if (parts.empty())
                return -2;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    out.clear();
    for (const std::string &p : parts)
        out += (out.empty() ? "" : "/") + p;
    return 0;
}

std::string parentOf(const std::string &path)
{
    size_t cut = path.rfind('/');
    return cut == std::string::npos ? "" : path.substr(0, cut);
}

void fillStat(const pfs::Stat &st, iox_stat_t *out)
{
    std::memset(out, 0, sizeof *out);
    out->mode = st.mode;
    out->attr = st.attr;
    out->size = (uint32_t)st.size;
    out->hisize = (uint32_t)(st.size >> 32);
    std::memcpy(out->ctime, st.ctime, 8);
    std::memcpy(out->atime, st.atime, 8);
    std::memcpy(out->mtime, st.mtime, 8);
}

bool isFolder(const pfs::Stat &st) { return (st.mode & kModeType) == kModeFolder; }

bool fileOpenAt(const std::shared_ptr<Mount> &m, const pfs::InodeRef &inode)
{
    for (PfsFile *pf : state().files) {
        if (pf->open && pf->mount == m && pf->inode == inode)
            return true;
    }
    return false;
}

// The slot a call names and the path inside its file system.
int slotPath(iop_file_t *f, const char *name, Slot *&s, std::string &path)
{
    s = slotOf(f);
    if (!s)
        return -19;
    return cleanPath(name, path);
}

// The same for a call that changes the file system: a path above the root
// is invalid there (-22), and a read-only slot refuses (-30).
int writablePath(iop_file_t *f, const char *name, Slot *&s, std::string &path)
{
    int r = slotPath(f, name, s, path);
    if (r < 0)
        return r == -2 ? -22 : r;
    return s->readOnly ? -30 : 0;
}

int pfsInit(iop_device_t *) { return 0; }

int pfsOpen(iop_file_t *f, const char *name, int flags, int mode)
{
    Guard g;
    Slot *s;
    std::string path;
    int r = slotPath(f, name, s, path);
    if (r < 0)
        return r;
    bool canWrite = (flags & FIO_O_WRONLY) != 0;
    if ((canWrite || (flags & (FIO_O_CREAT | FIO_O_TRUNC | FIO_O_APPEND))) && s->readOnly)
        return -30;
    pfs::Volume &v = volumeOf(*s);
    pfs::Stat st;
    r = v.lookup(path, st);
    if (r == 0) {
        if (isFolder(st))
            return -21;
        if ((flags & FIO_O_CREAT) && (flags & FIO_O_EXCL))
            return -17;
    } else if (r == -2 && (flags & FIO_O_CREAT)) {
        if (path.empty())
            return -21;
        uint16_t bits = mode & 0x1FF ? (uint16_t)(mode & 0x1FF) : 0x1B6;
        if ((r = v.create(path, (uint16_t)(kModeFile | bits), st)) < 0)
            return r;
    } else {
        return r < 0 ? r : -2;
    }
    if (canWrite) {
        if ((flags & FIO_O_TRUNC) && st.size != 0) {
            if ((r = v.truncate(st.inode, 0)) < 0)
                return r;
            st.size = 0;
        }
        if ((r = v.openForWrite(st.inode)) < 0)
            return r;
    }
    auto *pf = new PfsFile;
    pf->slot = f->unit;
    pf->mount = s->mount;
    pf->inode = st.inode;
    pf->path = path;
    pf->size = st.size;
    pf->canRead = (flags & FIO_O_RDONLY) != 0 || (flags & FIO_O_RDWR) == 0;
    pf->canWrite = canWrite;
    pf->append = (flags & FIO_O_APPEND) != 0;
    state().files.insert(pf);
    f->privdata = pf;
    return 0;
}

PfsFile *fileOf(iop_file_t *f)
{
    auto *pf = static_cast<PfsFile *>(f->privdata);
    return pf && state().files.count(pf) && pf->open && pf->mount->volume ? pf : nullptr;
}

// Ends a file's write: the file is marked closed again.
int endWrite(PfsFile *pf)
{
    pf->open = false;
    if (!pf->canWrite || !pf->mount->volume)
        return 0;
    return pf->mount->volume->closeAfterWrite(pf->inode);
}

int pfsClose(iop_file_t *f)
{
    Guard g;
    auto *raw = static_cast<PfsFile *>(f->privdata);
    f->privdata = nullptr;
    if (!raw)
        return -9;
    int r = 0;
    if (state().files.erase(raw) && raw->open)
        r = endWrite(raw);
    delete raw;
    return r < 0 ? r : 0;
}

int pfsRead(iop_file_t *f, void *buf, int size)
{
    Guard g;
    PfsFile *pf = fileOf(f);
    if (!pf)
        return -9;
    if (!pf->canRead)
        return -9;
    if (size <= 0)
        return 0;
    int n = pf->mount->volume->read(pf->inode, pf->pos, buf, (uint32_t)size);
    if (n > 0)
        pf->pos += (uint64_t)n;
    return n;
}

int pfsWrite(iop_file_t *f, void *buf, int size)
{
    Guard g;
    PfsFile *pf = fileOf(f);
    if (!pf)
        return -9;
    if (!pf->canWrite)
        return -9;
    if (size <= 0)
        return 0;
    if (pf->append) {
        pfs::Stat st;
        if (pf->mount->volume->lookup(pf->path, st) == 0 && st.inode == pf->inode)
            pf->size = st.size;
        pf->pos = pf->size;
    }
    int n = pf->mount->volume->write(pf->inode, pf->pos, buf, (uint32_t)size);
    if (n > 0) {
        pf->pos += (uint64_t)n;
        pf->size = std::max(pf->size, pf->pos);
    }
    return n;
}

// Moves the position; a position past limit is refused (-27) and the
// position stays.
long long seekTo(iop_file_t *f, long long offset, int whence, long long limit)
{
    Guard g;
    PfsFile *pf = fileOf(f);
    if (!pf)
        return -9;
    long long base = 0;
    if (whence == 1) {
        base = (long long)pf->pos;
    } else if (whence == 2) {
        // Another handle may have written the file since.
        pfs::Stat st;
        if (pf->mount->volume->lookup(pf->path, st) == 0 && st.inode == pf->inode)
            pf->size = st.size;
        base = (long long)pf->size;
    } else if (whence != 0) {
        return -22;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return -22;
    if (base + offset > limit)
        return -27;
    pf->pos = (uint64_t)(base + offset);
    return (long long)pf->pos;
}

int pfsLseek(iop_file_t *f, int offset, int whence)
{
    return (int)seekTo(f, offset, whence, INT32_MAX);
}

s64 pfsLseek64(iop_file_t *f, s64 offset, int whence) { return seekTo(f, offset, whence, INT64_MAX); }

// A name operation that changes the file system: the slot, its path, and
// -30 on a read-only slot; -13 for the root itself.
template <typename Fn>
int changeEntry(iop_file_t *f, const char *name, Fn fn)
{
    Guard g;
    Slot *s;
    std::string path;
    int r = writablePath(f, name, s, path);
    if (r < 0)
        return r;
    if (path.empty())
        return -13;
    return fn(*s, path);
}

int pfsRemove(iop_file_t *f, const char *name)
{
    return changeEntry(f, name, [](Slot &s, const std::string &p) {
        pfs::Stat st;
        int r = volumeOf(s).lookup(p, st);
        if (r < 0)
            return r;
        // Its zones must not go to another file while a handle writes them.
        if (!isFolder(st) && fileOpenAt(s.mount, st.inode))
            return -16;
        return volumeOf(s).remove(p);
    });
}

int pfsMkdir(iop_file_t *f, const char *name, int mode)
{
    return changeEntry(f, name, [mode](Slot &s, const std::string &p) {
        uint16_t bits = mode & 0x1FF ? (uint16_t)(mode & 0x1FF) : 0x1FF;
        return volumeOf(s).mkdir(p, (uint16_t)(kModeFolder | bits));
    });
}

int pfsRmdir(iop_file_t *f, const char *name)
{
    return changeEntry(f, name, [](Slot &s, const std::string &p) { return volumeOf(s).rmdir(p); });
}

int pfsRename(iop_file_t *f, const char *from, const char *to)
{
    Guard g;
    std::string target;
    int r = cleanPath(to, target);
    if (r < 0)
        return r == -2 ? -22 : r;
    if (target.empty())
        return -17;  // the root is there
    return changeEntry(f, from, [&](Slot &s, const std::string &p) {
        r = volumeOf(s).rename(p, target);
        if (r == 0) {
            // Open handles follow their file to its new name.
            std::string prefix = p + "/";
            for (PfsFile *pf : state().files) {
                if (pf->mount != s.mount)
                    continue;
                if (pf->path == p)
                    pf->path = target;
                else if (pf->path.rfind(prefix, 0) == 0)
                    pf->path = target + pf->path.substr(p.size());
            }
        }
        return r;
    });
}

int pfsDopen(iop_file_t *f, const char *name)
{
    Guard g;
    Slot *s;
    std::string path;
    int r = slotPath(f, name, s, path);
    if (r < 0)
        return r;
    pfs::Volume &v = volumeOf(*s);
    std::vector<pfs::DirEntry> list;
    if ((r = v.list(path, list)) < 0)
        return r;
    // Each entry shows what its name reaches: a lookup of "." and "..",
    // and for the others the inode of the first record of that name (a
    // damaged folder may repeat one), read by its address.
    std::unordered_map<std::string, pfs::InodeRef> first;
    auto *pd = new PfsDir;
    for (const pfs::DirEntry &e : list) {
        PfsDirEntry de;
        de.name = e.name;
        if (e.name == "." || e.name == "..") {
            r = v.lookup(e.name == "." ? path : parentOf(path), de.stat);
        } else if (path.size() + 1 + e.name.size() > kMaxPath) {
            r = -91;  // not a path the other calls take
        } else {
            r = v.stat(first.emplace(e.name, e.inode).first->second, de.stat);
        }
        if (r < 0)
            continue;  // an entry that names no readable inode is not listed
        pd->entries.push_back(std::move(de));
    }
    f->privdata = pd;
    return 0;
}

int pfsDread(iop_file_t *f, iox_dirent_t *de)
{
    Guard g;
    auto *pd = static_cast<PfsDir *>(f->privdata);
    if (!pd || pd->next >= pd->entries.size())
        return 0;
    const PfsDirEntry &e = pd->entries[pd->next++];
    std::memset(de, 0, sizeof *de);
    fillStat(e.stat, &de->stat);
    std::snprintf(de->name, sizeof de->name, "%s", e.name.c_str());
    return 1;
}

int pfsDclose(iop_file_t *f)
{
    Guard g;
    delete static_cast<PfsDir *>(f->privdata);
    f->privdata = nullptr;
    return 0;
}

int pfsGetstat(iop_file_t *f, const char *name, iox_stat_t *st)
{
    Guard g;
    Slot *s;
    std::string path;
    int r = slotPath(f, name, s, path);
    if (r < 0)
        return r;
    pfs::Stat ps;
    if ((r = volumeOf(*s).lookup(path, ps)) < 0)
        return r;
    fillStat(ps, st);
    return 0;
}

int pfsChstat(iop_file_t *f, const char *name, iox_stat_t *st, unsigned int mask)
{
    Guard g;
    Slot *s;
    std::string path;
    int r = writablePath(f, name, s, path);
    if (r < 0)
        return r;
    pfs::Stat ps;
    if ((r = volumeOf(*s).lookup(path, ps)) < 0)
        return r;
    // The kind of an entry is not the caller's to change.
    ps.mode = (uint16_t)((ps.mode & kModeType) | (st->mode & ~kModeType & 0xFFFF));
    ps.attr = (uint16_t)st->attr;
    std::memcpy(ps.ctime, st->ctime, 8);
    std::memcpy(ps.atime, st->atime, 8);
    std::memcpy(ps.mtime, st->mtime, 8);
    unsigned known = pfs::STAT_MODE | pfs::STAT_ATTR | pfs::STAT_CTIME | pfs::STAT_ATIME | pfs::STAT_MTIME;
    if (!(mask & known))
        return 0;
    return volumeOf(*s).setStat(path, ps, mask & known);
}

// The parts of a PFS partition: the main one, then its sub-partitions in
// the order of the main header's table.
bool sameParts(const std::vector<pfs::PartRange> &a, const std::vector<pfs::PartRange> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto &x, auto &y) {
               return x.start == y.start && x.length == y.length;
           });
}

// Mounts a partition on a slot, sharing the file system another slot holds
// of it (opened for writing once any slot writes).
int mountSlot(int slot, const std::string &name, bool readOnly)
{
    std::vector<pfs::PartRange> parts;
    int r = partitionParts(name, parts);
    if (r < 0)
        return r;
    std::shared_ptr<Mount> shared;
    for (Slot &s : state().slots) {
        if (s.mount && s.mount->volume && s.mount->partition == name && sameParts(s.mount->parts, parts))
            shared = s.mount;
    }
    if (shared && (readOnly || !shared->readOnly)) {
        state().slots[slot] = Slot{readOnly, shared};
        return 0;
    }
    std::unique_ptr<pfs::Volume> volume;
    if ((r = pfs::Volume::mount(parts, readOnly, volume)) < 0)
        return r;
    if (shared) {
        // Open files name inodes, which stay where they are.
        shared->volume = std::move(volume);
        shared->readOnly = false;
    } else {
        shared = std::make_shared<Mount>();
        shared->partition = name;
        shared->parts = parts;
        shared->volume = std::move(volume);
        shared->readOnly = readOnly;
    }
    state().slots[slot] = Slot{readOnly, shared};
    return 0;
}

int pfsMount(iop_file_t *f, const char *, const char *devname, int flag, void *, int)
{
    Guard g;
    int slot = f->unit;
    if (slot < 0 || slot >= kSlots)
        return -19;
    if (state().slots[slot].mount)
        return -16;
    std::string dev = devname ? devname : "";
    if (dev.rfind("hdd0:", 0) != 0)
        return -19;
    std::string name = dev.substr(5);
    if (checkName(name) < 0)
        return -22;
    return mountSlot(slot, name, (flag & 1) != 0);
}

int pfsUmount(iop_file_t *f, const char *)
{
    Guard g;
    if (f->unit < 0 || f->unit >= kSlots || !state().slots[f->unit].mount)
        return -22;
    Slot &s = state().slots[f->unit];
    for (PfsFile *pf : state().files) {
        if (pf->slot == f->unit && pf->open)
            return -16;  // files still open on it
    }
    if (s.mount->volume)
        s.mount->volume->sync();
    s = Slot{};
    return 0;
}

void closeAllFiles()
{
    Guard g;
    std::set<Mount *> touched;
    for (PfsFile *pf : state().files) {
        if (!pf->open)
            continue;
        endWrite(pf);
        if (pf->mount->volume)
            touched.insert(pf->mount.get());
    }
    for (Mount *m : touched)
        m->volume->sync();
}

int pfsDevctl(iop_file_t *f, const char *, int cmd, void *, unsigned int, void *, unsigned int)
{
    Guard g;
    if (cmd == 0x5003) {
        closeAllFiles();
        return 0;
    }
    Slot *s = slotOf(f);
    if (!s)
        return -19;
    if (cmd == 0x5001)
        return (int)volumeOf(*s).zoneSize();
    if (cmd == 0x5002)
        return (int)std::min<uint64_t>(volumeOf(*s).freeZones(), INT32_MAX);
    return -22;
}

iop_device_ops_t &pfsOps()
{
    static iop_device_ops_t ops = [] {
        iop_device_ops_t o{};
        o.init = pfsInit;
        o.deinit = pfsInit;
        o.open = pfsOpen;
        o.close = pfsClose;
        o.read = pfsRead;
        o.write = pfsWrite;
        o.lseek = pfsLseek;
        o.lseek64 = pfsLseek64;
        o.remove = pfsRemove;
        o.mkdir = pfsMkdir;
        o.rmdir = pfsRmdir;
        o.dopen = pfsDopen;
        o.dclose = pfsDclose;
        o.dread = pfsDread;
        o.getstat = pfsGetstat;
        o.chstat = pfsChstat;
        o.rename = pfsRename;
        o.mount = pfsMount;
        o.umount = pfsUmount;
        o.devctl = pfsDevctl;
        return o;
    }();
    return ops;
}

iop_device_t pfsDevice{"pfs", IOP_DT_FS | IOP_DT_FSEXT, 1, "PFS Driver", nullptr};

// Mounts outlive a hand-over: "slot:ro:partition" lines.
std::string saveMounts()
{
    Guard g;
    std::string out;
    for (int i = 0; i < kSlots; i++) {
        const Slot &s = state().slots[i];
        if (s.mount && s.mount->volume)
            out += std::to_string(i) + ":" + (s.readOnly ? "1" : "0") + ":" + s.mount->partition + "\n";
    }
    return out;
}

void loadMounts(const std::string &saved)
{
    Guard g;
    size_t pos = 0;
    while (pos < saved.size()) {
        size_t end = saved.find('\n', pos);
        if (end == std::string::npos)
            end = saved.size();
        std::string line = saved.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 5 || line[1] != ':' || line[3] != ':')
            continue;
        int slot = line[0] - '0';
        if (slot < 0 || slot >= kSlots || state().slots[slot].mount)
            continue;
        std::string name = line.substr(4);
        if (checkName(name) < 0)
            continue;
        mountSlot(slot, name, line[2] == '1');  // a disk changed since is no longer mounted
    }
}

void resetPfs()
{
    Guard g;
    // As at a power cut: open files are not closed on the disk.
    for (PfsFile *pf : state().files)
        pf->open = false;
    state().files.clear();  // the file table owns the records it still holds
    for (Slot &s : state().slots)
        s = Slot{};
}

// Runs at program load, so the mounts take part in a hand-over and in both resets before the
// driver is started.
const bool registered = [] {
    registerCarriedState("pfs_mounts", saveMounts, loadMounts);
    onReset(resetPfs);
    onIopReset(resetPfs);
    return true;
}();

}  // namespace

int registerPfsDevice()
{
    pfsDevice.ops = &pfsOps();
    return AddDrv(&pfsDevice);
}

int pfsOpenFileCount()
{
    Guard g;
    int n = 0;
    for (PfsFile *pf : state().files)
        n += pf->open;
    return n;
}

void pfsPartitionGone(const std::string &name)
{
    std::lock_guard<std::mutex> g(gone().lock);
    gone().names.push_back(name);
}

std::string pfsSlotPartition(int slot, bool *readOnly)
{
    Guard g;
    if (slot < 0 || slot >= kSlots || !state().slots[slot].mount)
        return "";
    if (readOnly)
        *readOnly = state().slots[slot].readOnly;
    return state().slots[slot].mount->partition;
}

}  // namespace sim::hdd
