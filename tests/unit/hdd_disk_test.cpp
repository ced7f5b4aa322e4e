// The simulated hard disk: its APA table checked from the raw image, its
// "hdd0:" device, the pfs slots and damaged images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ee/fileXio_rpc.h"
#include "ee/iopcontrol.h"
#include "ee/libhdd.h"
#include "hdd/hdd_sim.h"
#include "core/run_state.h"
#include "hdd_fixture.h"

namespace fs = std::filesystem;
using namespace sim::hdd;

namespace {

// Pairs a directory entry's stat with its name. The name is held as a std::string, so each element
// keeps its own text after the read buffer in listHdd is filled again.
struct Listed {
    iox_stat_t stat;
    std::string name;
};

// Reads "hdd0:" to the end and returns its entries in driver order. Main and sub-partitions come
// as separate entries that may share a name, so callers must not take a name as unique.
std::vector<Listed> listHdd()
{
    std::vector<Listed> out;
    int fd = fileXioDopen("hdd0:");
    EXPECT_GE(fd, 0);
    // ASSERT_GE needs a function returning void, so the failure is recorded with EXPECT_GE and the
    // empty list is returned by hand.
    if (fd < 0)
        return out;
    iox_dirent_t e;
    // Zero ends the listing and a negative result is an error; both stop the loop.
    while (fileXioDread(fd, &e) > 0)
        out.push_back({e.stat, e.name});
    fileXioDclose(fd);
    return out;
}

// Creates or replaces a file through the driver. The result is the negative open error or what the
// write returned, so callers compare it with data.size() to catch a short write as well.
int writeFile(const char *path, const std::string &data)
{
    int fd = fileXioOpen(path, EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
    if (fd < 0)
        return fd;
    int n = fileXioWrite(fd, data.data(), (int)data.size());
    fileXioClose(fd);
    return n;
}

}  // namespace

class HddDisk : public HddConsole {
protected:
    // The base fixture comes first, then the drivers, then the disk, so each test of this class
    // starts with a formatted disk and nothing mounted by the fixture itself.
    void SetUp() override
    {
        HddConsole::SetUp();
        startHddDrivers();
        makeDisk();
    }
};

// The table as the format defines it, read without the driver: a fresh disk
// with system partitions, a small partition and one large enough to need
// sub-partitions.
TEST_F(HddDisk, HeadersInTheImageFollowTheApaFormat)
{
    makePartition("GAME", 128);
    makePartition("+BIG", 1536);  // 1024 MB main + 512 MB sub on this disk
    makePartition("PP.HDL", 256, kTypeHdl);

    std::vector<RawApa> chain = readRawChain(at("hdd0.img").string());
    // Stops if anything so far has recorded a failure, because the checks below index into the
    // chain and would only add noise on a broken one.
    ASSERT_FALSE(HasFailure());
    // The three calls above add four headers, since +BIG takes two. With __mbr that makes five, so
    // at least three more must come from the fresh disk.
    ASSERT_GE(chain.size(), 8u);
    EXPECT_EQ(chain[0].name(), "__mbr");
    EXPECT_EQ(chain[0].type(), 0x0001);
    EXPECT_EQ(std::string((const char *)chain[0].bytes.data() + 0x100, 32), "Sony Computer Entertainment Inc.");
    // The backward links form a ring: the first header's prev names the last one. The loop
    // therefore starts at 1 and compares each later header with its neighbour.
    EXPECT_EQ(chain[0].prev(), chain.back().sector);
    for (size_t i = 1; i < chain.size(); i++) {
        EXPECT_EQ(chain[i].prev(), chain[i - 1].sector);
        EXPECT_EQ(chain[i].start() % chain[i].length(), 0u) << "start aligned to size";
    }

    // A sub-partition carries the same name as its main partition, so keying every header by name
    // would let one replace the other. Nonzero flags mark the subs, which go into their own list.
    std::map<std::string, RawApa> mains;
    std::vector<RawApa> subs;
    for (const RawApa &h : chain) {
        if (h.flags())
            subs.push_back(h);
        else
            mains[h.name()] = h;
    }
    ASSERT_TRUE(mains.count("+BIG"));
    const RawApa &big = mains["+BIG"];
    EXPECT_EQ(big.length(), 1024u * 2048);
    ASSERT_EQ(big.nsub(), 1u);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].name(), "+BIG");
    EXPECT_EQ(subs[0].length(), 512u * 2048);
    // The main header lists its subs from 0x200 as pairs of start and length. The sub points back
    // through 0x58, so both directions of the link are checked.
    EXPECT_EQ(big.u32(0x200), subs[0].start());
    EXPECT_EQ(big.u32(0x204), subs[0].length());
    EXPECT_EQ(subs[0].u32(0x58), big.start()) << "a sub-partition names its main partition";
    EXPECT_EQ(mains["PP.HDL"].type(), 0x1337);
    EXPECT_EQ(mains["GAME"].type(), 0x0100);
}

// What the system reads of the disk through the driver agrees with the
// bytes of the headers.
TEST_F(HddDisk, ListingStatusAndSizesMatchTheHeaders)
{
    makePartition("GAME", 128);
    makePartition("+BIG", 1536);
    std::map<std::string, RawApa> raw;
    // Subs are skipped here because the one of +BIG would otherwise overwrite its main header
    // under the same key.
    for (const RawApa &h : readRawChain(at("hdd0.img").string()))
        if (!h.flags())
            raw[h.name()] = h;

    std::vector<Listed> listed = listHdd();
    int bigEntries = 0;
    for (const Listed &l : listed) {
        if (l.name == "+BIG") {
            bigEntries++;
            EXPECT_EQ(l.stat.mode, 0x0100u);
            // An attr of zero marks the main partition. Sizes are in 512-byte sectors, so the 1536
            // MB request shows as 1024 * 2048 = 2097152 sectors here and 512 * 2048 = 1048576 for
            // the sub.
            if (l.stat.attr == 0) {
                EXPECT_EQ(l.stat.private_0, 1u) << "sub-partition count";
                EXPECT_EQ(l.stat.size, 1024u * 2048);
            } else {
                EXPECT_EQ(l.stat.size, 512u * 2048);
            }
        }
        if (l.name == "__mbr") {
            EXPECT_EQ(l.stat.mode, 0x0001u);
        }
    }
    EXPECT_EQ(bigEntries, 2) << "main and sub-partition are listed apart";

    iox_stat_t st{};
    ASSERT_GE(fileXioGetStat("hdd0:GAME", &st), 0);
    // private_5 holds the partition's first sector. The raw sector test below takes its start from
    // the same field.
    EXPECT_EQ(st.private_5, raw["GAME"].start());
    EXPECT_LT(fileXioGetStat("hdd0:NOPE", &st), 0);

    int fd = fileXioOpen("hdd0:+BIG", EE_O_RDONLY);
    ASSERT_GE(fd, 0);
    // Index 0 asks for the main part's size and index 1 for the first sub-partition's. +BIG has
    // one sub, so index 2 is the first that must be refused.
    for (uint32_t idx : {0u, 1u}) {
        int size = fileXioIoctl2(fd, 0x6833, &idx, 4, nullptr, 0);
        EXPECT_EQ(size, idx == 0 ? 1024 * 2048 : 512 * 2048);
    }
    uint32_t bad = 2;
    EXPECT_LT(fileXioIoctl2(fd, 0x6833, &bad, 4, nullptr, 0), 0);
    fileXioClose(fd);

    // The disk size is counted in sectors: 8192 MB * 2048 = 16777216. The highest valid sector is
    // one less, which is why the raw sector test uses this number as its out-of-range request.
    EXPECT_EQ(fileXioDevctl("hdd0:", 0x4802, nullptr, 0, nullptr, 0), 8192 * 2048);
    EXPECT_EQ(fileXioDevctl("hdd0:", 0x4807, nullptr, 0, nullptr, 0), 0);
}

TEST_F(HddDisk, RawSectorRequestsReachTheImage)
{
    makePartition("GAME", 128);
    uint32_t start = 0;
    iox_stat_t st{};
    ASSERT_GE(fileXioGetStat("hdd0:GAME", &st), 0);
    start = st.private_5;

    // A raw read takes the first sector and a sector count, and the output buffer must hold count
    // * 512 bytes.
    uint32_t arg[2] = {start, 1};
    uint8_t sector[512];
    ASSERT_EQ(fileXioDevctl("hdd0:", 0x6836, arg, 8, sector, 512), 0);
    // The mark sits at offset 4 because the first four bytes hold the header's checksum. The name
    // follows at 0x10 and is read up to its terminating zero.
    EXPECT_EQ(std::memcmp(sector + 4, "APA\0", 4), 0);
    EXPECT_EQ(std::string((char *)sector + 0x10), "GAME");

    // Write the partition's sector 8, where its attribute area begins.
    std::vector<uint8_t> block(520, 0);
    // A raw write puts the same two words in front of the data in one buffer: 8 bytes of start and
    // count plus 512 bytes of sector make the 520 passed below.
    uint32_t where[2] = {start + 8, 1};
    std::memcpy(block.data(), where, 8);
    std::memcpy(block.data() + 8, "PS2ICON3D", 9);
    ASSERT_EQ(fileXioDevctl("hdd0:", 0x6837, block.data(), 520, nullptr, 0), 0);
    std::ifstream img(at("hdd0.img"), std::ios::binary);
    // The cast is applied before the multiplication, so the byte offset is computed in 64 bits. In
    // 32 bits it would wrap from sector 8388608 on, which is 4 GiB.
    img.seekg((std::streamoff)(start + 8) * 512);
    char got[9];
    img.read(got, 9);
    EXPECT_EQ(std::string(got, 9), "PS2ICON3D");

    // File I/O on an open partition reaches its attribute area from sector 8.
    int fd = fileXioOpen("hdd0:GAME", EE_O_RDWR);
    ASSERT_GE(fd, 0);
    char head[9] = {};
    EXPECT_EQ(fileXioRead(fd, head, 9), 9);
    EXPECT_EQ(std::string(head, 9), "PS2ICON3D");
    // File offset 0 is the partition's sector 8, so offset 0x100 lands at byte (start + 8) * 512 +
    // 256 of the image, where the raw read below looks for it.
    EXPECT_EQ(fileXioLseek(fd, 0x100, 0), 0x100);
    EXPECT_EQ(fileXioWrite(fd, "cnf", 3), 3);
    fileXioClose(fd);
    img.seekg((std::streamoff)(start + 8) * 512 + 0x100);
    img.read(got, 3);
    EXPECT_EQ(std::string(got, 3), "cnf");
    fd = fileXioOpen("hdd0:GAME", EE_O_RDONLY);
    EXPECT_LT(fileXioWrite(fd, "x", 1), 0) << "opened for reading";
    fileXioClose(fd);

    uint32_t beyond[2] = {8192u * 2048, 1};
    EXPECT_LT(fileXioDevctl("hdd0:", 0x6836, beyond, 8, sector, 512), 0);
    EXPECT_LT(fileXioDevctl("hdd0:", 0x6836, arg, 8, sector, 100), 0) << "buffer too small";
}

TEST_F(HddDisk, MountedPartitionKeepsItsFilesInsideTheImage)
{
    makePartition("GAME", 128);
    ASSERT_EQ(fileXioMount("pfs1:", "hdd0:GAME", FIO_MT_RDWR), 0);
    // The slot is what counts as busy: even mounting the same partition again is refused until it
    // is unmounted.
    EXPECT_EQ(fileXioMount("pfs1:", "hdd0:GAME", FIO_MT_RDWR), -16) << "slot busy";
    ASSERT_EQ(fileXioMkdir("pfs1:/DIR"), 0);
    int zone = fileXioDevctl("pfs1:", 0x5001, nullptr, 0, nullptr, 0);
    int freeBefore = fileXioDevctl("pfs1:", 0x5002, nullptr, 0, nullptr, 0);
    EXPECT_EQ(zone, 8192);
    // With 8192-byte zones, 100 MiB is 12800 zones, so more than that must be free on the 128 MB
    // partition. The cast keeps the product in 64 bits.
    EXPECT_GT((int64_t)freeBefore * zone, 100LL << 20);
    std::string data(100000, 'x');
    ASSERT_EQ(writeFile("pfs1:/DIR/F.TXT", data), (int)data.size());
    // 100000 bytes fill 12 zones of 8192 and part of a 13th, so the free count has to drop by at
    // least 13.
    EXPECT_LT(fileXioDevctl("pfs1:", 0x5002, nullptr, 0, nullptr, 0), freeBefore - 12);
    // hddfiles takes the partition name as the first path part and needs no pfs slot, which gives
    // a second view of what was written through the mount.
    EXPECT_EQ(hddfiles::get("GAME/DIR/F.TXT"), data);
    EXPECT_EQ(fileXioUmount("pfs1:"), 0);
    EXPECT_LT(fileXioOpen("pfs1:/DIR/F.TXT", EE_O_RDONLY), 0);
    EXPECT_LT(fileXioUmount("pfs1:"), 0) << "nothing mounted";

    // Read-only: reading works, every change is refused.
    ASSERT_EQ(fileXioMount("pfs0:", "hdd0:GAME", FIO_MT_RDONLY), 0);
    int fd = fileXioOpen("pfs0:/DIR/F.TXT", EE_O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[4];
    EXPECT_EQ(fileXioRead(fd, buf, 4), 4);
    fileXioClose(fd);
    // The truncating open must be refused before it touches the file; the content check after
    // these calls would show a file emptied on the way to the error.
    EXPECT_EQ(fileXioOpen("pfs0:/DIR/F.TXT", EE_O_WRONLY | EE_O_TRUNC), -30);
    EXPECT_EQ(fileXioOpen("pfs0:/NEW", EE_O_WRONLY | EE_O_CREAT), -30);
    EXPECT_EQ(fileXioRemove("pfs0:/DIR/F.TXT"), -30);
    EXPECT_EQ(fileXioMkdir("pfs0:/D2"), -30);
    EXPECT_EQ(hddfiles::get("GAME/DIR/F.TXT"), data);
    EXPECT_LT(fileXioOpen("pfs0:/../../hdd0.img", EE_O_RDONLY), 0) << "stays inside the partition";
    // The files are inside the image: a folder of old beside it is not read.
    put("hdd0.pfs/GAME/HOST.TXT", "beside the image");
    EXPECT_EQ(fileXioOpen("pfs0:/HOST.TXT", EE_O_RDONLY), -2);
}

TEST_F(HddDisk, MountRefusesWhatIsNoPfsPartition)
{
    makePartition("PP.HDL", 128, kTypeHdl);
    EXPECT_LT(fileXioMount("pfs0:", "hdd0:PP.HDL", FIO_MT_RDWR), 0);
    EXPECT_LT(fileXioMount("pfs0:", "hdd0:MISSING", FIO_MT_RDWR), 0);
    std::string longName = "hdd0:" + std::string(40, 'A');
    EXPECT_LT(fileXioMount("pfs0:", longName.c_str(), FIO_MT_RDWR), 0);
    EXPECT_LT(fileXioMount("pfs0:", "mass:X", FIO_MT_RDWR), 0);
    // Every attempt above uses slot 0. A failed mount must leave it free, or the following
    // attempts would fail as busy and no longer test their own reason.
    EXPECT_EQ(sim::hdd::pfsSlotPartition(0), "");
}

// "pfs:" close-all ends every open file; what was written stays.
TEST_F(HddDisk, CloseAllRequestEndsOpenFiles)
{
    makePartition("GAME", 128);
    ASSERT_EQ(fileXioMount("pfs2:", "hdd0:GAME", FIO_MT_RDWR), 0);
    int fd = fileXioOpen("pfs2:/A.BIN", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fileXioWrite(fd, "abc", 3), 3);
    EXPECT_EQ(fileXioUmount("pfs2:"), -16) << "a file is open";
    // The request goes to "pfs:" without a slot number. It invalidates the descriptor but leaves
    // the mount, so a later write fails while the unmount, refused with -16 before, now succeeds.
    EXPECT_EQ(fileXioDevctl("pfs:", 0x5003, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(sim::hdd::pfsOpenFileCount(), 0);
    EXPECT_LT(fileXioWrite(fd, "def", 3), 0);
    fileXioClose(fd);
    EXPECT_EQ(hddfiles::get("GAME/A.BIN"), "abc");
    EXPECT_EQ(fileXioUmount("pfs2:"), 0);
}

TEST_F(HddDisk, PartitionsAreMadeRenamedAndRemoved)
{
    EXPECT_EQ(hddCheckPresent(), 0);
    EXPECT_EQ(hddCheckFormatted(), 0);
    // Success returns the size made in MB. 384 is not a power of two, so it is built as 256 + 128,
    // which is why the list below shows one sub-partition and a sizeMB covering both parts.
    EXPECT_EQ(hddMakeFilesystem(384, "DATA", HDD_GROUP_COMMON), 384);
    EXPECT_EQ(hddMakeFilesystem(128, "DATA", HDD_GROUP_COMMON), -17);
    EXPECT_EQ(hddMakeFilesystem(128, std::string(40, 'N').c_str(), HDD_GROUP_COMMON), -22);
    EXPECT_EQ(hddMakeFilesystem(128, "A/B", HDD_GROUP_COMMON), -22);
    // Two kinds of too large are told apart: 1000000 is refused as an invalid size with -22, while
    // 16384 is a valid size that the 8192 MB disk has no room for, giving -28.
    EXPECT_EQ(hddMakeFilesystem(1000000, "HUGE", HDD_GROUP_COMMON), -22);
    EXPECT_EQ(hddMakeFilesystem(16384, "FULL", HDD_GROUP_COMMON), -28) << "more than the disk";
    EXPECT_TRUE(hddfiles::isDir("DATA")) << "made with an empty file system";

    ASSERT_EQ(hddfiles::put("DATA/KEEP.TXT", "kept"), 0);
    EXPECT_EQ(fileXioRename("hdd0:DATA", "hdd0:DATA2"), 0);
    EXPECT_EQ(hddfiles::get("DATA2/KEEP.TXT"), "kept");
    EXPECT_LT(fileXioRename("hdd0:DATA2", "hdd0:__net"), 0) << "name taken";
    // 33 characters is one more than a partition name may have; DATA2 must keep its name after
    // both refused renames, since the list below looks for it.
    EXPECT_LT(fileXioRename("hdd0:DATA2", ("hdd0:" + std::string(33, 'R')).c_str()), 0);

    hddPartitionInfo list[16];
    int n = hddGetPartitionList(list, 16);
    ASSERT_GT(n, 0);
    bool found = false;
    for (int i = 0; i < n; i++)
        if (std::string(list[i].name) == "DATA2") {
            found = true;
            EXPECT_EQ(list[i].sizeMB, 384u);
            EXPECT_EQ(list[i].subCount, 1u);
        }
    EXPECT_TRUE(found);

    EXPECT_EQ(fileXioRemove("hdd0:DATA2"), 0);
    EXPECT_FALSE(hddfiles::exists("DATA2"));
    EXPECT_LT(fileXioRemove("hdd0:__mbr"), 0);
    for (const Listed &l : listHdd())
        EXPECT_NE(l.name, "DATA2");
    // Walks the table in the image again, so a removal that left the links between the remaining
    // headers broken shows up here.
    readRawChain(at("hdd0.img").string());

    // The freed room is used again.
    EXPECT_EQ(hddMakeFilesystem(384, "AGAIN", HDD_GROUP_COMMON), 384);
}

// Adds no SetUp of its own: neither drivers nor disk are there until the test provides them, one
// at a time.
class HddNoDisk : public HddConsole {
};

// Without the drivers there is no "hdd0:" device; with them and no image
// there is no disk.
TEST_F(HddNoDisk, DriversAndImageAreBothNeeded)
{
    // First an image without drivers, then drivers without an image. The file is removed before
    // the drivers start, so the two halves do not overlap.
    ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), 4096));
    EXPECT_LT(fileXioDopen("hdd0:"), 0);
    EXPECT_LT(hddCheckPresent(), 0);
    EXPECT_LT(hddFormat(), 0);
    fs::remove(at("hdd0.img"));
    startHddDrivers();
    EXPECT_LT(hddCheckPresent(), 0);
    EXPECT_LT(fileXioDopen("hdd0:"), 0);
    EXPECT_LT(hddFormat(), 0);
}

// Damaged images give clear failures, never a crash or a hang.
struct DamageCase {
    // Also becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores, as GoogleTest requires.
    const char *name;
    // Gets the path of a finished, formatted image and changes the file in place, after the
    // drivers have been started.
    void (*damage)(const std::string &image);
    bool formatMendsIt;  // the image is still big enough for a table
    // GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }
};

class HddDamage : public HddConsole, public ::testing::WithParamInterface<DamageCase> {
};

// A header takes 1024 bytes, so 700 leaves the first one incomplete.
static void truncateImage(const std::string &img) { fs::resize_file(img, 700); }
static void zeroImage(const std::string &img)
{
    // Shrinking to nothing first drops the old content; growing then fills with zeros. Going
    // straight to 64 MiB would keep the first headers intact.
    fs::resize_file(img, 0);
    fs::resize_file(img, 64 << 20);
}
static void loopChain(const std::string &img)
{
    // The last header's next points back at the second partition.
    std::vector<RawApa> chain = readRawChain(img);
    RawApa last = chain.back();
    uint32_t target = chain[1].sector;
    std::memcpy(last.bytes.data() + 8, &target, 4);
    // The checksum is renewed after the link is changed, so the loop is the only fault. With a
    // stale sum the header could be rejected before the walk ever followed the link.
    uint32_t sum = last.sum();
    std::memcpy(last.bytes.data(), &sum, 4);
    std::fstream f(img, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((std::streamoff)last.sector * 512);
    f.write((const char *)last.bytes.data(), 1024);
}
static void badChecksum(const std::string &img)
{
    std::fstream f(img, std::ios::in | std::ios::out | std::ios::binary);
    // Sector 0x40000 is byte 134217728, or 128 MiB, and 0x10 is the name field of the header
    // there. The sum is left as it was and no longer matches.
    f.seekp(0x40000 * 512 + 0x10);
    f.write("X", 1);
}
static void cutBeforeLastPartition(const std::string &img)
{
    std::vector<RawApa> chain = readRawChain(img);
    // Keeps 512 of the last header's 1024 bytes: the headers before it stay whole, and only
    // following the chain to its end reveals the cut.
    fs::resize_file(img, (uint64_t)chain.back().sector * 512 + 512);
}

TEST_P(HddDamage, FailsClearly)
{
    startHddDrivers();
    makeDisk(4096);
    makePartition("GAME", 128);
    GetParam().damage(at("hdd0.img").string());

    // A damaged disk still counts as present; only the format check and whatever needs the table
    // must fail. This separates it from the missing disk of HddNoDisk.
    EXPECT_EQ(hddCheckPresent(), 0);
    EXPECT_LT(hddCheckFormatted(), 0);
    EXPECT_LT(fileXioDopen("hdd0:"), 0);
    EXPECT_NE(fileXioDevctl("hdd0:", 0x4807, nullptr, 0, nullptr, 0), 0);
    EXPECT_LT(fileXioMount("pfs0:", "hdd0:GAME", FIO_MT_RDWR), 0);
    EXPECT_LT(hddMakeFilesystem(128, "NEW", HDD_GROUP_COMMON), 0);
    iox_stat_t st;
    EXPECT_LT(fileXioGetStat("hdd0:GAME", &st), 0);
    if (GetParam().formatMendsIt) {
        EXPECT_EQ(hddFormat(), 0);
        EXPECT_EQ(hddCheckFormatted(), 0);
        // Formatting has to leave a table that reads correctly from the raw image too, not just
        // one the driver accepts.
        readRawChain(at("hdd0.img").string());
    } else {
        EXPECT_LT(hddFormat(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, HddDamage,
                         ::testing::Values(DamageCase{"Truncated", truncateImage, false},
                                           DamageCase{"Zeroed", zeroImage, false},
                                           DamageCase{"LoopingChain", loopChain, true},
                                           DamageCase{"BadChecksum", badChecksum, true},
                                           DamageCase{"CutShort", cutBeforeLastPartition, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HddDisk, Dev9SwitchesOffOnRequest)
{
    EXPECT_FALSE(sim::hdd::dev9SwitchedOff());
    EXPECT_LT(fileXioDevctl("dev9x:", 0x1234, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(fileXioDevctl("dev9x:", 0x4402, nullptr, 0, nullptr, 0), 0);
    EXPECT_TRUE(sim::hdd::dev9SwitchedOff());
}

// A program started by a hand-over finds the drivers and the mounts as the
// last one left them.
TEST_F(HddDisk, DriversAndMountsSurviveAHandOver)
{
    makePartition("GAME");
    ASSERT_EQ(hddfiles::put("GAME/BOOT.ELF", "elf"), 0);
    ASSERT_EQ(fileXioMount("pfs2:", "hdd0:GAME", FIO_MT_RDONLY), 0);
    std::string blob = sim::saveRun();
    sim::resetConsole();
    // Confirms that the reset really cleared the slot and the drivers. Otherwise the checks after
    // loadRun could pass on state that had simply never gone away.
    EXPECT_EQ(sim::hdd::pfsSlotPartition(2), "");
    EXPECT_LT(fileXioDopen("hdd0:"), 0);
    ASSERT_EQ(sim::loadRun(blob), 0);
    bool readOnly = false;
    EXPECT_EQ(sim::hdd::pfsSlotPartition(2, &readOnly), "GAME");
    EXPECT_TRUE(readOnly);
    int fd = fileXioOpen("pfs2:/BOOT.ELF", EE_O_RDONLY);
    EXPECT_GE(fd, 0);
    fileXioClose(fd);
    // The read-only mode must be enforced after the restore, not merely reported by
    // pfsSlotPartition.
    EXPECT_EQ(fileXioOpen("pfs2:/NEW", EE_O_WRONLY | EE_O_CREAT), -30);
    EXPECT_EQ(hddCheckFormatted(), 0);
}

// An IOP reset takes the drivers and their mounts away.
TEST_F(HddDisk, IopResetTakesTheDriversAway)
{
    makePartition("GAME");
    ASSERT_EQ(fileXioMount("pfs0:", "hdd0:GAME", FIO_MT_RDWR), 0);
    // SifIopReset reports success with a nonzero value, unlike the fileXio calls around it.
    ASSERT_NE(SifIopReset("", 0), 0);
    EXPECT_LT(hddCheckPresent(), 0);
    EXPECT_LT(fileXioDopen("hdd0:"), 0);
    EXPECT_EQ(sim::hdd::pfsSlotPartition(0), "");
    // Starting the drivers again finds the disk still formatted, since the image outlives the
    // reset, but it does not bring the mount back.
    startHddDrivers();
    EXPECT_EQ(hddCheckFormatted(), 0);
    EXPECT_LT(fileXioOpen("pfs0:/X", EE_O_RDONLY), 0) << "nothing mounted after the reset";
}

// A partition name read from an image never leads a host path out of
// hdd0.pfs/: the image holds a partition named "../victim".
class HddHostileNames : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        startHddDrivers();
        std::ifstream in(std::string(VEL_FIXTURES) + "/hdd/partition-dotdot-victim.bin", std::ios::binary);
        std::string head((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(head.size(), 2048u);
        ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), 1024));
        // Opening for both reading and writing keeps the rest of the blank image; with out alone
        // the file would be emptied and end up 2048 bytes long.
        std::fstream f(at("hdd0.img"), std::ios::in | std::ios::out | std::ios::binary);
        f.write(head.data(), (std::streamsize)head.size());
        // Closing flushes the headers to the host file before any driver call reads the image.
        f.close();
        // This folder lies beside hdd0.pfs, exactly where hdd0.pfs/../victim would lead, so a name
        // used unchecked as a path would reach this file.
        put("victim/KEEP.TXT", "outside the disk");
        mkdirs("hdd0.pfs");
    }
};

TEST_F(HddHostileNames, RemoveAndRenameStayInsideThePartitionFolders)
{
    // The table itself must be accepted, so that the refusals below come from the name and not
    // from a damaged image.
    ASSERT_EQ(hddCheckFormatted(), 0);
    EXPECT_LT(fileXioMount("pfs0:", "hdd0:../victim", FIO_MT_RDONLY), 0);
    // A partition may be renamed away from such a name, which changes the table but moves no host
    // folder. Renaming back to it is refused with -22.
    EXPECT_EQ(fileXioRename("hdd0:../victim", "hdd0:SAFE"), 0);
    EXPECT_EQ(get("victim/KEEP.TXT"), "outside the disk");
    EXPECT_FALSE(hddfiles::exists("SAFE/KEEP.TXT"));
    EXPECT_EQ(fileXioRename("hdd0:SAFE", "hdd0:../victim"), -22);

    ASSERT_EQ(fileXioRename("hdd0:SAFE", "hdd0:x"), 0);
    readRawChain(at("hdd0.img").string());
}

TEST_F(HddHostileNames, RemoveTakesTheTableEntryAndNoHostFolder)
{
    // Removal succeeds because the table entry can go without its name ever being turned into a
    // host path.
    EXPECT_EQ(fileXioRemove("hdd0:../victim"), 0);
    EXPECT_EQ(get("victim/KEEP.TXT"), "outside the disk");
    for (const Listed &l : listHdd())
        EXPECT_NE(l.name, "../victim");
    readRawChain(at("hdd0.img").string());
}

TEST(HddNames, OnlyNamesThatCanNameAFolderBecomeHostPaths)
{
    // The explicit length 3 keeps the zero byte inside the string; without it the text would end
    // at "a", a valid name. The 33 characters are one over the limit, and the 32 in the accepted
    // list sit exactly on it.
    const std::string refused[] = {"", ".", "..", "../victim", "a/b", "/", "a\\b", std::string("a\0b", 3),
                                   "a\x01", "a,b", "a\x7f", std::string(33, 'N')};
    for (const std::string &n : refused) {
        // Both functions are checked on every name, so the verdict of checkName and the path from
        // pfsFolder cannot drift apart.
        EXPECT_EQ(checkName(n), -22) << n;
        EXPECT_EQ(pfsFolder(n), "") << n;
    }
    const std::string accepted[] = {"+DATA", "PP.SLUS-20999..GAME", "__system", "a b", std::string(32, 'N')};
    for (const std::string &n : accepted) {
        EXPECT_EQ(checkName(n), 0) << n;
        EXPECT_NE(pfsFolder(n), "") << n;
    }
}
