// One form per entry, so a paste never mistakes its own source for another
// entry: a target that is the source must not be removed to make room.
#include "filemanager/entry_identity.h"

#include <cstdio>
#include <cstring>

#include "filemanager/file_paths.h"
#include "launcher/mount_table.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

struct Key {
    char *out;
    size_t used;
    bool fits;
    void put(const char *s, size_t n)
    {
        if (!fits || used + n >= FILE_PATH_SIZE) {
            fits = false;
            return;
        }
        std::memcpy(out + used, s, n);
        used += n;
        out[used] = 0;
    }
};

// Appends the components of rest, one "/name" each, from the first one
// at index skip on.
void putComponents(Key &k, const char *rest, bool fold, int skip)
{
    int index = 0;
    const char *p = rest;
    while (*p) {
        while (isSeparator(*p))
            p++;
        const char *start = p;
        while (*p && !isSeparator(*p))
            p++;
        size_t n = (size_t)(p - start);
        if (n == 0 || (n == 1 && start[0] == '.'))
            continue;
        if (index++ < skip)
            continue;
        k.put("/", 1);
        for (size_t i = 0; i < n; i++) {
            char c = fold ? foldAscii(start[i]) : start[i];
            k.put(&c, 1);
        }
    }
}

// The first component of rest (a partition's name) into name.
bool firstComponent(const char *rest, char *name, size_t size)
{
    while (isSeparator(*rest))
        rest++;
    size_t n = 0;
    while (rest[n] && !isSeparator(rest[n]))
        n++;
    if (n == 0 || n >= size)
        return false;
    std::memcpy(name, rest, n);
    name[n] = 0;
    return true;
}

}  // namespace

bool entryKey(const char *path, char *out)
{
    out[0] = 0;
    const char *colon = std::strchr(path, ':');
    if (!colon || colon == path)
        return false;
    const char *digits = colon;
    while (digits > path && digits[-1] >= '0' && digits[-1] <= '9')
        digits--;
    if (digits == path)
        return false;
    char device[16];
    size_t deviceLen = (size_t)(digits - path);
    if (deviceLen >= sizeof device)
        return false;
    std::memcpy(device, path, deviceLen);
    device[deviceLen] = 0;
    long unit = 0;
    for (const char *c = digits; c < colon; c++) {
        unit = unit * 10 + (*c - '0');
        if (unit > 1000000)
            return false;
    }
    const char *rest = colon + 1;

    Key k{out, 0, true};
    char head[48];
    if (std::strcmp(device, "hdd") == 0) {
        // A partition's folder is the slot it is mounted on, as the copy
        // itself mounts it; one that does not mount has only this spelling.
        char partition[40], mounted[80];
        if (firstComponent(rest, partition, sizeof partition)) {
            std::snprintf(mounted, sizeof mounted, "hdd%ld:%s", unit, partition);
            int slot = pfsMountPartition(mounted);
            if (slot >= 0) {
                std::snprintf(head, sizeof head, "pfs:%d:", slot);
                k.put(head, std::strlen(head));
                putComponents(k, rest, false, 1);
                return k.fits;
            }
        }
    }
    std::snprintf(head, sizeof head, "%s:%ld:", device, unit);
    k.put(head, std::strlen(head));
    putComponents(k, rest, std::strcmp(device, "mass") == 0, 0);
    return k.fits;
}

bool sameEntry(const char *a, const char *b)
{
    char ka[FILE_PATH_SIZE], kb[FILE_PATH_SIZE];
    if (!entryKey(a, ka) || !entryKey(b, kb))
        return true;
    return std::strcmp(ka, kb) == 0;
}

bool atOrBelow(const char *path, const char *folder)
{
    char kp[FILE_PATH_SIZE], kf[FILE_PATH_SIZE];
    if (!entryKey(path, kp) || !entryKey(folder, kf))
        return true;
    size_t n = std::strlen(kf);
    if (std::strncmp(kp, kf, n) != 0)
        return false;
    // The folder's key ends in ':' for a device's root.
    return kp[n] == 0 || kp[n] == '/' || kf[n - 1] == ':';
}
