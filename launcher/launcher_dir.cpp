// The launcher folder, worked out from the path the program was started as.
#include <cstdio>
#include <cstring>

#include "launcher/paths.h"
#include "launcher/startup.h"

namespace {

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// "hdd0:PART:FS:PATH" -> "hdd0:/PART/PATH"; false when a ':' is missing.
bool hddFolder(const char *argv0, char *out)
{
    // The five characters are the length of "hdd0:"; a shorter argument has no partition name to
    // step to.
    if (std::strlen(argv0) < 5)
        return false;
    const char *part = argv0 + 5;
    const char *c1 = std::strchr(part, ':');
    if (!c1)
        return false;
    const char *c2 = std::strchr(c1 + 1, ':');
    if (!c2)
        return false;
    const char *path = c2 + 1;
    int partLen = (int)(c1 - part);
    // Both forms must leave exactly one '/' after the partition:
    // "hdd0:__common:pfs:/APPS/BOOT.ELF" becomes "hdd0:/__common/APPS/BOOT.ELF".
    if (path[0] == '/')
        std::snprintf(out, 1025, "hdd0:/%.*s%s", partLen, part, path);
    else
        std::snprintf(out, 1025, "hdd0:/%.*s/%s", partLen, part, path);
    return true;
}

}  // namespace

void deriveLauncherDir(const char *argv0, char *out)
{
    // The unchanged path is the fallback for devices without a rule below and for an hdd path that
    // hddFolder rejects.
    copyPath(out, 1025, argv0);
    if (std::strncmp(argv0, "mass0:\\", 7) == 0) {
        std::snprintf(out, 1025, "mass:%s", argv0 + 7);
        for (char *p = out; *p; p++)
            if (*p == '\\')
                *p = '/';
    } else if (startsWith(argv0, "cd")) {
        copyPath(out, 1025, "mc0:/SYS-CONF/");
    } else if (startsWith(argv0, "hdd")) {
        char built[1025];
        if (hddFolder(argv0, built))
            copyPath(out, 1025, built);
    }
    // Cutting after the separator keeps it, so a file name can be appended directly:
    // "mass:APPS/BOOT.ELF" gives "mass:APPS/". A ':' counts when there is no slash of either kind.
    char *cut = std::strrchr(out, '/');
    if (!cut)
        cut = std::strrchr(out, '\\');
    if (!cut)
        cut = std::strrchr(out, ':');
    if (cut)
        cut[1] = 0;
}
