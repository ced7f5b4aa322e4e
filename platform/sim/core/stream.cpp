// Standard streams over the console's devices (glibc's cookie streams).
#include "ee/stream.h"

#include <cstring>

#include "core/device_table.h"
#include "ee/fileXio_rpc.h"

namespace {

// Belongs to the stream once fopencookie succeeds; cookieClose then frees it.
struct Cookie {
    int fd;
};

ssize_t cookieRead(void *c, char *buf, size_t size)
{
    // fileXioRead takes an int, so a larger request is cut to 1 GiB; a short count is a valid
    // answer to the stream.
    int want = size > 0x40000000 ? 0x40000000 : int(size);
    int n = fileXioRead(static_cast<Cookie *>(c)->fd, buf, want);
    return n < 0 ? -1 : n;
}

ssize_t cookieWrite(void *c, const char *buf, size_t size)
{
    int want = size > 0x40000000 ? 0x40000000 : int(size);
    int n = fileXioWrite(static_cast<Cookie *>(c)->fd, buf, want);
    return n < 0 ? 0 : n;  // 0 tells the stream the write failed
}

int cookieSeek(void *c, off64_t *offset, int whence)
{
    // The stream learns its new position through offset, which is left alone on failure.
    s64 r = fileXioLseek64(static_cast<Cookie *>(c)->fd, *offset, whence);
    if (r < 0) return -1;
    *offset = r;
    return 0;
}

int cookieClose(void *c)
{
    Cookie *k = static_cast<Cookie *>(c);
    int r = fileXioClose(k->fd);
    // Freed even if the close failed, because the stream does not come back for it.
    delete k;
    return r < 0 ? -1 : 0;
}

// "r", "w", "a", each with an optional '+', 'b' or 'x'. -1 for a bad mode.
int eeFlagsOf(const char *mode)
{
    if (!mode) return -1;
    int flags;
    switch (mode[0]) {
    case 'r': flags = EE_O_RDONLY; break;
    case 'w': flags = EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC; break;
    case 'a': flags = EE_O_WRONLY | EE_O_CREAT | EE_O_APPEND; break;
    default: return -1;
    }
    for (const char *m = mode + 1; *m; m++) {
        // Only the access bits change, so "w+" still creates and truncates. The loop takes the
        // letters in any order, which makes "rb+" equal to "r+b".
        if (*m == '+') flags = (flags & ~(EE_O_WRONLY | EE_O_RDWR)) | EE_O_RDWR;
        else if (*m == 'x') flags |= EE_O_EXCL;
        else if (*m != 'b' && *m != 't') return -1;
    }
    return flags;
}

}  // namespace

FILE *ps2Fopen(const char *path, const char *mode)
{
    int flags = eeFlagsOf(mode);
    if (flags < 0 || !path) return nullptr;
    int fd = fileXioOpen(path, flags, 0666);
    if (fd < 0) return nullptr;
    cookie_io_functions_t io{cookieRead, cookieWrite, cookieSeek, cookieClose};
    Cookie *c = new Cookie{fd};
    FILE *f = fopencookie(c, mode, io);
    // Without a stream cookieClose will not run, so the descriptor and the cookie have to be
    // released here.
    if (!f) {
        fileXioClose(fd);
        delete c;
    }
    return f;
}
