// IOP file manager: device registration and the IOP's own file calls.
#pragma once
#include "ee/fileXio_rpc.h"

struct iop_device_t;

// IOP open flags, as devices receive them.
enum {
    FIO_O_RDONLY = 0x0001,
    FIO_O_WRONLY = 0x0002,
    FIO_O_RDWR = 0x0003,
    FIO_O_NBLOCK = 0x0010,
    FIO_O_APPEND = 0x0100,
    FIO_O_CREAT = 0x0200,
    FIO_O_TRUNC = 0x0400,
    FIO_O_EXCL = 0x0800,
};

struct iop_file_t {
    int mode;  // FIO_O_* flags of the open
    int unit;  // the digit after the device name ("mc1:" -> 1)
    iop_device_t *device;
    void *privdata;  // the device's own
};

struct iop_device_ops_t {
    int (*init)(iop_device_t *);
    int (*deinit)(iop_device_t *);
    int (*format)(iop_file_t *, const char *dev, const char *blockdev, void *arg, int arglen);
    int (*open)(iop_file_t *, const char *name, int flags, int mode);
    int (*close)(iop_file_t *);
    int (*read)(iop_file_t *, void *buf, int size);
    int (*write)(iop_file_t *, void *buf, int size);
    int (*lseek)(iop_file_t *, int offset, int whence);
    int (*ioctl)(iop_file_t *, int cmd, void *data);
    int (*remove)(iop_file_t *, const char *name);
    int (*mkdir)(iop_file_t *, const char *path, int mode);
    int (*rmdir)(iop_file_t *, const char *path);
    int (*dopen)(iop_file_t *, const char *path);
    int (*dclose)(iop_file_t *);
    int (*dread)(iop_file_t *, iox_dirent_t *);
    int (*getstat)(iop_file_t *, const char *name, iox_stat_t *);
    int (*chstat)(iop_file_t *, const char *name, iox_stat_t *, unsigned int mask);
    int (*rename)(iop_file_t *, const char *oldName, const char *newName);
    int (*chdir)(iop_file_t *, const char *name);
    int (*sync)(iop_file_t *, const char *dev, int flag);
    int (*mount)(iop_file_t *, const char *fsname, const char *devname, int flag, void *arg, int arglen);
    int (*umount)(iop_file_t *, const char *fsname);
    s64 (*lseek64)(iop_file_t *, s64 offset, int whence);
    int (*devctl)(iop_file_t *, const char *name, int cmd, void *arg, unsigned int arglen, void *buf,
                  unsigned int buflen);
    int (*symlink)(iop_file_t *, const char *old, const char *newName);
    int (*readlink)(iop_file_t *, const char *path, char *buf, unsigned int buflen);
    int (*ioctl2)(iop_file_t *, int cmd, void *arg, unsigned int arglen, void *buf, unsigned int buflen);
};

enum { IOP_DT_CHAR = 0x01, IOP_DT_CONS = 0x02, IOP_DT_BLOCK = 0x04, IOP_DT_RAW = 0x08, IOP_DT_FS = 0x10,
       IOP_DT_FSEXT = 0x10000000 };

struct iop_device_t {
    const char *name;  // "mc", "mass", "vmc" ...
    unsigned int type;
    unsigned int version;
    const char *desc;
    iop_device_ops_t *ops;
};

// Registers a device under its name. 0 on success, negative when the table is
// full or the name is taken.
int AddDrv(iop_device_t *device);
// Removes the device of that name. 0 on success.
int DelDrv(const char *name);

// The IOP's own file calls on any registered device (path "dev0:/...").
// Flags are FIO_O_*. Results as fileXio's.
int iomanX_open(const char *path, int flags, int mode = 0666);
int iomanX_close(int fd);
int iomanX_read(int fd, void *buf, int size);
int iomanX_write(int fd, const void *buf, int size);
int iomanX_lseek(int fd, int offset, int whence);
