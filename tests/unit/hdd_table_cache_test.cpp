// The partition table kept between requests: after every kind of change it
// answers as a fresh walk of the image's bytes does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "ee/fileXio_rpc.h"
#include "hdd_fixture.h"
#include "hdd_manager_fixture.h"
#include "iop/atad.h"

namespace fs = std::filesystem;
using namespace sim::hdd;

namespace {

// What a walk gives, in a form both readers can fill.
struct Row {
    uint32_t sector, length;
    uint16_t type, flags;
    std::string name;
    // Lets whole vectors of rows be compared with one EXPECT_EQ, which makes order and count part
    // of the check.
    bool operator==(const Row &o) const
    {
        return sector == o.sector && length == o.length && type == o.type && flags == o.flags && name == o.name;
    }
};

// gtest prints rows through this when a comparison fails; it finds the operator because it stands
// in the same namespace as Row.
std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << r.name << "@" << r.sector << "+" << r.length << " type " << r.type << " flags " << r.flags;
}

// Asks the driver's readTable, the side under test. Without a result pointer a failed read shows
// only as rows that differ from the expected ones.
std::vector<Row> cachedRows(int *result = nullptr)
{
    std::vector<Entry> table;
    int r = readTable(table);
    if (result)
        *result = r;
    std::vector<Row> rows;
    for (const Entry &e : table)
        rows.push_back({e.sector, e.header.length, e.header.type, e.header.flags, e.name()});
    return rows;
}

// Walks the bytes of the image file without going through readTable, so a stale table cannot
// colour the expected rows.
std::vector<Row> rawRows(const std::string &image)
{
    std::vector<Row> rows;
    for (const RawApa &h : readRawChain(image))
        rows.push_back({h.sector, h.length(), h.type(), h.flags(), h.name()});
    return rows;
}

// A header of the image with a new name, checksum made again: as a tool
// writing raw sectors would.
std::vector<uint8_t> renamedHeader(uint32_t sector, const char *name)
{
    ApaHeader h;
    EXPECT_EQ(readSectors(sector, 2, &h), 0);
    // Clears the whole field first: RAW copied over GAME would otherwise leave RAWE.
    std::memset(h.id, 0, sizeof h.id);
    std::memcpy(h.id, name, std::min(std::strlen(name), sizeof h.id));
    // Comes after the name is in place, since the sum covers the id too.
    h.checksum = apaChecksum(h);
    std::vector<uint8_t> b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    return b;
}

class HddTableCache : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        startHddDrivers();
        makeDisk(4096);
        makePartition("GAME", 128, kTypeHdl);
        // With the five entries a new disk has, GAME and +DATA bring the table to the 7 that later
        // tests count.
        makePartition("+DATA", 128);
    }
    // Besides giving the first sector, the lookup makes the driver read its table, which the tests
    // use to have it cached before a change.
    uint32_t startOf(const std::string &name)
    {
        Entry main;
        EXPECT_EQ(findPartition(name, main, nullptr), 0) << name;
        return main.sector;
    }
};

// A null present marks a change that must leave the table unreadable; gone is then not looked at.
struct Change {
    const char *what;
    std::function<void()> apply;
    const char *present;  // a main partition there after the change
    const char *gone;     // one that is no longer
};

}  // namespace

TEST_F(HddTableCache, AnswersAsAFreshWalkAfterEveryChange)
{
    const Change changes[] = {
        {"a partition made", [this] { uint32_t m; ASSERT_EQ(createPartition("NEW", 256, kTypePfs, &m), 0); },
         "NEW", nullptr},
        {"a partition renamed", [this] { ASSERT_EQ(renamePartition("GAME", "PP.GAME"), 0); },
         "PP.GAME", "GAME"},
        {"a partition removed", [this] { ASSERT_EQ(removePartition("+DATA"), 0); }, "GAME", "+DATA"},
        {"a header written through the device's raw write",
         [this] {
             uint32_t first = startOf("GAME");
             std::vector<uint8_t> arg(8 + 1024);
             // The request is two 32-bit words, first sector and sector count, followed by the
             // data: 8 + 2 * 512 = 1032 bytes.
             uint32_t where[2] = {first, 2};
             std::memcpy(arg.data(), where, 8);
             std::vector<uint8_t> h = renamedHeader(first, "RAW");
             std::memcpy(arg.data() + 8, h.data(), h.size());
             ASSERT_EQ(fileXioDevctl("hdd0:", 0x6837, arg.data(), (unsigned)arg.size(), nullptr, 0), 0);
         },
         "RAW", "GAME"},
        {"the second sector of a header written alone",
         [this] {
             uint32_t first = startOf("+DATA");
             // Given its own name, the header comes back as it was, ready to be damaged in one
             // byte.
             std::vector<uint8_t> h = renamedHeader(first, "+DATA");
             h[0x300] ^= 0xFF;  // in the sub list: the checksum no longer holds
             // Byte 0x300 is 768, in the header's second half, so writing bytes 512 to 1023 to
             // first + 1 carries the damage. A cache that watched only the first sector of each
             // header would miss it.
             ASSERT_EQ(ata_device_sector_io(0, h.data() + 512, first + 1, 1, ATA_DIR_WRITE), 0);
         },
         nullptr, nullptr},
        {"the image written in place by another program",
         [this] {
             uint32_t first = startOf("+DATA");
             std::vector<uint8_t> h = renamedHeader(first, "+OUTSIDE");
             // Opening for both in and out keeps the file's contents. The write bypasses the
             // driver, so the change can be noticed only from the file itself.
             std::fstream f(at("hdd0.img"), std::ios::in | std::ios::out | std::ios::binary);
             f.seekp((std::streamoff)first * 512);
             f.write((const char *)h.data(), (std::streamsize)h.size());
         },
         "+OUTSIDE", "+DATA"},
        {"the image replaced by another file",
         [this] {
             std::string other = at("other.img").string();
             writeApaImage(other, 1024, {mbrSpec(), ApaSpec{"+ELSE", 0x40000, 0x40000}});
             // The rename puts a different, smaller file under the same path, so a handle kept
             // open on the old one would go on reading the old disk.
             fs::rename(other, at("hdd0.img"));
         },
         "+ELSE", "GAME"},
        {"a fresh table", [this] { ASSERT_EQ(formatDisk(), 0); }, "__common", "GAME"},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        // Gives each change its own new disk. gtest has already run SetUp once, so TearDown goes
        // first, and the last SetUp is matched by gtest's own TearDown.
        TearDown();
        SetUp();
        const std::string image = at("hdd0.img").string();
        ASSERT_EQ(rawRows(image), cachedRows()) << "before";
        startOf("GAME");  // the table is cached now
        c.apply();
        int result = 0;
        std::vector<Row> cached = cachedRows(&result);
        if (!c.present) {
            EXPECT_EQ(result, -5) << "a damaged header is seen at once";
            Entry main;
            EXPECT_EQ(findPartition("GAME", main, nullptr), -5);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(cached, rawRows(image));
        Entry main;
        EXPECT_EQ(findPartition(c.present, main, nullptr), 0) << c.present;
        if (c.gone) {
            // A name missing from a readable table gives -2, unlike the -5 of a damaged one.
            EXPECT_EQ(findPartition(c.gone, main, nullptr), -2) << c.gone;
        }
    }
}

// Another console folder, or no image at all, is another disk.
TEST_F(HddTableCache, FollowsTheConsoleFolderAndAMissingImage)
{
    EXPECT_NE(startOf("GAME"), 0u);
    fs::create_directories(at("second"));
    writeApaImage(at("second/hdd0.img").string(), 1024, {mbrSpec(), ApaSpec{"+SECOND", 0x40000, 0x40000}});
    // Only the folder changes; the drivers stay loaded and GAME was found just before, so a table
    // kept from the first disk would still offer it.
    sim::setConsoleDir(at("second").string());
    Entry main;
    EXPECT_EQ(findPartition("GAME", main, nullptr), -2);
    EXPECT_EQ(findPartition("+SECOND", main, nullptr), 0);
    // 2048 sectors of 512 bytes make a megabyte, so the size too must come from the new image.
    EXPECT_EQ(diskSectors(), 1024u * 2048);

    sim::setConsoleDir(dir.string());
    EXPECT_EQ(findPartition("GAME", main, nullptr), 0);
    fs::remove(at("hdd0.img"));
    EXPECT_FALSE(imagePresent());
    EXPECT_EQ(findPartition("GAME", main, nullptr), -19);
    std::vector<Entry> table;
    EXPECT_EQ(readTable(table), -19);
    // A failed read must not leave rows of the earlier table in the caller's vector.
    EXPECT_TRUE(table.empty());
    uint8_t sector[512];
    EXPECT_EQ(readSectors(0, 1, sector), -19);
}

// A write next to a header, and data writes elsewhere, keep the table; a
// damaged table stays damaged until the sectors the walk read change.
TEST_F(HddTableCache, FailedWalkIsReadAgainWhenItsSectorsChange)
{
    uint32_t data = startOf("+DATA");
    ApaHeader good;
    ASSERT_EQ(readSectors(data, 2, &good), 0);
    ApaHeader bad = good;
    bad.length = 0;  // no partition is empty
    ASSERT_EQ(writeSectors(data, 2, &bad), 0);
    std::vector<Entry> table;
    EXPECT_EQ(readTable(table), -5);
    std::vector<uint8_t> zero(512 * 8, 0);
    // The header fills sectors data and data + 1, so data + 2 is the first one the walk does not
    // read.
    ASSERT_EQ(writeSectors(data + 2, 8, zero.data()), 0);
    EXPECT_EQ(readTable(table), -5) << "sectors after the header change nothing";
    ASSERT_EQ(writeSectors(data, 2, &good), 0);
    EXPECT_EQ(readTable(table), 0);
    EXPECT_EQ(table.size(), 7u);
}

// Sector requests from another thread (the power button's handler) while
// the table changes: every answer is a whole table, never a torn one.
TEST_F(HddTableCache, RequestsFromTwoThreads)
{
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // The reader only counts bad answers in an atomic, and the main thread checks the count after
    // the join.
    std::thread reader([&] {
        while (!stop) {
            std::vector<Entry> table;
            // The table has 7 entries between rounds and 8 while a +T partition exists, so fewer
            // than 7 means a half-built answer.
            if (readTable(table) != 0 || table.size() < 7)
                torn++;
        }
    });
    for (int i = 0; i < 40; i++) {
        uint32_t m;
        ASSERT_EQ(createPartition("+T" + std::to_string(i), 128, kTypePfs, &m), 0);
        ASSERT_EQ(removePartition("+T" + std::to_string(i)), 0);
    }
    // Must come before the join, as the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(cachedRows(), rawRows(at("hdd0.img").string()));
}
