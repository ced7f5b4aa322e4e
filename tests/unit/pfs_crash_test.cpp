// The power going between any two disk writes of an operation: the next
// mount finds the file system whole, as it was before or as the operation
// left it, with its zones counted right.
#include <functional>

#include "pfs_fixture.h"

// Builds one small known file system per test, unmounts it and keeps its image, so that each cut
// can start again from the same disk. A test restores that image, mounts it, sets a write budget,
// runs one operation and unmounts. It then lifts the budget, mounts again and compares what it
// finds with the old and the new state. The helpers answer through the mounted volume, except
// pendingLog, which reads the raw disk and needs no mount.
class PfsCrash : public PfsConsole {
protected:
    // The disk image taken after the volume was closed, so restoring it gives a disk that no mount
    // is still using.
    std::string base;
    std::vector<uint8_t> keep = pattern(3 * 8192 + 10, 1), more = pattern(40000, 2);

    void SetUp() override
    {
        PfsConsole::SetUp();
        blank({0x4000});
        formatAndMount();
        ASSERT_EQ(writeAll("/keep", keep), (int64_t)keep.size());
        ASSERT_EQ(vol->mkdir("/dir", 0x11FF), 0);
        ASSERT_EQ(vol->mkdir("/empty", 0x11FF), 0);
        ASSERT_EQ(writeAll("/dir/x", pattern(100, 3)), 100);
        // The volume is closed before the image is saved, so the image holds everything the set-up
        // wrote.
        vol.reset();
        base = save();
    }
    // Gives the number of entries waiting in the journal header, zero when it is clean. The count
    // is 16 bits, low byte first: bytes 5 and 0 give 5.
    int pendingLog() const
    {
        std::vector<uint8_t> sb = raw(parts[0].start + 0x2000, 1);
        uint32_t logZone;
        std::memcpy(&logZone, sb.data() + 0x18, 4);
        // The log's zone number becomes sectors at 16 per zone, which is right for 8 KiB zones of
        // 512-byte sectors. With 2 KiB zones the factor would have to be 4, so this helper does
        // not fit such a volume.
        std::vector<uint8_t> h = raw(parts[0].start + (uint64_t)logZone * 16, 2);
        return h[4] | h[5] << 8;
    }
    int look(const std::string &path)
    {
        pfs::Stat st;
        return vol->lookup(path, st);
    }
    // Every name below the folder leads to an inode that reads.
    bool whole(const std::string &path)
    {
        std::vector<pfs::DirEntry> list;
        if (vol->list(path, list) != 0)
            return false;
        // The first two entries are the folder itself and its parent; following them would recurse
        // without end.
        for (size_t i = 2; i < list.size(); i++) {
            // The name is appended directly, so the path passed in must end with a slash, as "/"
            // and the recursive call's p + "/" do.
            std::string p = path + list[i].name;
            if (look(p) != 0 || (list[i].type == 1 && !whole(p + "/")))
                return false;
        }
        return true;
    }
    pfs::InodeRef keepRef()
    {
        pfs::Stat st;
        EXPECT_EQ(vol->lookup("/keep", st), 0);
        return st.inode;
    }
    bool keepIs(const std::vector<uint8_t> &want)
    {
        pfs::Stat st;
        // The size is compared first, so a file that is too long fails even when its leading bytes
        // match.
        if (vol->lookup("/keep", st) != 0 || st.size != want.size())
            return false;
        std::vector<uint8_t> got(want.size());
        return vol->read(st.inode, 0, got.data(), (uint32_t)got.size()) == (int)got.size() && got == want;
    }
};

TEST_F(PfsCrash, EveryCutLeavesTheOldOrTheNewFileSystem)
{
    std::vector<uint8_t> grown = keep;
    grown.insert(grown.end(), more.begin(), more.end());
    std::vector<uint8_t> cut(keep.begin(), keep.begin() + 100);
    struct Op {
        const char *what;
        // A negative result means the operation failed; zero or a byte count means it succeeded,
        // since write returns the number of bytes.
        std::function<int()> run;
        // Both are asked after the remount, so they judge what reached the disk and not what the
        // cut volume held in memory.
        std::function<bool()> before, after;
    };
    const Op ops[] = {
        {"create",
         [this] {
             pfs::Stat st;
             return vol->create("/dir/new", 0x21B6, st);
         },
         [this] { return look("/dir/new") == -2; }, [this] { return look("/dir/new") == 0; }},
        {"mkdir", [this] { return vol->mkdir("/dir/sub", 0x11FF); },
         [this] { return look("/dir/sub") == -2; },
         [this] {
             std::vector<pfs::DirEntry> l;
             return vol->list("/dir/sub", l) == 0 && l.size() == 2;
         }},
        {"append",
         [&] { return vol->write(keepRef(), keep.size(), more.data(), (uint32_t)more.size()); },
         [this] { return keepIs(keep); }, [&] { return keepIs(grown); }},
        {"truncate", [this] { return vol->truncate(keepRef(), 100); },
         [this] { return keepIs(keep); }, [&] { return keepIs(cut); }},
        {"remove", [this] { return vol->remove("/keep"); }, [this] { return keepIs(keep); },
         [this] { return look("/keep") == -2; }},
        {"rmdir", [this] { return vol->rmdir("/empty"); },
         [this] { return look("/empty") == 0; }, [this] { return look("/empty") == -2; }},
        {"rename into another folder", [this] { return vol->rename("/dir/x", "/moved"); },
         [this] { return look("/dir/x") == 0 && look("/moved") == -2; },
         [this] { return look("/dir/x") == -2 && look("/moved") == 0; }},
        {"rename a folder", [this] { return vol->rename("/dir", "/empty/dir"); },
         [this] { return look("/dir/x") == 0; },
         [this] {
             std::vector<pfs::DirEntry> l;
             pfs::Stat e;
             // Entry 1 is the parent link. Moving a folder must rewrite it to the inode of
             // "/empty", otherwise the moved folder would still point at the root.
             return look("/empty/dir/x") == 0 && vol->lookup("/empty", e) == 0 &&
                    vol->list("/empty/dir", l) == 0 && l[1].inode == e.inode;
         }},
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.what);
        // The counts of both states from a run that is not cut.
        restore(base);
        remount();
        const uint64_t free0 = vol->freeZones();
        ASSERT_GE(op.run(), 0);
        const uint64_t free1 = vol->freeZones();
        vol.reset();
        EXPECT_EQ(pendingLog(), 0);  // an operation ends with a clean journal
        int writes = 0;
        // k is the number of disk writes let through. It grows by one until the operation
        // succeeds, so every cut point from none written to all written is tried.
        for (int k = 0;; k++) {
            SCOPED_TRACE(k);
            restore(base);
            remount();
            // Set only after the mount, so that the budget is spent by the operation alone.
            pfs::setWriteBudget(k);
            int r = op.run();
            writes = pfs::writesDone();
            bool done = r >= 0;
            if (!done) {
                pfs::Stat st;
                EXPECT_EQ(vol->lookup("/", st), -5);  // a volume that lost a write stops
            }
            // The volume is closed while the budget still holds, so closing it cannot complete a
            // write the cut was meant to lose. The budget is lifted before the remount because
            // replaying the journal has to write.
            vol.reset();
            pfs::setWriteBudget(-1);
            remount();
            // The free count and the contents must belong to the same state: new contents with the
            // old count, where the two counts differ, match neither.
            bool isNew = vol->freeZones() == free1 && op.after();
            bool isOld = vol->freeZones() == free0 && op.before();
            EXPECT_TRUE(isNew || isOld) << "free " << vol->freeZones() << " old " << free0 << " new " << free1;
            if (done) {
                // Once success was reported the old state is no longer acceptable, even after a
                // remount.
                EXPECT_TRUE(isNew);
            }
            EXPECT_EQ(fsck(), "");
            vol.reset();
            EXPECT_EQ(pendingLog(), 0);  // the mount left a clean journal behind
            // The limit ends the loop for an operation that keeps failing however many writes it
            // gets.
            if (done || k > 200)
                break;
        }
        EXPECT_GT(writes, 3);  // the journal's writes at the least
    }
}

TEST_F(PfsCrash, APendingJournalIsLaidOverAReadOnlyMountAndReplayedByAWritableOne)
{
    remount();
    // Cut after the log copies and the header: the blocks are only in the log.
    pfs::setWriteBudget(2);
    pfs::Stat st;
    EXPECT_LT(vol->create("/pending", 0x21B6, st), 0);
    vol.reset();
    pfs::setWriteBudget(-1);
    // The header as another driver replays it: N entries of (sector in the
    // part, part, offset in the log) over copies from sector 2 on, and a sum
    // of the words after the first two.
    std::vector<uint8_t> sb = raw(parts[0].start + 0x2000, 1);
    uint32_t logZone;
    std::memcpy(&logZone, sb.data() + 0x18, 4);
    const uint64_t logLba = parts[0].start + (uint64_t)logZone * 16;
    std::vector<uint8_t> h = raw(logLba, 2);
    EXPECT_EQ(std::string((char *)h.data(), 4), "LSFP");
    const int n = h[4] | h[5] << 8;
    EXPECT_EQ(n, 5);  // the new inode, its attribute area, the folder's record and inode, the bitmap
    uint32_t sum = 0;
    // The sum starts at byte 8, past the magic, the count and the sum itself, and runs to the end
    // of the two header sectors. Only its low 16 bits are stored: 0x12345 would be kept as 0x2345.
    for (size_t i = 8; i < 1024; i += 4)
        sum += *(uint32_t *)(h.data() + i);
    EXPECT_EQ(h[6] | h[7] << 8, sum & 0xFFFF);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> copies;
    for (int i = 0; i < n; i++) {
        // Entries are 8 bytes long: entry 1 has its target at byte 16, its part at 20 and its log
        // offset at 22.
        uint32_t target = *(uint32_t *)(h.data() + 8 + 8 * i);
        uint16_t part = *(uint16_t *)(h.data() + 12 + 8 * i), off = *(uint16_t *)(h.data() + 14 + 8 * i);
        EXPECT_EQ(part, 0);
        // The header fills sectors 0 and 1 of the log and each copy takes two, so the copies lie
        // at 2, 4, 6, 8 and 10.
        EXPECT_EQ(off, 2 + 2 * i);
        EXPECT_GE(target, 0x2000u);
        EXPECT_LE(target + 2, parts[0].length);
        copies.push_back({target, raw(logLba + off, 2)});
    }
    // Taken while the journal is still pending, to show that the read-only mount finds the new
    // file without writing and that the writable one does change the disk.
    auto before = digest();
    remount(true);
    EXPECT_TRUE(look("/pending") == 0);
    const uint64_t free1 = vol->freeZones();
    vol.reset();
    EXPECT_TRUE(digest() == before);
    remount();
    EXPECT_TRUE(look("/pending") == 0);
    // Laying the log over the disk and replaying it must give the same bitmap, hence the same
    // count.
    EXPECT_EQ(vol->freeZones(), free1);
    EXPECT_FALSE(digest() == before);
    vol.reset();
    // The copies were read before the replay, which is free to clear the log; each must now stand
    // at its target sector.
    for (auto &[target, bytes] : copies)
        EXPECT_EQ(raw(parts[0].start + target, 2), bytes) << target;
    EXPECT_EQ(raw(logLba, 2)[4], 0);
    auto replayed = digest();
    remount();
    vol.reset();
    EXPECT_TRUE(digest() == replayed);  // a clean mount writes nothing
}

TEST_F(PfsCrash, AChangeLargerThanTheLogGoesInRoundsThatEachMount)
{
    // A log of one 2 KiB zone: room for one block per round.
    blank({0x4000});
    ASSERT_EQ(pfs::format(parts, 2048), 0);
    std::vector<uint8_t> sb = raw(parts[0].start + 0x2000, 1);
    // The 16-bit log length in the superblock is set to one zone. Its 2048 bytes hold the
    // 1024-byte header and one 1024-byte copy. This is done before the mount, which then works
    // with the short log.
    sb[0x18 + 6] = 1;
    sb[0x18 + 7] = 0;
    poke(parts[0].start + 0x2000, sb);
    remount();
    ASSERT_EQ(writeAll("/keep", keep), (int64_t)keep.size());
    ASSERT_EQ(vol->mkdir("/dir", 0x11FF), 0);
    vol.reset();
    base = save();
    std::vector<uint8_t> grown = keep;
    grown.insert(grown.end(), more.begin(), more.end());
    struct Op {
        const char *what;
        std::function<int()> run;
        std::function<bool()> before, after;
    };
    const Op ops[] = {
        {"create", [this] {
             pfs::Stat st;
             return vol->create("/dir/new", 0x21B6, st);
         },
         [this] { return look("/dir/new") == -2; }, [this] { return look("/dir/new") == 0; }},
        {"mkdir", [this] { return vol->mkdir("/dir/sub", 0x11FF); }, [this] { return look("/dir/sub") == -2; },
         [this] { return look("/dir/sub/.") == 0; }},
        {"append", [this] { return vol->write(keepRef(), keep.size(), more.data(), (uint32_t)more.size()); },
         [this] { return keepIs(keep); }, [&] { return keepIs(grown); }},
        {"remove", [this] { return vol->remove("/keep"); }, [this] { return keepIs(keep); },
         [this] { return look("/keep") == -2; }},
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.what);
        restore(base);
        remount();
        const uint64_t free0 = vol->freeZones();
        ASSERT_GE(op.run(), 0);
        const uint64_t free1 = vol->freeZones();
        // The uncut run is mounted afresh, so the new state is read from disk.
        remount();
        EXPECT_TRUE(op.after());
        // Unlike the full sweep above, this stops after 40 cut points even if the operation has
        // not yet succeeded.
        for (int k = 0; k < 40; k++) {
            SCOPED_TRACE(k);
            restore(base);
            remount();
            pfs::setWriteBudget(k);
            bool done = op.run() >= 0;
            vol.reset();
            pfs::setWriteBudget(-1);
            remount();
            // Between rounds a zone may be marked used that nothing owns yet
            // (or any more); never the other way round.
            EXPECT_TRUE(op.before() || op.after());
            // An operation in several rounds may stop partway, so the count need only lie between
            // the old and the new one, whichever is larger: remove raises it, append lowers it.
            EXPECT_LE(vol->freeZones(), std::max(free0, free1));
            EXPECT_GE(vol->freeZones(), std::min(free0, free1));
            EXPECT_TRUE(whole("/"));
            if (done)
                break;
        }
    }
}

TEST_F(PfsCrash, AFormatCutShortLeavesNoFileSystemRatherThanAMixedOne)
{
    // With k at 0 the format writes nothing and the old volume must still mount; the loop ends at
    // the first k that lets the format finish.
    for (int k = 0;; k++) {
        SCOPED_TRACE(k);
        restore(base);
        pfs::setWriteBudget(k);
        int r = pfs::format(parts, 8192);
        pfs::setWriteBudget(-1);
        int m = pfs::Volume::mount(parts, false, vol);
        if (r == 0) {
            ASSERT_EQ(m, 0);
            EXPECT_EQ(look("/keep"), -2);
            break;
        }
        // Nothing written yet, or no file system at all.
        EXPECT_TRUE(m == -22 || (m == 0 && keepIs(keep))) << m;
        vol.reset();
        // Fails the test if the format still has not finished with 20 writes allowed, instead of
        // looping for ever.
        ASSERT_LT(k, 20);
    }
}
