// Sub-partitions in the "hdd0:" listing and the HDD manager's table: listed
// under their main partition's name and type, whatever id another tool left
// in their own headers.
#include <gtest/gtest.h>

#include "ee/fileXio_rpc.h"
#include "hdd_manager_fixture.h"

using namespace sim::hdd;

namespace {

class HddSubListing : public HddScreen {
protected:
    // The header at sector with a new id, its checksum made again.
    void setId(uint32_t sector, const std::string &id)
    {
        ApaHeader h;
        ASSERT_EQ(readSectors(sector, 2, &h), 0);
        std::memset(h.id, 0, sizeof h.id);
        std::memcpy(h.id, id.data(), std::min(id.size(), sizeof h.id));
        h.checksum = apaChecksum(h);
        ASSERT_EQ(writeSectors(sector, 2, &h), 0);
    }
    struct Listed {
        std::string name;
        iox_stat_t stat;
    };
    std::vector<Listed> listing()
    {
        std::vector<Listed> out;
        int fd = fileXioDopen("hdd0:");
        EXPECT_GE(fd, 0);
        iox_dirent_t e;
        while (fd >= 0 && fileXioDread(fd, &e) > 0)
            out.push_back({e.name, e.stat});
        fileXioDclose(fd);
        return out;
    }
};

}  // namespace

// 1792 MB: a main part of 1024 MB and subs of 512 and 256, the first sub's
// id empty, the second's another name.
TEST_F(HddSubListing, SubsAreListedUnderTheMainName)
{
    makeDisk(8192);
    makePartition("+DATA", 1792);
    Entry main;
    std::vector<Entry> subs;
    ASSERT_EQ(findPartition("+DATA", main, &subs), 0);
    ASSERT_EQ(subs.size(), 2u);
    setId(subs[0].sector, "");
    setId(subs[1].sector, "+OTHER");

    int seen = 0;
    for (const Listed &l : listing()) {
        bool sub = l.stat.private_5 == subs[0].sector || l.stat.private_5 == subs[1].sector;
        if (!sub && l.stat.private_5 != main.sector)
            continue;
        seen++;
        SCOPED_TRACE(l.stat.private_5);
        EXPECT_EQ(l.name, "+DATA");
        EXPECT_EQ(l.stat.mode, 0x0100u);
        EXPECT_EQ(l.stat.attr, sub ? 1u : 0u) << "only the main part counts as a partition of its own";
        EXPECT_EQ(l.stat.private_0, sub ? 0u : 2u);
    }
    EXPECT_EQ(seen, 3);

    readInfo();
    ASSERT_EQ(partitionInfoCount, 6) << "five of the system and one of ours";
    PartitionInfo *p = record("+DATA");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, PART_PFS);
    EXPECT_EQ(p->totalMB, 1792u);
    EXPECT_EQ(p->pfsSizeMB, 1792u);
    EXPECT_EQ(p->pfsUsedMB + p->pfsFreeMB, 1792u);
    EXPECT_GT(p->pfsFreeMB, 1700u);
    EXPECT_EQ(record(""), nullptr);
    EXPECT_EQ(record("+OTHER"), nullptr);
}

// A table where a sub lies before its main part and names nothing, and a
// sub whose main field is wrong but which its main's list names.
TEST_F(HddSubListing, SubBeforeItsMainPartAndOneFoundByTheList)
{
    std::vector<ApaSpec> table = {mbrSpec()};
    table.push_back(ApaSpec{"", 0x40000, 0x40000, 0x0100, 1, 0x100000});
    table.push_back(ApaSpec{"", 0x80000, 0x40000, 0x0100, 1, 0x12345});
    ApaSpec main{"+LATE", 0x100000, 0x80000, 0x0100};
    main.subs = {{0x40000, 0x40000}, {0x80000, 0x40000}};
    table.push_back(main);
    writeApaImage(imageFile(), 2048, table);

    std::vector<std::string> names;
    for (const Listed &l : listing())
        names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"__mbr", "+LATE", "+LATE", "+LATE"}));

    Entry m;
    std::vector<Entry> subs;
    ASSERT_EQ(findPartition("+LATE", m, &subs), 0);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].sector, 0x40000u);
    EXPECT_EQ(subs[1].sector, 0x80000u);

    readInfo();
    ASSERT_EQ(partitionInfoCount, 2);
    EXPECT_STREQ(partitionInfos[1].name, "+LATE");
    EXPECT_EQ(partitionInfos[1].totalMB, 512u);
}
