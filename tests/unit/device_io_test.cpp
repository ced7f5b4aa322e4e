// The device file layer's path rules, name limits and wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ee/fileXio_rpc.h"
#include "iop/iomanX.h"
#include "hdd/hdd_sim.h"
#include "hdd_fixture.h"
#include "launcher/device_io.h"
#include "launcher/iop_drivers.h"
#include "launcher/mount_table.h"
#include "launcher/startup.h"

// The expected names show two limits, each counted on the last path component with its extension:
// 32 characters on mc and vmc, 256 on mass and pfs. On a card 29 'A' plus ".ELF" make 33, so one
// 'A' goes and 28 + 4 = 32 remain. The cut comes out of the part before the last dot, and a
// trailing slash is kept without being counted.
TEST(LimitObjectName, DeviceLimitsKeepTheExtension)
{
    struct Case {
        std::string path;
        // Characters taken off the device's limit: with 4 on a card, 32 - 4 = 28 remain, which is
        // 24 'E' plus ".psu".
        int reserve;
        std::string expected;
    };
    const std::string n33 = std::string(29, 'A') + ".ELF";    // 33 characters
    const std::string n40 = std::string(36, 'B') + ".ELF";    // 40 characters
    const std::string d40(40, 'D');
    const std::string n300 = std::string(296, 'C') + ".TXT";  // 300 characters
    const Case cases[] = {
        {"mc0:/APPS/" + n33, 0, "mc0:/APPS/" + std::string(28, 'A') + ".ELF"},
        {"mc1:/" + n40, 0, "mc1:/" + std::string(28, 'B') + ".ELF"},
        {"vmc0:/" + n40, 0, "vmc0:/" + std::string(28, 'B') + ".ELF"},
        {"mc0:/" + d40 + "/", 0, "mc0:/" + std::string(32, 'D') + "/"},
        {"mc0:" + d40, 0, "mc0:" + std::string(32, 'D')},
        {"mass:/" + n33, 0, "mass:/" + n33},
        {"mass:/" + d40 + "/", 0, "mass:/" + d40 + "/"},
        {"mass:/" + n300, 0, "mass:/" + std::string(252, 'C') + ".TXT"},
        {"pfs0:/X/" + n300, 0, "pfs0:/X/" + std::string(252, 'C') + ".TXT"},
        // A reserve (the .psu export's 4) narrows the limit.
        {"mc0:/" + std::string(30, 'E') + ".psu", 4, "mc0:/" + std::string(24, 'E') + ".psu"},
        // When no character would stay before the '.', the name is cut.
        {"mc0:/" + std::string(1, 'F') + "." + std::string(40, 'G'), 0,
         "mc0:/F." + std::string(30, 'G')},
        {"mc0:/" + std::string(32, 'H'), 0, "mc0:/" + std::string(32, 'H')},
        {"", 0, ""},
        {std::string(40, 'I'), 0, std::string(40, 'I')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char buf[1025];
        std::snprintf(buf, sizeof buf, "%s", c.path.c_str());
        // The name is shortened inside buf itself, so each case needs a fresh copy of its path.
        limitObjectName(buf, c.reserve);
        EXPECT_EQ(std::string(buf), c.expected);
    }
}

// The text after the last dot must match as a whole: "ELFS" and "EL" both fail against "elf". A
// name without a dot has no extension, while "X." has an empty one, which matches "".
TEST(HasExtension, LastDotAndAnyCase)
{
    struct Case {
        const char *name, *ext;
        int result;
    };
    const Case cases[] = {
        {"PIC.JPG", "jpg", 1}, {"PIC", "jpg", 0},      {"A.TAR.GZ", "gz", 1}, {"A.TAR.GZ", "tar", 0},
        {"X.ELFS", "elf", 0},  {"X.EL", "elf", 0},     {"X.", "", 1},          {"NOTE.Txt", "TXT", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasExtension(c.name, c.ext), c.result) << c.name << " " << c.ext;
}

// Paths through a console with a USB unit, a host folder and a disk.
class ResolvePath : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        // Mount slots are global and the tests expect exact pfs numbers, so each test has to start
        // with none in use.
        resetMountTable();
        resetIopDrivers();
        ASSERT_EQ(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        startHddDrivers();
        makeDisk();
        // Two partitions, so that the cases can tell a reused slot from a newly taken one.
        makePartition("PART");
        makePartition("OTHER");
        // The stack is up: the resolver must not need to load it.
        LoadFlags[LF_HDD_STACK] = 1;
        put("mass0/APPS/HERE.CNF", "x");
        ASSERT_EQ(hddfiles::put("PART/DIR/F.TXT", "inside"), 0);
    }
    void TearDown() override
    {
        resetMountTable();
        resetIopDrivers();
        // The launcher folder is a global that outlives the fixture; left set, it would steer the
        // Vel:/ lookups of a later test.
        VelmorantDir[0] = 0;
        HddConsole::TearDown();
    }
};

// The cases run in order on one mount table: PART takes slot 0, OTHER takes slot 1, and PART asked
// for again gets 0 back. Moving a disk case can therefore change the expected pfs numbers.
TEST_F(ResolvePath, PathRules)
{
    std::snprintf(VelmorantDir, sizeof VelmorantDir, "mass:/APPS/");
    struct Case {
        const char *path;
        // 99 is a path that needed no mount, -99 a Vel:/ file found nowhere, 0 or 1 the pfs slot
        // holding the partition, and -1 a partition that could not be mounted.
        int result;
        // Filled in on failure too: the missing NOPE still gives "pfs0:/X", so only the result
        // tells whether the path can be used.
        const char *out;
    };
    const Case cases[] = {
        {"Vel:/HERE.CNF", 99, "mass:APPS/HERE.CNF"},
        {"Vel:/IPCONFIG.DAT", -99, "mass:APPS/IPCONFIG.DAT"},
        {"mass0:/BOOT/A.ELF", 99, "mass0:BOOT/A.ELF"},
        {"mass:/A.ELF", 99, "mass:A.ELF"},
        {"mass:A.ELF", 99, "mass:A.ELF"},
        {"mass0:/", 99, "mass0:"},
        {"host:/X/Y", 99, "host:/X/Y"},
        {"mc0:/APPS/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.ELF", 99, "mc0:/APPS/AAAAAAAAAAAAAAAAAAAAAAAAAAAA.ELF"},
        {"pfs3:/X", 99, "pfs3:/X"},
        {"hdd0:/PART", 0, "pfs0:/"},
        {"hdd0:/PART/DIR/F.TXT", 0, "pfs0:/DIR/F.TXT"},
        {"hdd0:/OTHER/G", 1, "pfs1:/G"},
        {"hdd0:/PART/DIR/", 0, "pfs0:/DIR/"},
        {"hdd0:/NOPE/X", -1, "pfs0:/X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char out[1025];
        EXPECT_EQ(resolveDevicePath(c.path, out), c.result);
        EXPECT_STREQ(out, c.out);
    }
    EXPECT_EQ(partitionCount, 6) << "the names were read for the first HDD path";
}

// "Vel:/": the launcher folder first, then the cards' SYS-CONF folders,
// card 1 first when the launcher lives on card 1.
TEST_F(ResolvePath, VelPathsSearchTheLauncherFolderAndBothCards)
{
    // The search reaches mc0 and mc1 only with the card modules running, and the fixture does not
    // start them.
    ASSERT_EQ(sim::startBuiltinModule("mcman_cex", 0, nullptr, "image"), 0);
    ASSERT_EQ(sim::startBuiltinModule("mcserv", 0, nullptr, "image"), 0);
    put("mc0/SYS-CONF/BOTH.DAT", "0");
    put("mc1/SYS-CONF/BOTH.DAT", "1");
    put("mc1/SYS-CONF/ONE.DAT", "1");
    put("mc0/SYS-CONF/ZERO.DAT", "0");
    put("mc1/APPS/HERE.DAT", "1");
    struct Case {
        const char *launcherDir;
        const char *path;
        int result;
        const char *out;
    };
    const Case cases[] = {
        {"mass:/APPS/", "Vel:/ONE.DAT", 99, "mc1:/SYS-CONF/ONE.DAT"},
        {"mass:/APPS/", "Vel:/BOTH.DAT", 99, "mc0:/SYS-CONF/BOTH.DAT"},
        {"mass:/APPS/", "Vel:/IPCONFIG.DAT", -99, "mass:APPS/IPCONFIG.DAT"},
        {"mc1:/APPS/", "Vel:/BOTH.DAT", 99, "mc1:/SYS-CONF/BOTH.DAT"},
        {"mc1:/APPS/", "Vel:/ZERO.DAT", 99, "mc0:/SYS-CONF/ZERO.DAT"},
        {"mc1:/APPS/", "Vel:/HERE.DAT", 99, "mc1:/APPS/HERE.DAT"},
        {"mc0:/APPS/", "Vel:/NONE.DAT", -99, "mc0:/APPS/NONE.DAT"},
        // A launcher folder on the disk: the mount decides the result.
        {"hdd0:/PART/DIR/", "Vel:/F.TXT", 0, "pfs0:/DIR/F.TXT"},
        {"hdd0:/NOPE/", "Vel:/F.TXT", -1, "pfs0:/F.TXT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.launcherDir) + " " + c.path);
        // The launcher folder is set anew for each case, since it decides both the first place
        // searched and which card comes next. With "mc1:/APPS/", BOTH.DAT is found on card 1, but
        // ZERO.DAT, held by card 0 alone, still turns up there.
        std::snprintf(VelmorantDir, sizeof VelmorantDir, "%s", c.launcherDir);
        char out[1025];
        EXPECT_EQ(resolveDevicePath(c.path, out), c.result);
        EXPECT_STREQ(out, c.out);
    }
}

TEST_F(ResolvePath, SecondResolutionReusesTheSlot)
{
    char out[1025];
    ASSERT_EQ(resolveDevicePath("hdd0:/PART/DIR/F.TXT", out), 0);
    int fd = devOpen(out, 0);
    ASSERT_GE(fd, 0);
    // Zero-filled, because devRead adds no terminator: the file gives 6 of the 16 bytes asked for
    // and the string comparison needs a 0 after them.
    char buf[16] = {};
    EXPECT_EQ(devRead(fd, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "inside");
    // With the file open the slot cannot be unmounted, so a second mount on
    // it would fail: resolving again must reuse it.
    EXPECT_EQ(resolveDevicePath("hdd0:/PART/OTHER.TXT", out), 0);
    // PART holds no OTHER.TXT: for a disk path the result speaks for the mount, not for the file.
    EXPECT_STREQ(out, "pfs0:/OTHER.TXT");
    devClose(fd);
}

TEST_F(ResolvePath, WrappersWriteSeekAndRemove)
{
    char out[1025];
    ASSERT_EQ(resolveDevicePath("hdd0:/PART/DIR/NEW.BIN", out), 0);
    // NEW.BIN does not exist yet, so these flags have to create it.
    int fd = devOpen(out, 0x601);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(devWrite(fd, "0123456789", 10), 10);
    EXPECT_EQ(devLseek(fd, 0, 2), 10);
    // Back to offset 4 from the start, so the next two bytes replace '4' and '5' and leave the
    // length at 10.
    EXPECT_EQ(devLseek(fd, 4, 0), 4);
    EXPECT_EQ(devWrite(fd, "xy", 2), 2);
    EXPECT_EQ(devClose(fd), 0);
    // Read back through the disk helper and not the wrappers under test, after the close.
    EXPECT_EQ(hddfiles::get("PART/DIR/NEW.BIN"), "0123xy6789");

    // fileExists gets its own copy, so whatever it does to its buffer cannot change the path that
    // devRemove is given.
    char exists[1025];
    std::snprintf(exists, sizeof exists, "%s", out);
    EXPECT_EQ(fileExists(exists), 1);
    EXPECT_GE(devRemove(out), 0);
    EXPECT_EQ(fileExists(exists), 0);
    EXPECT_LT(devOpen(out, 0), 0);

    // Open shortens a long name in place, as every wrapper that takes a path.
    char longName[1025] = "mass:";
    std::strcat(longName, std::string(300, 'Z').c_str());
    int bad = devOpen(longName, 0);
    EXPECT_LT(bad, 0);
    // The 256 applies to the name alone; the five characters of "mass:" come on top.
    EXPECT_EQ(std::strlen(longName), 5u + 256u);
}

// A stand-in "vmc" device that records what reaches it.
namespace {
// Both handlers append to this one list, so it also shows the order in which they were called.
std::vector<std::string> vmcCalls;
// Logs before choosing its result, so a failed removal is recorded too. A name containing "GONE"
// stands for a file that cannot be removed.
int vmcRemove(iop_file_t *f, const char *name)
{
    vmcCalls.push_back("remove " + std::to_string(f->unit) + " " + name);
    return std::string(name).find("GONE") != std::string::npos ? -2 : 0;
}
int vmcDevctl(iop_file_t *f, const char *, int cmd, void *, unsigned int, void *, unsigned int)
{
    char code[16];
    std::snprintf(code, sizeof code, "%X", cmd);
    vmcCalls.push_back("devctl " + std::to_string(f->unit) + " " + code);
    return 0;
}
}  // namespace

TEST_F(ResolvePath, RemovingOnAVirtualCardFlushesThatCard)
{
    // Static, as the device is registered by address and must stay valid until DelDrv. Only remove
    // and devctl are filled in, so the test can use no other operation on it.
    static iop_device_ops_t ops{};
    ops.remove = vmcRemove;
    ops.devctl = vmcDevctl;
    static iop_device_t vmc{"vmc", IOP_DT_FS, 1, "recording vmc", &ops};
    ASSERT_EQ(AddDrv(&vmc), 0);
    vmcCalls.clear();
    char path[1025] = "vmc1:/SAVE/DATA.BIN";
    EXPECT_EQ(devRemove(path), 0);
    char gone[1025] = "vmc0:/GONE";
    EXPECT_EQ(devRemove(gone), -2) << "the removal's own result";
    // Each removal is followed by a devctl to the same unit, even the one that failed with -2, and
    // the devctl's 0 does not replace that result.
    std::vector<std::string> expected = {"remove 1 /SAVE/DATA.BIN", "devctl 1 564D4301", "remove 0 /GONE",
                                         "devctl 0 564D4301"};
    EXPECT_EQ(vmcCalls, expected);
    // Takes the recording device out again, so that later tests do not find it. The checks since
    // AddDrv are EXPECTs, so a failing one does not skip this.
    DelDrv("vmc");
}
