// The power going between any two disk writes of an operation: the next
// mount finds the file system whole, as it was before or as the operation
// left it, with its zones counted right.
#include <functional>

#include "pfs_fixture.h"

namespace {

struct State {
    uint64_t freeZones = 0;
    std::function<bool(PfsConsole &, pfs::Volume &)> holds;
};

bool exists(pfs::Volume &v, const char *path)
{
    pfs::Stat st;
    return v.lookup(path, st) == 0;
}

}  // namespace

class PfsCrash : public PfsConsole {
protected:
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
        vol.reset();
        base = save();
    }
    int pendingLog() const
    {
        std::vector<uint8_t> sb = raw(parts[0].start + 0x2000, 1);
        uint32_t logZone;
        std::memcpy(&logZone, sb.data() + 0x18, 4);
        std::vector<uint8_t> h = raw(parts[0].start + (uint64_t)logZone * 16, 2);
        return h[4] | h[5] << 8;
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
        std::function<int()> run;
        std::function<bool()> before, after;
    };
    const Op ops[] = {
        {"create",
         [this] {
             pfs::Stat st;
             return vol->create("/dir/new", 0x21B6, st);
         },
         [this] { return !exists(*vol, "/dir/new"); }, [this] { return exists(*vol, "/dir/new"); }},
        {"mkdir", [this] { return vol->mkdir("/dir/sub", 0x11FF); },
         [this] { return !exists(*vol, "/dir/sub"); },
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
         [this] { return !exists(*vol, "/keep"); }},
        {"rmdir", [this] { return vol->rmdir("/empty"); },
         [this] { return exists(*vol, "/empty"); }, [this] { return !exists(*vol, "/empty"); }},
        {"rename into another folder", [this] { return vol->rename("/dir/x", "/moved"); },
         [this] { return exists(*vol, "/dir/x") && !exists(*vol, "/moved"); },
         [this] { return !exists(*vol, "/dir/x") && exists(*vol, "/moved"); }},
        {"rename a folder", [this] { return vol->rename("/dir", "/empty/dir"); },
         [this] { return exists(*vol, "/dir/x"); },
         [this] {
             std::vector<pfs::DirEntry> l;
             pfs::Stat e;
             return exists(*vol, "/empty/dir/x") && vol->lookup("/empty", e) == 0 &&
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
        for (int k = 0;; k++) {
            SCOPED_TRACE(k);
            restore(base);
            remount();
            pfs::setWriteBudget(k);
            int r = op.run();
            writes = pfs::writesDone();
            bool done = r >= 0;
            if (!done) {
                pfs::Stat st;
                EXPECT_EQ(vol->lookup("/", st), -5);  // a volume that lost a write stops
            }
            vol.reset();
            pfs::setWriteBudget(-1);
            remount();
            bool isNew = vol->freeZones() == free1 && op.after();
            bool isOld = vol->freeZones() == free0 && op.before();
            EXPECT_TRUE(isNew || isOld) << "free " << vol->freeZones() << " old " << free0 << " new " << free1;
            if (done) {
                EXPECT_TRUE(isNew);
            }
            vol.reset();
            EXPECT_EQ(pendingLog(), 0);  // the mount left a clean journal behind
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
    auto before = digest();
    remount(true);
    EXPECT_TRUE(exists(*vol, "/pending"));
    const uint64_t free1 = vol->freeZones();
    vol.reset();
    EXPECT_TRUE(digest() == before);
    remount();
    EXPECT_TRUE(exists(*vol, "/pending"));
    EXPECT_EQ(vol->freeZones(), free1);
    EXPECT_FALSE(digest() == before);
    vol.reset();
    auto replayed = digest();
    remount();
    vol.reset();
    EXPECT_TRUE(digest() == replayed);  // a clean mount writes nothing
}
