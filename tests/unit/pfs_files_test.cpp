// Files and folders written by the PFS volume, read back after a new mount;
// the records and inodes they leave, the errors of each operation, and the
// zones they take and give back.
#include <algorithm>
#include <functional>

#include "pfs_fixture.h"

namespace {

// Runs operations on a mounted volume, drops it and mounts the image again, so the later checks
// see what reached the disk and not what the volume held in memory. Several tests note the free
// zone count before they start and predict the later counts exactly, which ties them to how many
// zones each inode, continuation block and data run takes. raw() and fsck() often read the image
// while the volume is still mounted, so an operation must have reached the image by the time it
// returns. Part sizes are in 512-byte sectors: 0x8000 is 16 MiB, or 2048 zones of 8192 bytes.
constexpr uint32_t k16M = 0x8000, k8M = 0x4000;

}  // namespace

class PfsFiles : public PfsConsole {};

TEST_F(PfsFiles, WritesReadBackAfterAMountInAnyRequestSize)
{
    blank({k16M});
    formatAndMount();
    const uint64_t free0 = vol->freeZones();
    // The sizes sit on and beside the edges of a sector and a zone, and the chunks range from a
    // request smaller than a sector to one of many zones. 333 divides neither 512 nor 8192, so
    // requests for /odd start and end in the middle of sectors.
    struct Case {
        const char *path;
        size_t size, chunk;
    } cases[] = {
        {"/empty", 0, 1}, {"/one", 1, 1}, {"/sector", 512, 512}, {"/zone", 8192, 8192},
        {"/zone1", 8193, 4096}, {"/odd", 100001, 333}, {"/big", 3 << 20, 131072},
    };
    // The size is also the seed of the pattern, so the loop after the mount can build the same
    // bytes again.
    for (const Case &c : cases)
        ASSERT_EQ(writeAll(c.path, pattern(c.size, c.size), c.chunk), (int64_t)c.size) << c.path;
    remount();
    uint64_t zones = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(readAll(c.path), pattern(c.size, c.size)) << c.path;
        // One zone for the inode, plus the data rounded up to whole zones: 0 bytes take 1, 8192
        // take 2, 8193 take 3 and 100001 take 14.
        zones += 1 + (c.size + 8191) / 8192;
    }
    EXPECT_EQ(vol->freeZones(), free0 - zones);

    // Overwriting inside and across the end, and a write past a gap.
    pfs::Stat st;
    ASSERT_EQ(vol->lookup("/odd", st), 0);
    std::vector<uint8_t> want = pattern(100001, 100001), patch = pattern(20000, 9);
    // The request covers 90001 to 110001 of a file that ends at 100001: the first 10000 bytes
    // overwrite and the other 10000 extend it.
    ASSERT_EQ(vol->write(st.inode, 90001, patch.data(), 20000), 20000);
    want.resize(110001);
    std::copy(patch.begin(), patch.end(), want.begin() + 90001);
    // The file ends at 110001, so this leaves a gap of 89999 bytes that has to read as zeros.
    ASSERT_EQ(vol->write(st.inode, 200000, patch.data(), 100), 100);
    want.resize(200000, 0);
    want.insert(want.end(), patch.begin(), patch.begin() + 100);
    remount();
    EXPECT_EQ(readAll("/odd"), want);
    uint8_t b;
    ASSERT_EQ(vol->lookup("/odd", st), 0);
    EXPECT_EQ(vol->read(st.inode, st.size, &b, 1), 0);  // the end
    EXPECT_EQ(fsck(), "");
}

TEST_F(PfsFiles, AFileRunsFromTheMainPartIntoASubAndTheFreeCountFollows)
{
    blank({k16M, k8M});
    formatAndMount();
    const uint64_t free0 = vol->freeZones();
    // 16 MiB is 2048 zones, as many as the main part has in all. Some of those are reserved, so
    // the tail must go into the second part.
    std::vector<uint8_t> data = pattern(16 << 20, 3);
    ASSERT_EQ(writeAll("/span", data), (int64_t)data.size());
    EXPECT_EQ(vol->freeZones(), free0 - 1 - (16 << 20) / 8192);
    remount();
    EXPECT_EQ(readAll("/span"), data);
    // The second part holds the tail, from the first zone after its bitmap.
    std::vector<uint8_t> bm = raw(parts[1].start + 16, 2);
    EXPECT_EQ(bm[0], 0xFF);
    EXPECT_EQ(bm[1] & 0x03, 0x03);
    EXPECT_EQ(fsck(), "");
    ASSERT_EQ(vol->remove("/span"), 0);
    EXPECT_EQ(vol->freeZones(), free0);
    // The count is checked on both sides of the mount: first as the volume kept it through the
    // removal, then as a new mount finds it.
    remount();
    EXPECT_EQ(vol->freeZones(), free0);
}

TEST_F(PfsFiles, ManyExtentsGoIntoContinuationBlocksAndComeBack)
{
    // Two files written a zone at a time in turn: every zone is an extent
    // of its own, more than the inode holds.
    blank({k16M});
    // Zones of 2048 bytes are 4 sectors, hence the factor 4 in the raw reads below.
    formatAndMount(2048);
    const uint64_t free0 = vol->freeZones();
    const size_t zones = 300;  // 114 in the inode, then blocks of 123
    std::vector<uint8_t> a = pattern(zones * 2048, 1), b = pattern(zones * 2048, 2);
    pfs::Stat sa, sb;
    ASSERT_EQ(vol->create("/a", 0x21B6, sa), 0);
    ASSERT_EQ(vol->create("/b", 0x21B6, sb), 0);
    // Taking turns keeps each file's next zone from touching its last one, so extents cannot
    // merge. Writing one file after the other would give a few long extents and no continuation
    // blocks.
    for (size_t z = 0; z < zones; z++) {
        ASSERT_EQ(vol->write(sa.inode, z * 2048, a.data() + z * 2048, 2048), 2048);
        ASSERT_EQ(vol->write(sb.inode, z * 2048, b.data() + z * 2048, 2048), 2048);
    }
    // Descriptor zones: the inode and ceil((300 + blocks - 113) / 123) = 2 blocks.
    EXPECT_EQ(vol->freeZones(), free0 - 2 * (zones + 3));
    remount();
    EXPECT_EQ(readAll("/a"), a);
    EXPECT_EQ(readAll("/b"), b);
    std::vector<uint8_t> ino = raw(parts[0].start + sa.inode.zone * 4, 2);
    // The entry count at 0x3E4 includes slot 0 of each descriptor, and 0x3E0 counts zones. Both
    // are 303 here only because every extent is one zone long. 0x3E8 counts the descriptors.
    EXPECT_EQ(*(uint32_t *)(ino.data() + 0x3E4), zones + 3);
    EXPECT_EQ(*(uint32_t *)(ino.data() + 0x3E8), 3u);
    EXPECT_EQ(*(uint32_t *)(ino.data() + 0x3E0), zones + 3);
    // The chain: inode -> block 1 -> block 2; each block names its owner,
    // itself in slot 0 and the descriptor before it; the inode names the last.
    auto extent = [](const std::vector<uint8_t> &b, size_t off) { return std::vector<uint8_t>(b.begin() + off, b.begin() + off + 8); };
    uint32_t z1 = *(uint32_t *)(ino.data() + 0x10);
    std::vector<uint8_t> s1 = raw(parts[0].start + z1 * 4, 2);
    uint32_t z2 = *(uint32_t *)(s1.data() + 0x10);
    std::vector<uint8_t> s2 = raw(parts[0].start + z2 * 4, 2);
    EXPECT_EQ(std::string((char *)s1.data() + 4, 4), "IGES");
    EXPECT_EQ(pfs::blockSum(s2.data()), *(uint32_t *)s2.data());
    EXPECT_EQ(extent(s1, 0x08), extent(ino, 0x08));
    EXPECT_EQ(extent(s2, 0x08), extent(ino, 0x08));
    EXPECT_EQ(extent(s1, 0x18), extent(ino, 0x08));
    EXPECT_EQ(extent(s2, 0x18), extent(s1, 0x28));
    EXPECT_EQ(extent(ino, 0x18), extent(s2, 0x28));
    EXPECT_EQ(*(uint32_t *)(s1.data() + 0x28), z1);
    EXPECT_EQ(*(uint32_t *)(s2.data() + 0x10), 0u);
    EXPECT_EQ(fsck(), "");

    // Cut back into the inode's own slots: both blocks go.
    ASSERT_EQ(vol->lookup("/a", sa), 0);
    // 100 * 2048 - 5 bytes still need 100 zones, and the inode makes 101. /b keeps its 303.
    ASSERT_EQ(vol->truncate(sa.inode, 100 * 2048 - 5), 0);
    EXPECT_EQ(vol->freeZones(), free0 - (zones + 3) - 101);
    // A read in the middle of a far extent list after growing again.
    ASSERT_EQ(vol->write(sa.inode, 100 * 2048 - 5, a.data() + 100 * 2048 - 5, 150 * 2048 + 5), 150 * 2048 + 5);
    remount();
    std::vector<uint8_t> a2 = readAll("/a");
    ASSERT_EQ(a2.size(), 250u * 2048);
    EXPECT_TRUE(std::equal(a2.begin(), a2.end(), a.begin()));
    EXPECT_EQ(fsck(), "");
    ASSERT_EQ(vol->remove("/a"), 0);
    ASSERT_EQ(vol->remove("/b"), 0);
    EXPECT_EQ(vol->freeZones(), free0);
    remount();
    EXPECT_EQ(vol->freeZones(), free0);
}

TEST_F(PfsFiles, NewEntriesCarryTheirOwnerAttributesAndAnEmptyAttributeArea)
{
    unpack("pfs-files");
    remount();
    pfs::Stat f, d, before, after;
    // Taken before the two new entries are made, as the reference for the folder's times and for
    // the parent link.
    ASSERT_EQ(vol->lookup("/DIR1", before), 0);
    ASSERT_EQ(vol->create("/DIR1/new.bin", 0x21B6, f), 0);
    ASSERT_EQ(vol->mkdir("/DIR1/sub", 0x11FF), 0);
    ASSERT_EQ(vol->lookup("/DIR1/sub", d), 0);
    ASSERT_EQ(vol->lookup("/DIR1", after), 0);
    EXPECT_EQ(f.mode, 0x21B6);
    EXPECT_EQ(f.attr, 0x80);
    EXPECT_EQ(d.mode, 0x11FF);
    EXPECT_EQ(d.attr, 0xA0);
    EXPECT_EQ(f.uid, 0xFFFF);
    EXPECT_EQ(d.gid, 0xFFFF);
    EXPECT_EQ(d.size, 512u);
    EXPECT_NE(std::memcmp(before.mtime, after.mtime, 8), 0);  // the folder's times moved
    EXPECT_EQ(std::memcmp(after.atime, after.mtime, 8), 0);
    EXPECT_EQ(std::memcmp(after.ctime, after.mtime, 8), 0);
    const uint32_t m = parts[0].start;
    // The inode fills the first two sectors of its zone, so the attribute area starts at sector 2.
    // The factor 16 holds for zones of 8192 bytes.
    std::vector<uint8_t> area = raw(m + f.inode.zone * 16 + 2, 2);
    std::vector<uint8_t> want(1024, 0);
    want[3] = 4;
    EXPECT_EQ(area, want);
    // The file's inode: after the folder's, leaving a zone for its data.
    std::vector<pfs::DirEntry> list;
    ASSERT_EQ(vol->list("/DIR1/sub", list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].inode, before.inode);  // ".." is the parent
    EXPECT_EQ(list[0].inode, d.inode);
}

TEST_F(PfsFiles, RemovingARecordMergesItsSpaceIntoTheOneBefore)
{
    unpack("pfs-files");
    remount();
    // Zone 531 holds the root folder's records on this sample disk. Like the record offsets below,
    // the number depends on that image and not on the code.
    const uint32_t rootDir = parts[0].start + 531 * 16;
    std::vector<uint8_t> before = raw(rootDir, 1);
    // s511.bin at offset 60 (16 bytes), z8192.bin after it (20 bytes).
    ASSERT_EQ(vol->remove("/z8192.bin"), 0);
    std::vector<uint8_t> after = raw(rootDir, 1);
    // The record length is the low 12 bits of the word at offset 6; the top 4 bits are something
    // else and are masked off. 16 for s511.bin plus the 20 of the removed record gives 36.
    EXPECT_EQ(after[60 + 6] | (after[60 + 7] & 0x0F) << 8, 36);
    // Both lengths fit in the low byte, so putting that byte back must make the sectors equal. The
    // removed record's own bytes therefore stay on the disk.
    after[60 + 6] = before[60 + 6];
    EXPECT_EQ(after, before);  // nothing else moved
    pfs::Stat st;
    EXPECT_EQ(vol->lookup("/z8192.bin", st), -2);
    // The space is taken again by a name that fits.
    ASSERT_EQ(vol->create("/y8192.bin", 0x21B6, st), 0);
    after = raw(rootDir, 1);
    // s511.bin shrinks back to the 16 bytes it needs, so the new record starts at 60 + 16 = 76 and
    // its name 8 bytes further on.
    EXPECT_EQ(after[60 + 6], 16);
    EXPECT_EQ(std::string((char *)after.data() + 76 + 8, 9), "y8192.bin");
    EXPECT_EQ(fsck(), "");
    // y8192.bin's inode took 537, leaving 538 alone. With empty.bin gone
    // 532 is alone too: a new inode wants a free zone after it for its data
    // and goes past both, to the first free pair after the last file.
    ASSERT_EQ(vol->remove("/empty.bin"), 0);
    ASSERT_EQ(vol->create("/x", 0x21B6, st), 0);
    EXPECT_EQ(st.inode.zone, 959u);
}

TEST_F(PfsFiles, AFolderGrowsBySectorsAndKeepsEveryName)
{
    blank({k16M});
    formatAndMount(2048);
    const uint64_t free0 = vol->freeZones();
    std::vector<std::string> names;
    // The names grow with i, from 41 to 101 characters, and the longest comes last. A record
    // cannot cross a sector, so once a name misses the space left in a sector no later one fits
    // there either, and the list keeps the order of creation.
    for (int i = 0; i < 60; i++)
        names.push_back(std::string(40 + i, 'a' + i % 26) + std::to_string(i));
    names.push_back(std::string(255, 'z'));
    ASSERT_EQ(vol->mkdir("/d", 0x11FF), 0);
    for (const std::string &n : names)
        ASSERT_EQ(vol->mkdir("/d/" + n, 0x11FF), 0) << n.size();
    remount();
    pfs::Stat st;
    ASSERT_EQ(vol->lookup("/d", st), 0);
    EXPECT_GT(st.size, 2048u);  // past its first zone
    EXPECT_EQ(st.size % 512, 0u);
    std::vector<pfs::DirEntry> list;
    ASSERT_EQ(vol->list("/d", list), 0);
    ASSERT_EQ(list.size(), names.size() + 2);
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_EQ(list[i + 2].name, names[i]);
    // 255 is the most the one-byte name length of a record can hold.
    EXPECT_EQ(vol->mkdir("/d/" + std::string(256, 'z'), 0x11FF), -91);
    EXPECT_EQ(fsck(), "");
    for (const std::string &n : names)
        ASSERT_EQ(vol->rmdir("/d/" + n), 0) << n.size();
    ASSERT_EQ(vol->list("/d", list), 0);
    EXPECT_EQ(list.size(), 2u);
    ASSERT_EQ(vol->rmdir("/d"), 0);
    // The zones of every subfolder and the ones /d itself grew into are all back.
    EXPECT_EQ(vol->freeZones(), free0);
}

TEST_F(PfsFiles, EachOperationRefusesWhatItCannotDo)
{
    blank({k16M});
    formatAndMount();
    pfs::Stat st;
    ASSERT_EQ(vol->mkdir("/dir", 0x11FF), 0);
    ASSERT_EQ(vol->create("/dir/f", 0x21B6, st), 0);
    ASSERT_EQ(vol->mkdir("/dir/sub", 0x11FF), 0);
    // The errors are negative errno numbers as the console counts them. They are written as
    // literals because 90 (not empty) and 91 (name too long) differ from the Linux values 39 and
    // 36.
    struct Case {
        const char *what;
        std::function<int()> op;
        int want;
    } cases[] = {
        {"create over a file", [&] { return vol->create("/dir/f", 0x21B6, st); }, -17},
        {"mkdir over a folder", [&] { return vol->mkdir("/dir", 0x11FF); }, -17},
        {"create below a file", [&] { return vol->create("/dir/f/x", 0x21B6, st); }, -20},
        {"create in no folder", [&] { return vol->create("/none/x", 0x21B6, st); }, -2},
        {"lookup ..", [&] { return vol->lookup("/dir/../dir", st); }, -22},
        {"remove a folder", [&] { return vol->remove("/dir/sub"); }, -21},
        {"remove nothing", [&] { return vol->remove("/dir/g"); }, -2},
        {"rmdir a file", [&] { return vol->rmdir("/dir/f"); }, -20},
        {"rmdir a full folder", [&] { return vol->rmdir("/dir"); }, -90},
        {"rmdir the root", [&] { return vol->rmdir("/"); }, -22},
        {"rename onto a name", [&] { return vol->rename("/dir/f", "/dir/sub"); }, -17},
        {"rename below itself", [&] { return vol->rename("/dir", "/dir/sub/dir"); }, -22},
        {"rename nothing", [&] { return vol->rename("/dir/g", "/h"); }, -2},
        {"a name too long", [&] { return vol->create("/" + std::string(256, 'n'), 0x21B6, st); }, -91},
        {"list a file", [&] {
             std::vector<pfs::DirEntry> l;
             return vol->list("/dir/f", l);
         }, -20},
    };
    // The cases run in order on one volume and share /dir, /dir/f and /dir/sub. A case that went
    // through by mistake could make later ones fail too, so look at the first failure.
    for (const Case &c : cases)
        EXPECT_EQ(c.op(), c.want) << c.what;
    EXPECT_EQ(vol->lookup("dir//./f", st), 0);  // empty and "." parts are skipped
    // On a read-only mount, changes that would otherwise be valid are refused with -30.
    remount(true);
    EXPECT_EQ(vol->create("/g", 0x21B6, st), -30);
    EXPECT_EQ(vol->remove("/dir/f"), -30);
}

TEST_F(PfsFiles, RenameMovesNamesAndFoldersWithTheirParentLink)
{
    blank({k16M, k8M});
    formatAndMount();
    pfs::Stat st, a, b;
    ASSERT_EQ(vol->mkdir("/a", 0x11FF), 0);
    ASSERT_EQ(vol->mkdir("/b", 0x11FF), 0);
    ASSERT_EQ(writeAll("/a/file", pattern(5000, 5)), 5000);
    ASSERT_EQ(vol->mkdir("/a/inner", 0x11FF), 0);
    ASSERT_EQ(vol->rename("/a/file", "/a/File"), 0);  // same folder
    ASSERT_EQ(vol->rename("/a/File", "/b/moved"), 0);
    // Moving a folder takes more than moving its record: its \"..\" has to name the new parent,
    // which the listing of /b/inner checks.
    ASSERT_EQ(vol->rename("/a/inner", "/b/inner"), 0);
    // Taken after the renames, to show that the count kept in memory matches what a new mount
    // finds on the disk.
    const uint64_t free1 = vol->freeZones();
    remount();
    EXPECT_EQ(vol->freeZones(), free1);
    EXPECT_EQ(vol->lookup("/a/file", st), -2);
    EXPECT_EQ(vol->lookup("/a/File", st), -2);
    EXPECT_EQ(readAll("/b/moved"), pattern(5000, 5));
    ASSERT_EQ(vol->lookup("/b", b), 0);
    ASSERT_EQ(vol->lookup("/a", a), 0);
    // This makes the moves above cross from one part to the other, so a record or a parent link
    // that kept only the zone and lost the part would be found out.
    EXPECT_NE(a.inode.part, b.inode.part);  // folders alternate over the parts
    std::vector<pfs::DirEntry> list;
    ASSERT_EQ(vol->list("/b/inner", list), 0);
    EXPECT_EQ(list[1].inode, b.inode);
    ASSERT_EQ(vol->list("/a", list), 0);
    EXPECT_EQ(list.size(), 2u);
    // rmdir works only on an empty folder, so it also shows that the moves left no record behind
    // in /a.
    ASSERT_EQ(vol->rmdir("/a"), 0);
    EXPECT_EQ(fsck(), "");
}

TEST_F(PfsFiles, AFullDiskGivesAShortWriteThenNoSpace)
{
    blank({k8M});
    formatAndMount();
    const uint64_t free0 = vol->freeZones();
    pfs::Stat st;
    ASSERT_EQ(vol->create("/fill", 0x21B6, st), 0);
    // One zone goes to the inode. The file is written in one go into an empty volume, so its
    // extents fit in the inode and all the other zones are room for data.
    const uint64_t room = (free0 - 1) * 8192;
    std::vector<uint8_t> data = pattern(room + 100000, 7);
    // A write that runs out of space reports the bytes it placed; only a write that can place
    // nothing returns -28.
    EXPECT_EQ(vol->write(st.inode, 0, data.data(), (uint32_t)data.size()), (int)room);
    EXPECT_EQ(vol->write(st.inode, room, data.data(), 10), -28);
    EXPECT_EQ(vol->freeZones(), 0u);
    EXPECT_EQ(vol->create("/more", 0x21B6, st), -28);
    EXPECT_EQ(vol->mkdir("/more", 0x11FF), -28);
    remount();
    data.resize(room);
    EXPECT_EQ(readAll("/fill"), data);
    // Space comes back: truncation frees the zones past the new end.
    ASSERT_EQ(vol->lookup("/fill", st), 0);
    ASSERT_EQ(vol->truncate(st.inode, 8192 * 3 + 1), 0);
    // 3 * 8192 + 1 bytes need 4 zones, and the inode is the fifth.
    EXPECT_EQ(vol->freeZones(), free0 - 5);
    // The fourth zone still holds old file data after its first byte, and zones freed a moment ago
    // may be taken again. Both must read as zeros, or the old contents would come back.
    ASSERT_EQ(vol->truncate(st.inode, 8192 * 10), 0);  // grows with zeros
    std::vector<uint8_t> got = readAll("/fill");
    ASSERT_EQ(got.size(), 8192u * 10);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 8192 * 3 + 1, data.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 8192 * 3 + 1, got.end(), [](uint8_t c) { return c == 0; }));
    EXPECT_EQ(fsck(), "");
}

TEST_F(PfsFiles, StatChangesAndTheClosedMarkStay)
{
    blank({k16M});
    formatAndMount();
    pfs::Stat st, want{};
    ASSERT_EQ(vol->create("/f", 0x21B6, st), 0);
    ASSERT_EQ(vol->openForWrite(st.inode), 0);
    ASSERT_EQ(vol->lookup("/f", st), 0);
    // Bit 0x80 is the closed mark: a new file carries it, and opening for writing takes it away.
    EXPECT_EQ(st.attr & 0x80, 0);
    ASSERT_EQ(vol->closeAfterWrite(st.inode), 0);
    want.mode = 0x0124;
    want.attr = 0x8081;
    const uint8_t t[8] = {0, 1, 2, 3, 4, 5, 0xD0, 0x07};
    std::memcpy(want.mtime, t, 8);
    // Only the fields named in the mask are taken from want; its other fields are zero and must
    // not reach the inode.
    ASSERT_EQ(vol->setStat("/f", want, pfs::STAT_MODE | pfs::STAT_ATTR | pfs::STAT_MTIME), 0);
    remount();
    ASSERT_EQ(vol->lookup("/f", st), 0);
    // want.mode has 0 in the top 4 bits, yet the 2 that marks a file stays: 0x0124 becomes 0x2124.
    EXPECT_EQ(st.mode, 0x2124);  // the type stays
    EXPECT_EQ(st.attr, 0x8081);
    EXPECT_EQ(std::memcmp(st.mtime, t, 8), 0);
    // The change time is not in the mask, so it must not pick up the given bytes.
    EXPECT_NE(std::memcmp(st.ctime, t, 8), 0);
}

TEST_F(PfsFiles, AMountAddsSubPartitionsTheFileSystemDoesNotHaveYet)
{
    blank({k16M, k8M});
    std::vector<pfs::PartRange> all = parts;
    // Formatting sees only the main part, which leaves a file system that counts no sub parts on a
    // disk that has one.
    parts.resize(1);
    formatAndMount();
    const uint64_t free1 = vol->freeZones();
    vol.reset();
    parts = all;
    remount(true);  // read-only: the file system stays as it is
    EXPECT_EQ(vol->freeZones(), free1);
    remount();
    // The sub part has 1024 zones of 8192 bytes. Zone 0 and 8 zones of bitmap are reserved, which
    // leaves 1015.
    EXPECT_EQ(vol->freeZones(), free1 + 1024 - 1 - 8);
    std::vector<uint8_t> sb = raw(parts[0].start + 0x2000, 2);
    EXPECT_EQ(*(uint32_t *)(sb.data() + 0x14), 1u);
    // The sector after the superblock carries the same count, so adding a part has to update both.
    EXPECT_EQ(*(uint32_t *)(sb.data() + 512 + 0x14), 1u);
    std::vector<uint8_t> bm = raw(parts[1].start + 16, 2);
    EXPECT_EQ(bm[0], 0xFF);
    EXPECT_EQ(bm[1], 0x01);
    EXPECT_EQ(bm[2], 0x00);
    // The new part is used.
    ASSERT_EQ(vol->mkdir("/d", 0x11FF), 0);
    pfs::Stat st;
    ASSERT_EQ(vol->lookup("/d", st), 0);
    EXPECT_EQ(st.inode.part, 1);
    EXPECT_EQ(fsck(), "");
}

TEST_F(PfsFiles, ALinkMadeElsewhereIsSeenKeptAndRemovedWhole)
{
    blank({k16M});
    formatAndMount();
    const uint64_t free0 = vol->freeZones();
    pfs::Stat st;
    ASSERT_EQ(vol->create("/l", 0x21B6, st), 0);
    // The volume is closed before its inode is changed by hand, so that the next mount has to read
    // the new bytes from the disk.
    vol.reset();
    // A link keeps its target as a string where the extents would be.
    const uint64_t lba = parts[0].start + st.inode.zone * 16;
    std::vector<uint8_t> ino = raw(lba, 2);
    *(uint16_t *)(ino.data() + 0x3B8) = 0x41FF;
    const char target[] = "/some/where/far/away.bin";
    // Slot 0 at 0x28 stays as the inode's own extent; the text starts at slot 1 and includes its
    // final zero byte.
    std::memcpy(ino.data() + 0x30, target, sizeof target);
    *(uint32_t *)ino.data() = pfs::blockSum(ino.data());
    // The sum covers the mode and the target, so it is computed after both are in place and just
    // before the inode is written back.
    poke(lba, ino);
    remount();
    ASSERT_EQ(vol->lookup("/l", st), 0);
    EXPECT_EQ(st.mode, 0x41FF);
    char buf[16];
    EXPECT_EQ(vol->read(st.inode, 0, buf, sizeof buf), -22);
    EXPECT_EQ(vol->write(st.inode, 0, buf, sizeof buf), -22);
    pfs::Stat ch{};
    ch.attr = 0x1234;
    // This rewrites the inode, so the target must survive and the checksum must be right again.
    ASSERT_EQ(vol->setStat("/l", ch, pfs::STAT_ATTR), 0);
    std::vector<uint8_t> now = raw(lba, 2);
    EXPECT_EQ(std::string((char *)now.data() + 0x30), target);
    EXPECT_EQ(pfs::blockSum(now.data()), *(uint32_t *)now.data());
    // The text must not be taken for extents: as slot 1, \"/some/\" would name zone 0x6D6F732F of
    // part 0x2F65. Only the inode's own zone comes back.
    ASSERT_EQ(vol->remove("/l"), 0);
    EXPECT_EQ(vol->freeZones(), free0);
}
