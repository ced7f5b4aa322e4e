// The PFS driver: partitions mounted on "pfs0:" to "pfs3:", their files kept
// in a host folder per partition beside the disk image.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/console.h"
#include "core/host_fs.h"
#include "hdd/apa.h"
#include "hdd/hdd_sim.h"
#include "iop/iomanX.h"

namespace fs = std::filesystem;

namespace sim::hdd {

namespace {

// Serves the "pfs" device by turning each name into a host path inside the mounted partition's
// folder and running the matching POSIX call on it. The file's unit number picks one of four
// slots: pfsMount fills a slot, hostPath checks names against it, and pfsUmount frees it. One
// PfsState holds the slots and the set of open files under a single mutex, which is recursive
// because some operations call helpers that lock it again. Mounts can be saved as text and
// restored, while a reset closes the files and empties the slots.
constexpr int kSlots = 4;
// Unit of the free-space figures: 16 sectors of 512 bytes.
constexpr uint32_t kZoneSize = 8192;

// A default-constructed Slot is a free one; unmount and reset rely on that by assigning Slot{}.
struct Slot {
    bool mounted = false;
    bool readOnly = false;
    std::string partition;
    std::string folder;
};

// Record behind an open file's privdata, freed by pfsClose alone. Its fd becomes -1 when the host
// file is closed early, so the record can outlive the descriptor.
struct PfsFile {
    int fd = -1;
    int slot = 0;
};

// A listing copied at open. It is not in the set of open files, so an open directory does not hold
// up an unmount.
struct PfsDir {
    std::vector<std::pair<std::string, struct stat>> entries;
    size_t next = 0;
};

struct PfsState {
    std::recursive_mutex lock;
    Slot slots[kSlots];
    // The records that fileOf accepts; one that a reset dropped from here counts as closed.
    std::set<PfsFile *> files;
};
PfsState &pfs()
{
    static PfsState s;
    return s;
}

// Callers set errno to 0 before the host call, so an old value is not reported; if the call left
// it at 0, the result is -5.
int negErrno() { return errno ? -errno : -5; }

// Host path of a name inside the slot's partition; false when the name
// would leave it.
bool hostPath(int slot, const char *name, std::string &out, bool *isRoot = nullptr)
{
    if (slot < 0 || slot >= kSlots || !pfs().slots[slot].mounted)
        return false;
    std::string rel = name ? name : "";
    // Rebuilt from the parts of the name: "a//./b" becomes "/a/b". A ".." is refused wherever it
    // stands, even in "a/../b", which would stay inside.
    std::string clean;
    size_t i = 0;
    // With <= an empty name still gets one pass; its single empty part adds nothing.
    while (i <= rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos)
            j = rel.size();
        std::string part = rel.substr(i, j - i);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            clean += "/" + part;
        i = j + 1;
    }
    // Names such as "", "/" and "." leave nothing behind and so mean the partition's root.
    if (isRoot)
        *isRoot = clean.empty();
    out = pfs().slots[slot].folder + clean;
    // A link inside the partition's folder must not lead out of it.
    std::error_code ec;
    // weakly_canonical follows the links that exist and accepts a missing tail, so the path of a
    // file about to be created can be checked as well.
    std::string real = fs::weakly_canonical(out, ec).string();
    std::string base = fs::weakly_canonical(pfs().slots[slot].folder, ec).string();
    // The added slash matters: without it a folder "games2" would pass as being inside "games".
    return !ec && (real == base || real.rfind(base + "/", 0) == 0);
}

int slotOf(iop_file_t *f) { return f->unit; }

// Needs a slot number in range; callers ask only after hostPath has accepted the slot.
bool writable(int slot) { return !pfs().slots[slot].readOnly; }

// The bytes are second, minute, hour, day and month from index 1, then a 16-bit year. Console time
// runs nine hours ahead of UTC, so 09:00 on the console becomes 00:00 UTC.
time_t statToTime(const uint8_t in[8])
{
    uint16_t y;
    std::memcpy(&y, in + 6, 2);
    std::tm tm{};
    tm.tm_sec = in[1];
    tm.tm_min = in[2];
    tm.tm_hour = in[3];
    tm.tm_mday = in[4];
    // std::tm counts months from 0 and years from 1900, so 2004 is stored as 104.
    tm.tm_mon = in[5] - 1;
    tm.tm_year = y - 1900;
    return timegm(&tm) - 9 * 3600;
}

void fillStat(const struct stat &st, iox_stat_t *out)
{
    std::memset(out, 0, sizeof *out);
    // 0x1FF is octal 0777: full permissions are reported whatever the host file has.
    out->mode = (S_ISDIR(st.st_mode) ? FIO_S_IFDIR : FIO_S_IFREG) | 0x1FF;
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
    out->size = (uint32_t)size;
    // A 5 GiB file gives size 0x40000000 and hisize 1.
    out->hisize = (uint32_t)(size >> 32);
    sim::hostfs::toConsoleTime(st.st_ctime, out->ctime);
    sim::hostfs::toConsoleTime(st.st_atime, out->atime);
    sim::hostfs::toConsoleTime(st.st_mtime, out->mtime);
}

uint64_t usedZones(const std::string &folder)
{
    uint64_t zones = 0;
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the loop does not run and the count is 0.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code e2;
        uint64_t size = it->is_regular_file(e2) ? it->file_size(e2) : 0;
        // Sizes round up to whole zones: a 10000-byte file counts 1 + 2 = 3, an empty file or a
        // directory 1.
        zones += 1 + (size + kZoneSize - 1) / kZoneSize;  // one for the entry itself
    }
    return zones;
}

int pfsInit(iop_device_t *) { return 0; }

int pfsOpen(iop_file_t *f, const char *name, int flags, int mode)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    std::string path;
    bool root = false;
    // A refused name on a mounted slot gives -2, a free slot -19. The clamp keeps an out-of-range
    // unit from indexing past the array.
    if (!hostPath(slotOf(f), name, path, &root))
        return pfs().slots[std::clamp(slotOf(f), 0, kSlots - 1)].mounted ? -2 : -19;
    // Create, truncate and append count as writing even without write access, because they too
    // could change a read-only mount.
    bool wantsWrite = (flags & FIO_O_WRONLY) || (flags & (FIO_O_CREAT | FIO_O_TRUNC | FIO_O_APPEND));
    if (wantsWrite && !writable(slotOf(f)))
        return -30;
    struct stat st;
    // Directories are turned away here because the host would let one be opened for reading.
    if (root || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return -21;
    // Read-write is tested first, since it contains the write-only bit; with neither, the file
    // opens for reading.
    int host = (flags & FIO_O_RDWR) == FIO_O_RDWR ? O_RDWR : (flags & FIO_O_WRONLY) ? O_WRONLY : O_RDONLY;
    if (flags & FIO_O_CREAT)
        host |= O_CREAT;
    if (flags & FIO_O_TRUNC)
        host |= O_TRUNC;
    if (flags & FIO_O_APPEND)
        host |= O_APPEND;
    if (flags & FIO_O_EXCL)
        host |= O_EXCL;
    errno = 0;
    // The owner's read and write bits are forced on, so that a file created with a narrow mode can
    // still be opened later. Mode 0 gives 0644.
    int fd = ::open(path.c_str(), host | O_CLOEXEC, mode ? (mode & 0777) | 0600 : 0644);
    if (fd < 0)
        return negErrno();
    auto *pf = new PfsFile{fd, slotOf(f)};
    pfs().files.insert(pf);
    f->privdata = pf;
    return 0;
}

PfsFile *fileOf(iop_file_t *f)
{
    auto *pf = static_cast<PfsFile *>(f->privdata);
    // The lookup compares the pointer alone and does not read the record, so it can run before the
    // record is known to be in the set.
    return pf && pfs().files.count(pf) ? pf : nullptr;
}

int pfsClose(iop_file_t *f)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    auto *raw = static_cast<PfsFile *>(f->privdata);
    f->privdata = nullptr;
    if (!raw)
        return -9;
    // After a reset the record is no longer in the set and its descriptor is already closed; then
    // only the memory is left to free.
    if (pfs().files.erase(raw)) {
        if (raw->fd >= 0)
            ::close(raw->fd);
    }
    delete raw;
    return 0;
}

int pfsRead(iop_file_t *f, void *buf, int size)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    PfsFile *pf = fileOf(f);
    // The fd is -1 after command 0x5003 closed all files: reads and writes then fail with -9, but
    // the handle still has to be closed.
    if (!pf || pf->fd < 0)
        return -9;
    errno = 0;
    // A negative size becomes 0; cast straight to size_t it would be huge.
    ssize_t n = ::read(pf->fd, buf, (size_t)std::max(size, 0));
    return n < 0 ? negErrno() : (int)n;
}

int pfsWrite(iop_file_t *f, void *buf, int size)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    PfsFile *pf = fileOf(f);
    if (!pf || pf->fd < 0)
        return -9;
    errno = 0;
    ssize_t n = ::write(pf->fd, buf, (size_t)std::max(size, 0));
    return n < 0 ? negErrno() : (int)n;
}

// Returns the new position or a negative error, in 64 bits for both seek entry points.
long long seekTo(iop_file_t *f, long long offset, int whence)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    PfsFile *pf = fileOf(f);
    if (!pf || pf->fd < 0)
        return -9;
    if (whence < 0 || whence > 2)
        return -22;
    errno = 0;
    off_t r = ::lseek(pf->fd, (off_t)offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    return r < 0 ? negErrno() : (long long)r;
}

int pfsLseek(iop_file_t *f, int offset, int whence)
{
    long long r = seekTo(f, offset, whence);
    // A position beyond 2147483647 does not fit the int result and gives -27; pfsLseek64 can
    // return it.
    return r > INT32_MAX ? -27 : (int)r;
}

s64 pfsLseek64(iop_file_t *f, s64 offset, int whence) { return seekTo(f, offset, whence); }

// Runs a name operation that changes the partition.
template <typename Fn>
int changeEntry(iop_file_t *f, const char *name, Fn fn)
{
    // The operation gets the host path and must return 0, or nonzero with errno set. The lock is
    // held throughout, so the slot cannot be unmounted between the check and the change. The
    // partition's root itself is refused with -13.
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    std::string path;
    bool root = false;
    if (!hostPath(slotOf(f), name, path, &root))
        return -19;
    if (!writable(slotOf(f)))
        return -30;
    if (root)
        return -13;
    errno = 0;
    return fn(path) == 0 ? 0 : negErrno();
}

int pfsRemove(iop_file_t *f, const char *name)
{
    return changeEntry(f, name, [](const std::string &p) {
        struct stat st;
        // Hosts differ in the error unlink gives for a directory, so EISDIR is set here.
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        return ::unlink(p.c_str());
    });
}

int pfsMkdir(iop_file_t *f, const char *name, int)
{
    return changeEntry(f, name, [](const std::string &p) { return ::mkdir(p.c_str(), 0755); });
}

int pfsRmdir(iop_file_t *f, const char *name)
{
    int r = changeEntry(f, name, [](const std::string &p) { return ::rmdir(p.c_str()); });
    // Callers get -90 for a directory that is not empty, whatever number the host uses.
    return r == -ENOTEMPTY ? -90 : r;
}

int pfsRename(iop_file_t *f, const char *from, const char *to)
{
    // Taken before the target path is built and held through changeEntry, so both names resolve
    // against the same mount.
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    std::string target;
    if (!hostPath(slotOf(f), to, target))
        return -22;
    return changeEntry(f, from, [&](const std::string &p) { return ::rename(p.c_str(), target.c_str()); });
}

int pfsDopen(iop_file_t *f, const char *name)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    std::string path;
    if (!hostPath(slotOf(f), name, path))
        return -19;
    DIR *d = ::opendir(path.c_str());
    if (!d)
        return errno == ENOTDIR ? -20 : -2;
    auto *pd = new PfsDir;
    struct stat self;
    ::stat(path.c_str(), &self);
    pd->entries.push_back({".", self});
    // ".." gets the folder's own data too, so even at the partition's root nothing from the host
    // folder above it is shown.
    pd->entries.push_back({"..", self});
    std::vector<std::pair<std::string, struct stat>> named;
    while (struct dirent *e = ::readdir(d)) {
        std::string n = e->d_name;
        struct stat st;
        // The host's dot entries are skipped, as both were added above; names that cannot be
        // examined, such as dangling links, are left out.
        if (n == "." || n == ".." || ::stat((path + "/" + n).c_str(), &st) != 0)
            continue;
        named.push_back({n, st});
    }
    ::closedir(d);
    // readdir promises no order; sorting by bytes makes listings repeatable.
    std::sort(named.begin(), named.end(), [](auto &a, auto &b) { return a.first < b.first; });
    pd->entries.insert(pd->entries.end(), named.begin(), named.end());
    f->privdata = pd;
    return 0;
}

int pfsDread(iop_file_t *f, iox_dirent_t *de)
{
    auto *pd = static_cast<PfsDir *>(f->privdata);
    if (!pd || pd->next >= pd->entries.size())
        return 0;
    auto &e = pd->entries[pd->next++];
    std::memset(de, 0, sizeof *de);
    fillStat(e.second, &de->stat);
    std::snprintf(de->name, sizeof de->name, "%s", e.first.c_str());
    return 1;
}

int pfsDclose(iop_file_t *f)
{
    delete static_cast<PfsDir *>(f->privdata);
    f->privdata = nullptr;
    return 0;
}

int pfsGetstat(iop_file_t *f, const char *name, iox_stat_t *st)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    std::string path;
    if (!hostPath(slotOf(f), name, path))
        return -19;
    struct stat hs;
    if (::stat(path.c_str(), &hs) != 0)
        return -2;
    fillStat(hs, st);
    return 0;
}

int pfsChstat(iop_file_t *f, const char *name, iox_stat_t *st, unsigned int mask)
{
    return changeEntry(f, name, [&](const std::string &p) {
        struct stat hs;
        if (::stat(p.c_str(), &hs) != 0)
            return -1;
        // utimensat sets both times at once, so it starts from the current ones and replaces those
        // the mask picks: 0x10 for access, 0x20 for modification.
        struct timespec times[2] = {{hs.st_atime, 0}, {hs.st_mtime, 0}};
        if (mask & 0x10)
            times[0].tv_sec = statToTime(st->atime);
        if (mask & 0x20)
            times[1].tv_sec = statToTime(st->mtime);
        return ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    });
}

int pfsMount(iop_file_t *f, const char *, const char *devname, int flag, void *, int)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    int slot = slotOf(f);
    if (slot < 0 || slot >= kSlots)
        return -19;
    // A slot in use gives -16 and must be unmounted first, even to mount the same partition again.
    if (pfs().slots[slot].mounted)
        return -16;
    std::string dev = devname ? devname : "";
    if (dev.rfind("hdd0:", 0) != 0)
        return -19;
    // Drops the five characters of "hdd0:", so "hdd0:games" mounts "games".
    std::string name = dev.substr(5);
    if (checkName(name) < 0)
        return -22;
    Entry main;
    int r = findPartition(name, main, nullptr);
    if (r < 0)
        return r;
    if (main.header.type != kTypePfs)
        return -22;  // not a PFS file system
    std::error_code ec;
    // Creates the folder if it is missing and leaves an existing one with its files alone.
    fs::create_directories(pfsFolder(name), ec);
    Slot &s = pfs().slots[slot];
    s.mounted = true;
    s.readOnly = (flag & 1) != 0;
    s.partition = name;
    s.folder = pfsFolder(name);
    return 0;
}

int pfsUmount(iop_file_t *f, const char *)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    int slot = slotOf(f);
    if (slot < 0 || slot >= kSlots || !pfs().slots[slot].mounted)
        return -22;
    for (PfsFile *pf : pfs().files) {
        // Only live descriptors block the unmount; records whose file was already closed by
        // command 0x5003 do not.
        if (pf->slot == slot && pf->fd >= 0)
            return -16;  // files still open on it
    }
    pfs().slots[slot] = Slot{};
    return 0;
}

// Flushes and closes the host files but keeps the records, because open handles still point to
// them until pfsClose.
void closeAllFiles()
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    for (PfsFile *pf : pfs().files) {
        if (pf->fd >= 0) {
            ::fsync(pf->fd);
            ::close(pf->fd);
            pf->fd = -1;
        }
    }
}

int pfsDevctl(iop_file_t *f, const char *, int cmd, void *, unsigned int, void *, unsigned int)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    // Handled before the slot check because it acts on the files of all slots, whichever unit it
    // was sent to.
    if (cmd == 0x5003) {
        closeAllFiles();
        return 0;
    }
    int slot = slotOf(f);
    if (slot < 0 || slot >= kSlots || !pfs().slots[slot].mounted)
        return -19;
    if (cmd == 0x5001)
        return (int)kZoneSize;
    if (cmd == 0x5002) {
        Entry main;
        std::vector<Entry> subs;
        if (findPartition(pfs().slots[slot].partition, main, &subs) < 0)
            return -5;
        uint64_t sectors = main.header.length;
        for (const Entry &s : subs)
            sectors += s.header.length;
        // A 128 MB partition has 262144 * 512 / 8192 = 16384 zones; with an empty folder 16320 are
        // reported free.
        uint64_t zones = sectors * kSectorSize / kZoneSize;
        uint64_t used = usedZones(pfs().slots[slot].folder) + 64;  // the file system's own
        // Host files can outgrow the partition's nominal size; the result then stops at 0 instead
        // of wrapping.
        return (int)std::min<uint64_t>(zones > used ? zones - used : 0, INT32_MAX);
    }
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
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    std::string out;
    for (int i = 0; i < kSlots; i++) {
        const Slot &s = pfs().slots[i];
        // Partition "games" mounted read-only on slot 2 is written as "2:1:games".
        if (s.mounted)
            out += std::to_string(i) + ":" + (s.readOnly ? "1" : "0") + ":" + s.partition + "\n";
    }
    return out;
}

void loadMounts(const std::string &saved)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    size_t pos = 0;
    while (pos < saved.size()) {
        size_t end = saved.find('\n', pos);
        if (end == std::string::npos)
            end = saved.size();
        std::string line = saved.substr(pos, end - pos);
        pos = end + 1;
        // The fields sit at fixed places: slot at 0, read-only digit at 2, name from 4. Five
        // characters is the shortest line with a name; others are skipped.
        if (line.size() < 5 || line[1] != ':' || line[3] != ':')
            continue;
        int slot = line[0] - '0';
        if (slot < 0 || slot >= kSlots)
            continue;
        // Unlike pfsMount, this does not look the partition up in the table; it only drops names
        // that cannot be a folder.
        std::string folder = pfsFolder(line.substr(4));
        if (folder.empty())
            continue;
        Slot &s = pfs().slots[slot];
        s.mounted = true;
        s.readOnly = line[2] == '1';
        s.partition = line.substr(4);
        s.folder = folder;
    }
}

void resetPfs()
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    for (PfsFile *pf : pfs().files) {
        if (pf->fd >= 0)
            ::close(pf->fd);
        // Handles may still point to this record; pfsClose later finds it gone from the set and
        // just frees it.
        pf->fd = -1;
    }
    pfs().files.clear();  // the file table owns the records it still holds
    for (Slot &s : pfs().slots)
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
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    int n = 0;
    // The comparison adds 1 for a live descriptor and 0 for a record whose file was closed early.
    for (PfsFile *pf : pfs().files)
        n += pf->fd >= 0;
    return n;
}

std::string pfsSlotPartition(int slot, bool *readOnly)
{
    std::lock_guard<std::recursive_mutex> g(pfs().lock);
    // For a free or invalid slot *readOnly is left as it was.
    if (slot < 0 || slot >= kSlots || !pfs().slots[slot].mounted)
        return "";
    if (readOnly)
        *readOnly = pfs().slots[slot].readOnly;
    return pfs().slots[slot].partition;
}

}  // namespace sim::hdd
