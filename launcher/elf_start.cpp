// The ELF test and the hand-over to the ELF loader.
#include <cstdio>
#include <cstring>

#include "ee/kernel.h"
#include "ee/fileXio_rpc.h"
#include "ee/sifrpc.h"
#include "launcher/device_io.h"
#include "launcher/launch.h"
#include "launcher/mount_table.h"

namespace {

// The bytes 7F 45 4C 46 (0x7F, then "ELF") as le32 reads them, lowest address in the lowest byte.
constexpr uint32_t ELF_MAGIC = 0x464C457F;
constexpr unsigned LOADER_ARG_MAX = 255;

uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The test's copy of the path in the form the IOP reads; 0 when the device
// is not one the test handles, -1 when an HDD partition does not mount.
int iopFormOf(const char *path, char *copy)
{
    // Callers must pass a buffer of 1025 bytes, since the size is fixed here and not handed in.
    // The plain copy stands unless a branch below rewrites it.
    std::snprintf(copy, 1025, "%s", path);
    if (startsWith(path, "mc") || startsWith(path, "vmc") || startsWith(path, "rom") ||
        startsWith(path, "cdrom") || startsWith(path, "cdfs"))
        return 1;
    if (startsWith(path, "hdd0:")) {
        const char *p = path + 5;
        if (*p == '/')
            p++;
        // The first slash after the partition name ends the name and starts the file path.
        // "hdd0:/GAMES/a/b.elf" gives nameLen 5, partition "hdd0:GAMES" and, on slot 1, the copy
        // "pfs1:/a/b.elf".
        const char *slash = std::strchr(p, '/');
        if (!slash)
            return -1;  // a partition with no file in it
        char partition[40];
        int nameLen = (int)(slash - p);
        if (nameLen <= 0 || nameLen > 32)
            return -1;
        std::snprintf(partition, sizeof partition, "hdd0:%.*s", nameLen, p);
        int slot = pfsMountPartition(partition);
        if (slot < 0)
            return -1;
        std::snprintf(copy, 1025, "pfs%d:%s", slot, slash);
        return 1;
    }
    if (startsWith(path, "mass")) {
        char *slash = std::strchr(copy, '/');
        // Drops a slash that directly follows the device colon: "mass0:/a.elf" has it at index 6
        // and becomes "mass0:a.elf". strlen(slash) bytes is the rest of the path plus its
        // terminator.
        if (slash && slash - copy < 7 && slash > copy && slash[-1] == ':')
            std::memmove(slash, slash + 1, std::strlen(slash));
        return 1;
    }
    if (startsWith(path, "host:")) {
        if (copy[5] == '/')
            std::memmove(copy + 5, copy + 6, std::strlen(copy + 5));
        return 1;
    }
    return 0;
}

}  // namespace

// Gives 1 for an executable ELF, 0 for a device iopFormOf does not handle and -1 when the file or
// its partition cannot be used or the header does not match.
int32_t checkElfHeader(const char *path)
{
    char copy[1025];
    int form = iopFormOf(path, copy);
    if (form <= 0)
        return form;
    int fd = devOpen(copy, 0);
    if (fd < 0)
        return -1;
    int size = devLseek(fd, 0, 2);
    if (size <= 0) {
        devClose(fd);
        return -1;
    }
    unsigned char header[52];
    devLseek(fd, 0, 0);
    int got = devRead(fd, header, sizeof header);
    devClose(fd);
    if (got < (int)sizeof header)
        return -1;  // too short to hold an ELF header
    // Offset 16 of an ELF header is the file type, and 2 means a fixed-address executable.
    // Relocatable and shared objects are turned down.
    return le32(header) == ELF_MAGIC && le16(header + 16) == 2 ? 1 : -1;
}

// Returns only on a failure found before releaseBeforeLaunch; past that call the launcher's own
// state is gone and control ends in ExecPS2.
int32_t runElfViaLoader(const char *path, const char *partition)
{
    static char arg0[1025];
    static char arg1[1025];
    std::snprintf(arg0, sizeof arg0, "%s", path);
    std::snprintf(arg1, sizeof arg1, "%s", path);
    // Everything that can fail comes before the release, so that a failure
    // returns to a launcher that still has its settings, fonts and pads.
    if (startsWith(partition, "hdd0:") && startsWith(path, "pfs0:")) {
        int r = fileXioMount("pfs0:", partition, FIO_MT_RDONLY);
        if (r < 0) {
            // Slot 0 may still hold another partition, so it is freed and the mount tried once
            // more before the error goes back to the caller.
            pfsUnmountSlot(0);
            r = fileXioMount("pfs0:", partition, FIO_MT_RDONLY);
            if (r < 0)
                return r;
        }
        // Joins partition and file in one argument: "hdd0:GAMES" and "pfs0:/a.elf" become
        // "hdd0:GAMES:pfs:/a.elf". The limit is tested on the length snprintf wanted to write, so
        // a cut string is caught too.
        int n = std::snprintf(arg1, sizeof arg1, "%s:pfs:%s", partition, path + 5);
        if (n < 0 || (unsigned)n > LOADER_ARG_MAX)
            return -36;
    }
    if (std::strlen(arg0) > 1024)
        return -36;

    const unsigned char *img = elfLoaderImage;
    if (elfLoaderImage_size < 52 || le32(img) != ELF_MAGIC) {
        std::printf("The carried ELF loader is broken.\n");
        Exit(-1);
    }
    releaseBeforeLaunch();

    uint32_t entry = le32(img + 24);
    uint32_t phoff = le32(img + 28);
    uint16_t phnum = le16(img + 44);
    for (unsigned i = 0; i < phnum; i++) {
        // Worked out in 64 bits, so a large phoff cannot wrap round and pass the bounds test.
        uint64_t at = (uint64_t)phoff + 32ull * i;
        if (at + 32 > elfLoaderImage_size)
            break;
        const unsigned char *ph = img + at;
        // Type 1 is a loadable segment; other program headers carry nothing to copy.
        if (le32(ph) != 1)
            continue;
        uint32_t offset = le32(ph + 4);
        uint32_t vaddr = le32(ph + 8);
        uint32_t filesz = le32(ph + 16);
        uint32_t memsz = le32(ph + 20);
        if ((uint64_t)offset + filesz > elfLoaderImage_size)
            continue;
        unsigned char *dst = (unsigned char *)eeAddr(vaddr);
        // The first and the last byte are both translated, so a segment whose end has no valid
        // address is skipped and not half written.
        unsigned char *last = memsz ? (unsigned char *)eeAddr(vaddr + memsz - 1) : dst;
        if (!dst || !last)
            continue;
        std::memcpy(dst, img + offset, filesz);
        // Memory beyond the file bytes must start as zero: filesz 0x100 with memsz 0x180 clears
        // 0x80 bytes.
        if (memsz > filesz)
            std::memset(dst + filesz, 0, memsz - filesz);
    }
    SifExitRpc();
    // The segments were written through the data cache. It is written back first and the
    // instruction cache is then invalidated, or the CPU could run stale code at the entry point.
    FlushCache(0);
    FlushCache(2);
    char *args[2] = {arg0, arg1};
    ExecPS2(eeAddr(entry), nullptr, 2, args);
}
