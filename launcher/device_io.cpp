// Device file layer.
#include "launcher/device_io.h"

#include "ee/fileXio_rpc.h"
#include "ee/libcdvd.h"
#include "launcher/iop_drivers.h"
#include "launcher/mount_table.h"
#include "launcher/paths.h"
#include "launcher/startup.h"

const int fileCreateMode = 0777;

namespace {

constexpr int kPathSize = 1025;

bool startsWith(const char *s, const char *prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The IOP reads USB paths without the '/' after the unit's ':'.
void dropUsbRootSlash(char *path)
{
    // Only a '/' directly after the unit's ':' and within the first seven characters counts, so
    // "mass0:/a/b" (slash at index 6) becomes "mass0:a/b" and later separators stay. The move
    // length includes the terminating null.
    char *slash = std::strchr(path, '/');
    if (slash && slash - path < 7 && slash > path && slash[-1] == ':')
        std::memmove(slash, slash + 1, std::strlen(slash + 1) + 1);
}

}  // namespace

int resolveVelPath(char *destination, const char *source)
{
    char src[kPathSize];
    copyPath(src, kPathSize, source);  // destination may be source
    if (!startsWith(src, "Vel:/")) {
        copyPath(destination, kPathSize, src);
        return -1;
    }
    const char *rest = src + 5;
    char candidate[kPathSize];
    if (joinPath(candidate, kPathSize, VelmorantDir, rest) && fileExists(candidate)) {
        copyPath(destination, kPathSize, candidate);
        return 1;
    }
    // The card that holds the launcher folder is searched first and the other one second; a
    // launcher folder that is not on mc1 gives the order 0, 1.
    char first = startsWith(VelmorantDir, "mc1") ? '1' : '0';
    char cards[2] = {first, first == '1' ? '0' : '1'};
    for (char card : cards) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "mc%c:/SYS-CONF/", card);
        if (joinPath(candidate, kPathSize, folder, rest) && fileExists(candidate)) {
            copyPath(destination, kPathSize, candidate);
            return 1;
        }
    }
    joinPath(destination, kPathSize, VelmorantDir, rest);
    return 0;
}

int fileExists(char *path)
{
    int fd = devOpen(path, 0);
    if (fd < 0)
        return 0;
    devClose(fd);
    return 1;
}

int resolveDevicePath(const char *path, char *out)
{
    int r = resolveVelPath(out, path);
    // Only 0 from resolveVelPath means a miss. Both -1 (an ordinary path) and 1 (file found) count
    // as resolved.
    int result = r == 0 ? DEVPATH_VEL_NOT_FOUND : DEVPATH_RESOLVED;

    if (startsWith(out, "cdfs"))
        sceCdDiskReady(0);
    if (startsWith(out, "mass"))
        dropUsbRootSlash(out);
    if (startsWith(out, "hdd0:/")) {
        char partition[kPathSize + 8];
        char inner[kPathSize];
        const char *name = out + 6;
        const char *slash = std::strchr(name, '/');
        int nameLen = slash ? (int)(slash - name) : (int)std::strlen(name);
        // name and slash point into out, so both pieces must be composed before out is
        // overwritten. "hdd0:/+GAME/dir/a.elf" gives the partition "hdd0:+GAME" and the inner path
        // "pfs0:/dir/a.elf"; with no second slash the inner path is "pfs0:/".
        std::snprintf(partition, sizeof partition, "hdd0:%.*s", nameLen, name);
        std::snprintf(inner, sizeof inner, "pfs0:%s", slash ? slash : "/");
        copyPath(out, kPathSize, inner);
        // An empty partition list makes the first HDD path bring up the drivers and then read the
        // names, both ahead of the mount.
        if (partitionCount == 0) {
            ensureHddStack();
            loadPartitionNames();
        }
        int slot = pfsMountPartition(partition);
        if (slot < 0) {
            result = slot;
        } else {
            // Index 3 is the digit of "pfs0:", so slot 1 turns the path into "pfs1:/dir/a.elf".
            // After a failed mount the path keeps "pfs0:" and only the negative result tells the
            // caller.
            out[3] = (char)('0' + slot);
            result = slot;
        }
    }
    limitObjectName(out, 0);
    return result;
}

void limitObjectName(char *path, int reserve)
{
    int len = (int)std::strlen(path);
    if (len == 0)
        return;
    // "vmc" needs its own test because it does not begin with "mc".
    int limit = (startsWith(path, "mc") || startsWith(path, "vmc")) ? 32 : 256;
    // A trailing slash would leave an empty last component, so it is taken off for the measuring
    // and put back at the end. The string never grows, so the slash fits where it was.
    bool trailingSlash = path[len - 1] == '/';
    if (trailingSlash)
        path[--len] = '\0';

    char *component = std::strrchr(path, '/');
    if (component) {
        component++;
    } else if ((component = std::strchr(path, ':')) != nullptr) {
        component++;
    } else {
        component = path;
    }

    int n = limit - reserve;
    // A reserve as large as the limit makes n zero or less, and then nothing is cut.
    int excess = (int)std::strlen(component) - n;
    if (n > 0 && excess > 0) {
        char *dot = std::strrchr(component, '.');
        // The extension slides left over the end of the stem if at least one stem character
        // survives. On a card, a 40-character name ending in ".elf" has excess 8, so the dot moves
        // from 36 to 28 and the length becomes 32. Otherwise the name is simply cut at n.
        if (dot && (dot - component) - excess >= 1)
            std::memmove(dot - excess, dot, std::strlen(dot) + 1);
        else
            component[n] = '\0';
    }
    if (trailingSlash)
        std::strcat(path, "/");
}

int devOpen(char *path, int flags)
{
    limitObjectName(path, 0);
    return fileXioOpen(path, flags, fileCreateMode);
}

int devRead(int fd, void *buffer, int count) { return fileXioRead(fd, buffer, count); }

int devWrite(int fd, const void *buffer, int count) { return fileXioWrite(fd, buffer, count); }

int devClose(int fd) { return fileXioClose(fd); }

int devLseek(int fd, int offset, int whence) { return (int)fileXioLseek(fd, offset, whence); }

int devRemove(char *path)
{
    limitObjectName(path, 0);
    int r = fileXioRemove(path);
    if (startsWith(path, "vmc") && path[3] >= '0' && path[3] <= '9') {
        // The unit name takes its digit from the path, so "vmc1:/a" addresses "vmc1:". The call is
        // made whether or not the removal worked, and its own result is dropped so that the caller
        // sees the removal's.
        char unit[6] = {'v', 'm', 'c', path[3], ':', '\0'};
        fileXioDevctl(unit, 0x564D4301, nullptr, 0, nullptr, 0);
    }
    return r;
}

int hasExtension(const char *name, const char *extension)
{
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return 0;
    const char *a = dot + 1;
    const char *b = extension;
    while (*a && *b) {
        // tolower is undefined for negative values, hence the casts to unsigned char.
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return 0;
        a++;
        b++;
    }
    // Both strings must end together: "a.elf" matches "ELF" but not "el" or "elfx".
    return *a == *b ? 1 : 0;
}
