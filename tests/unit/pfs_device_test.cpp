// The console's pfs device on disks it did not make, and what it writes,
// judged by the test reader and checker.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "pfs_disk_fixture.h"
#include "scratch_dir.h"

using namespace pfsimg;

namespace {

// What a partition should hold: folders and each file's bytes.
struct Model {
    std::set<std::string> folders;
    std::map<std::string, std::string> files;
};

// The device's listing agrees with the inodes the reader finds: the same
// names, and each one's mode, attributes, size and three times.
void expectListingMatchesReader(const std::map<std::string, iox_stat_t> &listed, const std::vector<Node> &nodes)
{
    size_t seen = 0;
    for (const Node &n : nodes) {
        if (n.path == "/") continue;
        SCOPED_TRACE(n.path);
        seen++;
        auto it = listed.find(n.path);
        ASSERT_NE(it, listed.end());
        const iox_stat_t &st = it->second;
        EXPECT_EQ(st.mode, n.mode);
        EXPECT_EQ(st.attr, n.attr);
        EXPECT_EQ(st.size, uint32_t(n.size));
        EXPECT_EQ(st.hisize, uint32_t(n.size >> 32));
        EXPECT_EQ(std::memcmp(st.ctime, n.ctime, 8), 0);
        EXPECT_EQ(std::memcmp(st.atime, n.atime, 8), 0);
        EXPECT_EQ(std::memcmp(st.mtime, n.mtime, 8), 0);
    }
    EXPECT_EQ(listed.size(), seen);
}

// The partition read by the test reader: sound, and holding the model.
void expectImageHolds(const std::string &image, const Model &m, const std::string &partition = "TEST")
{
    Image r;
    ASSERT_EQ(r.open(image, partition), 0) << r.error();
    std::vector<std::string> problems = r.check();
    for (const std::string &p : problems) ADD_FAILURE() << p;
    std::set<std::string> got, want(m.folders);
    for (auto &f : m.files) want.insert(f.first);
    for (const Node &n : r.list()) {
        if (n.path == "/") continue;
        got.insert(n.path);
        auto f = m.files.find(n.path);
        if (f == m.files.end()) {
            EXPECT_TRUE(n.folder() && m.folders.count(n.path)) << n.path;
            continue;
        }
        std::string bytes;
        EXPECT_EQ(r.readFile(n.path, bytes), 0) << n.path;
        EXPECT_EQ(bytes.size(), f->second.size()) << n.path;
        EXPECT_TRUE(bytes == f->second) << n.path << " differs";
        EXPECT_EQ(n.mode & 0xF000, 0x2000) << n.path;
        EXPECT_EQ(n.attr & 0x80, 0x80) << n.path << " closed";
    }
    EXPECT_EQ(got, want);
}

void expectDeviceHolds(const Model &m)
{
    for (auto &f : m.files) {
        std::string back;
        EXPECT_EQ(pfsdev::readAll("pfs0:" + f.first, back), 0) << f.first;
        EXPECT_TRUE(back == f.second) << f.first << " reads back differently (" << back.size() << " bytes)";
    }
}

}  // namespace

class PfsSampleDisks : public PfsDeviceDisk, public ::testing::WithParamInterface<size_t> {};

// Every folder of each sample lists with the tool's sizes, times and
// attributes, every file reads back with its published digest, and the free
// space is what the bitmaps say.
TEST_P(PfsSampleDisks, ListAndReadAsTheToolWroteThem)
{
    const pfssample::Sample &s = pfssample::samples()[GetParam()];
    useSample(s.name);
    ASSERT_EQ(mount(), 0);
    int err = 0;
    std::map<std::string, iox_stat_t> all = pfsdev::walk("pfs0:", &err);
    EXPECT_EQ(err, 0);
    size_t want = 0;
    for (const pfssample::Entry &e : s.entries()) {
        if (std::string(e.path) == "/") continue;
        SCOPED_TRACE(e.path);
        want++;
        auto it = all.find(e.path);
        ASSERT_NE(it, all.end());
        const iox_stat_t &st = it->second;
        EXPECT_EQ(st.mode, e.folder ? 0x11FFu : 0x21B6u);
        EXPECT_EQ(st.attr, e.folder ? 0xA0u : 0x80u);
        EXPECT_EQ(st.size, e.size);
        EXPECT_EQ(st.hisize, 0u);
        for (const u8 *t : {st.ctime, st.atime, st.mtime}) EXPECT_EQ(std::memcmp(t, pfssample::kStamp, 8), 0);
        if (e.folder) continue;
        Sha256 h;
        uint64_t n = 0;
        EXPECT_EQ(pfsdev::read("pfs0:" + std::string(e.path), [&](const char *p, size_t k) { h.add(p, k), n += k; }), 0);
        EXPECT_EQ(n, e.size);
        EXPECT_EQ(h.hex(), e.sha256);
    }
    EXPECT_EQ(all.size(), want);
    Image r;
    ASSERT_EQ(r.open(image(), "TEST"), 0);
    EXPECT_EQ(deviceFreeBytes(), r.freeZones() * 8192);
    EXPECT_EQ(deviceFreeBytes(), s.freeZones * 8192);
    EXPECT_EQ(umount(), 0);
    Image after;
    ASSERT_EQ(after.open(image(), "TEST"), 0);
    std::vector<std::string> problems = after.check();
    EXPECT_TRUE(problems.empty()) << problems[0];
    expectListingMatchesReader(all, after.list());
}

INSTANTIATE_TEST_SUITE_P(Disks, PfsSampleDisks, ::testing::Values(0, 1, 2),
                         [](const auto &info) { return std::string(pfssample::samples()[info.param].name).substr(4); });

// What the driver writes on an empty file system of a main part and a sub:
// folders, files of the sizes that meet zone and sector edges, a file that
// fills the main part and goes on in the sub, renames, removals and a
// truncation. The reader finds every byte and the checker nothing wrong.
TEST_F(PfsDeviceDisk, WritesReadBackThroughTheTestReader)
{
    useMade("pfs-subs", {}, {});
    ASSERT_EQ(mount(), 0);
    Model m;
    for (const char *d : {"/DIR", "/DIR/SUB", "/GONE", "/EMPTY"}) {
        ASSERT_EQ(sim::ioMkdir((std::string("pfs0:") + d).c_str(), 0777), 0) << d;
        m.folders.insert(d);
    }
    EXPECT_EQ(sim::ioMkdir("pfs0:/DIR", 0777), -17);
    for (size_t size : {0, 1, 511, 512, 8191, 8192, 8193, 100000, 3 * 1048576 + 5}) {
        std::string path = "/DIR/f" + std::to_string(size) + ".bin";
        m.files[path] = patternBytes(size, size);
        ASSERT_EQ(pfsdev::write("pfs0:" + path, m.files[path], FIO_O_WRONLY | FIO_O_CREAT | FIO_O_TRUNC, 4096),
                  (long long)size) << path;
    }
    uint64_t before = deviceFreeBytes();
    // More than the main part has left: the rest goes to the sub.
    m.files["/big.bin"] = patternBytes(126u << 20);
    ASSERT_EQ(pfsdev::write("pfs0:/big.bin", m.files["/big.bin"]), 126ll << 20);
    EXPECT_LE(deviceFreeBytes(), before - (126u << 20));

    ASSERT_EQ(sim::ioRename("pfs0:/DIR/f1.bin", "pfs0:/DIR/SUB/moved.bin"), 0);
    m.files["/DIR/SUB/moved.bin"] = m.files["/DIR/f1.bin"];
    m.files.erase("/DIR/f1.bin");
    ASSERT_EQ(sim::ioRename("pfs0:/GONE", "pfs0:/KEPT"), 0);
    m.folders.erase("/GONE");
    m.folders.insert("/KEPT");
    ASSERT_EQ(sim::ioRemove("pfs0:/DIR/f511.bin"), 0);
    m.files.erase("/DIR/f511.bin");
    EXPECT_EQ(sim::ioRmdir("pfs0:/DIR"), -90) << "not empty";
    ASSERT_EQ(sim::ioRmdir("pfs0:/EMPTY"), 0);
    m.folders.erase("/EMPTY");
    // A folder moved into another: its ".." follows it.
    ASSERT_EQ(sim::ioMkdir("pfs0:/DIR/SUB/INNER", 0777), 0);
    ASSERT_EQ(sim::ioRename("pfs0:/DIR/SUB", "pfs0:/KEPT/SUB"), 0);
    m.folders.erase("/DIR/SUB");
    m.folders.insert({"/KEPT/SUB", "/KEPT/SUB/INNER"});
    m.files["/KEPT/SUB/moved.bin"] = m.files["/DIR/SUB/moved.bin"];
    m.files.erase("/DIR/SUB/moved.bin");
    // A folder of many names grows past one zone, and removals merge records.
    ASSERT_EQ(sim::ioMkdir("pfs0:/MANY", 0777), 0);
    m.folders.insert("/MANY");
    for (int i = 0; i < 250; i++) {
        std::string p = "/MANY/entry-" + std::string(i % 40, 'x') + std::to_string(i) + ".bin";
        m.files[p] = patternBytes(i, i);
        ASSERT_EQ(pfsdev::write("pfs0:" + p, m.files[p]), i) << p;
    }
    for (int i = 0; i < 250; i += 3) {
        std::string p = "/MANY/entry-" + std::string(i % 40, 'x') + std::to_string(i) + ".bin";
        ASSERT_EQ(sim::ioRemove(("pfs0:" + p).c_str()), 0) << p;
        m.files.erase(p);
    }
    before = deviceFreeBytes();
    m.files["/DIR/f100000.bin"] = patternBytes(100, 3);
    ASSERT_EQ(pfsdev::write("pfs0:/DIR/f100000.bin", m.files["/DIR/f100000.bin"]), 100);
    EXPECT_EQ(deviceFreeBytes(), before + 12 * 8192) << "a truncated file gives back its zones past the end";

    expectDeviceHolds(m);
    uint64_t free = deviceFreeBytes();
    int err = 0;
    std::map<std::string, iox_stat_t> listed = pfsdev::walk("pfs0:", &err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(umount(), 0);
    expectImageHolds(image(), m);
    Image r;
    ASSERT_EQ(r.open(image(), "TEST"), 0);
    EXPECT_EQ(r.freeZones() * 8192, free);
    std::vector<Node> nodes = r.list();
    expectListingMatchesReader(listed, nodes);
    for (const Node &n : nodes) {
        if (n.path == "/MANY") {
            EXPECT_GT(n.size, 8192u) << "the folder spans more than a zone";
        }
        if (n.path == "/big.bin") {
            ASSERT_FALSE(n.data.empty());
            EXPECT_EQ(n.data.front().part, 0);
            EXPECT_EQ(n.data.back().part, 1) << "the file goes on in the sub-partition";
        }
    }

    // The next mount sees the same.
    ASSERT_EQ(mount(), 0);
    expectDeviceHolds(m);
}

namespace {

struct Layout {
    const char *name;
    const char *base;
    uint32_t fragment;
    bool sectorPerRecord;
    int inodePart, dataPart;
    uint32_t zoneSize;
};

const Layout kLayouts[] = {
    {"Fragments", "pfs-min", 1, false, -1, -1, 8192},
    {"SpreadFolders", "pfs-min", 2, true, -1, -1, 8192},
    {"InodesInTheSub", "pfs-subs", 3, false, 1, 0, 8192},
    {"DataInTheSub", "pfs-subs", 1, true, 0, 1, 8192},
    {"SmallestZones", "pfs-min", 1, true, -1, -1, 2048},  // ten continuation blocks
    {"LargestZones", "pfs-subs", 1, true, 1, 0, 131072},
};

std::vector<MakeEntry> layoutTree()
{
    std::vector<MakeEntry> t{
        {"/empty.bin", false, ""},
        {"/z8193.bin", false, patternBytes(8193, 5)},
        {"/long.bin", false, patternBytes(300 * 8192 + 77, 9)},  // two continuation blocks when fragmented
        {"/D", true, ""},
        {"/D/E", true, ""},
        {"/D/E/in.bin", false, patternBytes(20000, 1)},
    };
    for (int i = 0; i < 40; i++) t.push_back({"/D/f" + std::to_string(i) + ".txt", false, patternBytes(i * 37, i)});
    return t;
}

void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

}  // namespace

class PfsMadeDisks : public PfsDeviceDisk, public ::testing::WithParamInterface<Layout> {};

// Disks in legal layouts the driver would not choose itself: it reads every
// byte, counts the same free space, and its changes keep the disk sound.
TEST_P(PfsMadeDisks, ReadAndChangedSoundly)
{
    const Layout &l = GetParam();
    MakeOptions opt;
    opt.fragment = l.fragment, opt.sectorPerRecord = l.sectorPerRecord;
    opt.inodePart = l.inodePart, opt.dataPart = l.dataPart;
    opt.zoneSize = l.zoneSize;
    std::vector<MakeEntry> tree = layoutTree();
    useMade(l.base, tree, opt);
    Model m;
    for (const MakeEntry &e : tree)
        if (e.folder) m.folders.insert(e.path);
        else m.files[e.path] = e.data;
    Image r;
    ASSERT_EQ(r.open(image(), "TEST"), 0);
    std::vector<Node> nodes = r.list();
    ASSERT_EQ(r.zoneSize(), l.zoneSize);
    uint64_t free = r.freeZones() * l.zoneSize;

    ASSERT_EQ(mount(), 0);
    int err = 0;
    expectListingMatchesReader(pfsdev::walk("pfs0:", &err), nodes);
    EXPECT_EQ(err, 0);
    expectDeviceHolds(m);
    EXPECT_EQ(deviceFreeBytes(), free);

    // Grow the long file past its last continuation block, change bytes in
    // place, add and remove names in the spread folder.
    std::string tail = patternBytes(200000, 77);
    ASSERT_EQ(pfsdev::write("pfs0:/long.bin", tail, FIO_O_WRONLY | FIO_O_APPEND, 8192), (long long)tail.size());
    m.files["/long.bin"] += tail;
    int fd = sim::ioOpen("pfs0:/z8193.bin", FIO_O_RDWR, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sim::ioLseek(fd, 8190, 0), 8190);
    EXPECT_EQ(sim::ioWrite(fd, "WXYZ", 4), 4);
    EXPECT_EQ(sim::ioClose(fd), 0);
    m.files["/z8193.bin"].replace(8190, 3, "WXY");
    m.files["/z8193.bin"] += "Z";
    for (int i = 0; i < 40; i += 3) {
        std::string p = "/D/f" + std::to_string(i) + ".txt";
        ASSERT_EQ(sim::ioRemove(("pfs0:" + p).c_str()), 0) << p;
        m.files.erase(p);
    }
    for (int i = 0; i < 12; i++) {
        std::string p = "/D/new" + std::to_string(i) + ".bin";
        m.files[p] = patternBytes(i * 1000 + 1, i);
        ASSERT_EQ(pfsdev::write("pfs0:" + p, m.files[p]), (long long)m.files[p].size()) << p;
    }
    ASSERT_EQ(sim::ioRename("pfs0:/D/E/in.bin", "pfs0:/in.bin"), 0);
    m.files["/in.bin"] = m.files["/D/E/in.bin"];
    m.files.erase("/D/E/in.bin");
    ASSERT_EQ(sim::ioRmdir("pfs0:/D/E"), 0);
    m.folders.erase("/D/E");
    expectDeviceHolds(m);
    free = deviceFreeBytes();
    ASSERT_EQ(umount(), 0);
    expectImageHolds(image(), m);
    Image after;
    ASSERT_EQ(after.open(image(), "TEST"), 0);
    EXPECT_EQ(after.freeZones() * l.zoneSize, free);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PfsMadeDisks, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// Partitions the console makes get the empty file system the independent
// tool writes, byte for byte apart from times and the checksum over them;
// one with a sub-partition too passes the checker, before and after writes.
TEST_F(PfsDeviceDisk, NewPartitionsAreFormattedAsTheToolFormats)
{
    startHddDrivers();
    makeDisk();
    makePartition("TEST", 128);
    makePartition("+BIG", 1536);  // 1024 MB main + 512 MB sub
    testsupport::ScratchDir tool("pfs-tool-");
    std::string ref = pfssample::unpack("pfs-min", tool.path());
    Image made, orig;
    ASSERT_EQ(made.open(image(), "TEST"), 0) << made.error();
    ASSERT_EQ(orig.open(ref, "TEST"), 0);
    auto bytes = [](const std::string &img, const Image &r, uint32_t zone, size_t n) {
        std::vector<uint8_t> b(n);
        EXPECT_TRUE(readAt(img, r.zoneOffset(0, zone), b.data(), n));
        return b;
    };
    EXPECT_EQ(bytes(image(), made, 512, 1024), bytes(ref, orig, 512, 1024)) << "superblock and backup";
    EXPECT_EQ(bytes(image(), made, 513, 2048), bytes(ref, orig, 513, 2048)) << "bitmap";
    EXPECT_EQ(bytes(image(), made, 514, 1024), bytes(ref, orig, 514, 1024)) << "journal header";
    EXPECT_EQ(bytes(image(), made, 531, 1024), bytes(ref, orig, 531, 1024)) << "root folder";
    std::vector<uint8_t> a = bytes(image(), made, 530, 1024), b = bytes(ref, orig, 530, 1024);
    for (size_t i = 0x3C0; i < 0x3D8; i++) a[i] = b[i];
    for (size_t i = 0; i < 4; i++) a[i] = b[i] = 0;
    EXPECT_EQ(a, b) << "root inode";
    EXPECT_EQ(made.freeZones(), 15852u);

    Image big;
    ASSERT_EQ(big.open(image(), "+BIG"), 0) << big.error();
    ASSERT_EQ(big.parts().size(), 2u);
    std::vector<std::string> problems = big.check();
    EXPECT_TRUE(problems.empty()) << problems[0];
    uint64_t zones = big.zonesOf(0) + big.zonesOf(1);
    uint64_t reserved = 512 + 1 + bitmapZones(big.zonesOf(0), 8192) + 16 + 2 + 1 + bitmapZones(big.zonesOf(1), 8192);
    EXPECT_EQ(big.freeZones(), zones - reserved);
    ASSERT_EQ(sim::ioMount("pfs1:", "hdd0:+BIG", 0), 0);
    Model m;
    m.folders.insert("/D");
    ASSERT_EQ(sim::ioMkdir("pfs1:/D", 0777), 0);
    m.files["/D/x.bin"] = patternBytes(1 << 20, 8);
    ASSERT_EQ(pfsdev::write("pfs1:/D/x.bin", m.files["/D/x.bin"]), 1 << 20);
    ASSERT_EQ(sim::ioUmount("pfs1:"), 0);
    expectImageHolds(image(), m, "+BIG");
}

// A read-only mount, as the launcher and the HDD manager make, reads
// everything and changes no byte of the disk, whatever is asked of it.
TEST_F(PfsDeviceDisk, ReadOnlyMountChangesNothing)
{
    useSample("pfs-files");
    uint64_t before = imageDigest(image());
    ASSERT_EQ(mount(FIO_MT_RDONLY), 0);
    std::string bytes;
    EXPECT_EQ(pfsdev::readAll("pfs0:/A/B/C/deep.bin", bytes), 0);
    EXPECT_TRUE(bytes == patternBytes(12345));
    EXPECT_LT(sim::ioMkdir("pfs0:/NEW", 0777), 0);
    EXPECT_LT(pfsdev::write("pfs0:/new.bin", "x"), 0);
    EXPECT_LT(pfsdev::write("pfs0:/one.bin", "changed", FIO_O_WRONLY), 0);
    EXPECT_LT(sim::ioOpen("pfs0:/m3.bin", FIO_O_WRONLY | FIO_O_TRUNC, 0), 0);
    EXPECT_LT(sim::ioRemove("pfs0:/one.bin"), 0);
    EXPECT_LT(sim::ioRename("pfs0:/DIR1", "pfs0:/DIR2"), 0);
    ASSERT_EQ(umount(), 0);
    EXPECT_EQ(imageDigest(image()), before);
}

// A file system that uses fewer sub-partitions than its partition has grows
// into the others at mount: their bitmaps are written over what the sample's
// old file system left there, the superblock and its copy count them, and
// the free space takes them in.
TEST_F(PfsDeviceDisk, MountAddsTheSubPartitionsTheFileSystemLacks)
{
    MakeOptions opt;
    opt.subs = 0;
    useMade("pfs-subs", {{"/a.bin", false, patternBytes(20000)}}, opt);
    {
        Image r;
        ASSERT_EQ(r.open(image(), "TEST"), 0);
        ASSERT_EQ(r.parts().size(), 1u);
        EXPECT_TRUE(r.check().empty());
    }
    ASSERT_EQ(mount(), 0);
    uint64_t free = deviceFreeBytes();
    std::string bytes;
    EXPECT_EQ(pfsdev::readAll("pfs0:/a.bin", bytes), 0);
    EXPECT_TRUE(bytes == patternBytes(20000));
    ASSERT_EQ(umount(), 0);
    Image r;
    ASSERT_EQ(r.open(image(), "TEST"), 0);
    ASSERT_EQ(r.parts().size(), 2u) << "the superblock counts the sub";
    std::vector<std::string> problems = r.check();
    for (const std::string &p : problems) ADD_FAILURE() << p;
    EXPECT_EQ(r.freeZones() * 8192, free);
    EXPECT_EQ(r.freeZones(), 15852u - 4 + 16382u) << "the main part's free zones and all but two of the sub's";
}
