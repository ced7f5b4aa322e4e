// The "pfs" driver's own rules through the device calls: refusals, open
// flags, listing and status, free zones, close marking, and the disk as the
// on-disk layer reads it after the driver wrote it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/device_table.h"
#include "ee/fileXio_rpc.h"
#include "ee/libhdd.h"
#include "filemanager/copy_engine.h"
#include "hdd/hdd_sim.h"
#include "hdd/pfs_volume.h"
#include "hdd_manager_fixture.h"

using namespace sim;

namespace {

int writeAll(const std::string &path, const std::string &data, int flags = FIO_O_WRONLY | FIO_O_CREAT | FIO_O_TRUNC)
{
    int fd = ioOpen(path.c_str(), flags, 0666);
    if (fd < 0)
        return fd;
    int n = ioWrite(fd, data.data(), (int)data.size());
    int c = ioClose(fd);
    return n < 0 ? n : c < 0 ? c : n;
}

std::string readAll(const std::string &path)
{
    int fd = ioOpen(path.c_str(), FIO_O_RDONLY, 0);
    if (fd < 0)
        return "<" + std::to_string(fd) + ">";
    std::string out;
    char buf[4096];
    for (int n; (n = ioRead(fd, buf, sizeof buf)) > 0;)
        out.append(buf, (size_t)n);
    ioClose(fd);
    return out;
}

struct Listed {
    std::string name;
    iox_stat_t stat;
};

std::vector<Listed> listDir(const std::string &path)
{
    std::vector<Listed> out;
    int fd = ioDopen(path.c_str());
    EXPECT_GE(fd, 0) << path;
    if (fd < 0)
        return out;
    iox_dirent_t e;
    while (ioDread(fd, &e) > 0)
        out.push_back({e.name, e.stat});
    ioDclose(fd);
    return out;
}

class PfsDriver : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        startHddDrivers();
        makeDisk(4096);
        makePartition("GAME");
        ASSERT_EQ(ioMount("pfs0:", "hdd0:GAME", 0), 0);
    }
    void TearDown() override
    {
        ioUmount("pfs0:");
        HddConsole::TearDown();
    }
};

}  // namespace

// Each refusal with its error, and nothing changed by it.
TEST_F(PfsDriver, RefusalsGiveTheirErrors)
{
    ASSERT_EQ(writeAll("pfs0:/A.TXT", "a"), 1);
    ASSERT_EQ(writeAll("pfs0:/B.TXT", "b"), 1);
    ASSERT_EQ(ioMkdir("pfs0:/DIR", 0777), 0);
    ASSERT_EQ(writeAll("pfs0:/DIR/IN.TXT", "in"), 2);
    ASSERT_EQ(ioMount("pfs1:", "hdd0:GAME", 1), 0);
    const std::string n255(255, 'N'), n256(256, 'N');
    std::string longPath;
    while (longPath.size() <= 1024)
        longPath += "/" + std::string(100, 'P');

    struct Case {
        const char *what;
        std::function<int()> call;
        int want;
    };
    const Case cases[] = {
        {"busy slot", [] { return ioMount("pfs0:", "hdd0:GAME", 0); }, -16},
        {"not a pfs partition", [] { return ioMount("pfs2:", "hdd0:__mbr", 0); }, -22},
        {"no such partition", [] { return ioMount("pfs2:", "hdd0:NONE", 0); }, -2},
        {"read-only create", [] { return ioOpen("pfs1:/NEW", FIO_O_WRONLY | FIO_O_CREAT, 0666); }, -30},
        {"read-only write", [] { return ioOpen("pfs1:/A.TXT", FIO_O_RDWR, 0); }, -30},
        {"read-only truncate", [] { return ioOpen("pfs1:/A.TXT", FIO_O_WRONLY | FIO_O_TRUNC, 0); }, -30},
        {"read-only mkdir", [] { return ioMkdir("pfs1:/D2", 0777); }, -30},
        {"read-only remove", [] { return ioRemove("pfs1:/A.TXT"); }, -30},
        {"read-only rmdir", [] { return ioRmdir("pfs1:/DIR"); }, -30},
        {"read-only rename", [] { return ioRename("pfs1:/A.TXT", "pfs1:/C.TXT"); }, -30},
        {"folder opened as a file", [] { return ioOpen("pfs0:/DIR", FIO_O_RDONLY, 0); }, -21},
        {"root opened as a file", [] { return ioOpen("pfs0:/", FIO_O_RDONLY, 0); }, -21},
        {"missing file", [] { return ioOpen("pfs0:/NONE", FIO_O_RDONLY, 0); }, -2},
        {"exclusive create of a taken name",
         [] { return ioOpen("pfs0:/A.TXT", FIO_O_WRONLY | FIO_O_CREAT | FIO_O_EXCL, 0666); }, -17},
        {"rename onto a file", [] { return ioRename("pfs0:/A.TXT", "pfs0:/B.TXT"); }, -17},
        {"rename onto a folder", [] { return ioRename("pfs0:/A.TXT", "pfs0:/DIR"); }, -17},
        {"rename to another slot", [] { return ioRename("pfs0:/A.TXT", "pfs1:/Z.TXT"); }, -18},
        {"mkdir of a taken name", [] { return ioMkdir("pfs0:/DIR", 0777); }, -17},
        {"rmdir of a non-empty folder", [] { return ioRmdir("pfs0:/DIR"); }, -90},
        {"remove of a folder", [] { return ioRemove("pfs0:/DIR"); }, -21},
        {"name of 256 bytes", [&] { return ioOpen(("pfs0:/" + n256).c_str(), FIO_O_WRONLY | FIO_O_CREAT, 0666); },
         -91},
        {"folder name of 256 bytes", [&] { return ioMkdir(("pfs0:/" + n256).c_str(), 0777); }, -91},
        {"path over 1024 bytes", [&] { return ioOpen(("pfs0:" + longPath).c_str(), FIO_O_RDONLY, 0); }, -91},
        {"open above the root", [] { return ioOpen("pfs0:/../A.TXT", FIO_O_RDONLY, 0); }, -2},
        {"open far above the root", [] { return ioOpen("pfs0:/DIR/../../GAME/A.TXT", FIO_O_RDONLY, 0); }, -2},
        {"mkdir above the root", [] { return ioMkdir("pfs0:/../UP", 0777); }, -22},
        {"remove above the root", [] { return ioRemove("pfs0:/../A.TXT"); }, -22},
        {"rename above the root", [] { return ioRename("pfs0:/A.TXT", "pfs0:/../A.TXT"); }, -22},
        {"umount of a free slot", [] { return ioUmount("pfs3:"); }, -22},
    };
    for (const Case &c : cases) {
        int r = c.call();
        if (r >= 0 && c.want < 0 && std::string(c.what).find("open") != std::string::npos)
            ioClose(r);
        EXPECT_EQ(r, c.want) << c.what;
    }

    // Nothing moved, nothing was made.
    EXPECT_EQ(readAll("pfs0:/A.TXT"), "a");
    EXPECT_EQ(readAll("pfs0:/B.TXT"), "b");
    EXPECT_EQ(readAll("pfs0:/DIR/IN.TXT"), "in");
    std::vector<std::string> names;
    for (const Listed &l : listDir("pfs0:/"))
        names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "DIR"}));
    EXPECT_EQ(ioUmount("pfs1:"), 0);

    // The limits themselves are fine.
    EXPECT_EQ(writeAll("pfs0:/" + n255, "x"), 1);
    EXPECT_EQ(ioMkdir(("pfs0:/DIR/" + n255).c_str(), 0777), 0);
    EXPECT_EQ(readAll("pfs0:/DIR/./../" + n255), "x") << "\"..\" inside the partition is followed";
}

// A rename that changes only the case gives a new name: PFS is
// case-sensitive. Open files follow a renamed file.
TEST_F(PfsDriver, RenameKeepsTheFileAndItsHandles)
{
    ASSERT_EQ(writeAll("pfs0:/save.dat", "data"), 4);
    ASSERT_EQ(ioRename("pfs0:/save.dat", "pfs0:/SAVE.DAT"), 0);
    EXPECT_EQ(readAll("pfs0:/SAVE.DAT"), "data");
    EXPECT_EQ(readAll("pfs0:/save.dat"), "<-2>");

    ASSERT_EQ(ioMkdir("pfs0:/D", 0777), 0);
    int fd = ioOpen("pfs0:/SAVE.DAT", FIO_O_WRONLY | FIO_O_APPEND, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ioRename("pfs0:/SAVE.DAT", "D/MOVED.DAT"), 0);
    // Another handle makes it longer; the append goes after that.
    ASSERT_EQ(writeAll("pfs0:/D/MOVED.DAT", "DATA+", FIO_O_WRONLY), 5);
    EXPECT_EQ(ioWrite(fd, "more", 4), 4);
    EXPECT_EQ(ioLseek(fd, 0, 2), 9);
    EXPECT_EQ(ioRemove("pfs0:/D/MOVED.DAT"), -16) << "open for writing";
    EXPECT_EQ(ioClose(fd), 0);
    EXPECT_EQ(readAll("pfs0:/D/MOVED.DAT"), "DATA+more");
    EXPECT_EQ(ioRename("pfs0:/D", "pfs0:/D/UNDER"), -22) << "a folder cannot move below itself";
}

// The open flags: truncate, append, exclusive create, read and write on one
// handle, and positions past 4 GiB through the 64-bit seek.
TEST_F(PfsDriver, OpenFlagsAndPositions)
{
    ASSERT_EQ(writeAll("pfs0:/F.BIN", "0123456789"), 10);
    EXPECT_EQ(writeAll("pfs0:/F.BIN", "ab", FIO_O_WRONLY | FIO_O_APPEND), 2);
    EXPECT_EQ(readAll("pfs0:/F.BIN"), "0123456789ab");
    EXPECT_EQ(writeAll("pfs0:/F.BIN", "xy", FIO_O_WRONLY), 2);
    EXPECT_EQ(readAll("pfs0:/F.BIN"), "xy23456789ab") << "no truncation without the flag";
    EXPECT_EQ(writeAll("pfs0:/F.BIN", "new", FIO_O_WRONLY | FIO_O_TRUNC), 3);
    EXPECT_EQ(readAll("pfs0:/F.BIN"), "new");
    EXPECT_EQ(writeAll("pfs0:/E.BIN", "e", FIO_O_WRONLY | FIO_O_CREAT | FIO_O_EXCL), 1);
    EXPECT_EQ(ioOpen("pfs0:/NONE", FIO_O_WRONLY, 0), -2) << "no create without the flag";

    int fd = ioOpen("pfs0:/F.BIN", FIO_O_RDWR, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioLseek(fd, 1, 0), 1);
    EXPECT_EQ(ioWrite(fd, "E", 1), 1);
    EXPECT_EQ(ioLseek(fd, -2, 1), 0);
    char buf[8] = {};
    EXPECT_EQ(ioRead(fd, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "nEw");
    EXPECT_EQ(ioRead(fd, buf, sizeof buf), 0) << "at the end";
    EXPECT_EQ(ioLseek(fd, -1, 0), -22);
    EXPECT_EQ(ioLseek(fd, 0, 7), -22);
    EXPECT_EQ(ioLseek64(fd, 5LL << 30, 0), 5LL << 30);
    EXPECT_EQ(ioLseek64(fd, 1, 1), (5LL << 30) + 1);
    EXPECT_EQ(ioLseek(fd, 0, 1), -27) << "past what a 32-bit position holds";
    EXPECT_EQ(ioClose(fd), 0);

    fd = ioOpen("pfs0:/F.BIN", FIO_O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioWrite(fd, "z", 1), -9) << "opened for reading";
    ioClose(fd);
    fd = ioOpen("pfs0:/F.BIN", FIO_O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioRead(fd, buf, 1), -9) << "opened for writing";
    ioClose(fd);
}

// Listing: "." and ".." first, then the folder's own order; each entry with
// its stored kind, rwx bits, attributes, size and times.
TEST_F(PfsDriver, ListingAndStatusAsStored)
{
    ASSERT_EQ(ioMkdir("pfs0:/D", 0777), 0);
    ASSERT_EQ(writeAll("pfs0:/D/ZED.BIN", std::string(10000, 'z')), 10000);
    ASSERT_EQ(ioMkdir("pfs0:/D/SUB", 0777), 0);
    ASSERT_EQ(writeAll("pfs0:/D/ALPHA.TXT", ""), 0);

    std::vector<Listed> l = listDir("pfs0:/D");
    ASSERT_EQ(l.size(), 5u);
    std::vector<std::string> names;
    for (const Listed &e : l)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ZED.BIN", "SUB", "ALPHA.TXT"}));
    EXPECT_EQ(l[0].stat.mode, 0x11FFu);
    EXPECT_EQ(l[1].stat.mode, 0x11FFu) << "the root";
    EXPECT_EQ(l[2].stat.mode, 0x21B6u);
    EXPECT_EQ(l[2].stat.size, 10000u);
    EXPECT_EQ(l[2].stat.hisize, 0u);
    EXPECT_EQ(l[2].stat.attr & 0x80, 0x80u) << "closed cleanly";
    EXPECT_EQ(l[3].stat.mode, 0x11FFu);
    EXPECT_EQ(l[4].stat.size, 0u);
    EXPECT_EQ(ioDopen("pfs0:/D/ZED.BIN"), -20);
    EXPECT_EQ(ioDopen("pfs0:/NONE"), -2);

    // Times and attributes go in as given and come back the same.
    iox_stat_t st{};
    const uint8_t when[8] = {0, 5, 4, 3, 2, 1, 0xD3, 0x07};  // 2003-01-02 03:04:05
    const uint8_t made[8] = {0, 9, 8, 7, 6, 5, 0xD0, 0x07};
    std::memcpy(st.mtime, when, 8);
    std::memcpy(st.atime, when, 8);
    std::memcpy(st.ctime, made, 8);
    ASSERT_EQ(ioChStat("pfs0:/D/ZED.BIN", &st, 0x38), 0);
    iox_stat_t back{};
    ASSERT_EQ(ioGetStat("pfs0:/D/ZED.BIN", &back), 0);
    EXPECT_EQ(std::memcmp(back.mtime, when, 8), 0);
    EXPECT_EQ(std::memcmp(back.atime, when, 8), 0);
    EXPECT_EQ(std::memcmp(back.ctime, made, 8), 0);
    EXPECT_EQ(back.mode, 0x21B6u) << "times alone leave the mode";
    st.mode = 0x0124;  // a bare folder bit must not make the file a folder
    ASSERT_EQ(ioChStat("pfs0:/D/ZED.BIN", &st, 0x01), 0);
    ASSERT_EQ(ioGetStat("pfs0:/D/ZED.BIN", &back), 0);
    EXPECT_EQ(back.mode, 0x2124u);
    EXPECT_EQ(ioGetStat("pfs0:/D/NONE", &back), -2);
    ASSERT_EQ(ioGetStat("pfs0:/", &back), 0);
    EXPECT_EQ(back.mode & 0xF000, 0x1000u);
}

// A file open for writing is marked so until it is closed, by its own close
// or by "pfs:" close-all.
TEST_F(PfsDriver, CloseMarksTheFileClosed)
{
    auto attr = [](const char *path) {
        iox_stat_t st{};
        EXPECT_EQ(ioGetStat(path, &st), 0) << path;
        return st.attr & 0x80;
    };
    int fd = ioOpen("pfs0:/A.BIN", FIO_O_WRONLY | FIO_O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0u) << "being written";
    EXPECT_EQ(ioClose(fd), 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0x80u);

    fd = ioOpen("pfs0:/A.BIN", FIO_O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0x80u) << "reading leaves the mark";
    ioClose(fd);

    fd = ioOpen("pfs0:/A.BIN", FIO_O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioUmount("pfs0:"), -16);
    EXPECT_EQ(ioDevctl("pfs:", 0x5003, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0x80u);
    EXPECT_EQ(hdd::pfsOpenFileCount(), 0);
    EXPECT_EQ(ioWrite(fd, "x", 1), -9) << "ended by close-all";
    ioClose(fd);
}

// Free zones come from the file system: a file's zones go and come back.
TEST_F(PfsDriver, FreeZonesFollowTheFiles)
{
    EXPECT_EQ(ioDevctl("pfs0:", 0x5001, nullptr, 0, nullptr, 0), 8192);
    int before = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    // A fresh 128 MB partition: 16384 zones less the first 4 MB, the
    // superblock, bitmap, log and root (zones 0 to 531).
    EXPECT_EQ(before, 16384 - 532);
    ASSERT_EQ(writeAll("pfs0:/BIG.BIN", std::string(40 * 8192, 'b')), 40 * 8192);
    int during = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    EXPECT_LE(during, before - 40);
    EXPECT_GE(during, before - 42);
    ASSERT_EQ(ioRemove("pfs0:/BIG.BIN"), 0);
    EXPECT_EQ(ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0), before);
    EXPECT_EQ(ioDevctl("pfs0:", 0x5099, nullptr, 0, nullptr, 0), -22);
    EXPECT_EQ(ioDevctl("pfs2:", 0x5002, nullptr, 0, nullptr, 0), -19) << "nothing mounted";
}

// Two slots on one partition see one file system: what one writes the
// other reads, and its free count agrees.
TEST_F(PfsDriver, SlotsOfOnePartitionShareItsFileSystem)
{
    ASSERT_EQ(ioMount("pfs1:", "hdd0:GAME", 1), 0);
    ASSERT_EQ(ioMount("pfs2:", "hdd0:GAME", 0), 0);
    ASSERT_EQ(writeAll("pfs2:/W.BIN", std::string(20000, 'w')), 20000);
    EXPECT_EQ(readAll("pfs1:/W.BIN"), std::string(20000, 'w'));
    EXPECT_EQ(readAll("pfs0:/W.BIN"), std::string(20000, 'w'));
    int zones = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ioDevctl("pfs1:", 0x5002, nullptr, 0, nullptr, 0), zones);
    EXPECT_EQ(ioDevctl("pfs2:", 0x5002, nullptr, 0, nullptr, 0), zones);
    EXPECT_EQ(ioOpen("pfs1:/W.BIN", FIO_O_WRONLY, 0), -30) << "the read-only slot stays so";
    EXPECT_EQ(ioUmount("pfs2:"), 0);
    EXPECT_EQ(ioUmount("pfs1:"), 0);
    EXPECT_EQ(readAll("pfs0:/W.BIN"), std::string(20000, 'w'));
}

// What the driver wrote is a file system the on-disk layer reads back by
// itself, on a partition of two parts.
TEST_F(PfsDriver, DiskReadsBackThroughTheOnDiskLayer)
{
    makePartition("+TWO", 1536);  // 1024 MB main + 512 MB sub
    ASSERT_EQ(ioMount("pfs1:", "hdd0:+TWO", 0), 0);
    ASSERT_EQ(ioMkdir("pfs1:/A", 0777), 0);
    ASSERT_EQ(ioMkdir("pfs1:/A/B", 0777), 0);
    const std::string big(300000, 'q');
    ASSERT_EQ(writeAll("pfs1:/A/B/F.BIN", big), (int)big.size());
    ASSERT_EQ(writeAll("pfs1:/TOP.TXT", "top"), 3);
    ASSERT_EQ(ioUmount("pfs1:"), 0);

    hdd::Entry main;
    std::vector<hdd::Entry> subs;
    ASSERT_EQ(hdd::findPartition("+TWO", main, &subs), 0);
    ASSERT_EQ(main.header.nsub, 1u);
    std::vector<hdd::pfs::PartRange> parts = {{main.header.start, main.header.length},
                                              {main.header.subs[0].start, main.header.subs[0].length}};
    std::unique_ptr<hdd::pfs::Volume> v;
    ASSERT_EQ(hdd::pfs::Volume::mount(parts, true, v), 0);
    hdd::pfs::Stat st;
    ASSERT_EQ(v->lookup("A/B/F.BIN", st), 0);
    EXPECT_EQ(st.size, big.size());
    EXPECT_EQ(st.attr & 0x80, 0x80);
    std::string back(big.size(), '\0');
    EXPECT_EQ(v->read(st.inode, 0, back.data(), (uint32_t)back.size()), (int)big.size());
    EXPECT_EQ(back, big);
    std::vector<hdd::pfs::DirEntry> root;
    ASSERT_EQ(v->list("", root), 0);
    std::vector<std::string> names;
    for (const auto &e : root)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A", "TOP.TXT"}));
    hdd::pfs::Stat folder;
    ASSERT_EQ(v->lookup("A", folder), 0);
    EXPECT_EQ(folder.inode.part, 1u) << "a new folder of the root goes to the next part";
}

// A fresh disk and a new partition carry an empty file system in every
// part; a failed format leaves no partition behind.
TEST_F(PfsDriver, NewPartitionsHoldAnEmptyFileSystem)
{
    for (const char *name : {"__net", "__system", "__sysconf", "__common", "GAME"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ioMount("pfs1:", (std::string("hdd0:") + name).c_str(), 1), 0);
        std::vector<Listed> l = listDir("pfs1:/");
        EXPECT_EQ(l.size(), 2u) << "only \".\" and \"..\"";
        EXPECT_EQ(ioUmount("pfs1:"), 0);
    }
    makePartition("PP.HDL", 128, hdd::kTypeHdl);
    EXPECT_EQ(ioMount("pfs1:", "hdd0:PP.HDL", 1), -22);

    // A format that cannot write answers a failure and leaves no partition.
    hdd::pfs::setWriteBudget(0);
    int made = hddMakeFilesystem(256, "NOFS", HDD_GROUP_COMMON);
    hdd::pfs::setWriteBudget(-1);
    EXPECT_LT(made, 0);
    hdd::Entry none;
    EXPECT_EQ(hdd::findPartition("NOFS", none, nullptr), -2);
    EXPECT_EQ(hddMakeFilesystem(256, "NOFS", HDD_GROUP_COMMON), 256) << "its room is free again";

    // A partition whose file system is gone does not mount.
    hdd::Entry main;
    ASSERT_EQ(hdd::findPartition("GAME", main, nullptr), 0);
    ASSERT_EQ(ioUmount("pfs0:"), 0);
    std::vector<uint8_t> zero(512, 0);
    ASSERT_EQ(hdd::writeSectors(main.header.start + 0x2000, 1, zero.data()), 0);
    EXPECT_LT(ioMount("pfs1:", "hdd0:GAME", 0), 0);
    EXPECT_EQ(hdd::pfsSlotPartition(1), "");
    ASSERT_EQ(ioMount("pfs0:", "hdd0:__common", 0), 0);  // for TearDown
}

class PfsCreated : public HddScreen {};

// A partition made by the HDD manager's Create takes a tree copied in.
TEST_F(PfsCreated, PartitionMadeByCreateTakesCopiedFiles)
{
    makeDisk(8192);
    readInfo();
    char name[33] = "+NEW";
    ASSERT_EQ(drive({}, [&] { return createPartition(name, 1536); }), 1536);
    put("host/T/A.BIN", std::string(70000, 'a'));
    put("host/T/U/B.BIN", "b");
    DirEntry t{};
    std::snprintf(t.name, sizeof t.name, "T");
    t.stats.AttrFile = 0x8427;
    resetCopyEngine();
    pasteMode = PASTE_PLAIN;
    EXPECT_GE(drive({}, [&] { return copyEntry("hdd0:/+NEW/", "host:/", t, 0); }), 0);
    std::map<std::string, std::string> want = {{"A.BIN", std::string(70000, 'a')}, {"U/", ""}, {"U/B.BIN", "b"}};
    EXPECT_EQ(hddfiles::tree("+NEW/T"), want);
}

class PfsPartOrder : public HddConsole {};

// The parts go to the file system in the order of the main header's table,
// whatever order the disk holds them in.
TEST_F(PfsPartOrder, SubPartitionsInTheMainHeadersOrder)
{
    startHddDrivers();
    ApaSpec main{"+REV", 0x40000, 0x40000};
    main.subs = {{0xC0000, 0x40000}, {0x80000, 0x40000}};
    writeApaImage(at("hdd0.img").string(), 1024,
                  {mbrSpec(), main, ApaSpec{"+REV", 0x80000, 0x40000, 0x0100, 1, 0x40000},
                   ApaSpec{"+REV", 0xC0000, 0x40000, 0x0100, 1, 0x40000}});
    const std::vector<hdd::pfs::PartRange> parts = {{0x40000, 0x40000}, {0xC0000, 0x40000}, {0x80000, 0x40000}};
    ASSERT_EQ(hdd::pfs::format(parts), 0);

    ASSERT_EQ(ioMount("pfs0:", "hdd0:+REV", 0), 0);
    for (const char *dir : {"pfs0:/A", "pfs0:/B", "pfs0:/C"})
        ASSERT_EQ(ioMkdir(dir, 0777), 0) << dir;
    ASSERT_EQ(writeAll("pfs0:/B/F.TXT", "in a sub"), 8);
    ASSERT_EQ(ioUmount("pfs0:"), 0);

    std::unique_ptr<hdd::pfs::Volume> v;
    ASSERT_EQ(hdd::pfs::Volume::mount(parts, true, v), 0);
    hdd::pfs::Stat st;
    std::set<uint16_t> used;
    for (const char *dir : {"A", "B", "C"}) {
        ASSERT_EQ(v->lookup(dir, st), 0) << dir;
        used.insert(st.inode.part);
    }
    EXPECT_EQ(used, (std::set<uint16_t>{0, 1, 2})) << "the folders spread over the three parts";
    ASSERT_EQ(v->lookup("B/F.TXT", st), 0);
    char back[8];
    EXPECT_EQ(v->read(st.inode, 0, back, 8), 8);
    EXPECT_EQ(std::string(back, 8), "in a sub");
}

// A partition removed, renamed or formatted away under its mount: the slot
// reaches the disk no more (what is there now may be another partition's),
// stays taken until unmounted, and its open files end.
TEST_F(PfsDriver, SlotOfAPartitionChangedUnderItReachesTheDiskNoMore)
{
    struct Case {
        const char *what;
        std::function<int()> change;
    };
    const Case cases[] = {
        {"removed", [] { return hdd::removePartition("GAME"); }},
        {"renamed", [] { return hdd::renamePartition("GAME", "GAME2"); }},
        {"formatted", [] { return hdd::formatDisk(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ioUmount("pfs0:");
        ASSERT_EQ(hdd::formatDisk(), 0);
        makePartition("GAME");
        ASSERT_EQ(ioMount("pfs0:", "hdd0:GAME", 0), 0);
        int fd = ioOpen("pfs0:/OPEN.BIN", FIO_O_WRONLY | FIO_O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(c.change(), 0);
        // Made again where the old one was, with a file of its own.
        hdd::Entry e;
        if (hdd::findPartition("GAME", e, nullptr) < 0)
            makePartition("GAME");
        ASSERT_EQ(hddfiles::put("GAME/NEW.TXT", "new"), 0);

        EXPECT_EQ(ioWrite(fd, "old", 3), -9);
        EXPECT_EQ(ioClose(fd), 0);
        EXPECT_EQ(ioOpen("pfs0:/NEW.TXT", FIO_O_RDONLY, 0), -19);
        EXPECT_EQ(ioMkdir("pfs0:/D", 0777), -19);
        EXPECT_EQ(ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0), -19);
        EXPECT_EQ(hdd::pfsSlotPartition(0), "GAME") << "taken until unmounted";
        EXPECT_EQ(ioMount("pfs0:", "hdd0:GAME", 0), -16);
        EXPECT_EQ(ioUmount("pfs0:"), 0);
        ASSERT_EQ(ioMount("pfs0:", "hdd0:GAME", 0), 0);
        EXPECT_EQ(hddfiles::list("GAME"), std::vector<std::string>{"NEW.TXT"});
    }
}
