// The "mc" device: card files through the file manager, so that fileXio and
// streams reach "mc0:" and "mc1:" like any other device.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.h"
#include "core/device_table.h"
#include "core/host_fs.h"
#include "core/memory_card.h"

namespace sim {

namespace {

// Puts the card model behind the file manager's operation table, turning device calls into mc::
// calls. The unit number picks the card. mcOpen and mcDopen allocate a McFile or McFolder and park
// it in privdata, where the read, write, seek and close operations find it; closing frees it. File
// data moves straight through the host descriptor, while mc::writable and mc::fileChanged keep the
// model's space and times in step. mcDevice joins the device table through startCardModule.
struct McFile {
    int fd;
    int port;
    std::string key;
    bool append;
    bool written = false;
};

struct McFolder {
    std::vector<sceMcTblGetDir> records;
    size_t next = 0;
};

// Units other than 0 and 1 become -1, which the callers turn into IO_ENODEV.
int portOf(iop_file_t *f) { return f->unit == 0 || f->unit == 1 ? f->unit : -1; }

u64 hostSize(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? u64(st.st_size) : 0;
}

int mcInitOp(iop_device_t *) { return 0; }
int mcDeinitOp(iop_device_t *) { return 0; }

int mcOpen(iop_file_t *f, const char *name, int flags, int)
{
    int port = portOf(f);
    if (port < 0) return IO_ENODEV;
    std::string key;
    int fd = mc::openFile(port, name, flags, key);
    if (fd < 0) return fd;
    // The key is the path as the card spells it, which later finds the entry again; the McFile
    // owns fd until mcClose.
    f->privdata = new McFile{fd, port, key, (flags & FIO_O_APPEND) != 0};
    return 0;
}

int mcClose(iop_file_t *f)
{
    McFile *m = static_cast<McFile *>(f->privdata);
    if (!m) return IO_EBADF;
    // Must come before the close, as hostSize asks the open descriptor. written is passed here so
    // that a file gets one new modification time and journal line per open, not one per write.
    mc::fileChanged(m->port, m->key, hostSize(m->fd), m->written);
    ::close(m->fd);
    delete m;
    f->privdata = nullptr;
    return 0;
}

int mcRead(iop_file_t *f, void *buf, int size)
{
    McFile *m = static_cast<McFile *>(f->privdata);
    ssize_t n = ::read(m->fd, buf, size_t(size));
    return n < 0 ? hostfs::fromErrno(errno) : int(n);
}

// A write that would pass the card's capacity writes what fits.
int mcWrite(iop_file_t *f, void *buf, int size)
{
    McFile *m = static_cast<McFile *>(f->privdata);
    if (size == 0) return 0;
    // With O_APPEND the host writes at the end wherever the offset stands, so the room has to be
    // reckoned from there.
    off_t pos = m->append ? off_t(hostSize(m->fd)) : ::lseek(m->fd, 0, SEEK_CUR);
    if (pos < 0) return hostfs::fromErrno(errno);
    u64 fit = mc::writable(m->port, m->key, u64(pos), u64(size));
    if (fit == 0) return IO_ENOSPC;
    ssize_t n = ::write(m->fd, buf, size_t(fit));
    if (n < 0) return hostfs::fromErrno(errno);
    m->written = true;
    // The new size is noted at once, so the next free-space count includes it; false leaves the
    // time for mcClose.
    mc::fileChanged(m->port, m->key, hostSize(m->fd), false);
    return int(n);
}

s64 mcLseek64(iop_file_t *f, s64 offset, int whence)
{
    McFile *m = static_cast<McFile *>(f->privdata);
    if (whence < 0 || whence > 2) return IO_EINVAL;
    off_t r = ::lseek(m->fd, off_t(offset), whence);
    return r < 0 ? hostfs::fromErrno(errno) : s64(r);
}

// The 64-bit position is cut to int, so offsets of 2 GiB and more need mcLseek64.
int mcLseek(iop_file_t *f, int offset, int whence) { return int(mcLseek64(f, offset, whence)); }

// Card records hold no access time, so the modification time stands in for it.
void toStat(const sceMcTblGetDir &r, iox_stat_t *st)
{
    std::memset(st, 0, sizeof *st);
    st->mode = ((r.AttrFile & 0x20) ? FIO_S_IFDIR : FIO_S_IFREG) | 0777;
    st->attr = r.AttrFile;
    st->size = r.FileSizeByte;
    std::memcpy(st->ctime, &r._Create, 8);
    std::memcpy(st->atime, &r._Modify, 8);
    std::memcpy(st->mtime, &r._Modify, 8);
}

// The listing is a snapshot, "." and ".." included: entries made or deleted while the folder is
// open do not change what mcDread gives.
int mcDopen(iop_file_t *f, const char *name)
{
    int port = portOf(f);
    if (port < 0) return IO_ENODEV;
    McFolder *d = new McFolder;
    int r = mc::folderRecords(port, name, d->records);
    if (r < 0) {
        delete d;
        return r;
    }
    f->privdata = d;
    return 0;
}

int mcDread(iop_file_t *f, iox_dirent_t *out)
{
    McFolder *d = static_cast<McFolder *>(f->privdata);
    if (d->next >= d->records.size()) return 0;
    const sceMcTblGetDir &r = d->records[d->next++];
    toStat(r, &out->stat);
    std::memset(out->name, 0, sizeof out->name);
    std::memcpy(out->name, r.EntryName, sizeof r.EntryName);
    out->unknown = nullptr;
    return 1;
}

int mcDclose(iop_file_t *f)
{
    delete static_cast<McFolder *>(f->privdata);
    f->privdata = nullptr;
    return 0;
}

int mcGetStat(iop_file_t *f, const char *name, iox_stat_t *out)
{
    int port = portOf(f);
    if (port < 0) return IO_ENODEV;
    mc::EntryStat e;
    int r = mc::statEntry(port, name, e);
    if (r < 0) return r;
    std::memset(out, 0, sizeof *out);
    out->mode = (e.folder ? FIO_S_IFDIR : FIO_S_IFREG) | 0777;
    out->attr = e.attr;
    // The 64-bit size is split: 0x100000005 gives size 5 and hisize 1.
    out->size = u32(e.size);
    out->hisize = u32(e.size >> 32);
    std::memcpy(out->ctime, e.ctime, 8);
    std::memcpy(out->atime, e.mtime, 8);
    std::memcpy(out->mtime, e.mtime, 8);
    return 0;
}

// Mask 0x08 the creation time, 0x20 the modification time.
int mcChStat(iop_file_t *f, const char *name, iox_stat_t *in, unsigned mask)
{
    int port = portOf(f);
    if (port < 0) return IO_ENODEV;
    return mc::setTimes(port, name, (mask & 0x08) ? in->ctime : nullptr, (mask & 0x20) ? in->mtime : nullptr);
}

int mcMkdir(iop_file_t *f, const char *name, int)
{
    int port = portOf(f);
    return port < 0 ? int(IO_ENODEV) : mc::makeFolder(port, name);
}

// deleteEntry takes both kinds, so the kind is checked here: mcRemove on a folder gives IO_EISDIR,
// mcRmdir on a file IO_ENOTDIR.
int removeKind(iop_file_t *f, const char *name, bool folder)
{
    int port = portOf(f);
    if (port < 0) return IO_ENODEV;
    mc::EntryStat e;
    int r = mc::statEntry(port, name, e);
    if (r < 0) return r;
    if (e.folder != folder) return folder ? IO_ENOTDIR : IO_EISDIR;
    return mc::deleteEntry(port, name);
}

int mcRemove(iop_file_t *f, const char *name) { return removeKind(f, name, false); }
int mcRmdir(iop_file_t *f, const char *name) { return removeKind(f, name, true); }

int mcRename(iop_file_t *f, const char *oldName, const char *newName)
{
    int port = portOf(f);
    return port < 0 ? int(IO_ENODEV) : mc::renameEntry(port, oldName, newName);
}

// Operations not set here stay null from the empty initialiser.
iop_device_ops_t mcOps = [] {
    iop_device_ops_t o{};
    o.init = mcInitOp;
    o.deinit = mcDeinitOp;
    o.open = mcOpen;
    o.close = mcClose;
    o.read = mcRead;
    o.write = mcWrite;
    o.lseek = mcLseek;
    o.lseek64 = mcLseek64;
    o.remove = mcRemove;
    o.mkdir = mcMkdir;
    o.rmdir = mcRmdir;
    o.dopen = mcDopen;
    o.dclose = mcDclose;
    o.dread = mcDread;
    o.getstat = mcGetStat;
    o.chstat = mcChStat;
    o.rename = mcRename;
    return o;
}();

iop_device_t mcDevice{"mc", IOP_DT_FS, 1, "memory card", &mcOps};

// The card manager is the device, its server the client's link; the card
// files are reachable once both run.
int startCardModule(int, const char *)
{
    // Both modules share this start function, so whichever start finds both loaded adds the
    // device; findDevice keeps a further start from adding it again.
    if (moduleLoaded("mcman_cex") && moduleLoaded("mcserv") && !findDevice("mc")) AddDrv(&mcDevice);
    return 0;
}

const bool cardModules = [] {
    registerBuiltinModule("mcman_cex", startCardModule);
    registerBuiltinModule("mcserv", startCardModule);
    return true;
}();

}  // namespace

}  // namespace sim
