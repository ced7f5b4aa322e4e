// Save titles from icon.sys, single-file saves and .psu archives.
#include "filemanager/save_titles.h"

#include <cstring>

#include "launcher/device_io.h"
#include "launcher/mount_table.h"

enum { TITLE_BYTES = 64, ICON_SYS_TITLE_AT = 0xC0, SINGLE_SAVE_BLOCK = 8192, PSU_HEADER = 512 };

// out needs 65 bytes. The offset is absolute, so the caller's file position does not matter.
static int readTitleAt(int fd, int offset, char *out)
{
    if (devLseek(fd, offset, 0) != offset)
        return -1;
    if (devRead(fd, out, TITLE_BYTES) != TITLE_BYTES) {
        // A short read may have left part of a title in out, so it is emptied.
        out[0] = 0;
        return -1;
    }
    out[TITLE_BYTES] = 0;
    return 0;
}

static int singleFileTitle(char *path, char *out)
{
    int fd = devOpen(path, 0);
    if (fd < 0)
        return -1;
    int r = -1;
    int len = devLseek(fd, 0, 2);
    char sig[2];
    // The size must be a non-zero multiple of 8192 (16384 passes, 12288 does not) and the file
    // must begin with "SC". The seek back to 0 has to come before the read, because measuring the
    // length left the position at the end.
    if (len >= SINGLE_SAVE_BLOCK && len % SINGLE_SAVE_BLOCK == 0 && devLseek(fd, 0, 0) == 0 &&
        devRead(fd, sig, 2) == 2 && sig[0] == 'S' && sig[1] == 'C')
        r = readTitleAt(fd, 4, out);
    devClose(fd);
    return r;
}

static u32 le32(const unsigned char *p)
{
    // The lowest byte comes first: 00 04 00 00 gives 1024. Each byte is widened to unsigned before
    // its shift, so a high top byte does not reach a sign bit.
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

static int psuTitle(char *path, char *out)
{
    int fd = devOpen(path, 0);
    if (fd < 0)
        return -1;
    int r = -1;
    unsigned char h[PSU_HEADER];
    if (devRead(fd, h, PSU_HEADER) == PSU_HEADER) {
        // The first header's size field holds the number of entries that follow. A negative count
        // skips the loop and leaves -1 as the result.
        s32 count = (s32)le32(h + 4);
        // pos is the file offset just after the last header or data handled. It is 64-bit so that
        // large entry sizes cannot wrap before the range checks.
        s64 pos = PSU_HEADER;
        for (s32 i = 0; i < count; i++) {
            if (devRead(fd, h, PSU_HEADER) != PSU_HEADER)
                break;
            pos += PSU_HEADER;
            // Ends the 32-byte name inside the local buffer so that strcmp stops there.
            h[64 + 31] = 0;
            if (std::strcmp((const char *)h + 64, "icon.sys") == 0) {
                if (pos + ICON_SYS_TITLE_AT <= 0x7FFFFFFF)
                    r = readTitleAt(fd, (int)(pos + ICON_SYS_TITLE_AT), out);
                break;
            }
            u32 size = le32(h + 4);
            if (size != 0) {
                // Data is padded to whole 1024-byte units, so 1500 bytes advance pos by 2048.
                // Entries of size 0 have no data, and the next header follows directly.
                pos += ((s64)size + 1023) / 1024 * 1024;
                if (pos > 0x7FFFFFFF || devLseek(fd, (int)pos, 0) != (int)pos)
                    break;
            }
        }
    }
    devClose(fd);
    return r;
}

int readSaveTitle(const char *folder, const DirEntry *entry, char *out)
{
    out[0] = 0;
    // An empty folder and the partition list hold no saves, so no file is opened for them.
    if (folder[0] == 0 || std::strcmp(folder, "hdd0:/") == 0)
        return -1;
    bool isFolder = isFolderEntry(*entry);
    char path[1400];
    if (std::strncmp(folder, "hdd", 3) == 0) {
        char partition[1400];
        if (splitHddPath(folder, entry, partition, path) < 0)
            return -1;
        int slot = pfsMountPartition(partition);
        if (slot < 0)
            return -1;
        // Puts the digit of the mounted slot into the path, so the opens below go to this
        // partition.
        path[3] = (char)('0' + slot);
    } else {
        int n = std::snprintf(path, sizeof path, "%s%s%s", folder, entry->name, isFolder ? "/" : "");
        if (n < 0 || n >= (int)sizeof path)
            return -1;
    }

    int r;
    if (isFolder) {
        size_t base = std::strlen(path);
        char probe[1400];
        if (std::snprintf(probe, sizeof probe, "%sicon.sys", path) >= (int)sizeof probe)
            return -1;
        int fd = devOpen(probe, 0);
        if (fd >= 0) {
            int len = devLseek(fd, 0, 2);
            // The title takes bytes 192 to 255, and the file must be longer than 256 bytes. An
            // icon.sys that opens but is too short ends the search without trying the single-file
            // form.
            r = len > 256 ? readTitleAt(fd, ICON_SYS_TITLE_AT, out) : -1;
            devClose(fd);
        } else {
            // Without icon.sys, the folder may hold a single-file save of its own name:
            // "mc0:/SAVE/" becomes "mc0:/SAVE/SAVE".
            if (base + std::strlen(entry->name) >= sizeof path)
                return -1;
            std::strcpy(path + base, entry->name);
            r = singleFileTitle(path, out);
        }
    } else if (hasExtension(entry->name, "psu")) {
        r = psuTitle(path, out);
    } else {
        r = singleFileTitle(path, out);
    }
    // Keeps the promise that out is "" whenever no title is returned.
    if (r < 0)
        out[0] = 0;
    return r;
}
