// Random paths and random sequences of device calls on a mounted partition:
// the driver never crashes, and what it leaves is a file system that
// mounts again, reads whole, and gives back every zone once emptied.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/device_table.h"
#include "core/run_state.h"
#include "ee/fileXio_rpc.h"
#include "hdd/hdd_sim.h"
#include "hdd_fixture.h"

using namespace sim;

namespace {

// Builds random names and paths from a few fixed ones, so that separate calls often meet on the
// same entry, mixed with lengths near the limits and raw bytes.
class PfsDriverFuzz : public HddConsole {
protected:
    // A fixed seed lets a failing step be run again. Each test has its own fixture object and so
    // starts from the same state; one draw added or removed changes every choice after it.
    std::mt19937 rng{20261230};

    std::string name()
    {
        // "A" stands twice and is drawn twice as often. An empty name leaves a doubled or trailing
        // slash in the path. The draw below counts on exactly ten entries.
        static const char *const names[] = {"A", "B", "c", "D.BIN", ".", "..", "", "A", "\xff\x01", "a b"};
        switch (rng() % 12) {
        // Gives 250 to 259 bytes; a name of 255 is accepted and one of 256 is refused.
        case 0:
            return std::string(250 + rng() % 10, 'L');  // both sides of 255
        case 1: {
            std::string s(1 + rng() % 6, ' ');
            // Values run from 1 to 255: a zero byte would cut the path short at c_str(). A slash
            // can come up and splits the name in two.
            for (char &c : s)
                c = (char)(1 + rng() % 255);
            return s;
        }
        default:
            return names[rng() % 10];
        }
    }
    std::string path(const char *slot = "pfs0:")
    {
        std::string p = slot;
        if (rng() % 8 == 0)
            p += std::string(1000 + rng() % 60, '/');  // around the 1024 limit
        for (int n = 1 + rng() % 4; n > 0; n--)
            p += (rng() % 5 ? "/" : "//") + name();
        return p;
    }
};

}  // namespace

TEST_F(PfsDriverFuzz, RandomCallsLeaveASoundFileSystem)
{
    startHddDrivers();
    makeDisk(4096);
    makePartition("GAME");
    ASSERT_EQ(ioMount("pfs0:", "hdd0:GAME", 0), 0);
    // The free zone count of the empty partition, which the last check must find again.
    int fresh = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    ASSERT_GT(fresh, 0);

    std::vector<int> fds, dirs;
    // More than eight zones of 8192 bytes (65536), so a single read or write can span several
    // zones.
    std::vector<char> buf(70000);
    // Refusals are an ordinary outcome of random calls, so results are not checked inside the
    // loop; the state left behind is checked after it.
    for (int step = 0; step < 3000; step++) {
        SCOPED_TRACE(step);
        // Opening and writing have two of the fourteen cases each, which keeps files open and
        // growing for the other calls to work on.
        switch (rng() % 14) {
        case 0:
        case 1: {
            const int flags[] = {FIO_O_RDONLY,
                                 FIO_O_WRONLY | FIO_O_CREAT,
                                 FIO_O_RDWR | FIO_O_CREAT | FIO_O_TRUNC,
                                 FIO_O_WRONLY | FIO_O_APPEND,
                                 FIO_O_WRONLY | FIO_O_CREAT | FIO_O_EXCL,
                                 (int)rng()};
            // One choice in six uses wholly random flag bits, and the mode is random every time.
            int fd = ioOpen(path().c_str(), flags[rng() % 6], (int)rng());
            if (fd >= 0)
                fds.push_back(fd);
            break;
        }
        case 2:
        case 3:
            if (!fds.empty())
                ioWrite(fds[rng() % fds.size()], buf.data(), (int)(rng() % buf.size()));
            break;
        case 4:
            if (!fds.empty())
                ioRead(fds[rng() % fds.size()], buf.data(), (int)(rng() % buf.size()));
            break;
        case 5:
            // Offsets run from -1000 to 298999 and the origin from 0 to 3, so negative targets,
            // positions past the end and an unknown origin all occur.
            if (!fds.empty())
                ioLseek64(fds[rng() % fds.size()], (long long)(rng() % 300000) - 1000, (int)(rng() % 4));
            break;
        case 6:
            if (!fds.empty()) {
                size_t i = rng() % fds.size();
                ioClose(fds[i]);
                // The descriptor leaves the list with its close, so later steps do not pick a
                // number that is no longer held.
                fds.erase(fds.begin() + (long)i);
            }
            break;
        case 7:
            ioMkdir(path().c_str(), (int)rng());
            break;
        case 8:
            ioRmdir(path().c_str());
            break;
        case 9:
            ioRemove(path().c_str());
            break;
        case 10:
            // One target in four is a bare name without a slot, a form that rename also takes.
            ioRename(path().c_str(), rng() % 4 ? path().c_str() : name().c_str());
            break;
        case 11: {
            int fd = ioDopen(path().c_str());
            iox_dirent_t e;
            if (fd >= 0) {
                while (ioDread(fd, &e) > 0) {
                }
                ioDclose(fd);
            }
            break;
        }
        case 12: {
            iox_stat_t st;
            // Every byte of the status is random, so the mode, attributes and times handed to
            // ioChStat can hold values no normal caller would give.
            for (size_t i = 0; i < sizeof st; i++)
                reinterpret_cast<uint8_t *>(&st)[i] = (uint8_t)rng();
            if (rng() % 2)
                ioChStat(path().c_str(), &st, rng() % 64);
            else
                ioGetStat(path().c_str(), &st);
            break;
        }
        default:
            // Close-all comes about once in 280 steps. The descriptors stay in fds on purpose:
            // later steps then use handles whose files the driver has already ended.
            if (rng() % 20 == 0)
                ioDevctl("pfs:", 0x5003, nullptr, 0, nullptr, 0);
            break;
        }
    }
    // Every descriptor must be given back before the unmount, which is refused with -16 while a
    // file is open. Those ended by close-all are closed here too, so the results are ignored.
    for (int fd : fds)
        ioClose(fd);
    EXPECT_EQ(hdd::pfsOpenFileCount(), 0);
    ASSERT_EQ(ioUmount("pfs0:"), 0);

    // Mounts again; every file reads to its size; emptied, every zone is free.
    ASSERT_EQ(ioMount("pfs0:", "hdd0:GAME", 0), 0);
    std::map<std::string, std::string> files = hddfiles::tree("GAME");
    for (auto &[rel, bytes] : files) {
        // Names that end in a slash are not files with contents to measure, so they are passed
        // over.
        if (rel.back() != '/') {
            EXPECT_EQ((int64_t)bytes.size(), hddfiles::size("GAME/" + rel)) << rel;
        }
    }
    for (const std::string &top : hddfiles::list("GAME"))
        EXPECT_EQ(hddfiles::removeAll("GAME/" + top), 0) << top;
    EXPECT_TRUE(hddfiles::list("GAME").empty());
    // Equality is the point: a zone lost by any of the random calls would leave the count below
    // fresh.
    EXPECT_EQ(ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0), fresh);
    ioUmount("pfs0:");
}

// Carried mounts from random text: only lines that name a slot and a PFS
// partition of the disk mount, and a slot is never taken twice.
TEST_F(PfsDriverFuzz, RandomCarriedMountsMountOnlyWhatIsThere)
{
    startHddDrivers();
    makeDisk(4096);
    makePartition("GAME");
    // This partition exists but has another type, so its name must be refused for a different
    // reason than "NONE".
    makePartition("PP.HDL", 128, hdd::kTypeHdl);
    static const char *const names[] = {"GAME", "PP.HDL", "NONE", "__net", "../GAME", "GAME,pw", ""};
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        std::string text;
        for (int n = rng() % 6; n > 0; n--) {
            // About a third of the pieces are up to eleven random bytes; the others are near the
            // valid form slot, flag, name, as in "2:1:GAME".
            if (rng() % 3 == 0) {
                for (int k = rng() % 12; k > 0; k--)
                    text += (char)(rng() % 256);
            } else {
                // Slots go from 0 to 5 and flags from 0 to 2, so some lines name a slot beyond the
                // four looked at below or a flag other than 0 and 1.
                text += (char)('0' + rng() % 6);
                text += rng() % 8 ? ":" : ";";
                text += (char)('0' + rng() % 3);
                text += ":";
                text += names[rng() % 7];
            }
            // One piece in eight has no line end and runs into the next, which spoils an otherwise
            // valid line.
            text += rng() % 8 ? "\n" : "";
        }
        sim::loadCarriedStates({{"pfs_mounts", text}});
        for (int slot = 0; slot < 4; slot++) {
            std::string p = hdd::pfsSlotPartition(slot);
            EXPECT_TRUE(p.empty() || p == "GAME" || p == "__net") << slot << ": " << p;
            std::string mp = "pfs" + std::to_string(slot) + ":";
            // A slot that reports a partition must also unmount, and doing so leaves all four
            // slots free for the next round.
            if (!p.empty()) {
                EXPECT_EQ(ioUmount(mp.c_str()), 0);
            }
        }
    }
    sim::loadCarriedStates({{"pfs_mounts", "2:1:GAME\n2:0:__net\n"}});
    // Starts false, so a true value below can only come from the flag 1 of the first line.
    bool readOnly = false;
    EXPECT_EQ(hdd::pfsSlotPartition(2, &readOnly), "GAME") << "the first line for a slot wins";
    EXPECT_TRUE(readOnly);
}
