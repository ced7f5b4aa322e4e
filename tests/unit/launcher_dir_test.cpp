/*
 * Checks how deriveLauncherDir turns a program's first argument into the launcher folder, with a
 * table of path forms and one path longer than the output buffer.
 */
#include <gtest/gtest.h>

#include "launcher/startup.h"

namespace {

struct DirCase {
    const char *argv0;
    const char *folder;
};

TEST(LauncherDir, FolderFromFirstArgument)
{
    // The backslash form of mass0: loses its unit digit and first separator, partition paths drop
    // pfs: and put the partition behind a slash, and an argument without a colon comes back whole.
    const DirCase cases[] = {
        {"mass0:\\APPS\\X.ELF", "mass:APPS/"},
        {"mass:/APPS/X.ELF", "mass:/APPS/"},
        {"mass0:/APPS/X.ELF", "mass0:/APPS/"},
        {"mc0:/BOOT/VELMORANT.ELF", "mc0:/BOOT/"},
        {"hdd0:PART:pfs:/APPS/X.ELF", "hdd0:/PART/APPS/"},
        {"hdd0:PART:pfs:APPS/X.ELF", "hdd0:/PART/APPS/"},
        {"hdd0:PART", "hdd0:"},
        {"hdd", "hdd"},
        {"cdrom0:\\SLUS_200.02;1", "mc0:/SYS-CONF/"},
        {"host:X.ELF", "host:"},
        {"host:dir\\X.ELF", "host:dir\\"},
        {"X.ELF", "X.ELF"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char out[1025];
        deriveLauncherDir(c.argv0, out);
        EXPECT_STREQ(out, c.folder) << c.argv0;
    }
}

TEST(LauncherDir, LongPathStaysInsideTheFolderBuffer)
{
    std::string longPath = "hdd0:P:pfs:/" + std::string(2000, 'a') + "/X.ELF";
    char out[1025];
    deriveLauncherDir(longPath.c_str(), out);
    // Cut to the buffer, then to its last '/'.
    EXPECT_STREQ(out, "hdd0:/P/");
}

}  // namespace
