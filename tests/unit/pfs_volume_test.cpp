// The PFS volume against the sample disks of another tool, and its own
// format, files and folders read back after a fresh mount.
#include <map>
#include <set>

#include "pfs_fixture.h"

namespace {

// Checks the volume code in both directions: disks written elsewhere must read back correctly, and
// disks written here must match them byte for byte. The tests unpack or blank a disk through the
// fixture, then work on parts, the partition's sector ranges, and vol, the mounted volume. Raw
// sector reads bypass the volume, so on-disk bytes are compared without trusting its own view.
// Times differ from run to run, so they are masked together with the checksum that covers them.
constexpr uint8_t kSampleTime[8] = {0x00, 0x05, 0x04, 0x12, 0x01, 0x01, 0xEA, 0x07};
// The loop steps from 1 by tens to 201 characters; the cut to 196 plus ".txt" gives exactly 200.
const std::string kName200 = [] {
    std::string s = "n";
    while (s.size() < 196)
        s += "abcdefghij";
    return s.substr(0, 196) + ".txt";
}();

}  // namespace

class PfsVolume : public PfsConsole {};

TEST_F(PfsVolume, FormatLaysOutTheSampleDiskBytes)
{
    unpack("pfs-min");
    const uint32_t m = parts[0].start;
    struct Area {
        const char *what;
        uint32_t sector, count;
    };
    // Sectors count from the start of the partition, 16 to a zone of 8192 bytes. The superblock is
    // thus in zone 512 (0x2000 / 16), the bitmap in 513, the log header in 514, and the root's
    // inode and folder in 530 and 531.
    const Area areas[] = {
        {"superblock", 0x2000, 2}, {"bitmap", 0x2000 + 16, 4}, {"log header", 514 * 16, 2},
        {"root inode", 530 * 16, 2}, {"root folder", 531 * 16, 2},
    };
    std::map<std::string, std::vector<uint8_t>> before;
    for (const Area &a : areas)
        before[a.what] = raw(m + a.sector, a.count);
    // Stale bytes where the layout's areas lie must all be overwritten.
    for (const Area &a : areas)
        poke(m + a.sector, std::vector<uint8_t>(a.count * 512, 0x5A));
    ASSERT_EQ(pfs::format(parts, 8192), 0);
    for (const Area &a : areas) {
        std::vector<uint8_t> now = raw(m + a.sector, a.count), want = before[a.what];
        if (std::string(a.what) == "root inode") {
            // These 24 bytes are three 8-byte times, which format sets from the clock. The
            // checksum in the first 4 bytes changes with them, so it is blanked on both sides.
            for (size_t i = 0x3C0; i < 0x3D8; i++)
                now[i] = want[i];
            std::memset(now.data(), 0, 4);
            std::memset(want.data(), 0, 4);
        }
        EXPECT_EQ(now, want) << a.what;
    }
    // The checksum was masked above, so it is verified here on the unmodified inode.
    std::vector<uint8_t> ino = raw(m + 530 * 16, 2);
    EXPECT_EQ(pfs::blockSum(ino.data()), *(uint32_t *)ino.data());
    uint8_t now[8];
    pfs::nowTime(now);
    // Only the year is compared, low byte first, because the seconds may move on between format
    // and this call.
    EXPECT_EQ(ino[0x3C0 + 7] | ino[0x3C0 + 6] << 8, now[7] | now[6] << 8);  // this year's stamp
    ASSERT_EQ(pfs::Volume::mount(parts, false, vol), 0);
    // 128 MiB is 16384 zones; zones 0 to 531, up to the root folder, are taken, which leaves
    // 15852.
    EXPECT_EQ(vol->freeZones(), 15852u);
    EXPECT_EQ(vol->zoneSize(), 8192u);
}

TEST_F(PfsVolume, FormatRefusesWhatCannotHoldAFileSystem)
{
    blank({0x40000});
    for (uint32_t zs : {0u, 1024u, 3000u, 262144u})
        EXPECT_EQ(pfs::format(parts, zs), -22) << zs;
    // A part of 0x2000 sectors ends just where the superblock would begin.
    std::vector<pfs::PartRange> tiny = {{2048, 0x2000}};
    EXPECT_EQ(pfs::format(tiny, 8192), -22);
    std::vector<pfs::PartRange> none;
    EXPECT_EQ(pfs::format(none, 8192), -22);
    EXPECT_EQ(pfs::Volume::mount(parts, false, vol), -22);  // nothing there yet
}

struct SampleFile {
    std::string path;
    uint64_t size;
};

class PfsSamples : public PfsConsole, public ::testing::WithParamInterface<const char *> {};

TEST_P(PfsSamples, EveryFileReadsBackWithItsSizeTimeAndBytes)
{
    const std::string name = GetParam();
    unpack(name);
    std::vector<SampleFile> files;
    std::map<std::string, std::set<std::string>> folders;
    uint64_t freeZones = 0;
    if (name == "pfs-min") {
        folders["/"] = {};
        freeZones = 15852;
    } else if (name == "pfs-files") {
        files = {{"/empty.bin", 0}, {"/one.bin", 1}, {"/s511.bin", 511}, {"/z8192.bin", 8192},
                 {"/z8193.bin", 8193}, {"/k100000.bin", 100000}, {"/m3.bin", 3145728}, {"/" + kName200, 200},
                 {"/DIR1/one.bin", 1}, {"/DIR1/z8193.bin", 8193}, {"/A/B/C/deep.bin", 12345}};
        folders["/"] = {"empty.bin", "one.bin", "s511.bin", "z8192.bin", "z8193.bin", "k100000.bin", "m3.bin",
                        kName200, "DIR1", "A"};
        folders["/DIR1"] = {"one.bin", "z8193.bin"};
        folders["/A"] = {"B"};
        folders["/A/B"] = {"C"};
        folders["/A/B/C"] = {"deep.bin"};
    } else {
        files = {{"/s511.bin", 511}, {"/SUBDIR/z8193.bin", 8193}, {"/span.bin", 136314880}};
        folders["/"] = {"s511.bin", "SUBDIR", "span.bin"};
        folders["/SUBDIR"] = {"z8193.bin"};
        freeZones = 15586;  // the main part is full; the sub holds the rest of span.bin
    }
    ASSERT_EQ(pfs::Volume::mount(parts, true, vol), 0);
    // Zero means that no count is expected for this sample.
    if (freeZones) {
        EXPECT_EQ(vol->freeZones(), freeZones);
    }
    for (auto &[path, names] : folders) {
        std::vector<pfs::DirEntry> list;
        ASSERT_EQ(vol->list(path, list), 0) << path;
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[0].name, ".");
        EXPECT_EQ(list[1].name, "..");
        // A set, so the order of entries on disk does not matter beyond "." and "..", which must
        // come first.
        std::set<std::string> got;
        for (size_t i = 2; i < list.size(); i++)
            got.insert(list[i].name);
        EXPECT_EQ(got, names) << path;
    }
    for (const SampleFile &f : files) {
        pfs::Stat st;
        ASSERT_EQ(vol->lookup(f.path, st), 0) << f.path;
        EXPECT_EQ(st.size, f.size) << f.path;
        // 0x2000 marks a file and 0x1B6 is octal 0666.
        EXPECT_EQ(st.mode, 0x21B6) << f.path;
        EXPECT_EQ(std::memcmp(st.mtime, kSampleTime, 8), 0) << f.path;
        std::vector<uint8_t> data = readAll(f.path);
        // Scanning to the first mismatch reports one offset per file instead of a failure for each
        // wrong byte.
        size_t bad = 0;
        while (bad < data.size() && data[bad] == sampleByte(bad))
            bad++;
        EXPECT_EQ(bad, data.size()) << f.path << ": first wrong byte";
    }
    if (name == "pfs-subs") {
        pfs::Stat st;
        ASSERT_EQ(vol->lookup("/SUBDIR", st), 0);
        EXPECT_EQ(st.inode.part, 1);  // folders rotate over the parts
        EXPECT_EQ(st.inode.zone, 2u);
        // A read across the seam of the two parts.
        ASSERT_EQ(vol->lookup("/span.bin", st), 0);
        std::vector<uint8_t> buf(10000);
        // Of the main part's 15852 free zones, s511.bin takes two (inode and data) and span.bin's
        // inode one, so 15849 zones of its data fit before the sub. The read takes 5000 bytes from
        // each side.
        uint64_t seam = 15849ull * 8192;
        ASSERT_EQ(vol->read(st.inode, seam - 5000, buf.data(), 10000), 10000);
        for (size_t i = 0; i < buf.size(); i++)
            ASSERT_EQ(buf[i], sampleByte(seam - 5000 + i)) << i;
    }
    pfs::Stat st;
    // This tells most on pfs-files, where /empty.bin exists in lower case.
    EXPECT_EQ(vol->lookup("/EMPTY.BIN", st), -2);  // names are case-sensitive
    EXPECT_EQ(fsck(), "");
}

// A name added here needs its own branch in the test, since the final else describes pfs-subs.
INSTANTIATE_TEST_SUITE_P(Disks, PfsSamples, ::testing::Values("pfs-min", "pfs-files", "pfs-subs"));

TEST_F(PfsVolume, TheSampleSessionLeavesTheSampleDisksLayout)
{
    // The session that made pfs-files, replayed on a fresh format of its
    // partition: every inode, folder and the bitmap come out the same but
    // for the times.
    unpack("pfs-files");
    const uint32_t m = parts[0].start;
    const char *paths[] = {"/", "/empty.bin", "/one.bin", "/s511.bin", "/z8192.bin", "/z8193.bin", "/k100000.bin",
                           "/m3.bin", "/DIR1", "/A", "/A/B", "/A/B/C", "/A/B/C/deep.bin", "/DIR1/one.bin",
                           "/DIR1/z8193.bin"};
    ASSERT_EQ(pfs::Volume::mount(parts, true, vol), 0);
    std::vector<std::vector<uint8_t>> inodes, folders;
    // Runs once on the sample and once on the replay, appending in the order of paths so that
    // equal indexes compare. A failed ASSERT leaves only this lambda, not the test.
    auto take = [&](std::vector<std::vector<uint8_t>> &ino, std::vector<std::vector<uint8_t>> &dirs) {
        for (const char *p : paths) {
            pfs::Stat st;
            ASSERT_EQ(vol->lookup(p, st), 0) << p;
            std::vector<uint8_t> b = raw(m + st.inode.zone * 16, 2);
            std::memset(b.data(), 0, 4);
            std::memset(b.data() + 0x3C0, 0, 24);
            ino.push_back(b);
            // 0x1000 in the mode marks a folder; the word at 0x30 is its first data zone, whose
            // first sector holds the entries compared.
            if ((st.mode & 0xF000) == 0x1000)
                dirs.push_back(raw(m + *(uint32_t *)(b.data() + 0x30) * 16, 1));
        }
    };
    take(inodes, folders);
    // Four sectors are 16384 bits, one for each zone of a 128 MiB part.
    std::vector<uint8_t> bitmap = raw(m + 0x2000 + 16, 4);
    ASSERT_NO_FATAL_FAILURE();
    // The mounted volume is dropped before format rewrites the partition beneath it.
    vol.reset();
    ASSERT_EQ(pfs::format(parts, 8192), 0);
    remount();
    auto put = [&](const std::string &path, size_t size) {
        std::vector<uint8_t> d(size);
        for (size_t i = 0; i < size; i++)
            d[i] = sampleByte(i);
        ASSERT_EQ(writeAll(path, d), (int64_t)size) << path;
    };
    // The order of these calls is part of the test: zones are handed out as files are made, so a
    // swap would change inode positions and folder entries.
    for (auto [p, n] : {std::pair<const char *, size_t>{"/empty.bin", 0}, {"/one.bin", 1}, {"/s511.bin", 511},
                        {"/z8192.bin", 8192}, {"/z8193.bin", 8193}, {"/k100000.bin", 100000}, {"/m3.bin", 3145728}})
        put(p, n);
    // Not in paths, but it takes zones ahead of /DIR1, so leaving it out would shift what follows.
    put("/" + kName200, 200);
    // 0x1000 for a folder plus 0x1FF, octal 0777.
    for (const char *d : {"/DIR1", "/A", "/A/B", "/A/B/C"})
        ASSERT_EQ(vol->mkdir(d, 0x11FF), 0);
    put("/A/B/C/deep.bin", 12345);
    put("/DIR1/one.bin", 1);
    put("/DIR1/z8193.bin", 8193);
    std::vector<std::vector<uint8_t>> inodes2, folders2;
    take(inodes2, folders2);
    for (size_t i = 0; i < inodes.size(); i++)
        EXPECT_EQ(inodes2[i], inodes[i]) << paths[i];
    // Checked first so that the loop below cannot index past the shorter list.
    ASSERT_EQ(folders2.size(), folders.size());
    for (size_t i = 0; i < folders.size(); i++)
        EXPECT_EQ(folders2[i], folders[i]) << "folder " << i;
    EXPECT_EQ(raw(m + 0x2000 + 16, 4), bitmap);
    EXPECT_EQ(fsck(), "");
}
