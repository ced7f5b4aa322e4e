// The pfs slot table over the simulated disk: slot choice, protection of the
// latest slot and of virtual-memory-card images, failures, and the
// partition names.
#include <gtest/gtest.h>

#include "ee/fileXio_rpc.h"
#include "filemanager/dir_entry.h"
#include "hdd/hdd_sim.h"
#include "hdd_fixture.h"
#include "launcher/iop_drivers.h"
#include "launcher/mount_table.h"

class MountTableTest : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        resetMountTable();
        startHddDrivers();
        makeDisk();
        for (const char *p : {"A", "B", "C", "D", "E", "F", "G"})
            makePartition(p);
    }
    void TearDown() override
    {
        resetMountTable();
        HddConsole::TearDown();
    }
    // The table, checked against what the driver has mounted.
    std::string slots()
    {
        std::string out;
        for (int s = 0; s < PFS_SLOT_COUNT; s++) {
            std::string entry = MountTable[s];
            std::string driver = sim::hdd::pfsSlotPartition(s);
            EXPECT_EQ(entry.empty() ? "" : entry.substr(5), driver) << "slot " << s;
            out += (entry.empty() ? "-" : entry.substr(5)) + (s < 3 ? " " : "");
        }
        return out;
    }
};

TEST_F(MountTableTest, SlotChoiceOverASequenceOfMounts)
{
    struct Step {
        const char *partition;
        int slot;
        const char *table;  // slots 0..3 afterwards
    };
    const Step steps[] = {
        {"A", 0, "A - - -"},
        {"B", 1, "A B - -"},
        {"C", 2, "A B C -"},
        {"D", 3, "A B C D"},
        {"E", 0, "E B C D"},  // all in use: the first slot that is not the latest
        {"F", 1, "E F C D"},  // slot 0 is now the latest
        {"C", 2, "E F C D"},  // mounted already: reused
        {"G", 0, "G F C D"},  // the reuse made slot 2 the latest
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.partition);
        EXPECT_EQ(pfsMountPartition((std::string("hdd0:") + s.partition).c_str()), s.slot);
        EXPECT_EQ(pfsLatestSlot, s.slot);
        EXPECT_EQ(slots(), s.table);
    }
}

TEST_F(MountTableTest, SlotsHoldingCardImagesAreNeverTakenBack)
{
    for (const char *p : {"hdd0:A", "hdd0:B", "hdd0:C", "hdd0:D"})
        pfsMountPartition(p);
    // The browser's bookkeeping: card images on slots 0 and 1.
    pfsSlotVmc[0] = 0;
    pfsSlotVmc[1] = 1;
    vmcPfsSlot[0] = 0;
    vmcPfsSlot[1] = 1;
    EXPECT_EQ(pfsMountPartition("hdd0:C"), 2);
    EXPECT_EQ(pfsMountPartition("hdd0:E"), 3);
    EXPECT_EQ(slots(), "A B C E");
    EXPECT_EQ(pfsMountPartition("hdd0:F"), 2);
    EXPECT_EQ(slots(), "A B F E");
}

// A partition that cannot be mounted costs every eligible slot its mount;
// the latest slot and the card-image slot keep theirs.
TEST_F(MountTableTest, MountThatFailsOnEverySlot)
{
    for (const char *p : {"hdd0:A", "hdd0:B", "hdd0:C", "hdd0:D"})
        pfsMountPartition(p);
    pfsSlotVmc[1] = 0;
    EXPECT_EQ(pfsMountPartition("hdd0:MISSING"), -1);
    EXPECT_EQ(slots(), "- B - D");
    EXPECT_EQ(pfsLatestSlot, 3);

    // A slot with a file open on it is not pulled from under the file.
    ASSERT_EQ(pfsMountPartition("hdd0:C"), 0);
    pfsMountPartition("hdd0:D");
    int fd = fileXioOpen("pfs0:/OPEN.TXT", EE_O_WRONLY | EE_O_CREAT);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pfsMountPartition("hdd0:MISSING"), -1);
    EXPECT_EQ(slots(), "C B - D");
    fileXioClose(fd);

    std::string tooLong = "hdd0:" + std::string(40, 'N');
    EXPECT_EQ(pfsMountPartition(tooLong.c_str()), -1);
    EXPECT_EQ(pfsMountPartition("hdd0:A"), 0) << "the freed slots serve again";
    EXPECT_EQ(slots(), "A B - D");
}

TEST_F(MountTableTest, UnmountThatFailsKeepsTheEntry)
{
    ASSERT_EQ(pfsMountPartition("hdd0:A"), 0);
    int fd = fileXioOpen("pfs0:/OPEN.TXT", EE_O_WRONLY | EE_O_CREAT);
    ASSERT_GE(fd, 0);
    pfsUnmountSlot(0);  // busy: a file is open on it
    EXPECT_STREQ(MountTable[0], "hdd0:A");
    EXPECT_EQ(pfsLatestSlot, 0);
    fileXioClose(fd);
    pfsUnmountSlot(0);
    EXPECT_STREQ(MountTable[0], "");
    EXPECT_EQ(pfsLatestSlot, -1);
    EXPECT_EQ(slots(), "- - - -");
}

TEST_F(MountTableTest, UnmountAllEmptiesEverything)
{
    pfsMountPartition("hdd0:A");
    pfsMountPartition("hdd0:B");
    vmcMounted[1] = 1;
    vmcPfsSlot[1] = 0;
    pfsSlotVmc[0] = 1;
    unmountAllDevices();
    EXPECT_EQ(slots(), "- - - -");
    EXPECT_EQ(pfsLatestSlot, -1);
    EXPECT_EQ(vmcMounted[1], 0);
    EXPECT_EQ(vmcPfsSlot[1], -1);
    for (int s = 0; s < PFS_SLOT_COUNT; s++)
        EXPECT_EQ(pfsSlotVmc[s], -1);
}

TEST_F(MountTableTest, PartitionNamesAreThePfsMainPartitions)
{
    makePartition("PP.GAME", 128, sim::hdd::kTypeHdl);
    makePartition("+WIDE", 1536);  // listed twice by the driver: main and sub
    std::string longest(32, 'L');
    makePartition(longest);
    loadPartitionNames();
    std::vector<std::string> names(partitionNames, partitionNames + partitionCount);
    std::vector<std::string> expected = {"__net", "__system", "__sysconf", "__common", "A", "B", "C", "D",
                                         "E", "F", "G", "+WIDE", longest};
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(MountTableTest, NoPartitionNamesWithoutADisk)
{
    std::filesystem::remove(at("hdd0.img"));
    partitionCount = 5;
    loadPartitionNames();
    EXPECT_EQ(partitionCount, 0);
}

TEST(SplitHddPath, PartitionAndInnerPath)
{
    struct Case {
        const char *path;
        const char *entry;
        int folder;
        int result;
        const char *partition;
        const char *inner;
    };
    const Case cases[] = {
        {"hdd0:/PART/DIR/", "SUB", 1, 0, "hdd0:PART", "pfs0:/DIR/SUB/"},
        {"hdd0:/PART/DIR/", "F.TXT", 0, 0, "hdd0:PART", "pfs0:/DIR/F.TXT"},
        {"hdd0:/PART/", nullptr, 0, 0, "hdd0:PART", "pfs0:/"},
        {"hdd0:/PART", nullptr, 0, -1, "", ""},
        {"hdd0:/", "PART", 1, 0, "hdd0:PART", "pfs0:/"},
        {"mass:/PART/", nullptr, 0, -1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char partition[256] = "";
        char inner[1025] = "";
        EXPECT_EQ(splitHddPathName(c.path, c.entry, c.folder, partition, inner), c.result);
        EXPECT_STREQ(partition, c.partition);
        EXPECT_STREQ(inner, c.inner);
    }
    // A listed folder entry, by its attribute.
    DirEntry e{};
    std::snprintf(e.name, sizeof e.name, "SAVES");
    e.stats.AttrFile = 0x8427;
    char inner[1025];
    ASSERT_EQ(splitHddPath("hdd0:/+DATA/X/", &e, nullptr, inner), 0);
    EXPECT_STREQ(inner, "pfs0:/X/SAVES/");
}
