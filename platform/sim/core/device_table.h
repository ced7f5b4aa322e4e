// The IOP file manager's device table and file table, shared by the EE's
// fileXio client and the IOP's own file calls. Flags here are FIO_O_*.
#pragma once
#include <string>

#include "iop/iomanX.h"

namespace sim {

// Results the file manager gives itself (negative errno values of the
// console's C library).
enum IoResult {
    IO_ENOENT = -2,
    IO_EIO = -5,
    IO_EBADF = -9,
    IO_ENOMEM = -12,
    IO_EACCES = -13,
    IO_EEXIST = -17,
    IO_EXDEV = -18,
    IO_ENODEV = -19,
    IO_ENOTDIR = -20,
    IO_EISDIR = -21,
    IO_EINVAL = -22,
    IO_EMFILE = -24,
    IO_ENOSPC = -28,
    IO_EROFS = -30,
    IO_ENOTEMPTY = -90,
    IO_ENAMETOOLONG = -91,
    IO_ELOOP = -92,
    IO_ENOTSUP = -134,
};

// "mass0:/A/B" -> device "mass", unit 0, rest "/A/B". Trailing digits of the
// part before ':' are the unit (default 0); "dev9x:" stays "dev9x".
struct DevicePath {
    std::string device;
    int unit = 0;
    std::string rest;
};
bool parseDevicePath(const char *path, DevicePath &out);

// The registered device of that name, or nullptr.
iop_device_t *findDevice(const std::string &name);

// The file manager's calls over the device table.
int ioOpen(const char *path, int fioFlags, int mode);
int ioClose(int fd);
int ioRead(int fd, void *buf, int size);
int ioWrite(int fd, const void *buf, int size);
int ioLseek(int fd, int offset, int whence);
long long ioLseek64(int fd, long long offset, int whence);
int ioIoctl(int fd, int cmd, void *arg);
int ioIoctl2(int fd, int cmd, void *arg, unsigned argLen, void *buf, unsigned bufLen);
int ioDopen(const char *path);
int ioDread(int fd, iox_dirent_t *dirent);
int ioDclose(int fd);
int ioGetStat(const char *path, iox_stat_t *stat);
int ioChStat(const char *path, iox_stat_t *stat, unsigned mask);
int ioMkdir(const char *path, int mode);
int ioRmdir(const char *path);
int ioRemove(const char *path);
int ioRename(const char *oldPath, const char *newPath);
int ioMount(const char *mountPoint, const char *blockDev, int flags);
int ioUmount(const char *mountPoint);
int ioDevctl(const char *name, int cmd, void *arg, unsigned argLen, void *buf, unsigned bufLen);

// EE open flags (EE_O_*) as the IOP receives them (FIO_O_*).
int eeToFioFlags(int eeFlags);

// Number of open files and folders (tests).
int openFileCount();

// Devices that need no driver (rom0, rom1, host); run at table creation and
// after a reset.
void registerAlwaysPresentDevices();

}  // namespace sim
