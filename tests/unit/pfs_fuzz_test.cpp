// Random damage to the metadata sectors of a written PFS volume: mounting
// and walking every folder and file ends (with an error or not) and never
// crashes, hangs or reads outside the parts. Meant for the sanitizer build.
#include <algorithm>
#include <random>
#include <set>

#include "pfs_fixture.h"

namespace {

// Builds one volume with small zones, notes where its metadata lies, and then damages a few of
// those blocks again and again, mounting and walking the result each time. SetUp() fills meta and
// inodes from the intact volume, through collect() and raw reads; the test picks its targets from
// meta and uses inodes to know which blocks carry a checksum. Each round first puts the image
// back, so damage does not add up. What counts is that every call returns, so most results are
// ignored.
constexpr uint32_t kZone = 2048, kSpz = kZone / 512;


}  // namespace

class PfsFuzz : public PfsConsole {
protected:
    std::set<uint64_t> meta;  // first sectors of metadata blocks
    // The inodes are kept apart as well, because the test may repair the checksum of these blocks.
    std::set<uint64_t> inodes;

    void SetUp() override
    {
        PfsConsole::SetUp();
        blank({0x8000, 0x4000});
        formatAndMount(kZone);
        ASSERT_EQ(writeAll("/f1", pattern(9000, 1)), 9000);
        ASSERT_EQ(vol->mkdir("/d", 0x11FF), 0);
        ASSERT_EQ(vol->mkdir("/d/e", 0x11FF), 0);
        // The names get longer by 5 characters each time, which spreads the records of /d/e over
        // many sectors. The first file is empty.
        for (int i = 0; i < 30; i++)
            ASSERT_EQ(writeAll("/d/e/file" + std::to_string(i) + std::string(i * 5, 'x'), pattern(i * 700, i)), i * 700);
        pfs::Stat a, b;
        ASSERT_EQ(vol->create("/d/seg", 0x21B6, a), 0);
        ASSERT_EQ(vol->create("/d/seg2", 0x21B6, b), 0);
        std::vector<uint8_t> z = pattern(kZone, 3);
        // Written in turn so that extents cannot merge: 150 of them are more than the 113 an inode
        // can take beside its own, so each file gets a continuation block.
        for (uint32_t i = 0; i < 150; i++) {
            ASSERT_EQ(vol->write(a.inode, (uint64_t)i * kZone, z.data(), kZone), (int)kZone);
            ASSERT_EQ(vol->write(b.inode, (uint64_t)i * kZone, z.data(), kZone), (int)kZone);
        }
        collect("/");
        // Closed first, so that the raw reads below see the finished image.
        vol.reset();
        uint64_t m = parts[0].start;
        std::vector<uint8_t> sb = raw(m + 0x2000, 1);
        meta.insert(m + 0x2000);
        // The run of zones that the superblock names at 0x18 is a target too, by its first block.
        meta.insert(m + (uint64_t)u32(sb, 0x18) * kSpz);
        for (size_t p = 0; p < parts.size(); p++)
            meta.insert(parts[p].start + (p == 0 ? 0x2000 + kSpz : kSpz));
        // Inodes, their continuation blocks and the folders' record zones.
        for (uint64_t lba : inodes) {
            meta.insert(lba);
            std::vector<uint8_t> ino = raw(lba, 2);
            for (uint32_t next = u32(ino, 0x10), guard = 0; next != 0 && guard < 8; guard++) {
                uint64_t at = parts[ino[0x14]].start + (uint64_t)next * kSpz;
                meta.insert(at);
                next = u32(raw(at, 2), 0x10);
            }
            if ((ino[0x3B9] & 0xF0) == 0x10) {
                // Slot 0 is the inode's own zone, which is in meta already.
                for (uint32_t i = 1; i < u32(ino, 0x3E4) && i < 114; i++) {
                    uint32_t zone = u32(ino, 0x28 + 8 * i);
                    uint16_t part = ino[0x28 + 8 * i + 4], count = ino[0x28 + 8 * i + 6];
                    // Steps by two sectors because the test damages blocks of 1024 bytes.
                    for (uint32_t s = 0; s < count * kSpz; s += 2)
                        meta.insert(parts[part].start + (uint64_t)zone * kSpz + s);
                }
            }
        }
    }
    void collect(const std::string &path)
    {
        pfs::Stat st;
        ASSERT_EQ(vol->lookup(path, st), 0);
        inodes.insert(parts[st.inode.part].start + (uint64_t)st.inode.zone * kSpz);
        if ((st.mode & 0xF000) != 0x1000)
            return;
        std::vector<pfs::DirEntry> list;
        ASSERT_EQ(vol->list(path, list), 0);
        // The first two entries are \".\" and \"..\"; following them would never end.
        for (size_t i = 2; i < list.size(); i++)
            collect((path == "/" ? "" : path) + "/" + list[i].name);
    }
    // Every folder and file, as deep as the folders go; counts what it saw.
    size_t walk(const std::string &path, int depth)
    {
        // Damaged records can make a folder contain itself, so the depth is limited, as are the
        // entries followed and the bytes read below. A damaged size could otherwise ask for a read
        // of enormous length.
        if (depth > 64)
            return 0;
        pfs::Stat st;
        if (vol->lookup(path, st) != 0)
            return 0;
        size_t seen = 1;
        if ((st.mode & 0xF000) == 0x1000) {
            std::vector<pfs::DirEntry> list;
            if (vol->list(path, list) != 0)
                return seen;
            for (size_t i = 2; i < list.size() && i < 400; i++)
                seen += walk((path == "/" ? "" : path) + "/" + list[i].name, depth + 1);
        } else {
            std::vector<uint8_t> buf(65536);
            for (uint64_t at = 0; at < st.size && at < (4u << 20); at += buf.size()) {
                if (vol->read(st.inode, at, buf.data(), (uint32_t)buf.size()) <= 0)
                    break;
            }
        }
        return seen;
    }
};

TEST_F(PfsFuzz, RandomMetadataDamageNeverCrashesAMountOrAWalk)
{
    const std::string base = save();
    std::vector<uint64_t> targets(meta.begin(), meta.end());
    // The seed is fixed and the targets come from a sorted set, so a failing round comes up again
    // on the next run.
    std::mt19937 rng(20261230);
    size_t mounted = 0, whole = 0;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> poked;
    bool wrote = false;
    for (int iter = 0; iter < 400; iter++) {
        // A read-only mount changes nothing: putting back the damaged blocks
        // is enough then.
        if (wrote) {
            restore(base);
        } else {
            for (auto &[lba, bytes] : poked)
                poke(lba, bytes);
        }
        poked.clear();
        // One round in eight mounts for writing, 50 of the 400. They are fewer because restore()
        // has to compare the whole image.
        bool ro = iter % 8 != 0;
        // Set before the mount, since even a writable mount that fails may have changed the disk.
        wrote = !ro;
        int blocks = 1 + (int)(rng() % 3);
        for (int b = 0; b < blocks; b++) {
            uint64_t lba = targets[rng() % targets.size()];
            std::vector<uint8_t> blk = raw(lba, 2);
            // Added at the front so that the blocks go back in reverse order. If one block is
            // picked twice, its second copy is already damaged, and the first copy has to be
            // written last.
            poked.insert(poked.begin(), {lba, blk});
            int flips = 1 + (int)(rng() % 6);
            for (int f = 0; f < flips; f++) {
                size_t off = rng() % blk.size();
                // About a third of the hits flip a single bit, which gives values close to valid
                // ones; the others put in a random byte.
                blk[off] = rng() % 3 == 0 ? (uint8_t)(blk[off] ^ (1u << (rng() % 8))) : (uint8_t)rng();
            }
            // Half of the time the checksum is made right again, so that the
            // checks behind it see the damage.
            bool descriptor = inodes.count(lba) || u32(blk, 4) == 0x53454749;
            if (rng() % 2 && descriptor) {
                uint32_t sum = pfs::blockSum(blk.data());
                std::memcpy(blk.data(), &sum, 4);
            }
            poke(lba, blk);
        }
        if (pfs::Volume::mount(parts, ro, vol) != 0)
            continue;
        mounted++;
        // The intact tree has 36 entries: the root, /f1, /d, /d/e with its 30 files, and the two
        // segment files. More than 30 means the damage cost little of it.
        whole += walk("/", 0) > 30;
        if (!ro) {
            pfs::Stat st;
            // The results do not matter here, as any of these calls may meet damage. The start of
            // the saved image only serves as 30000 bytes to write.
            if (vol->create("/d/e/new", 0x21B6, st) == 0)
                vol->write(st.inode, 0, base.data(), 30000);
            vol->mkdir("/d/new", 0x11FF);
            vol->remove("/f1");
            vol->rename("/d/seg", "/seg");
            vol->truncate(st.inode, 10);
            vol.reset();
            // A second, read-only mount walks what the writes made of the damaged volume.
            if (pfs::Volume::mount(parts, true, vol) == 0)
                walk("/", 0);
            // Outside the parts, and in their partition headers' sectors,
            // nothing was written.
            auto zero = [](const std::vector<uint8_t> &b) {
                return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
            };
            // Checks everything up to the superblock at 0x2000, the first two sectors of the sub
            // part, and the 1 MiB that blank() leaves after the last part.
            EXPECT_TRUE(zero(raw(0, parts[0].start + 0x2000)));
            EXPECT_TRUE(zero(raw(parts[1].start, 2)));
            EXPECT_TRUE(zero(raw(parts[1].start + parts[1].length, 2048)));
        }
        vol.reset();
    }
    // These two keep the test from passing for nothing, which it would if nearly every round
    // failed at the mount or lost the whole tree.
    EXPECT_GT(mounted, 100u);  // the damage reaches past the superblock
    EXPECT_GT(whole, 10u);
}
