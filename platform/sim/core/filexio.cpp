// The EE's extended file I/O client. The IOP side runs in this process, so a
// request is a direct call into the file manager: no copy beyond the device's.
#include "ee/fileXio_rpc.h"

#include "core/device_table.h"

namespace sim {

// EE C library flags to the IOP's: the access mode is counted from 1 on the
// IOP, and append moves from 0x8 to 0x100.
int eeToFioFlags(int ee)
{
    int fio = 0;
    switch (ee & 3) {
    case EE_O_WRONLY: fio = FIO_O_WRONLY; break;
    case EE_O_RDWR: fio = FIO_O_RDWR; break;
    default: fio = FIO_O_RDONLY; break;
    }
    if (ee & EE_O_APPEND) fio |= FIO_O_APPEND;
    if (ee & EE_O_CREAT) fio |= FIO_O_CREAT;
    if (ee & EE_O_TRUNC) fio |= FIO_O_TRUNC;
    if (ee & EE_O_EXCL) fio |= FIO_O_EXCL;
    return fio;
}

}  // namespace sim

int fileXioInit(void) { return 0; }
void fileXioExit(void) {}
int fileXioSetRWBufferSize(int size) { return size > 0 ? 0 : -1; }

int fileXioOpen(const char *path, int flags, int mode) { return sim::ioOpen(path, sim::eeToFioFlags(flags), mode); }
int fileXioClose(int fd) { return sim::ioClose(fd); }
int fileXioRead(int fd, void *buf, int size) { return sim::ioRead(fd, buf, size); }
int fileXioWrite(int fd, const void *buf, int size) { return sim::ioWrite(fd, buf, size); }
int fileXioLseek(int fd, int offset, int whence) { return sim::ioLseek(fd, offset, whence); }
s64 fileXioLseek64(int fd, s64 offset, int whence) { return sim::ioLseek64(fd, offset, whence); }
int fileXioIoctl(int fd, int cmd, void *arg) { return sim::ioIoctl(fd, cmd, arg); }
int fileXioIoctl2(int fd, int cmd, void *arg, unsigned int argLen, void *buf, unsigned int bufLen)
{
    return sim::ioIoctl2(fd, cmd, arg, argLen, buf, bufLen);
}

int fileXioDopen(const char *path) { return sim::ioDopen(path); }
int fileXioDread(int fd, iox_dirent_t *dirent) { return sim::ioDread(fd, dirent); }
int fileXioDclose(int fd) { return sim::ioDclose(fd); }

int fileXioGetStat(const char *path, iox_stat_t *stat) { return sim::ioGetStat(path, stat); }
int fileXioChStat(const char *path, iox_stat_t *stat, int mask) { return sim::ioChStat(path, stat, unsigned(mask)); }
int fileXioMkdir(const char *path, int mode) { return sim::ioMkdir(path, mode); }
int fileXioRmdir(const char *path) { return sim::ioRmdir(path); }
int fileXioRemove(const char *path) { return sim::ioRemove(path); }
int fileXioRename(const char *oldPath, const char *newPath) { return sim::ioRename(oldPath, newPath); }

int fileXioMount(const char *mountPoint, const char *blockDev, int flags)
{
    return sim::ioMount(mountPoint, blockDev, flags);
}
int fileXioUmount(const char *mountPoint) { return sim::ioUmount(mountPoint); }

int fileXioDevctl(const char *name, int cmd, void *arg, unsigned int argLen, void *buf, unsigned int bufLen)
{
    return sim::ioDevctl(name, cmd, arg, argLen, buf, bufLen);
}
