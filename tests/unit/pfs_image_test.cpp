// The test PFS reader, checker and maker, judged first against the sample
// disks an independent tool made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "pfs_image.h"
#include "pfs_samples.h"
#include "scratch_dir.h"

using namespace pfsimg;

namespace {

// Streams the file through readFile's callback, so a long file is hashed without being held in
// memory. The digest comes back even when the read fails and then covers only the bytes delivered,
// so a caller that cares has to look at rc too.
std::string fileSha(Image &img, const std::string &path, int *rc = nullptr)
{
    Sha256 s;
    int r = img.readFile(path, [&](const uint8_t *p, size_t n) { s.add(p, n); });
    if (rc) *rc = r;
    return s.hex();
}

// The pointer returned points into nodes, so it holds only while that vector is neither changed
// nor destroyed. A path that is not there gives null.
const Node *find(const std::vector<Node> &nodes, const std::string &path)
{
    for (const Node &n : nodes)
        if (n.path == path) return &n;
    return nullptr;
}

std::vector<MakeEntry> sampleTree()
{
    // The sizes sit at zone edges: 8193 bytes is one more than an 8192-byte zone and takes two,
    // and long.bin takes 301 zones, the last holding 77 bytes. Each folder stands before what it
    // contains.
    std::vector<MakeEntry> t{
        {"/empty.bin", false, ""},
        {"/one.bin", false, patternBytes(1)},
        {"/z8193.bin", false, patternBytes(8193)},
        {"/long.bin", false, patternBytes(300 * 8192 + 77)},
        {"/D", true, ""},
        {"/D/E", true, ""},
        {"/D/E/in.bin", false, patternBytes(20000)},
    };
    // f0.txt is empty and f39.txt has 39 * 37 = 1443 bytes. With E these make 41 names in /D, the
    // number the folder size check in MakerLayoutsReadBack counts on.
    for (int i = 0; i < 40; i++) t.push_back({"/D/f" + std::to_string(i) + ".txt", false, patternBytes(i * 37)});
    return t;
}

}  // namespace

// Every sample disk lists as the tool's own listing says, every file has its
// published digest, and the checker finds nothing wrong.
TEST(PfsImage, ReadsTheSampleDisks)
{
    testsupport::ScratchDir dir("pfs-sample-");
    for (const pfssample::Sample &s : pfssample::samples()) {
        SCOPED_TRACE(s.name);
        std::string img = pfssample::unpack(s.name, dir.path());
        ASSERT_FALSE(img.empty());
        Image r;
        ASSERT_EQ(r.open(img, "TEST"), 0) << r.error();
        EXPECT_EQ(r.zoneSize(), 8192u);
        std::vector<std::string> problems;
        std::vector<Node> nodes = r.list(&problems);
        // The message after << is evaluated only when the expectation fails, so problems[0] is
        // never reached on an empty list.
        EXPECT_TRUE(problems.empty()) << problems[0];
        std::set<std::string> want;
        for (const pfssample::Entry &e : s.entries()) {
            SCOPED_TRACE(e.path);
            want.insert(e.path);
            const Node *n = find(nodes, e.path);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->folder(), e.folder);
            EXPECT_EQ(n->size, e.size);
            EXPECT_EQ(n->mode, e.folder ? 0x11FF : 0x21B6);
            EXPECT_EQ(n->attr, e.folder ? 0xA0 : 0x80);
            EXPECT_EQ(std::memcmp(n->mtime, pfssample::kStamp, 8), 0);
            EXPECT_EQ(std::memcmp(n->ctime, pfssample::kStamp, 8), 0);
            EXPECT_EQ(std::memcmp(n->atime, pfssample::kStamp, 8), 0);
            if (!e.folder) {
                int rc = 0;
                EXPECT_EQ(fileSha(r, e.path, &rc), e.sha256);
                EXPECT_EQ(rc, 0);
            }
        }
        // Every wanted path was found above, so equal counts also rule out extra or repeated
        // nodes.
        EXPECT_EQ(nodes.size(), want.size());
        EXPECT_EQ(r.freeZones(), s.freeZones);
        std::vector<std::string> faults = r.check();
        EXPECT_TRUE(faults.empty()) << faults[0];
    }
}

// Where the tool put things, as its layout was recorded: the reader
// finds the same addresses.
TEST(PfsImage, SampleAddressesMatchTheLayout)
{
    testsupport::ScratchDir dir("pfs-sample-");
    Image files, subs;
    ASSERT_EQ(files.open(pfssample::unpack("pfs-files", dir.path()), "TEST"), 0);
    ASSERT_EQ(subs.open(pfssample::unpack("pfs-subs", dir.path()), "TEST"), 0);
    // An extent reads as zone, part, count. The log fills zones 514 to 529, and the root inode
    // follows at 530.
    EXPECT_EQ(files.logExtent(), (Extent{514, 0, 16}));
    EXPECT_EQ(files.rootExtent(), (Extent{530, 0, 1}));
    std::vector<Node> n = files.list();
    const Node *z = find(n, "/z8193.bin");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->inode, (Extent{539, 0, 1}));
    // 8193 bytes need two zones, 540 and 541, right behind the inode at 539.
    EXPECT_EQ(z->data, (std::vector<Extent>{{540, 0, 2}}));
    // Assigning to n invalidates z, which points into the old list, so the checks on z have to
    // come before this.
    n = subs.list();
    ASSERT_EQ(subs.parts().size(), 2u);
    EXPECT_EQ(subs.parts()[1].start, 0x80000u);
    const Node *span = find(n, "/span.bin"), *sub = find(n, "/SUBDIR");
    ASSERT_TRUE(span && sub);
    // The first extent runs to the end of the main partition: 535 + 15849 = 16384 zones of 16
    // sectors, or 0x40000 sectors, the distance from its start at 0x40000 to the sub at 0x80000.
    // The remaining 791 zones go on in part 1.
    EXPECT_EQ(span->data, (std::vector<Extent>{{535, 0, 15849}, {7, 1, 791}}));
    EXPECT_EQ(sub->inode, (Extent{2, 1, 1}));
    EXPECT_EQ(sub->data, (std::vector<Extent>{{3, 1, 1}}));
}

// The maker's empty file system is the tool's, byte for byte, apart from
// times and the checksums that cover them.
TEST(PfsImage, MakerFormatsAsTheToolDoes)
{
    testsupport::ScratchDir dir("pfs-make-");
    std::string made = pfssample::unpack("pfs-min", dir.path());
    std::string orig = dir.path() + "/orig.img";
    // makePfs formats the image in place, so the tool's version has to be set aside first.
    ASSERT_TRUE(copySparse(made, orig));
    std::vector<uint8_t> wipe(8192 * 20, 0xEE);  // old contents must not matter
    // Sector 0x2000 of the partition is zone 512, so the 20 zones wiped are 512 to 531:
    // superblock, bitmap, log, root inode and root folder. Everything compared below lies in them,
    // so a match can't be left over from the tool's image.
    ASSERT_TRUE(writeAt(made, (0x40000ull + 0x2000) * 512, wipe.data(), wipe.size()));
    std::string err;
    MakeOptions opt;
    opt.time[1] = 9;
    ASSERT_EQ(makePfs(made, "TEST", {}, opt, &err), 0) << err;
    // Zones are counted from the partition's start at sector 0x40000. The read is checked with
    // EXPECT because ASSERT can't be used in a function that returns a value.
    auto bytes = [](const std::string &img, uint64_t zone, size_t n) {
        std::vector<uint8_t> b(n);
        EXPECT_TRUE(readAt(img, 0x40000ull * 512 + zone * 8192, b.data(), n));
        return b;
    };
    EXPECT_EQ(bytes(made, 512, 1024), bytes(orig, 512, 1024)) << "superblock and backup";
    EXPECT_EQ(bytes(made, 513, 2048), bytes(orig, 513, 2048)) << "bitmap";
    EXPECT_EQ(bytes(made, 514, 1024), bytes(orig, 514, 1024)) << "journal header";
    EXPECT_EQ(bytes(made, 531, 1024), bytes(orig, 531, 1024)) << "root folder";
    std::vector<uint8_t> a = bytes(made, 530, 1024), b = bytes(orig, 530, 1024);
    EXPECT_EQ(a[0x3C1], 9);
    // These 24 bytes are three 8-byte times. The tool's are copied over the maker's, after the
    // check above that opt.time reached the first of them.
    for (size_t i = 0x3C0; i < 0x3D8; i++) a[i] = b[i];
    // The first four bytes are the checksum, which differs because it covers the times, so it is
    // cleared on both sides.
    a[0] = a[1] = a[2] = a[3] = b[0] = b[1] = b[2] = b[3] = 0;
    EXPECT_EQ(a, b) << "root inode";
}

// Odd but legal layouts the maker writes: fragments, continuation blocks,
// folders over several zones, inodes and data in a sub-partition. The reader
// gives the tree back and the checker finds the disk sound.
TEST(PfsImage, MakerLayoutsReadBack)
{
    struct Case {
        const char *name;
        const char *base;
        uint32_t fragment;
        bool sectorPerRecord;
        int inodePart, dataPart;
        uint32_t zoneSize;
    } cases[] = {
        {"plain", "pfs-min", 0, false, -1, -1, 8192},
        {"fragments", "pfs-min", 1, false, -1, -1, 8192},
        {"spread folders", "pfs-min", 2, true, -1, -1, 8192},
        {"inodes in the sub", "pfs-subs", 2, false, 1, 0, 8192},
        {"data in the sub", "pfs-subs", 0, true, 0, 1, 8192},
        {"2 KiB zones", "pfs-subs", 1, false, 1, 0, 2048},
        {"128 KiB zones", "pfs-subs", 0, true, -1, 1, 131072},
    };
    testsupport::ScratchDir dir("pfs-make-");
    std::vector<MakeEntry> tree = sampleTree();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string img = pfssample::unpack(c.base, dir.path());
        MakeOptions opt;
        opt.fragment = c.fragment, opt.sectorPerRecord = c.sectorPerRecord;
        opt.inodePart = c.inodePart, opt.dataPart = c.dataPart;
        opt.zoneSize = c.zoneSize;
        std::string err;
        ASSERT_EQ(makePfs(img, "TEST", tree, opt, &err), 0) << err;
        Image r;
        ASSERT_EQ(r.open(img, "TEST"), 0) << r.error();
        std::vector<std::string> problems = r.check();
        EXPECT_TRUE(problems.empty()) << problems[0];
        std::vector<Node> nodes = r.list();
        // The extra node is the root, which the tree doesn't name.
        EXPECT_EQ(nodes.size(), tree.size() + 1);
        uint64_t used = 0;
        for (const Node &n : nodes) {
            // A node owns one zone for its inode, one for each continuation block, and its data
            // zones.
            used += 1 + n.blocks.size();
            for (const Extent &e : n.data) used += e.count;
            // Only a part above 0 is checked, so cases with 0 or -1 make no claim here. The root
            // is left out because it isn't placed by this option.
            if (c.inodePart > 0 && n.path != "/") {
                EXPECT_EQ(n.inode.part, c.inodePart) << n.path;
            }
            if (c.dataPart > 0 && n.path != "/" && !n.data.empty()) {
                EXPECT_EQ(n.data[0].part, c.dataPart) << n.path;
            }
        }
        ASSERT_EQ(r.zoneSize(), c.zoneSize);
        // The APA area, superblock, bitmaps and log are all that is not a
        // file's or folder's.
        uint64_t zones = 0, reserved = 0x2000 / (c.zoneSize / 512) + 1 + std::max(1u, 131072 / c.zoneSize);
        for (uint16_t p = 0; p < r.parts().size(); p++) {
            zones += r.zonesOf(p);
            // A sub-partition has one reserved zone besides its bitmap but no log, so the log is
            // counted just once, above.
            reserved += (p ? 1 : 0) + bitmapZones(r.zonesOf(p), c.zoneSize);
        }
        EXPECT_EQ(r.freeZones(), zones - reserved - used);
        for (const MakeEntry &e : tree) {
            SCOPED_TRACE(e.path);
            const Node *n = find(nodes, e.path);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->folder(), e.folder);
            if (e.folder) continue;
            std::string back;
            EXPECT_EQ(r.readFile(e.path, back), 0);
            // Comparing to a bool keeps a mismatch from printing megabytes of file content.
            EXPECT_TRUE(back == e.data);
        }
        const Node *lng = find(nodes, "/long.bin"), *d = find(nodes, "/D");
        ASSERT_TRUE(lng && d);
        // A fragment of 1 limits each extent to one zone, so the 301 zones of long.bin become 301
        // extents. Other zone sizes give other counts.
        if (c.fragment == 1 && c.zoneSize == 8192) {
            EXPECT_EQ(lng->data.size(), 301u);
            EXPECT_EQ(lng->blocks.size(), 2u) << "two continuation blocks";
        }
        if (c.sectorPerRecord) {
            EXPECT_EQ(d->size, 42u * 512) << "\".\" and \"..\", then one sector for each of 41 names";
            // 42 * 512 = 21504 bytes take three zones, which extents of at most two zones split as
            // 2 + 1.
            if (c.fragment == 2 && c.zoneSize == 8192) {
                EXPECT_EQ(d->data.size(), 2u);
            }
        }
    }
}

// The checker's own faults: each damage of a sound disk is reported.
TEST(PfsImage, CheckerFindsEachFault)
{
    testsupport::ScratchDir dir("pfs-check-");
    std::string clean = pfssample::unpack("pfs-files", dir.path());
    Image ref;
    ASSERT_EQ(ref.open(clean, "TEST"), 0);
    std::vector<Node> nodes = ref.list();
    const Node *z = find(nodes, "/z8193.bin"), *one = find(nodes, "/one.bin"), *d1 = find(nodes, "/DIR1");
    ASSERT_TRUE(z && one && d1);
    const uint64_t main = 0x40000ull * 512, bitmap = main + 513ull * 8192;
    const uint64_t zIno = ref.zoneOffset(0, z->inode.zone), oneIno = ref.zoneOffset(0, one->inode.zone);
    // Zone 9000, for example, is bit 0 of byte 1125. The byte is read first so that the other
    // seven zones keep their state.
    auto setBit = [&](const std::string &img, uint32_t zone, bool on) {
        uint8_t b;
        readAt(img, bitmap + zone / 8, &b, 1);
        b = on ? uint8_t(b | 1 << zone % 8) : uint8_t(b & ~(1 << zone % 8));
        writeAt(img, bitmap + zone / 8, &b, 1);
    };
    // This leaves the block's checksum stale. Damage meant to be found by a later check calls
    // fixBlockSum afterwards; the checksum case leaves it out on purpose.
    auto put32 = [](const std::string &img, uint64_t at, uint32_t v) {
        uint8_t b[4];
        wr32(b, v);
        writeAt(img, at, b, 4);
    };
    // One damage can raise several reports, so word only has to occur somewhere in them. The
    // lambdas use z, one and d1, which point into nodes, so nodes must stay unchanged until the
    // loop ends.
    struct Case {
        const char *name;
        const char *word;
        std::function<void(const std::string &)> damage;
    } cases[] = {
        {"a data zone left free", "not marked used", [&](const std::string &i) { setBit(i, z->data[0].zone + 1, false); }},
        {"a zone nothing owns", "owned by none", [&](const std::string &i) { setBit(i, 9000, true); }},
        {"an inode zone left free", "not marked used", [&](const std::string &i) { setBit(i, one->inode.zone, false); }},
        {"two files share a zone", "also used by", [&](const std::string &i) {
             // This points one.bin's data at zone 541, the second zone of z8193.bin. The zone it
             // had before stays marked with no owner, which may be reported as well.
             put32(i, oneIno + 0x28 + 8, z->data[0].zone + 1);
             fixBlockSum(i, oneIno);
         }},
        {"zone count", "counts", [&](const std::string &i) {
             put32(i, zIno + 0x3E0, 4);
             fixBlockSum(i, zIno);
         }},
        {"size past the zones", "past its zones", [&](const std::string &i) {
             // 3 * 8192 = 24576 bytes, while the file's two zones hold 16384.
             put32(i, zIno + 0x3D8, 3 * 8192);
             fixBlockSum(i, zIno);
         }},
        {"inode checksum", "checksum", [&](const std::string &i) { put32(i, zIno + 0x3B8, 0x21FF); }},
        {"'..' of a folder", "\"..\"", [&](const std::string &i) {
             // The "." record takes the folder's first 12 bytes, so ".." starts at offset 12. Its
             // inode zone now names a file instead of the parent.
             put32(i, ref.zoneOffset(0, d1->data[0].zone) + 12, z->inode.zone);
         }},
        {"journal entries pending", "journal", [&](const std::string &i) { put32(i, main + 514ull * 8192 + 4, 1); }},
        {"superblock backup", "backup", [&](const std::string &i) { put32(i, main + 0x2001ull * 512 + 0x3C, 7); }},
        {"attribute area", "attribute", [&](const std::string &i) { put32(i, zIno + 1024, 0x00050000); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string img = dir.path() + "/work.img";
        // A new copy for each case keeps one case's damage from answering for the next.
        ASSERT_TRUE(copySparse(clean, img));
        c.damage(img);
        Image r;
        // Each of these faults still lets the image open, so it is check() that has to report it.
        ASSERT_EQ(r.open(img, "TEST"), 0);
        std::vector<std::string> p = r.check();
        std::string all;
        for (const std::string &s : p) all += s + "\n";
        EXPECT_NE(all.find(c.word), std::string::npos) << all;
    }
}

// Random bytes over the metadata of a made disk: the reader opens, lists,
// reads and checks without crashing or hanging.
TEST(PfsImage, RandomDamageIsWalkedSafely)
{
    testsupport::ScratchDir dir("pfs-fuzz-");
    std::string clean = pfssample::unpack("pfs-subs", dir.path());
    MakeOptions opt;
    opt.fragment = 1, opt.sectorPerRecord = true, opt.inodePart = 1;
    std::vector<MakeEntry> tree = sampleTree();
    // Keeps the seven fixed entries and f0 to f4, which leaves less to walk in each of the 300
    // rounds.
    tree.resize(12);
    ASSERT_EQ(makePfs(clean, "TEST", tree, opt), 0);
    Image ref;
    ASSERT_EQ(ref.open(clean, "TEST"), 0);
    // The regions are worked out while the image is still sound, since damaged metadata could no
    // longer say where they are.
    std::vector<Region> meta = metadataRegions(ref);
    std::vector<std::vector<uint8_t>> saved;
    for (const Region &m : meta) {
        saved.emplace_back(m.length);
        ASSERT_TRUE(readAt(clean, m.offset, saved.back().data(), m.length));
    }
    for (unsigned seed = 1; seed <= 300; seed++) {
        // A generator seeded anew each round, on a restored image, lets a failing round be
        // repeated from its seed alone.
        std::mt19937 rng(seed);
        damageRandomly(clean, meta, rng, 12);
        Image r;
        // Refusing to open a damaged image is a valid outcome. Once it opens, the results may be
        // anything, except that a read must not give more bytes than the node's size.
        if (r.open(clean, "TEST") == 0) {
            for (const Node &n : r.list())
                if (!n.folder()) {
                    std::string out;
                    r.readFile(n.path, out);
                    EXPECT_LE(out.size(), n.size);
                }
            r.check();
            r.freeZones();
        }
        // Runs whether or not the image opened, or damage would pile up from seed to seed. Only
        // the regions in meta are put back, so the damage has to stay inside them.
        for (size_t i = 0; i < meta.size(); i++) writeAt(clean, meta[i].offset, saved[i].data(), saved[i].size());
    }
}
