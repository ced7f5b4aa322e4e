// Extended file I/O client: every file, folder and device request of the EE.
#pragma once
#include "ee/types.h"

// Entry status as the IOP's file manager reports it. Times use the 8-byte
// layout of sceMcStDateTime (libmc.h).
struct iox_stat_t {
    u32 mode;  // 0x1000 folder, 0x2000 file; on "hdd0:" the APA partition type
    u32 attr;  // device attributes; on "hdd0:" 0 for a main partition
    u32 size;  // low 32 bits of the size (sectors for a partition)
    u8 ctime[8];
    u8 atime[8];
    u8 mtime[8];
    u32 hisize;  // high 32 bits of the size
    u32 private_0;  // "hdd0:" listing: number of sub-partitions
    u32 private_1;
    u32 private_2;
    u32 private_3;
    u32 private_4;
    u32 private_5;  // "hdd0:NAME": the partition's start sector
};
static_assert(sizeof(iox_stat_t) == 64);

struct iox_dirent_t {
    iox_stat_t stat;
    char name[256];
    void *unknown;
};

// Mode bits of iox_stat_t.mode on file devices.
enum { FIO_S_IFMT = 0xF000, FIO_S_IFDIR = 0x1000, FIO_S_IFREG = 0x2000 };

// Open flags as the EE's C library gives them to open(); the client
// translates them for the IOP.
enum {
    EE_O_RDONLY = 0x0000,
    EE_O_WRONLY = 0x0001,
    EE_O_RDWR = 0x0002,
    EE_O_APPEND = 0x0008,
    EE_O_CREAT = 0x0200,
    EE_O_TRUNC = 0x0400,
    EE_O_EXCL = 0x0800,
};

// Mount flags.
enum { FIO_MT_RDWR = 0, FIO_MT_RDONLY = 1 };

// Starts the client. 0 on success.
int fileXioInit(void);
void fileXioExit(void);
// Size of the server's read/write buffer. 0 on success.
int fileXioSetRWBufferSize(int size);

// File descriptor (>= 0) or negative error (-2 not found, -17 exists, ...).
int fileXioOpen(const char *path, int flags, int mode = 0777);
int fileXioClose(int fd);
// Bytes read or written, or negative.
int fileXioRead(int fd, void *buf, int size);
int fileXioWrite(int fd, const void *buf, int size);
// New position, or negative. whence: 0 start, 1 current, 2 end.
int fileXioLseek(int fd, int offset, int whence);
s64 fileXioLseek64(int fd, s64 offset, int whence);
// Device-specific request on an open file; result as the device gives it.
int fileXioIoctl(int fd, int cmd, void *arg);
int fileXioIoctl2(int fd, int cmd, void *arg, unsigned int argLen, void *buf, unsigned int bufLen);

// Folder handle (>= 0) or negative.
int fileXioDopen(const char *path);
// > 0 while entries remain (the entry is filled), 0 or negative at the end.
int fileXioDread(int fd, iox_dirent_t *dirent);
int fileXioDclose(int fd);

// 0 or more on success, negative on failure.
int fileXioGetStat(const char *path, iox_stat_t *stat);
// mask 0x38: creation (0x08), access (0x10) and modification (0x20) times.
int fileXioChStat(const char *path, iox_stat_t *stat, int mask);
int fileXioMkdir(const char *path, int mode = 0777);
int fileXioRmdir(const char *path);
int fileXioRemove(const char *path);
int fileXioRename(const char *oldPath, const char *newPath);

// Mounts blockDev (for example "hdd0:NAME") on mountPoint ("pfs0:").
// flags FIO_MT_RDWR or FIO_MT_RDONLY. 0 or negative.
int fileXioMount(const char *mountPoint, const char *blockDev, int flags);
int fileXioUmount(const char *mountPoint);

// Device control request; result as the device gives it, negative on
// failure (-19 no such device).
int fileXioDevctl(const char *name, int cmd, void *arg, unsigned int argLen, void *buf,
                  unsigned int bufLen);
