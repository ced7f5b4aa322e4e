// The IOP file manager: devices registered by name, open files by number.
// Device operations run without the table's lock held, because a device may
// itself open files on another device (a card image on "mass:").
#include "core/device_table.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/console_reset.h"

namespace sim {

namespace {

// Routes file calls to registered devices. A path is split into device, unit and rest, the device
// is looked up, and the rest goes to the matching entry of its ops table. Opening also reserves a
// slot in the file table, whose index is the number that later reads, seeks and closes use to
// reach the same iop_file_t. Devices and slots share one mutex, held for lookups and table changes
// and released before a device's ops are called. A driver has to be added with AddDrv before a
// path can resolve to it.
constexpr int kMaxDevices = 32;
constexpr int kMaxFiles = 128;

// One entry of the file table. A device's open gets a pointer to file itself, not to a copy, so
// what it stores there is still present on later calls with the same number.
struct Slot {
    bool used = false;
    bool folder = false;
    iop_file_t file{};
};

// The lock guards the device list and the slots' bookkeeping. It is not recursive: code that holds
// it must not call findDevice, allocSlot, slotFile or freeSlot, which take it themselves.
struct Table {
    std::mutex lock;
    std::vector<iop_device_t *> devices;
    Slot files[kMaxFiles];
};

Table &table()
{
    static Table *t = new Table;  // lives for the whole run: static destructors may still close files
    return *t;
}

// The caller must hold t.lock. AddDrv relies on this to check for a duplicate name and insert the
// device under one lock.
iop_device_t *findLocked(Table &t, const std::string &name)
{
    for (iop_device_t *d : t.devices)
        if (d->name && name == d->name) return d;
    return nullptr;
}

// Fills file for path; rest gets the part after ':'. 0 or negative.
int resolve(const char *path, iop_file_t &file, std::string &rest)
{
    DevicePath p;
    if (!parseDevicePath(path, p)) return IO_ENODEV;
    iop_device_t *dev = findDevice(p.device);
    if (!dev) {
        // A device whose own name ends in digits.
        std::string whole = std::string(path, std::strchr(path, ':'));
        // For "dev9:/A" the first lookup is "dev" with unit 9. Failing that, "dev9" is tried, and
        // the unit returns to 0 because the digits were part of the name. If both are registered,
        // "dev" wins.
        dev = findDevice(whole);
        if (!dev) return IO_ENODEV;
        p.unit = 0;
    }
    file = iop_file_t{};
    file.unit = p.unit;
    file.device = dev;
    rest = p.rest;
    return 0;
}

// Takes the lowest free slot and copies file into it. Marking it used under the lock keeps a
// nested or parallel open from getting the same number.
int allocSlot(const iop_file_t &file, bool folder)
{
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    // Slot 0 is skipped, so valid numbers run from 1 to 127 and at most 127 files and folders can
    // be open together.
    for (int i = 1; i < kMaxFiles; i++) {
        if (!t.files[i].used) {
            t.files[i].used = true;
            t.files[i].folder = folder;
            t.files[i].file = file;
            return i;
        }
    }
    return IO_EMFILE;
}

// Turns a number back into its record. The kind must match too: a number from ioDopen gives
// nullptr when asked for as a file, which ioRead reports as IO_EBADF.
iop_file_t *slotFile(int fd, bool folder)
{
    if (fd <= 0 || fd >= kMaxFiles) return nullptr;
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Slot &s = t.files[fd];
    if (!s.used || s.folder != folder) return nullptr;
    return &s.file;
}

void freeSlot(int fd)
{
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    // No range check here: fd must come from allocSlot or have passed slotFile.
    t.files[fd].used = false;
    t.files[fd].file = iop_file_t{};
}

// Null when the record has no device or the device has no ops table, so callers test the table
// before testing the entry they need.
iop_device_ops_t *opsOf(iop_file_t *f) { return f->device ? f->device->ops : nullptr; }

}  // namespace

bool parseDevicePath(const char *path, DevicePath &out)
{
    if (!path) return false;
    const char *colon = std::strchr(path, ':');
    // A path without ':' or with nothing before it names no device.
    if (!colon || colon == path) return false;
    const char *end = colon;
    while (end > path && end[-1] >= '0' && end[-1] <= '9') end--;
    // A name made up of digits alone, such as "12:", is refused, since no device name would be
    // left.
    if (end == path) return false;
    out.device.assign(path, end);
    out.unit = 0;
    for (const char *c = end; c < colon; c++) {
        out.unit = out.unit * 10 + (*c - '0');
        // Checked after each digit, so the product cannot overflow: the largest value reached is
        // 1000000 * 10 + 9, which fits an int.
        if (out.unit > 1000000) return false;
    }
    out.rest = colon + 1;
    return true;
}

iop_device_t *findDevice(const std::string &name)
{
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return findLocked(t, name);
}

int openFileCount()
{
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    int n = 0;
    for (const Slot &s : t.files) n += s.used ? 1 : 0;
    return n;
}

void resetDeviceTable()
{
    Table &t = table();
    // The numbers are collected first and closed after the lock is released, because ioClose takes
    // the same lock.
    std::vector<int> open;
    {
        std::lock_guard<std::mutex> g(t.lock);
        for (int i = 1; i < kMaxFiles; i++)
            if (t.files[i].used) open.push_back(i);
    }
    // Files are closed while their devices are still registered and before any deinit runs, so a
    // device's close finds it working, even if it has to open something by path.
    for (int fd : open) ioClose(fd);
    std::vector<iop_device_t *> devs;
    {
        std::lock_guard<std::mutex> g(t.lock);
        // Swapping empties the table in one step, so from here no path resolves to the old devices
        // while their deinit runs.
        devs.swap(t.devices);
    }
    for (iop_device_t *d : devs)
        if (d->ops && d->ops->deinit) d->ops->deinit(d);
    // Has to come last: registered any earlier, these devices would be swept out with the rest.
    registerAlwaysPresentDevices();
}

// ---- calls on open files -------------------------------------------------------

int ioOpen(const char *path, int fioFlags, int mode)
{
    iop_file_t file;
    std::string rest;
    int r = resolve(path, file, rest);
    if (r < 0) return r;
    iop_device_ops_t *ops = opsOf(&file);
    if (!ops || !ops->open) return IO_ENOTSUP;
    file.mode = fioFlags;
    // The slot is reserved before the device's open runs, because the device needs the record at
    // its final address. If the device itself opens a file meanwhile, that file gets another
    // number.
    int fd = allocSlot(file, false);
    if (fd < 0) return fd;
    iop_file_t *f = slotFile(fd, false);
    r = ops->open(f, rest.c_str(), fioFlags, mode);
    if (r < 0) {
        // A refused open gives its number back, so failures do not use up the table.
        freeSlot(fd);
        return r;
    }
    return fd;
}

int ioClose(int fd)
{
    bool folder = false;
    iop_file_t *f = slotFile(fd, false);
    if (!f) {
        // Folders are accepted here as well, and folder then selects dclose instead of close.
        f = slotFile(fd, true);
        folder = true;
    }
    if (!f) return IO_EBADF;
    iop_device_ops_t *ops = opsOf(f);
    int r = 0;
    if (ops) {
        if (folder && ops->dclose) r = ops->dclose(f);
        if (!folder && ops->close) r = ops->close(f);
    }
    // The slot is freed even when the device reports an error, so the number is gone whatever r
    // says. A device without a close entry gives 0.
    freeSlot(fd);
    return r;
}

int ioRead(int fd, void *buf, int size)
{
    iop_file_t *f = slotFile(fd, false);
    if (!f) return IO_EBADF;
    if (size < 0) return IO_EINVAL;
    iop_device_ops_t *ops = opsOf(f);
    if (!ops || !ops->read) return IO_ENOTSUP;
    return ops->read(f, buf, size);
}

int ioWrite(int fd, const void *buf, int size)
{
    iop_file_t *f = slotFile(fd, false);
    if (!f) return IO_EBADF;
    if (size < 0) return IO_EINVAL;
    iop_device_ops_t *ops = opsOf(f);
    if (!ops || !ops->write) return IO_ENOTSUP;
    return ops->write(f, const_cast<void *>(buf), size);
}

// Prefers the device's 32-bit seek and falls back to the 64-bit one; ioLseek64 tries them in the
// opposite order.
int ioLseek(int fd, int offset, int whence)
{
    iop_file_t *f = slotFile(fd, false);
    if (!f) return IO_EBADF;
    iop_device_ops_t *ops = opsOf(f);
    if (ops && ops->lseek) return ops->lseek(f, offset, whence);
    if (ops && ops->lseek64) return int(ops->lseek64(f, offset, whence));
    return IO_ENOTSUP;
}

long long ioLseek64(int fd, long long offset, int whence)
{
    iop_file_t *f = slotFile(fd, false);
    if (!f) return IO_EBADF;
    iop_device_ops_t *ops = opsOf(f);
    if (ops && ops->lseek64) return ops->lseek64(f, offset, whence);
    if (ops && ops->lseek) {
        // A device with only a 32-bit seek cannot take 3000000000, which is above 2147483647; the
        // call is refused instead of seeking to a cut-off offset.
        if (offset < INT32_MIN || offset > INT32_MAX) return IO_EINVAL;
        return ops->lseek(f, int(offset), whence);
    }
    return IO_ENOTSUP;
}

int ioIoctl(int fd, int cmd, void *arg)
{
    iop_file_t *f = slotFile(fd, false);
    // Control calls work on files and folders alike, so both kinds are tried before the number is
    // called bad.
    if (!f) f = slotFile(fd, true);
    if (!f) return IO_EBADF;
    iop_device_ops_t *ops = opsOf(f);
    if (!ops || !ops->ioctl) return IO_ENOTSUP;
    return ops->ioctl(f, cmd, arg);
}

int ioIoctl2(int fd, int cmd, void *arg, unsigned argLen, void *buf, unsigned bufLen)
{
    iop_file_t *f = slotFile(fd, false);
    if (!f) f = slotFile(fd, true);
    if (!f) return IO_EBADF;
    iop_device_ops_t *ops = opsOf(f);
    if (!ops || !ops->ioctl2) return IO_ENOTSUP;
    return ops->ioctl2(f, cmd, arg, argLen, buf, bufLen);
}

// ---- folders -------------------------------------------------------------------

int ioDopen(const char *path)
{
    iop_file_t file;
    std::string rest;
    int r = resolve(path, file, rest);
    if (r < 0) return r;
    iop_device_ops_t *ops = opsOf(&file);
    if (!ops || !ops->dopen) return IO_ENOTSUP;
    // Same order as ioOpen, but the slot is marked as a folder, which keeps the number out of
    // ioRead, ioWrite and the seeks.
    int fd = allocSlot(file, true);
    if (fd < 0) return fd;
    iop_file_t *f = slotFile(fd, true);
    r = ops->dopen(f, rest.c_str());
    if (r < 0) {
        freeSlot(fd);
        return r;
    }
    return fd;
}

int ioDread(int fd, iox_dirent_t *dirent)
{
    iop_file_t *f = slotFile(fd, true);
    if (!f) return IO_EBADF;
    iop_device_ops_t *ops = opsOf(f);
    if (!ops || !ops->dread) return IO_ENOTSUP;
    if (!dirent) return IO_EINVAL;
    return ops->dread(f, dirent);
}

int ioDclose(int fd)
{
    iop_file_t *f = slotFile(fd, true);
    if (!f) return IO_EBADF;
    iop_device_ops_t *ops = opsOf(f);
    // Unlike ioClose this refuses file numbers. A device without dclose counts as success.
    int r = (ops && ops->dclose) ? ops->dclose(f) : 0;
    freeSlot(fd);
    return r;
}

// ---- calls by path ---------------------------------------------------------------

#define PATH_CALL(op, ...)                               \
    iop_file_t file;                                     \
    std::string rest;                                    \
    int r = resolve(path, file, rest);                   \
    if (r < 0) return r;                                 \
    iop_device_ops_t *ops = opsOf(&file);                \
    if (!ops || !ops->op) return IO_ENOTSUP;             \
    return ops->op(&file, rest.c_str(), ##__VA_ARGS__)

int ioGetStat(const char *path, iox_stat_t *stat)
{
    if (!stat) return IO_EINVAL;
    // Cleared before the path is resolved, so the caller sees zeros rather than old values when
    // the device is missing or leaves fields unset.
    std::memset(stat, 0, sizeof *stat);
    PATH_CALL(getstat, stat);
}

int ioChStat(const char *path, iox_stat_t *stat, unsigned mask)
{
    if (!stat) return IO_EINVAL;
    PATH_CALL(chstat, stat, mask);
}

int ioMkdir(const char *path, int mode) { PATH_CALL(mkdir, mode); }
int ioRmdir(const char *path) { PATH_CALL(rmdir); }
int ioRemove(const char *path) { PATH_CALL(remove); }

int ioRename(const char *oldPath, const char *newPath)
{
    iop_file_t file;
    std::string rest;
    int r = resolve(oldPath, file, rest);
    if (r < 0) return r;
    if (!newPath) return IO_EINVAL;
    std::string target = newPath;
    // The new name may carry a device or be a bare path. From "mass0:/A", the target "mass0:/B" is
    // passed on as "/B", "mass1:/B" gives IO_EXDEV, and "/B" goes through unchanged.
    if (std::strchr(newPath, ':')) {
        iop_file_t other;
        std::string otherRest;
        r = resolve(newPath, other, otherRest);
        if (r < 0) return r;
        if (other.device != file.device || other.unit != file.unit) return IO_EXDEV;
        target = otherRest;
    }
    iop_device_ops_t *ops = opsOf(&file);
    if (!ops || !ops->rename) return IO_ENOTSUP;
    return ops->rename(&file, rest.c_str(), target.c_str());
}

int ioMount(const char *mountPoint, const char *blockDev, int flags)
{
    iop_file_t file;
    std::string rest;
    int r = resolve(mountPoint, file, rest);
    if (r < 0) return r;
    iop_device_ops_t *ops = opsOf(&file);
    if (!ops || !ops->mount) return IO_ENOTSUP;
    // The device gets the whole mount point, prefix included, not the part after ':'. A null
    // blockDev becomes an empty string.
    return ops->mount(&file, mountPoint, blockDev ? blockDev : "", flags, nullptr, 0);
}

int ioUmount(const char *mountPoint)
{
    iop_file_t file;
    std::string rest;
    int r = resolve(mountPoint, file, rest);
    if (r < 0) return r;
    iop_device_ops_t *ops = opsOf(&file);
    if (!ops || !ops->umount) return IO_ENOTSUP;
    return ops->umount(&file, mountPoint);
}

int ioDevctl(const char *name, int cmd, void *arg, unsigned argLen, void *buf, unsigned bufLen)
{
    iop_file_t file;
    std::string rest;
    int r = resolve(name, file, rest);
    if (r < 0) return r;
    iop_device_ops_t *ops = opsOf(&file);
    if (!ops || !ops->devctl) return IO_ENOTSUP;
    // Here the device gets the part after ':', which is empty for a name such as "mass0:".
    return ops->devctl(&file, rest.c_str(), cmd, arg, argLen, buf, bufLen);
}

}  // namespace sim

// ---- device registration -----------------------------------------------------------

int AddDrv(iop_device_t *device)
{
    if (!device || !device->name || !device->name[0]) return -1;
    sim::Table &t = sim::table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (sim::findLocked(t, device->name)) return -1;
        if (int(t.devices.size()) >= sim::kMaxDevices) return -1;
        // Listed before init runs, so the name is already taken and can be looked up from inside
        // init, which runs without the lock.
        t.devices.push_back(device);
    }
    if (device->ops && device->ops->init && device->ops->init(device) < 0) {
        std::lock_guard<std::mutex> g(t.lock);
        // A failed init takes the device off the list again, so the same name can be added later.
        std::erase(t.devices, device);
        return -1;
    }
    return 0;
}

int DelDrv(const char *name)
{
    if (!name) return -1;
    sim::Table &t = sim::table();
    iop_device_t *dev = nullptr;
    {
        std::lock_guard<std::mutex> g(t.lock);
        dev = sim::findLocked(t, name);
        if (!dev) return -1;
        // Unlisted before deinit, so no new path resolves to a device that is shutting down.
        std::erase(t.devices, dev);
    }
    if (dev->ops && dev->ops->deinit) dev->ops->deinit(dev);
    return 0;
}
