// The "pfs" driver's own rules through the device calls: refusals, open
// flags, listing and status, close marking, free zones and a full partition.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hdd/hdd_sim.h"
#include "pfs_driver_fixture.h"

using namespace pfstest;

// Each refusal with its error, and nothing changed by it.
TEST_F(PfsDriver, RefusalsGiveTheirErrors)
{
    ASSERT_EQ(writeAll("pfs0:/A.TXT", "a"), 1);
    ASSERT_EQ(writeAll("pfs0:/B.TXT", "b"), 1);
    ASSERT_EQ(ioMkdir("pfs0:/DIR", 0777), 0);
    ASSERT_EQ(writeAll("pfs0:/DIR/IN.TXT", "in"), 2);
    // The same partition, read-only, on a second slot. The refusals on pfs1 therefore name entries
    // that do exist, and -30 cannot be mistaken for a missing file.
    ASSERT_EQ(ioMount("pfs1:", "hdd0:GAME", 1), 0);
    const std::string n255(255, 'N'), n256(256, 'N');
    std::string longPath;
    // Each turn adds 101 bytes, so the loop ends after eleven turns at 1111. Every name in it has
    // only 100 bytes, which leaves the length of the whole path as the reason for the refusal.
    while (longPath.size() <= 1024)
        longPath += "/" + std::string(100, 'P');

    // The call is held as a function so that it runs in the loop below, in table order, and not
    // while the table is being built.
    struct Case {
        const char *what;
        std::function<int()> call;
        int want;
    };
    // The wanted values are written as numbers because the host's own errno values can differ: a
    // non-empty folder is -90 here and 39 on Linux. Going above the root gives -2 when opening,
    // but -22 for mkdir, remove and rename.
    const Case cases[] = {
        {"busy slot", [] { return ioMount("pfs0:", "hdd0:GAME", 0); }, -16},
        {"not a pfs partition", [] { return ioMount("pfs2:", "hdd0:__mbr", 0); }, -22},
        {"no such partition", [] { return ioMount("pfs2:", "hdd0:NONE", 0); }, -2},
        {"read-only create", [] { return ioOpen("pfs1:/NEW", FIO_O_WRONLY | FIO_O_CREAT, 0666); }, -30},
        {"read-only write", [] { return ioOpen("pfs1:/A.TXT", FIO_O_RDWR, 0); }, -30},
        {"read-only truncate", [] { return ioOpen("pfs1:/A.TXT", FIO_O_WRONLY | FIO_O_TRUNC, 0); }, -30},
        {"read-only mkdir", [] { return ioMkdir("pfs1:/D2", 0777); }, -30},
        {"read-only remove", [] { return ioRemove("pfs1:/A.TXT"); }, -30},
        {"read-only rmdir", [] { return ioRmdir("pfs1:/DIR"); }, -30},
        {"read-only rename", [] { return ioRename("pfs1:/A.TXT", "pfs1:/C.TXT"); }, -30},
        {"folder opened as a file", [] { return ioOpen("pfs0:/DIR", FIO_O_RDONLY, 0); }, -21},
        {"root opened as a file", [] { return ioOpen("pfs0:/", FIO_O_RDONLY, 0); }, -21},
        {"missing file", [] { return ioOpen("pfs0:/NONE", FIO_O_RDONLY, 0); }, -2},
        {"exclusive create of a taken name",
         [] { return ioOpen("pfs0:/A.TXT", FIO_O_WRONLY | FIO_O_CREAT | FIO_O_EXCL, 0666); }, -17},
        {"rename onto a file", [] { return ioRename("pfs0:/A.TXT", "pfs0:/B.TXT"); }, -17},
        {"rename onto a folder", [] { return ioRename("pfs0:/A.TXT", "pfs0:/DIR"); }, -17},
        {"rename to another slot", [] { return ioRename("pfs0:/A.TXT", "pfs1:/Z.TXT"); }, -18},
        {"mkdir of a taken name", [] { return ioMkdir("pfs0:/DIR", 0777); }, -17},
        {"rmdir of a non-empty folder", [] { return ioRmdir("pfs0:/DIR"); }, -90},
        {"remove of a folder", [] { return ioRemove("pfs0:/DIR"); }, -21},
        {"name of 256 bytes", [&] { return ioOpen(("pfs0:/" + n256).c_str(), FIO_O_WRONLY | FIO_O_CREAT, 0666); },
         -91},
        {"folder name of 256 bytes", [&] { return ioMkdir(("pfs0:/" + n256).c_str(), 0777); }, -91},
        {"path over 1024 bytes", [&] { return ioOpen(("pfs0:" + longPath).c_str(), FIO_O_RDONLY, 0); }, -91},
        {"open above the root", [] { return ioOpen("pfs0:/../A.TXT", FIO_O_RDONLY, 0); }, -2},
        {"open far above the root", [] { return ioOpen("pfs0:/DIR/../../GAME/A.TXT", FIO_O_RDONLY, 0); }, -2},
        {"mkdir above the root", [] { return ioMkdir("pfs0:/../UP", 0777); }, -22},
        {"remove above the root", [] { return ioRemove("pfs0:/../A.TXT"); }, -22},
        {"rename above the root", [] { return ioRename("pfs0:/A.TXT", "pfs0:/../A.TXT"); }, -22},
        {"umount of a free slot", [] { return ioUmount("pfs3:"); }, -22},
    };
    for (const Case &c : cases) {
        int r = c.call();
        // An open that wrongly succeeds returns a descriptor, which is closed so that it does not
        // also make the later unmount fail. The label decides this, so the word "open" in it has a
        // meaning.
        if (r >= 0 && c.want < 0 && std::string(c.what).find("open") != std::string::npos)
            ioClose(r);
        EXPECT_EQ(r, c.want) << c.what;
    }

    // Nothing moved, nothing was made.
    EXPECT_EQ(readAll("pfs0:/A.TXT"), "a");
    EXPECT_EQ(readAll("pfs0:/B.TXT"), "b");
    EXPECT_EQ(readAll("pfs0:/DIR/IN.TXT"), "in");
    std::vector<std::string> names;
    for (const Listed &l : listDir("pfs0:/"))
        names.push_back(l.name);
    // Anything a refused call had made, such as NEW or D2 through pfs1, would show up here, since
    // both slots are on one partition.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "DIR"}));
    // TearDown unmounts only pfs0, so a test that mounts another slot releases it itself.
    EXPECT_EQ(ioUmount("pfs1:"), 0);

    // The limits themselves are fine.
    EXPECT_EQ(writeAll("pfs0:/" + n255, "x"), 1);
    EXPECT_EQ(ioMkdir(("pfs0:/DIR/" + n255).c_str(), 0777), 0);
    // The path enters DIR, stays there for ".", and returns to the root for "..", so it finds the
    // file written two lines above.
    EXPECT_EQ(readAll("pfs0:/DIR/./../" + n255), "x") << "\"..\" inside the partition is followed";
}

// A rename that changes only the case gives a new name: PFS is
// case-sensitive. Open files follow a renamed file.
TEST_F(PfsDriver, RenameKeepsTheFileAndItsHandles)
{
    ASSERT_EQ(writeAll("pfs0:/save.dat", "data"), 4);
    // If names were compared without case, the target would count as taken and give -17.
    ASSERT_EQ(ioRename("pfs0:/save.dat", "pfs0:/SAVE.DAT"), 0);
    EXPECT_EQ(readAll("pfs0:/SAVE.DAT"), "data");
    EXPECT_EQ(readAll("pfs0:/save.dat"), "<-2>");

    ASSERT_EQ(ioMkdir("pfs0:/D", 0777), 0);
    // Opened under the old name and kept open across the move, to show that the handle belongs to
    // the file and not to its path.
    int fd = ioOpen("pfs0:/SAVE.DAT", FIO_O_WRONLY | FIO_O_APPEND, 0);
    ASSERT_GE(fd, 0);
    // The target has no slot in front and is taken from the root of the source's partition, as the
    // next path shows.
    ASSERT_EQ(ioRename("pfs0:/SAVE.DAT", "D/MOVED.DAT"), 0);
    // Another handle makes it longer; the append goes after that.
    ASSERT_EQ(writeAll("pfs0:/D/MOVED.DAT", "DATA+", FIO_O_WRONLY), 5);
    // The file had 4 bytes when fd was opened and has 5 now. Appending at the present end gives
    // "DATA+more", 9 bytes; using the old end would overwrite the "+".
    EXPECT_EQ(ioWrite(fd, "more", 4), 4);
    EXPECT_EQ(ioLseek(fd, 0, 2), 9);
    EXPECT_EQ(ioRemove("pfs0:/D/MOVED.DAT"), -16) << "open for writing";
    EXPECT_EQ(ioClose(fd), 0);
    EXPECT_EQ(readAll("pfs0:/D/MOVED.DAT"), "DATA+more");
    // Allowing this would cut D off from the root and leave it inside itself.
    EXPECT_EQ(ioRename("pfs0:/D", "pfs0:/D/UNDER"), -22) << "a folder cannot move below itself";
}

// The open flags: truncate, append, exclusive create, read and write on one
// handle, and positions past 4 GiB through the 64-bit seek.
TEST_F(PfsDriver, OpenFlagsAndPositions)
{
    ASSERT_EQ(writeAll("pfs0:/F.BIN", "0123456789"), 10);
    // The result is the count of bytes written by this call, 2, and not the new size of 12.
    EXPECT_EQ(writeAll("pfs0:/F.BIN", "ab", FIO_O_WRONLY | FIO_O_APPEND), 2);
    EXPECT_EQ(readAll("pfs0:/F.BIN"), "0123456789ab");
    EXPECT_EQ(writeAll("pfs0:/F.BIN", "xy", FIO_O_WRONLY), 2);
    EXPECT_EQ(readAll("pfs0:/F.BIN"), "xy23456789ab") << "no truncation without the flag";
    EXPECT_EQ(writeAll("pfs0:/F.BIN", "new", FIO_O_WRONLY | FIO_O_TRUNC), 3);
    EXPECT_EQ(readAll("pfs0:/F.BIN"), "new");
    EXPECT_EQ(writeAll("pfs0:/E.BIN", "e", FIO_O_WRONLY | FIO_O_CREAT | FIO_O_EXCL), 1);
    EXPECT_EQ(ioOpen("pfs0:/NONE", FIO_O_WRONLY, 0), -2) << "no create without the flag";

    int fd = ioOpen("pfs0:/F.BIN", FIO_O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // The file holds "new". Writing "E" at 1 moves the position to 2, and seeking back by 2 gives
    // 0. The read then asks for 8 bytes and gets the 3 there are; the zeroed buffer ends the
    // string.
    EXPECT_EQ(ioLseek(fd, 1, 0), 1);
    EXPECT_EQ(ioWrite(fd, "E", 1), 1);
    EXPECT_EQ(ioLseek(fd, -2, 1), 0);
    char buf[8] = {};
    EXPECT_EQ(ioRead(fd, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "nEw");
    EXPECT_EQ(ioRead(fd, buf, sizeof buf), 0) << "at the end";
    EXPECT_EQ(ioLseek(fd, -1, 0), -22);
    EXPECT_EQ(ioLseek(fd, 0, 7), -22);
    // A seek may go far past the end of this 3-byte file; only the position changes.
    EXPECT_EQ(ioLseek64(fd, 5LL << 30, 0), 5LL << 30);
    EXPECT_EQ(ioLseek64(fd, 1, 1), (5LL << 30) + 1);
    // The position is 5368709121, which an int result cannot hold, so even asking for it through
    // the 32-bit call is refused.
    EXPECT_EQ(ioLseek(fd, 0, 1), -27) << "past what a 32-bit position holds";
    EXPECT_EQ(ioLseek64(fd, 0, 0), 0);
    // The largest position the 32-bit call can return; one byte further must fail and leave the
    // handle where it was.
    EXPECT_EQ(ioLseek(fd, 0x7FFFFFFF, 0), 0x7FFFFFFF);
    EXPECT_EQ(ioLseek(fd, 1, 1), -27);
    EXPECT_EQ(ioLseek64(fd, 0, 1), 0x7FFFFFFF) << "a refused seek leaves the position";
    EXPECT_EQ(ioClose(fd), 0);

    fd = ioOpen("pfs0:/F.BIN", FIO_O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioWrite(fd, "z", 1), -9) << "opened for reading";
    ioClose(fd);
    fd = ioOpen("pfs0:/F.BIN", FIO_O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioRead(fd, buf, 1), -9) << "opened for writing";
    ioClose(fd);
}

// Listing: "." and ".." first, then the folder's own order; each entry with
// its stored kind, rwx bits, attributes, size and times.
TEST_F(PfsDriver, ListingAndStatusAsStored)
{
    // The names are made out of alphabetical order, so a listing that sorted them would be
    // noticed.
    ASSERT_EQ(ioMkdir("pfs0:/D", 0777), 0);
    ASSERT_EQ(writeAll("pfs0:/D/ZED.BIN", std::string(10000, 'z')), 10000);
    ASSERT_EQ(ioMkdir("pfs0:/D/SUB", 0777), 0);
    ASSERT_EQ(writeAll("pfs0:/D/ALPHA.TXT", ""), 0);

    std::vector<Listed> l = listDir("pfs0:/D");
    // Stops the test on a wrong count, since the checks below index up to l[4].
    ASSERT_EQ(l.size(), 5u);
    std::vector<std::string> names;
    for (const Listed &e : l)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ZED.BIN", "SUB", "ALPHA.TXT"}));
    // 0x1000 marks a folder and 0x1FF is 0777. The file's 0x21B6 is in the same way 0x2000 with
    // 0x1B6, the 0666 that writeAll passes.
    EXPECT_EQ(l[0].stat.mode, 0x11FFu);
    EXPECT_EQ(l[1].stat.mode, 0x11FFu) << "the root";
    EXPECT_EQ(l[2].stat.mode, 0x21B6u);
    EXPECT_EQ(l[2].stat.size, 10000u);
    EXPECT_EQ(l[2].stat.hisize, 0u);
    EXPECT_EQ(l[2].stat.attr & 0x80, 0x80u) << "closed cleanly";
    EXPECT_EQ(l[3].stat.mode, 0x11FFu);
    EXPECT_EQ(l[4].stat.size, 0u);
    EXPECT_EQ(ioDopen("pfs0:/D/ZED.BIN"), -20);
    EXPECT_EQ(ioDopen("pfs0:/NONE"), -2);

    // Times and attributes go in as given and come back the same.
    iox_stat_t st{};
    // Byte 1 is the second, followed by minute, hour, day and month, then the year with its low
    // byte first: 0xD3, 0x07 is 0x07D3, or 2003. The second value is 2000-05-06 07:08:09,
    // different so that mixed-up time fields would show.
    const uint8_t when[8] = {0, 5, 4, 3, 2, 1, 0xD3, 0x07};  // 2003-01-02 03:04:05
    const uint8_t made[8] = {0, 9, 8, 7, 6, 5, 0xD0, 0x07};
    std::memcpy(st.mtime, when, 8);
    std::memcpy(st.atime, when, 8);
    std::memcpy(st.ctime, made, 8);
    // The mask 0x38 selects the three times. st.mode is still 0 here, so a mode stored against the
    // mask would be seen in the check below.
    ASSERT_EQ(ioChStat("pfs0:/D/ZED.BIN", &st, 0x38), 0);
    iox_stat_t back{};
    ASSERT_EQ(ioGetStat("pfs0:/D/ZED.BIN", &back), 0);
    EXPECT_EQ(std::memcmp(back.mtime, when, 8), 0);
    EXPECT_EQ(std::memcmp(back.atime, when, 8), 0);
    EXPECT_EQ(std::memcmp(back.ctime, made, 8), 0);
    EXPECT_EQ(back.mode, 0x21B6u) << "times alone leave the mode";
    st.mode = 0x0124;  // a bare folder bit must not make the file a folder
    ASSERT_EQ(ioChStat("pfs0:/D/ZED.BIN", &st, 0x01), 0);
    ASSERT_EQ(ioGetStat("pfs0:/D/ZED.BIN", &back), 0);
    // The mask 0x01 selects the mode. Only the rwx bits change, from 0x1B6 to 0x124 (0444), and
    // the kind 0x2000 stays.
    EXPECT_EQ(back.mode, 0x2124u);
    EXPECT_EQ(ioGetStat("pfs0:/D/NONE", &back), -2);
    ASSERT_EQ(ioGetStat("pfs0:/", &back), 0);
    EXPECT_EQ(back.mode & 0xF000, 0x1000u);
}

// A file open for writing is marked so until it is closed, by its own close
// or by "pfs:" close-all.
TEST_F(PfsDriver, CloseMarksTheFileClosed)
{
    // Gives just the 0x80 bit, which is set while no one has the file open for writing. If the
    // status call fails, the zeroed st gives 0 along with the reported failure.
    auto attr = [](const char *path) {
        iox_stat_t st{};
        EXPECT_EQ(ioGetStat(path, &st), 0) << path;
        return st.attr & 0x80;
    };
    int fd = ioOpen("pfs0:/A.BIN", FIO_O_WRONLY | FIO_O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0u) << "being written";
    EXPECT_EQ(ioClose(fd), 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0x80u);

    fd = ioOpen("pfs0:/A.BIN", FIO_O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0x80u) << "reading leaves the mark";
    ioClose(fd);

    fd = ioOpen("pfs0:/A.BIN", FIO_O_WRONLY, 0);
    ASSERT_GE(fd, 0);
    // The open writer blocks the unmount, so the slot is still mounted for the checks after
    // close-all.
    EXPECT_EQ(ioUmount("pfs0:"), -16);
    // Addressed to "pfs:" without a slot number. It ends the file in the driver and sets the
    // closed mark, but the caller's descriptor remains.
    EXPECT_EQ(ioDevctl("pfs:", 0x5003, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(attr("pfs0:/A.BIN"), 0x80u);
    EXPECT_EQ(hdd::pfsOpenFileCount(), 0);
    EXPECT_EQ(ioWrite(fd, "x", 1), -9) << "ended by close-all";
    // Gives back the descriptor itself, which close-all did not do.
    ioClose(fd);
}

// Free zones come from the file system: a file's zones go and come back.
TEST_F(PfsDriver, FreeZonesFollowTheFiles)
{
    EXPECT_EQ(ioDevctl("pfs0:", 0x5001, nullptr, 0, nullptr, 0), 8192);
    int before = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    // A fresh 128 MB partition: 16384 zones less the first 4 MB, the
    // superblock, bitmap, log and root (zones 0 to 531).
    EXPECT_EQ(before, 16384 - 532);
    ASSERT_EQ(writeAll("pfs0:/BIG.BIN", std::string(40 * 8192, 'b')), 40 * 8192);
    int during = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    // The contents fill exactly 40 zones. Up to two more are allowed for what the file needs
    // besides its data, such as its inode.
    EXPECT_LE(during, before - 40);
    EXPECT_GE(during, before - 42);
    ASSERT_EQ(ioRemove("pfs0:/BIG.BIN"), 0);
    // The zones beyond the data must come back too, so the count has to match exactly.
    EXPECT_EQ(ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0), before);
    // An unknown command on a mounted slot gives -22, while a known one on an empty slot gives
    // -19.
    EXPECT_EQ(ioDevctl("pfs0:", 0x5099, nullptr, 0, nullptr, 0), -22);
    EXPECT_EQ(ioDevctl("pfs2:", 0x5002, nullptr, 0, nullptr, 0), -19) << "nothing mounted";
}

// Two slots on one partition see one file system: what one writes the
// other reads, and its free count agrees.
TEST_F(PfsDriver, SlotsOfOnePartitionShareItsFileSystem)
{
    ASSERT_EQ(ioMount("pfs1:", "hdd0:GAME", 1), 0);
    ASSERT_EQ(ioMount("pfs2:", "hdd0:GAME", 0), 0);
    // 20000 bytes take three zones, so the other slots must see more than the first zone of the
    // file.
    ASSERT_EQ(writeAll("pfs2:/W.BIN", std::string(20000, 'w')), 20000);
    EXPECT_EQ(readAll("pfs1:/W.BIN"), std::string(20000, 'w'));
    EXPECT_EQ(readAll("pfs0:/W.BIN"), std::string(20000, 'w'));
    int zones = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ioDevctl("pfs1:", 0x5002, nullptr, 0, nullptr, 0), zones);
    EXPECT_EQ(ioDevctl("pfs2:", 0x5002, nullptr, 0, nullptr, 0), zones);
    EXPECT_EQ(ioOpen("pfs1:/W.BIN", FIO_O_WRONLY, 0), -30) << "the read-only slot stays so";
    EXPECT_EQ(ioUmount("pfs2:"), 0);
    EXPECT_EQ(ioUmount("pfs1:"), 0);
    // Unmounting the other two slots, including the one that wrote the file, must leave this one
    // working.
    EXPECT_EQ(readAll("pfs0:/W.BIN"), std::string(20000, 'w'));
}

// A full partition: the write that does not fit gives the bytes that did,
// the next one -28, and room made again is used.
TEST_F(PfsDriver, FullPartitionGivesAShortWriteThenNoSpace)
{
    const int zone = 8192;
    // Taken before KEEP.TXT is written, so the bounds on total below have to allow for that file's
    // zones as well.
    int left = ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    ASSERT_EQ(writeAll("pfs0:/KEEP.TXT", "kept"), 4);
    std::vector<char> chunk(8 << 20, 'f');
    int fd = ioOpen("pfs0:/FILL.BIN", FIO_O_WRONLY | FIO_O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    long long total = 0;
    int n = 0;
    // A chunk is 1024 zones. With about 15850 free, fifteen writes succeed whole and the sixteenth
    // fits only in part, which ends the loop with its shorter count in n.
    while ((n = ioWrite(fd, chunk.data(), (int)chunk.size())) == (int)chunk.size())
        total += n;
    ASSERT_GT(n, 0) << "the last write fits in part";
    total += n;
    // Even one byte is refused, so the short write must have filled its last zone to the end.
    EXPECT_EQ(ioWrite(fd, chunk.data(), 1), -28);
    EXPECT_EQ(ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(ioLseek64(fd, 0, 1), total) << "the position counts what was written";
    EXPECT_EQ(ioClose(fd), 0);
    // Its inode, the file's data and the small file's took every zone.
    EXPECT_LE(total, (long long)(left - 3) * zone);
    // The upper bound takes off three zones: an inode for each of the two files and the small
    // file's data. The lower bound leaves room for the further zones a file this large may need to
    // keep track of its data.
    EXPECT_GT(total, (long long)(left - 12) * zone);
    EXPECT_EQ(readAll("pfs0:/KEEP.TXT"), "kept");
    iox_stat_t st{};
    ASSERT_EQ(ioGetStat("pfs0:/FILL.BIN", &st), 0);
    // The size is stored in two 32-bit halves, joined here before the comparison.
    EXPECT_EQ(((long long)st.hisize << 32) | st.size, total);
    EXPECT_EQ(ioMkdir("pfs0:/NOROOM", 0777), -28);

    // Truncation alone frees the zones: the file stays, and writing nothing returns 0.
    ASSERT_EQ(writeAll("pfs0:/FILL.BIN", "", FIO_O_WRONLY | FIO_O_TRUNC), 0);
    EXPECT_EQ(ioMkdir("pfs0:/ROOM", 0777), 0);
    // 100000 bytes need 13 zones, none of which were free before the truncation.
    EXPECT_EQ(writeAll("pfs0:/ROOM/A.BIN", std::string(100000, 'a')), 100000);
}
