// The IOP's own file calls, as modules make them: FIO_O_* flags, same table.
#include "iop/iomanX.h"

#include "core/device_table.h"

int iomanX_open(const char *path, int flags, int mode) { return sim::ioOpen(path, flags, mode); }
int iomanX_close(int fd) { return sim::ioClose(fd); }
int iomanX_read(int fd, void *buf, int size) { return sim::ioRead(fd, buf, size); }
int iomanX_write(int fd, const void *buf, int size) { return sim::ioWrite(fd, buf, size); }
int iomanX_lseek(int fd, int offset, int whence) { return sim::ioLseek(fd, offset, whence); }
