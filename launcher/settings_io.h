// File access of the settings code until the device file layer is in:
// the same names, over the extended file I/O client, local to each user.
#pragma once
#include <cstdio>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

namespace {

// Turns configured paths into ones the file client can open, testing for a file by opening it for
// reading and closing it again. resolveDevicePath first has resolveVelPath expand the "Vel:/"
// prefix, then adjusts "mass" paths; the dev functions hand their arguments straight to the
// client.
inline int fileExists(const char *path)
{
    int fd = fileXioOpen(path, EE_O_RDONLY, 0777);
    if (fd < 0)
        return 0;
    fileXioClose(fd);
    return 1;
}

// Tries the launcher folder, then SYS-CONF on card 1 if that folder starts with "mc1", else on
// card 0, then on the other card. Returns 1 when found, 0 when not and -1 without the prefix;
// destination needs 1025 bytes.
inline int resolveVelPath(char *destination, const char *source)
{
    if (std::strncmp(source, "Vel:/", 5) != 0) {
        std::snprintf(destination, 1025, "%s", source);
        return -1;
    }
    const char *rest = source + 5;
    int card = std::strncmp(VelmorantDir, "mc1", 3) == 0 ? 1 : 0;
    char tryPath[1025];
    std::snprintf(tryPath, sizeof tryPath, "%s%s", VelmorantDir, rest);
    if (!fileExists(tryPath)) {
        std::snprintf(tryPath, sizeof tryPath, "mc%d:/SYS-CONF/%s", card, rest);
        if (!fileExists(tryPath))
            std::snprintf(tryPath, sizeof tryPath, "mc%d:/SYS-CONF/%s", 1 - card, rest);
    }
    if (fileExists(tryPath)) {
        std::memcpy(destination, tryPath, sizeof tryPath);
        return 1;
    }
    std::snprintf(destination, 1025, "%s%s", VelmorantDir, rest);
    return 0;
}

inline int resolveDevicePath(const char *path, char *out)
{
    // Only a prefixed path found nowhere gives -99; a plain path gives 99 without being looked up.
    int result = resolveVelPath(out, path) == 0 ? -99 : 99;
    if (std::strncmp(out, "mass", 4) == 0) {
        char *slash = std::strchr(out, '/');
        // Drops the slash behind the device name: in "mass0:/A.ELF" it is at index 6, and the
        // result is "mass0:A.ELF". The extra 1 moves the NUL too.
        if (slash && slash - out < 7 && slash > out && slash[-1] == ':')
            std::memmove(slash, slash + 1, std::strlen(slash + 1) + 1);
    }
    return result;
}

inline int devOpen(char *path, int flags) { return fileXioOpen(path, flags, 0777); }
inline int devRead(int fd, void *buffer, int count) { return fileXioRead(fd, buffer, count); }
inline int devWrite(int fd, const void *buffer, int count) { return fileXioWrite(fd, buffer, count); }
inline int devClose(int fd) { return fileXioClose(fd); }
inline int devLseek(int fd, int offset, int whence) { return fileXioLseek(fd, offset, whence); }

}  // namespace
