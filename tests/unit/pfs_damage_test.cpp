// A damaged PFS volume: each kind of broken superblock, journal, inode,
// extent list and folder record makes the mount or the operation fail with
// -5, and not one byte of the disk changes.
#include <functional>

#include "pfs_fixture.h"

namespace {

// Zone numbers on the disk count from the part's start, so each is multiplied by kSpz to get
// sectors: zone 10 is 40 sectors in.
constexpr uint32_t kZone = 2048, kSpz = kZone / 512;

void setU32(std::vector<uint8_t> &b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }
void setU16(std::vector<uint8_t> &b, size_t off, uint16_t v) { std::memcpy(b.data() + off, &v, 2); }
// The block's sum is kept in its own first word, so this has to run after the last change to the
// rest.
void fixSum(std::vector<uint8_t> &b) { setU32(b, 0, pfs::blockSum(b.data())); }
void fixLogSum(std::vector<uint8_t> &b)
{
    pfs::LogHeader h;
    std::memcpy(&h, b.data(), sizeof h);
    setU16(b, 6, pfs::logSum(h));
}

}  // namespace

// A volume with a file in the root, one in a folder, and one whose extents
// fill two continuation blocks.
class PfsDamage : public PfsConsole {
protected:
    std::string base;
    pfs::Stat f1, f2, seg, dir, root;

    void SetUp() override
    {
        PfsConsole::SetUp();
        blank({0x8000});
        formatAndMount(kZone);
        ASSERT_EQ(writeAll("/f1", pattern(5000, 1)), 5000);
        ASSERT_EQ(vol->mkdir("/dir", 0x11FF), 0);
        ASSERT_EQ(writeAll("/dir/f2", pattern(3000, 2)), 3000);
        ASSERT_EQ(vol->create("/seg", 0x21B6, seg), 0);
        ASSERT_EQ(vol->create("/other", 0x21B6, f2), 0);
        std::vector<uint8_t> z = pattern(kZone, 3);
        // The two files take zones in turn, so neither gets a long run and /seg ends up with an
        // extent for about every zone. An inode holds 114 entries and a continuation block 123:
        // 260 is more than 114 + 123 = 237, so a second block is needed.
        for (uint32_t i = 0; i < 260; i++) {
            ASSERT_EQ(vol->write(seg.inode, (uint64_t)i * kZone, z.data(), kZone), (int)kZone);
            ASSERT_EQ(vol->write(f2.inode, (uint64_t)i * kZone, z.data(), kZone), (int)kZone);
        }
        // Until here f2 stood for /other, which only served to split up /seg. The lookup makes it
        // /dir/f2 and takes the others as they are after the writes.
        for (auto [p, st] : {std::pair{"/f1", &f1}, {"/dir/f2", &f2}, {"/seg", &seg}, {"/dir", &dir}, {"/", &root}})
            ASSERT_EQ(vol->lookup(p, *st), 0);
        // The volume is closed first, so that the saved image is the disk as an unmount leaves it.
        vol.reset();
        base = save();
    }
    uint64_t inodeLba(const pfs::Stat &st) const { return parts[0].start + (uint64_t)st.inode.zone * kSpz; }
    // Extent entries are 8 bytes from 0x28, with the zone first and the part at +4. The second
    // one, at 0x30, is where the folder's data starts.
    uint64_t rootDirLba() const { return parts[0].start + (uint64_t)u32(raw(inodeLba(root), 2), 0x28 + 8) * kSpz; }
    // Changes the 1 KiB at lba, then (for inodes) puts the checksum right so
    // that the rule behind it is what is tested.
    void edit(uint64_t lba, const std::function<void(std::vector<uint8_t> &)> &fn, bool sum) const
    {
        std::vector<uint8_t> b = raw(lba, 2);
        fn(b);
        // Superblock, journal and folder sectors keep something else in their first word, so a sum
        // written there would be damage of its own. Cases about a wrong checksum pass false too.
        if (sum)
            fixSum(b);
        poke(lba, b);
    }
};

TEST_F(PfsDamage, EachBrokenStructureFailsWithEioAndLeavesTheDiskAsItWas)
{
    const uint64_t sb = parts[0].start + 0x2000;
    const uint64_t log = parts[0].start + (uint64_t)u32(raw(sb, 1), 0x18) * kSpz;
    // The word at 0x10 of an inode is the zone of its first continuation block.
    const uint64_t segi1 = parts[0].start + (uint64_t)u32(raw(inodeLba(seg), 2), 0x10) * kSpz;
    struct Case {
        const char *what;
        std::function<void()> damage;
        std::function<int()> op;  // empty: the mount itself fails
    };
    auto lookup = [this](const char *p) {
        // The path is captured by value and vol is read when the call runs, since the volume is
        // mounted only later, in the loop.
        return [this, p] {
            pfs::Stat st;
            return vol->lookup(p, st);
        };
    };
    // A root record: ".", "..", then f1 at 24, dir, seg, other.
    auto record = [this](std::function<void(std::vector<uint8_t> &)> fn) {
        return [this, fn] { edit(rootDirLba(), fn, false); };
    };
    // Several values sit just past a limit. A journal entry covers two sectors, so one at 0x7FFF
    // ends a sector beyond a part of 0x8000. /seg can hold 114 + 2 * 123 = 360 entries, and 361
    // are claimed. /f1 has 5000 bytes in 3 zones, 6144 bytes, and its size becomes 6145.
    const Case cases[] = {
        {"superblock magic", [&] { edit(sb, [](auto &b) { b[0] ^= 1; }, false); }, {}},
        {"version 4", [&] { edit(sb, [](auto &b) { setU32(b, 4, 4); }, false); }, {}},
        {"zone size 3000", [&] { edit(sb, [](auto &b) { setU32(b, 0x10, 3000); }, false); }, {}},
        {"more subs than the partition", [&] { edit(sb, [](auto &b) { setU32(b, 0x14, 1); }, false); }, {}},
        {"log outside the part", [&] { edit(sb, [](auto &b) { setU32(b, 0x18, 0x7FFFFF); }, false); }, {}},
        {"journal entry over the partition header",
         [&] { edit(log, [](auto &b) { setU16(b, 4, 1); setU32(b, 8, 0); setU16(b, 14, 2); fixLogSum(b); }, false); },
         {}},
        {"journal entry past its part",
         [&] { edit(log, [](auto &b) { setU16(b, 4, 1); setU32(b, 8, 0x7FFF); setU16(b, 14, 2); fixLogSum(b); }, false); },
         {}},
        {"journal entry in a part not there",
         [&] { edit(log, [](auto &b) { setU16(b, 4, 1); setU32(b, 8, 0x3000); setU16(b, 12, 1); setU16(b, 14, 2); fixLogSum(b); }, false); },
         {}},
        {"journal copy outside the log",
         [&] { edit(log, [](auto &b) { setU16(b, 4, 2); setU32(b, 8, 0x3000); setU16(b, 14, 2);
                                       // The first entry is a good one and only the second is bad.
                                       // All entries must be checked before any is copied, or the
                                       // first copy could already have changed the disk.
                                       setU32(b, 16, 0x3002); setU16(b, 22, 400); fixLogSum(b); }, false); },
         {}},
        {"root inode checksum", [&] { edit(inodeLba(root), [](auto &b) { b[0x3D8] ^= 0x40; }, false); }, {}},
        {"file inode checksum", [&] { edit(inodeLba(f2), [](auto &b) { b[0x3C1] ^= 1; }, false); }, lookup("/dir/f2")},
        {"file inode magic", [&] { edit(inodeLba(f1), [](auto &b) { b[4] = 'X'; }, true); }, lookup("/f1")},
        {"extent past its part", [&] { edit(inodeLba(f1), [](auto &b) { setU32(b, 0x30, 0x7FFFF0); }, true); }, lookup("/f1")},
        {"extent in a part not there", [&] { edit(inodeLba(f1), [](auto &b) { setU16(b, 0x34, 1); }, true); },
         [&] { return vol->write(f1.inode, 0, "x", 1); }},
        {"more entries than the blocks hold",
         [&] { edit(inodeLba(seg), [](auto &b) { setU32(b, 0x3E4, 114 + 2 * 123 + 1); }, true); }, lookup("/seg")},
        {"no entries", [&] { edit(inodeLba(f1), [](auto &b) { setU32(b, 0x3E4, 0); }, true); }, lookup("/f1")},
        {"size past the zones", [&] { edit(inodeLba(f1), [](auto &b) { setU32(b, 0x3D8, 3 * kZone + 1); }, true); },
         [&] { return vol->truncate(f1.inode, 0); }},
        {"continuation chain loop",
         [&] { edit(segi1, [&](auto &b) { std::memcpy(b.data() + 0x10, b.data() + 0x28, 8); }, true); }, lookup("/seg")},
        {"continuation block checksum", [&] { edit(segi1, [](auto &b) { b[0x100] ^= 1; }, false); },
         [&] { return vol->remove("/seg"); }},
        {"record length 0", record([](auto &b) { setU16(b, 24 + 6, 0x2000); }), [&] {
             pfs::Stat st;
             return vol->create("/new", 0x21B6, st);
         }},
        {"record across the sector", record([](auto &b) { setU16(b, 24 + 6, 0x2000 | 500); }), lookup("/dir")},
        // The bytes after an odd length make a record up to the sector's end.
        {"record length not a multiple of 4", record([](auto &b) {
             setU16(b, 24 + 6, 0x2000 | 14);
             std::memset(b.data() + 38, 0, 8);
             // 24 + 14 = 38 and 38 + 474 = 512, so the records still fill the sector exactly and
             // only the alignment is wrong.
             setU16(b, 38 + 6, 512 - 38);
         }), lookup("/dir")},
        {"record shorter than its name", record([](auto &b) {
             // The record of "f1" is 12 bytes: 8 of header and 2 of name, rounded up to 4. A name
             // of 5 needs 13. The letters overwrite the padding, so a NUL there cannot be the
             // reason for the failure.
             b[24 + 5] = 5;  // "f1ab" and a byte of the next record
             b[24 + 10] = 'a';
             b[24 + 11] = 'b';
         }), lookup("/dir")},
        {"name with a slash", record([](auto &b) { b[24 + 8] = '/'; }), [&] { return vol->mkdir("/new", 0x11FF); }},
        {"name with a NUL", record([](auto &b) { b[24 + 9] = 0; }), lookup("/dir")},
        {"folder size not whole sectors", [&] { edit(inodeLba(dir), [](auto &b) { setU32(b, 0x3D8, 700); }, true); },
         lookup("/dir/f2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restore(base);
        c.damage();
        // Taken after the damage, so the comparison below sees only what the mount and the
        // operation write.
        auto before = digest();
        int r = pfs::Volume::mount(parts, false, vol);
        if (!c.op) {
            EXPECT_EQ(r, -5);
        } else {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(c.op(), -5);
            // Closing the volume before the digest also catches anything written on the way out.
            vol.reset();
        }
        EXPECT_TRUE(digest() == before);
    }
}

// A wrong checksum is not an error here, unlike a good checksum over an impossible entry: the
// journal is dropped and the mount goes on.
TEST_F(PfsDamage, AJournalWithAnUnreadableHeaderIsRewrittenClean)
{
    const uint64_t log = parts[0].start + (uint64_t)u32(raw(parts[0].start + 0x2000, 1), 0x18) * kSpz;
    edit(log, [](auto &b) { setU16(b, 4, 3); setU32(b, 8, 0x3000); b[100] = 1; }, false);  // checksum wrong
    remount();
    // An empty journal is the magic and zeros: no entries, and a sum over zeros is zero.
    std::vector<uint8_t> clean(1024, 0);
    std::memcpy(clean.data(), "LSFP", 4);
    EXPECT_EQ(raw(log, 2), clean);
    EXPECT_EQ(readAll("/f1"), pattern(5000, 1));
}
