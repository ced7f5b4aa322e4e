// The pfs driver over whole partitions: what it writes read back by the
// on-disk layer, the parts in the main header's order, new partitions with
// an empty file system, Create in the HDD manager then files copied in, and
// a partition changed under its mount.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ee/libhdd.h"
#include "filemanager/copy_engine.h"
#include "hdd/hdd_sim.h"
#include "hdd/host_transfer.h"
#include "hdd/pfs_volume.h"
#include "hdd_manager_fixture.h"
#include "pfs_driver_fixture.h"

using namespace pfstest;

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

// A main header that names a sub-partition the disk does not hold: the
// device and the disk tool's transfers both refuse the partition, so neither
// can mount a file system over parts it does not have.
TEST_F(PfsPartOrder, AMissingSubPartitionIsRefused)
{
    startHddDrivers();
    ApaSpec main{"+GAP", 0x40000, 0x40000};
    main.subs = {{0x80000, 0x40000}, {0xC0000, 0x40000}};
    writeApaImage(at("hdd0.img").string(), 1024,
                  {mbrSpec(), main, ApaSpec{"+GAP", 0x80000, 0x40000, 0x0100, 1, 0x40000}});
    ASSERT_EQ(hdd::pfs::format({{0x40000, 0x40000}, {0x80000, 0x40000}}), 0);

    EXPECT_EQ(ioMount("pfs0:", "hdd0:+GAP", 0), -5);
    std::unique_ptr<hdd::pfs::Volume> v;
    EXPECT_EQ(hdd::mountPartition("+GAP", true, v), -5);
    EXPECT_EQ(v, nullptr);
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
