// The HDD manager's partition table and summary, read from disks made by
// the console's own partition code and from tables written by hand.
#include <gtest/gtest.h>

#include <filesystem>

#include "ee/fileXio_rpc.h"
#include "hdd/pfs_volume.h"
#include "hdd_manager_fixture.h"
#include "launcher/language.h"

namespace fs = std::filesystem;

namespace {

class HddInfo : public HddScreen {};

}  // namespace

TEST(HddSummary, FreeSpaceInWholeStepsOf128MB)
{
    struct Case {
        uint32_t size, used, free, percent;
    };
    const Case cases[] = {
        {1000, 900, 0, 0},      // 100 MB left: under one step
        {2000, 1700, 256, 12},  // 300 MB: two steps
        {8192, 768, 7424, 90},
        {8192, 8192, 0, 0},
        {0, 0, 0, 0},           // a disk under 1 MB: no division
        {1000, 1200, 0, 0},     // more in use than the disk holds
    };
    for (const Case &c : cases) {
        hddSizeMB = c.size;
        hddUsedMB = c.used;
        computeHddFree();
        EXPECT_EQ(hddFreeMB, c.free) << c.size << "/" << c.used;
        EXPECT_EQ(hddFreePercent, c.percent) << c.size << "/" << c.used;
    }
    resetHddInfo();
}

// A fresh disk with a PFS partition large enough for a sub-partition, an
// HDL game, another type and a PFS partition that cannot be mounted.
TEST_F(HddInfo, RecordsKindsAndFiguresOfEveryPartition)
{
    makeDisk(8192);
    makePartition("+DATA", 1536);  // 1024 + 512: one sub-partition
    makePartition("PP.GAME", 256, sim::hdd::kTypeHdl);
    makePartition("LINUX", 128, 0x0083);
    ASSERT_EQ(hddfiles::put("+DATA/BIG.BIN", std::string(3 << 20, 'x')), 0);
    readInfo();

    EXPECT_EQ(hddConnected, 1);
    EXPECT_EQ(hddFormatted, 1);
    EXPECT_EQ(hddSizeMB, 8192u);
    // The system partitions (768 MB) and the three made here.
    EXPECT_EQ(hddUsedMB, 768u + 1536 + 256 + 128);
    EXPECT_EQ(hddFreeMB, (8192u - hddUsedMB) & ~127u);
    EXPECT_EQ(hddFreePercent, hddFreeMB * 100 / 8192);
    EXPECT_STREQ(lastMessage, langTable[183]);

    struct Want {
        const char *name;
        int kind;
        uint64_t totalMB, pfsSizeMB;
    };
    const Want want[] = {
        {"__mbr", PART_SYSTEM, 128, 0},   {"__net", PART_PFS, 128, 128},    {"__system", PART_PFS, 256, 256},
        {"__sysconf", PART_PFS, 128, 128}, {"__common", PART_PFS, 128, 128}, {"+DATA", PART_PFS, 1536, 1536},
        {"PP.GAME", PART_HDL, 256, 0},     {"LINUX", PART_INACCESSIBLE, 128, 0},
    };
    ASSERT_EQ(partitionInfoCount, 8);
    for (const Want &w : want) {
        PartitionInfo *p = record(w.name);
        ASSERT_NE(p, nullptr) << w.name;
        EXPECT_EQ(p->kind, w.kind) << w.name;
        EXPECT_EQ(p->totalMB, w.totalMB) << w.name;
        EXPECT_EQ(p->pfsSizeMB, w.pfsSizeMB) << w.name;
        EXPECT_EQ(p->index, p - partitionInfos) << w.name;
        EXPECT_EQ(p->pfsUsedMB + p->pfsFreeMB, w.pfsSizeMB) << w.name;
    }
    PartitionInfo *data = record("+DATA");
    EXPECT_GE(data->pfsUsedMB, 3u) << "the file's zones are in use";
    EXPECT_LT(data->pfsUsedMB, 16u);
    EXPECT_GT(record("__net")->pfsFreeMB, 100u);
    // The last PFS partition read stays mounted on "pfs0:" for its figures.
    EXPECT_EQ(sim::hdd::pfsSlotPartition(0), "+DATA");
}

// Sizes from a table written by hand: every entry of a name is rounded down
// to whole MB on its own before the entries are added, and an entry of
// type 0 is no partition.
TEST_F(HddInfo, SizesAreRoundedEntryByEntry)
{
    std::vector<ApaSpec> table = {mbrSpec()};
    // A main partition of 2047 + 2 MB and two sub-partitions of 2047
    // sectors and 1 MB + 2047 sectors.
    ApaSpec main{"ODD", 0x40000, 2 * 2048 + 2047, 0x1337};
    main.subs = {{0x50000, 2047}, {0x60000, 2048 + 2047}};
    table.push_back(main);
    table.push_back(ApaSpec{"ODD", 0x50000, 2047, 0x1337, 1, 0x40000});
    table.push_back(ApaSpec{"ODD", 0x60000, 2048 + 2047, 0x1337, 1, 0x40000});
    table.push_back(ApaSpec{"", 0x70000, 0x10000, 0x0000});
    writeApaImage(imageFile(), 1024, table);
    readInfo();
    ASSERT_EQ(partitionInfoCount, 2);
    EXPECT_EQ(partitionInfos[1].totalMB, 3u) << "2 + 0 + 1, not 4";
    EXPECT_EQ(hddUsedMB, 128u + 3);
}

// A PFS partition's size is the sum of its parts, each rounded on its own.
TEST_F(HddInfo, PfsSizeIsTheSumOfItsPartsRounded)
{
    std::vector<ApaSpec> table = {mbrSpec()};
    ApaSpec main{"+ODD", 0x40000, 0x40000 + 2047, 0x0100};
    main.subs = {{0x90000, 2047}, {0xA0000, 4095}};
    table.push_back(main);
    table.push_back(ApaSpec{"+ODD", 0x90000, 2047, 0x0100, 1, 0x40000});
    table.push_back(ApaSpec{"+ODD", 0xA0000, 4095, 0x0100, 1, 0x40000});
    // Opens, but holds no file system to mount.
    table.push_back(ApaSpec{"../victim", 0xC0000, 0x40000, 0x0100});
    writeApaImage(imageFile(), 1024, table);
    ASSERT_EQ(sim::hdd::pfs::format({{0x40000, 0x40000 + 2047}, {0x90000, 2047}, {0xA0000, 4095}}), 0);
    readInfo();
    ASSERT_EQ(partitionInfoCount, 3);
    EXPECT_EQ(partitionInfos[1].kind, PART_PFS);
    EXPECT_EQ(partitionInfos[1].pfsSizeMB, 128u + 0 + 1);
    EXPECT_EQ(partitionInfos[1].totalMB, 129u);
    EXPECT_EQ(partitionInfos[2].kind, PART_INACCESSIBLE);
    EXPECT_EQ(partitionInfos[2].pfsSizeMB, 128u) << "the size stays when the mount fails";
    EXPECT_EQ(partitionInfos[2].pfsFreeMB + partitionInfos[2].pfsUsedMB, 0u);
}

TEST_F(HddInfo, NameOfMoreThan32CharactersIsCut)
{
    // The name field's 32 bytes run straight on into the passwords.
    std::vector<ApaSpec> table = {mbrSpec(), ApaSpec{std::string(32, 'N') + "PASSWORD", 0x40000, 0x40000, 0x1337}};
    writeApaImage(imageFile(), 1024, table);
    readInfo();
    ASSERT_EQ(partitionInfoCount, 2);
    EXPECT_EQ(std::string(partitionInfos[1].name), std::string(32, 'N'));
}

TEST_F(HddInfo, DiskMissingOrUnformattedLeavesTheSummaryEmpty)
{
    struct Case {
        const char *name;
        bool image;
        int connected;
    };
    const Case cases[] = {{"no disk", false, 0}, {"unformatted", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("hdd0.img"));
        if (c.image) {
            ASSERT_TRUE(sim::hdd::makeBlankImage(imageFile(), 2048));
        }
        partitionInfoCount = 5;
        hddSizeMB = 77;
        readInfo();
        EXPECT_EQ(hddConnected, c.connected);
        EXPECT_EQ(hddFormatted, 0);
        EXPECT_EQ(hddSizeMB, 0u);
        EXPECT_EQ(hddUsedMB, 0u);
        EXPECT_EQ(partitionInfoCount, 0);
        EXPECT_STREQ(lastMessage, langTable[183]);
    }
}

// 1401 names: the first 1400 stay, the one past them stops the read, and
// an entry of a name already recorded after it is not counted.
TEST_F(HddInfo, TableStopsAt1400Names)
{
    std::vector<ApaSpec> table = {mbrSpec()};
    uint32_t sector = 0x40000;
    for (int i = 0; i < 1401; i++, sector += 2048)
        table.push_back(ApaSpec{"G" + std::to_string(i), sector, 2048, 0x1337});
    table.push_back(ApaSpec{"G0", sector, 2048, 0x1337, 1, 0x40000});
    writeApaImage(imageFile(), 4096, table);
    readInfo();
    EXPECT_EQ(partitionInfoCount, 1400);
    EXPECT_STREQ(partitionInfos[1399].name, "G1398");
    EXPECT_EQ(partitionInfos[1].totalMB, 1u) << "the late G0 entry was not read";
    EXPECT_EQ(hddUsedMB, 128u + 1400) << "the 1401st name's entry counts, nothing after it";
    EXPECT_STREQ(lastMessage, langTable[326]);
}
