// Damaged PFS disks through the console's pfs device: the mount or the
// operation fails, nothing crashes or hangs, and the disk is left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "pfs_disk_fixture.h"

using namespace pfsimg;

namespace {

constexpr uint64_t kMain = 0x40000ull * 512;  // the samples' TEST partition
constexpr uint64_t kSuper = kMain + 0x2000ull * 512;

void put32(const std::string &img, uint64_t at, uint32_t v)
{
    uint8_t b[4];
    wr32(b, v);
    ASSERT_TRUE(writeAt(img, at, b, 4));
}
void put16(const std::string &img, uint64_t at, uint16_t v)
{
    uint8_t b[2];
    wr16(b, v);
    ASSERT_TRUE(writeAt(img, at, b, 2));
}
void put8(const std::string &img, uint64_t at, uint8_t v) { ASSERT_TRUE(writeAt(img, at, &v, 1)); }

// The sample's addresses the damage needs, as the test reader finds them.
struct Places {
    Image ref;
    std::vector<Node> nodes;
    const Node &node(const std::string &path) const
    {
        for (const Node &n : nodes)
            if (n.path == path) return n;
        static Node none;
        ADD_FAILURE() << "no " << path;
        return none;
    }
    uint64_t inode(const std::string &path) const
    {
        const Node &n = node(path);
        return ref.zoneOffset(n.inode.part, n.inode.zone);
    }
    uint64_t zone(const Extent &e) const { return ref.zoneOffset(e.part, e.zone); }
    // Byte offset of the record naming name in the root's first sector.
    uint64_t rootRecord(const std::string &name) const
    {
        uint64_t sec = zone(node("/").data[0]);
        uint8_t b[512];
        readAt(imagePath, sec, b, 512);
        for (size_t off = 0; off < 512;) {
            uint16_t len = rd16(b + off + 6) & 0xFFF;
            if (std::string((const char *)b + off + 8, b[off + 5]) == name) return sec + off;
            if (len == 0) break;
            off += len;
        }
        ADD_FAILURE() << "no record " << name;
        return sec;
    }
    std::string imagePath;
};

// The journal header with one pending entry, its checksum made good.
void pendingLog(const std::string &img, uint64_t logAt, uint32_t target, uint16_t part, uint16_t from)
{
    uint8_t h[1024] = {};
    wr32(h, kLogMagic);
    wr16(h + 4, 1);
    wr32(h + 8, target);
    wr16(h + 12, part);
    wr16(h + 14, from);
    uint32_t sum = 0;
    for (int i = 8; i < 1024; i += 4) sum += rd32(h + i);
    wr16(h + 6, uint16_t(sum));
    ASSERT_TRUE(writeAt(img, logAt, h, 1024));
}

struct Damage {
    const char *name;
    bool fragmented;  // on a made disk with a file of two continuation blocks
    std::function<void(const std::string &, const Places &)> apply;
};

const Damage kDamage[] = {
    {"SuperblockMagic", false, [](auto &i, auto &) { put8(i, kSuper, 0x01); }},
    {"Version4", false, [](auto &i, auto &) { put32(i, kSuper + 4, 4); }},
    {"ZoneSize3000", false, [](auto &i, auto &) { put32(i, kSuper + 0x10, 3000); }},
    {"MoreSubsThanThePartition", false, [](auto &i, auto &) { put32(i, kSuper + 0x14, 1); }},
    {"ExtentPastItsPart", false, [](auto &i, auto &p) {
         put32(i, p.inode("/z8193.bin") + 0x30, 16383);  // 2 zones from the last one
         fixBlockSum(i, p.inode("/z8193.bin"));
     }},
    {"ExtentPartPastTheParts", false, [](auto &i, auto &p) {
         put16(i, p.inode("/z8193.bin") + 0x34, 1);
         fixBlockSum(i, p.inode("/z8193.bin"));
     }},
    {"ContinuationChainLoops", true, [](auto &i, auto &p) {
         const Node &n = p.node("/long.bin");
         uint64_t first = p.zone(n.blocks[0]);
         uint8_t self[8];
         readAt(i, first + 0x28, self, 8);
         writeAt(i, first + 0x10, self, 8);  // its next is itself
         fixBlockSum(i, first);
     }},
    {"RecordOfLengthZero", false, [](auto &i, auto &p) { put16(i, p.rootRecord("s511.bin") + 6, 0x2000); }},
    {"RecordCrossingTheSector", false, [](auto &i, auto &p) {
         uint64_t r = p.rootRecord("A");  // the last record, to the sector's end
         uint8_t b[2];
         readAt(i, r + 6, b, 2);
         put16(i, r + 6, uint16_t(rd16(b) + 8));
     }},
    {"RecordShorterThanItsName", false, [](auto &i, auto &p) { put8(i, p.rootRecord("one.bin") + 5, 20); }},
    {"NameWithASlash", false, [](auto &i, auto &p) { put8(i, p.rootRecord("one.bin") + 8 + 3, '/'); }},
    {"InodeChecksum", false, [](auto &i, auto &p) { put16(i, p.inode("/z8193.bin") + 0x3B8, 0x21FF); }},
    {"JournalEntryOutsideThePartition", false, [](auto &i, auto &p) {
         pendingLog(i, p.zone(p.ref.logExtent()), 0x40000 + 16, 0, 2);
     }},
    // The file system never writes its partition's first 4 MiB, the APA
    // header among them: a log entry naming them cannot be its own.
    {"JournalEntryOverTheApaHeader", false, [](auto &i, auto &p) {
         pendingLog(i, p.zone(p.ref.logExtent()), 0, 0, 2);
     }},
    {"JournalEntryCopiedFromPastTheLog", false, [](auto &i, auto &p) {
         pendingLog(i, p.zone(p.ref.logExtent()), uint32_t((p.inode("/z8193.bin") - kMain) / 512), 0, 16 * 16);
     }},
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

}  // namespace

class PfsDeviceDamage : public PfsDeviceDisk, public ::testing::WithParamInterface<Damage> {};

TEST_P(PfsDeviceDamage, FailsAndChangesNothing)
{
    const Damage &d = GetParam();
    std::string img = pfssample::unpack(d.fragmented ? "pfs-min" : "pfs-files", dir.string());
    ASSERT_FALSE(img.empty());
    std::vector<std::pair<std::string, size_t>> paths;  // every file holds the sample pattern
    if (d.fragmented) {
        MakeOptions opt;
        opt.fragment = 1;
        std::vector<MakeEntry> tree{{"/a.bin", false, patternBytes(5000)},
                                    {"/long.bin", false, patternBytes(300 * 8192)}};
        ASSERT_EQ(makePfs(img, "TEST", tree, opt), 0);
        for (auto &e : tree) paths.push_back({e.path, e.data.size()});
    } else {
        for (const pfssample::Entry &e : pfssample::filesEntries())
            if (!e.folder) paths.push_back({e.path, e.size});
    }
    // Mounts, walks every folder and reads every file: true when some call
    // failed; a read that succeeds must give the right bytes.
    auto useAll = [&]() {
        if (mount() < 0) return true;
        int err = 0;
        pfsdev::walk("pfs0:", &err);
        bool failed = err < 0;
        for (auto &[path, size] : paths) {
            std::string bytes;
            int r = pfsdev::readAll("pfs0:" + path, bytes);
            failed |= r < 0;
            if (r == 0) {
                EXPECT_TRUE(bytes == patternBytes(size)) << path << " read as a success, with wrong bytes";
            }
        }
        umount();
        return failed;
    };
    // The same disk undamaged first: every call succeeds.
    ASSERT_TRUE(copySparse(img, image()));
    startHddDrivers();
    ASSERT_FALSE(useAll()) << "the undamaged disk";

    Places p;
    p.imagePath = img;
    ASSERT_EQ(p.ref.open(img, "TEST"), 0);
    p.nodes = p.ref.list();
    d.apply(img, p);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(copySparse(img, image()));
    uint64_t before = imageDigest(image());
    EXPECT_TRUE(useAll()) << "every call succeeded";
    EXPECT_EQ(imageDigest(image()), before) << "the disk changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, PfsDeviceDamage, ::testing::ValuesIn(kDamage),
                         [](const auto &info) { return std::string(info.param.name); });

// A whole pending journal entry is replayed at mount: the inode copy in the
// log reaches its place, the header is cleared, and nothing else changes.
TEST_F(PfsDeviceDisk, PendingJournalEntryIsReplayed)
{
    std::string img = pfssample::unpack("pfs-files", dir.string());
    Places p;
    p.imagePath = img;
    ASSERT_EQ(p.ref.open(img, "TEST"), 0);
    p.nodes = p.ref.list();
    uint64_t ino = p.inode("/z8193.bin"), logAt = p.zone(p.ref.logExtent());
    uint8_t block[1024];
    ASSERT_TRUE(readAt(img, ino, block, 1024));
    wr16(block + 0x3B8, 0x2124);
    wr32(block, blockSum(block));
    // What the disk must look like after the replay.
    std::string want = dir.string() + "/want.img";
    ASSERT_TRUE(copySparse(img, want));
    ASSERT_TRUE(writeAt(want, ino, block, 1024));
    ASSERT_TRUE(writeAt(want, logAt + 1024, block, 1024));
    // The damaged disk: the block only in the log, named by the header.
    ASSERT_TRUE(writeAt(img, logAt + 1024, block, 1024));
    pendingLog(img, logAt, uint32_t((ino - kMain) / 512), 0, 2);
    std::filesystem::rename(img, image());
    startHddDrivers();

    ASSERT_EQ(mount(), 0);
    iox_stat_t st{};
    EXPECT_EQ(sim::ioGetStat("pfs0:/z8193.bin", &st), 0);
    EXPECT_EQ(st.mode, 0x2124u);
    std::string bytes;
    EXPECT_EQ(pfsdev::readAll("pfs0:/z8193.bin", bytes), 0);
    EXPECT_TRUE(bytes == patternBytes(8193));
    ASSERT_EQ(umount(), 0);
    EXPECT_EQ(imageDigest(image()), imageDigest(want));
    Image r;
    ASSERT_EQ(r.open(image(), "TEST"), 0);
    std::vector<std::string> problems = r.check();
    EXPECT_TRUE(problems.empty()) << problems[0];
}

// Random bytes over the metadata of a written disk, many times: each mount
// is walked whole, every file read, a few changes tried, and the run neither
// crashes nor hangs.
TEST_F(PfsDeviceDisk, RandomMetadataDamage)
{
    std::string pristine = pfssample::unpack("pfs-min", dir.string());
    MakeOptions opt;
    opt.fragment = 1, opt.sectorPerRecord = true;
    std::vector<MakeEntry> tree{{"/a.bin", false, patternBytes(3000)}, {"/D", true, ""},
                                {"/D/b.bin", false, patternBytes(120 * 8192)}, {"/D/c", true, ""},
                                {"/D/c/d.bin", false, patternBytes(9000)}, {"/e.bin", false, ""}};
    ASSERT_EQ(makePfs(pristine, "TEST", tree, opt), 0);
    std::vector<Region> meta;
    {
        Image r;
        ASSERT_EQ(r.open(pristine, "TEST"), 0);
        meta = metadataRegions(r);
    }
    ASSERT_TRUE(copySparse(pristine, image()));
    // Each round puts the metadata back as it was; a replay may also have
    // written to the log area, and to places it named, which stay.
    std::vector<Region> restore = meta;
    restore.push_back({kMain + 514ull * 8192, 16 * 8192, Region::None});
    std::vector<std::vector<uint8_t>> saved;
    for (const Region &m : restore) {
        saved.emplace_back(m.length);
        ASSERT_TRUE(readAt(pristine, m.offset, saved.back().data(), m.length));
    }
    startHddDrivers();
    int mounted = 0;
    for (unsigned seed = 1; seed <= 200; seed++) {
        SCOPED_TRACE(seed);
        for (size_t i = 0; i < restore.size(); i++)
            ASSERT_TRUE(writeAt(image(), restore[i].offset, saved[i].data(), saved[i].size()));
        std::mt19937 rng(seed);
        damageRandomly(image(), meta, rng, 8);
        if (mount() < 0) continue;
        mounted++;
        int err = 0;
        for (auto &e : pfsdev::walk("pfs0:", &err))
            if ((e.second.mode & 0xF000) == 0x2000) {
                uint64_t n = 0;
                pfsdev::read("pfs0:" + e.first, [&](const char *, size_t k) { n += k; });
                EXPECT_LE(n, e.second.size) << e.first;
            }
        // Writes on a damaged disk may fail, but must not crash either.
        pfsdev::write("pfs0:/D/new.bin", patternBytes(10000));
        sim::ioRemove("pfs0:/a.bin");
        sim::ioMkdir("pfs0:/N", 0777);
        umount();
    }
    EXPECT_GT(mounted, 0) << "some damage leaves a mountable disk";
}
