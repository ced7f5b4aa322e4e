// Devices on plain host folders: "rom0:"/"rom1:" (read-only), "host:" and
// the USB mass units "mass0:" to "mass9:". File data is read and written
// straight between the caller's buffer and the host file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.h"
#include "core/device_table.h"
#include "core/host_fs.h"
#include "core/host_tree.h"

namespace sim {

namespace {

struct HostDevice {
    iop_device_t dev;  // first: the file manager hands this back as f->device
    const char *folder;  // "rom" -> DIR/rom<unit>; "host" -> DIR/host
    bool perUnit;
    int units;
    bool readOnly;
};

struct HostFolder {
    int fd;
    std::vector<std::string> names;
    size_t next = 0;
};

HostDevice *deviceOf(iop_file_t *f) { return reinterpret_cast<HostDevice *>(f->device); }

// The folder of the file's unit; empty when the unit does not exist.
std::string rootOf(iop_file_t *f)
{
    HostDevice *d = deviceOf(f);
    if (consoleDir().empty()) return "";  // no console folder: nothing is there
    if (!d->perUnit) return consolePath(d->folder);
    if (f->unit < 0 || f->unit >= d->units) return "";
    return consolePath(std::string(d->folder) + std::to_string(f->unit));
}

// USB units are FAT, whose names ignore case; host: is the host's folder.
bool foldsCase(iop_file_t *f) { return std::strcmp(deviceOf(f)->folder, "mass") == 0; }

// An open file. Its position is kept here and reads and writes are made at
// it, so a seek costs no host call.
struct HostFile {
    int fd;
    s64 pos = 0;
    bool append;
};

HostFile &fileOf(iop_file_t *f) { return *static_cast<HostFile *>(f->privdata); }

void fillStat(int parent, const std::string &leaf, const struct stat &st, iox_stat_t *out)
{
    std::memset(out, 0, sizeof *out);
    out->mode = (S_ISDIR(st.st_mode) ? FIO_S_IFDIR : FIO_S_IFREG) | (st.st_mode & 0777);
    out->size = u32(u64(st.st_size) & 0xFFFFFFFFu);
    out->hisize = u32(u64(st.st_size) >> 32);
    hostfs::toConsoleTime(hostfs::birthTime(parent, leaf, st), out->ctime);
    hostfs::toConsoleTime(st.st_atime, out->atime);
    hostfs::toConsoleTime(st.st_mtime, out->mtime);
}

int hostInit(iop_device_t *) { return 0; }
int hostDeinit(iop_device_t *) { return 0; }

int hostOpen(iop_file_t *f, const char *name, int flags, int)
{
    std::string root = rootOf(f);
    if (root.empty()) return IO_ENODEV;
    bool writing = (flags & FIO_O_WRONLY) || (flags & (FIO_O_CREAT | FIO_O_TRUNC | FIO_O_APPEND));
    if (writing && deviceOf(f)->readOnly) return IO_EROFS;
    std::string leaf;
    int parent = hostfs::openParentKnown(root, name, leaf, foldsCase(f));
    if (parent < 0) return parent;
    if (leaf.empty()) {
        ::close(parent);
        return IO_EISDIR;
    }
    struct stat st;
    int sr = hostfs::statEntry(parent, leaf, st);
    if (sr == 0 && S_ISDIR(st.st_mode)) {
        ::close(parent);
        return IO_EISDIR;
    }
    if (sr < 0 && ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        ::close(parent);  // a link or a special file: never opened
        return IO_EACCES;
    }
    int hf = O_CLOEXEC | O_NOFOLLOW;
    switch (flags & FIO_O_RDWR) {
    case FIO_O_WRONLY: hf |= O_WRONLY; break;
    case FIO_O_RDWR: hf |= O_RDWR; break;
    default: hf |= O_RDONLY; break;
    }
    if (flags & FIO_O_CREAT) hf |= O_CREAT;
    if (flags & FIO_O_TRUNC) hf |= O_TRUNC;
    if (flags & FIO_O_EXCL) hf |= O_EXCL;
    if (flags & FIO_O_APPEND) hf |= O_APPEND;
    int fd = ::openat(parent, leaf.c_str(), hf, 0666);
    int e = errno;
    ::close(parent);
    if (fd < 0) return e == ELOOP ? IO_EACCES : hostfs::fromErrno(e);
    f->privdata = new HostFile{fd, 0, (flags & FIO_O_APPEND) != 0};
    return 0;
}

int hostClose(iop_file_t *f)
{
    ::close(fileOf(f).fd);
    delete &fileOf(f);
    f->privdata = nullptr;
    return 0;
}

int hostRead(iop_file_t *f, void *buf, int size)
{
    HostFile &h = fileOf(f);
    ssize_t n = ::pread(h.fd, buf, size_t(size), off_t(h.pos));
    if (n < 0) return hostfs::fromErrno(errno);
    h.pos += n;
    return int(n);
}

// A unit may be given a size: a file "<unit folder>.limit" beside its
// folder (mass0.limit, host.limit) holding the number of bytes its files may
// take together (host_tree.h). Writes past it are cut short, as on a full
// disk.
int hostWrite(iop_file_t *f, void *buf, int size)
{
    std::string root = rootOf(f);
    long long used = 0;
    long long limit = root.empty() ? -1 : hostfs::unitLimit(root, &used);
    if (limit >= 0 && size > 0) {
        // Only growth counts against the size: rewriting a file in place does not.
        struct stat st;
        long long growth = size;
        if (::fstat(fileOf(f).fd, &st) == 0)
            growth = (fileOf(f).append ? 0 : (long long)fileOf(f).pos - st.st_size) + size;
        long long room = limit - used;
        if (growth > room) {
            long long fits = size - (growth - (room < 0 ? 0 : room));
            if (fits <= 0) return IO_ENOSPC;
            size = int(fits);
        }
    }
    HostFile &h = fileOf(f);
    ssize_t n = h.append ? ::write(h.fd, buf, size_t(size)) : ::pwrite(h.fd, buf, size_t(size), off_t(h.pos));
    if (n < 0) return hostfs::fromErrno(errno);
    if (h.append) {
        off_t end = ::lseek(h.fd, 0, SEEK_CUR);
        if (end >= 0) h.pos = end;
    } else {
        h.pos += n;
    }
    return int(n);
}

s64 hostLseek64(iop_file_t *f, s64 offset, int whence)
{
    if (whence < 0 || whence > 2) return IO_EINVAL;
    HostFile &h = fileOf(f);
    s64 base = whence == 0 ? 0 : h.pos;
    if (whence == 2) {
        struct stat st;
        if (::fstat(h.fd, &st) < 0) return hostfs::fromErrno(errno);
        base = s64(st.st_size);
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return IO_EINVAL;
    h.pos = base + offset;
    return h.pos;
}

// The 32-bit seek gives the low 32 bits of the position, as a 32-bit IOP does.
int hostLseek(iop_file_t *f, int offset, int whence)
{
    s64 r = hostLseek64(f, offset, whence);
    return r < 0 ? int(r) : int(u32(u64(r)));
}

int hostDopen(iop_file_t *f, const char *name)
{
    std::string root = rootOf(f);
    if (root.empty()) return IO_ENODEV;
    int fd = hostfs::openFolder(root, name, foldsCase(f), true);
    if (fd < 0) return fd;
    HostFolder *hf = new HostFolder{fd, hostfs::folderNames(fd)};
    f->privdata = hf;
    return 0;
}

int hostDread(iop_file_t *f, iox_dirent_t *out)
{
    HostFolder *hf = static_cast<HostFolder *>(f->privdata);
    while (hf->next < hf->names.size()) {
        const std::string &n = hf->names[hf->next++];
        struct stat st;
        if (hostfs::statEntry(hf->fd, n, st) < 0) continue;  // links, sockets, vanished entries
        fillStat(hf->fd, n, st, &out->stat);
        std::memset(out->name, 0, sizeof out->name);
        std::strncpy(out->name, n.c_str(), sizeof out->name - 1);
        out->unknown = nullptr;
        return 1;
    }
    return 0;
}

int hostDclose(iop_file_t *f)
{
    HostFolder *hf = static_cast<HostFolder *>(f->privdata);
    if (hf) {
        ::close(hf->fd);
        delete hf;
    }
    f->privdata = nullptr;
    return 0;
}

int hostGetStat(iop_file_t *f, const char *name, iox_stat_t *out)
{
    std::string root = rootOf(f);
    if (root.empty()) return IO_ENODEV;
    std::string leaf;
    int parent = hostfs::openParentKnown(root, name, leaf, foldsCase(f));
    if (parent < 0) return parent;
    struct stat st;
    int r = hostfs::statEntry(parent, leaf, st);
    if (r == 0) fillStat(parent, leaf, st, out);
    ::close(parent);
    return r;
}

// Mask 0x10 sets the access time, 0x20 the modification time. A host keeps
// no settable creation time, so 0x08 changes nothing.
// Opens the parent folder of a path on a writable unit; leaf gets the last
// name (empty for the root).
int writableParent(iop_file_t *f, const char *name, std::string &leaf)
{
    std::string root = rootOf(f);
    if (root.empty()) return IO_ENODEV;
    if (deviceOf(f)->readOnly) return IO_EROFS;
    return hostfs::openParentKnown(root, name, leaf, foldsCase(f));
}

int hostChStat(iop_file_t *f, const char *name, iox_stat_t *in, unsigned mask)
{
    std::string leaf;
    int parent = writableParent(f, name, leaf);
    if (parent < 0) return parent;
    struct stat st;
    int r = hostfs::statEntry(parent, leaf, st);
    if (r == 0 && (mask & 0x30)) {
        struct timespec ts[2];
        ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
        if (mask & 0x10) ts[0] = {hostfs::fromConsoleTime(in->atime), 0};
        if (mask & 0x20) ts[1] = {hostfs::fromConsoleTime(in->mtime), 0};
        if (leaf.empty()) {
            int fd = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            r = (fd >= 0 && ::futimens(fd, ts) == 0) ? 0 : hostfs::fromErrno(errno);
            if (fd >= 0) ::close(fd);
        } else if (::utimensat(parent, leaf.c_str(), ts, AT_SYMLINK_NOFOLLOW) < 0) {
            r = hostfs::fromErrno(errno);
        }
    }
    ::close(parent);
    return r;
}

// Runs fn(parentFd, leaf) on a path of a writable unit; the root itself is
// refused.
template <typename Fn>
int onEntry(iop_file_t *f, const char *name, Fn fn)
{
    std::string leaf;
    int parent = writableParent(f, name, leaf);
    if (parent < 0) return parent;
    int r = leaf.empty() ? IO_EACCES : fn(parent, leaf);
    ::close(parent);
    return r;
}

int hostMkdir(iop_file_t *f, const char *name, int)
{
    return onEntry(f, name, [](int p, const std::string &leaf) {
        return ::mkdirat(p, leaf.c_str(), 0777) < 0 ? hostfs::fromErrno(errno) : 0;
    });
}

int hostRmdir(iop_file_t *f, const char *name)
{
    return onEntry(f, name, [](int p, const std::string &leaf) {
        return ::unlinkat(p, leaf.c_str(), AT_REMOVEDIR) < 0 ? hostfs::fromErrno(errno) : 0;
    });
}

int hostRemove(iop_file_t *f, const char *name)
{
    return onEntry(f, name, [](int p, const std::string &leaf) {
        return ::unlinkat(p, leaf.c_str(), 0) < 0 ? hostfs::fromErrno(errno) : 0;
    });
}

// Renames without ever replacing: an existing entry of the new name, in any
// case on a USB unit, refuses the rename (IO_EEXIST) as the FAT driver does.
int renameNoReplace(int fromFd, const std::string &from, int toFd, const std::string &to)
{
    if (::renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int e = errno;
    if (e != EINVAL && e != ENOSYS) return hostfs::fromErrno(e);
    // A host file system without the flag: test, then rename.
    struct stat st;
    if (::fstatat(toFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return IO_EEXIST;
    return ::renameat(fromFd, from.c_str(), toFd, to.c_str()) < 0 ? hostfs::fromErrno(errno) : 0;
}

int hostRename(iop_file_t *f, const char *oldName, const char *newName)
{
    std::string root = rootOf(f);
    return onEntry(f, oldName, [&](int p, const std::string &leaf) {
        std::string newLeaf;
        int np = hostfs::openParentKnown(root, newName, newLeaf, foldsCase(f));
        if (np < 0) return np;
        int r = 0;
        struct stat a, b;
        bool sameFolder = ::fstat(p, &a) == 0 && ::fstat(np, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
        if (newLeaf.empty()) {
            r = IO_EACCES;
        } else if (sameFolder && newLeaf == leaf) {
            // The new name is the entry itself: unchanged, or on FAT a change
            // of its case only.
            std::vector<std::string> given;
            if (foldsCase(f) && hostfs::splitPath(newName, given) == 0 && !given.empty() && given.back() != leaf)
                r = renameNoReplace(p, leaf, np, given.back());
        } else {
            r = renameNoReplace(p, leaf, np, newLeaf);
        }
        ::close(np);
        return r;
    });
}

int hostDevctl(iop_file_t *f, const char *, int cmd, void *, unsigned, void *, unsigned)
{
    // "mass:" code 1 asks the USB driver to stop before power-off.
    if (std::strcmp(deviceOf(f)->dev.name, "mass") == 0 && cmd == 1) return 0;
    return IO_EINVAL;
}

iop_device_ops_t hostOps = [] {
    iop_device_ops_t o{};
    o.init = hostInit;
    o.deinit = hostDeinit;
    o.open = hostOpen;
    o.close = hostClose;
    o.read = hostRead;
    o.write = hostWrite;
    o.lseek = hostLseek;
    o.lseek64 = hostLseek64;
    o.remove = hostRemove;
    o.mkdir = hostMkdir;
    o.rmdir = hostRmdir;
    o.dopen = hostDopen;
    o.dclose = hostDclose;
    o.dread = hostDread;
    o.getstat = hostGetStat;
    o.chstat = hostChStat;
    o.rename = hostRename;
    o.devctl = hostDevctl;
    return o;
}();

HostDevice romDevice{{"rom", IOP_DT_FS, 1, "boot ROM", &hostOps}, "rom", true, 2, true};
HostDevice hostDevice{{"host", IOP_DT_FS, 1, "host folder", &hostOps}, "host", false, 1, false};
HostDevice massDevice{{"mass", IOP_DT_FS, 1, "USB mass storage", &hostOps}, "mass", true, 10, false};

// The carried USB mass-storage driver switches the mass units on.
const bool massModule = [] {
    registerBuiltinModule("usbhdfsd", [](int, const char *) {
        if (!findDevice("mass")) AddDrv(&massDevice.dev);
        return 0;
    });
    return true;
}();

}  // namespace

void registerAlwaysPresentDevices()
{
    (void)massModule;
    if (!findDevice("rom")) AddDrv(&romDevice.dev);
    if (!findDevice("host")) AddDrv(&hostDevice.dev);
}

namespace {
const bool alwaysPresent = [] {
    registerAlwaysPresentDevices();
    return true;
}();
}  // namespace

}  // namespace sim
