// The simulated disc drive: the tray, the disc's files through "cdrom0:" and
// "cdfs:", and raw sector reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "cdvd/cdvd.h"
#include "core/console.h"
#include "ee/fileXio_rpc.h"
#include "ee/libcdvd.h"
#include "sim_console_fixture.h"

namespace fs = std::filesystem;

namespace {

// Builds real ISO images from a staging folder and checks what the drive calls and the file
// devices make of them. A test puts files under staging, calls makeDisc to pack them and restart
// the console, and then reads through file paths or by sector. The disc type comes from a small
// text file beside the image, so it can be chosen freely and doesn't depend on the contents.
class SimDisc : public ConsoleFolder {
protected:
    // An image of the staging folder, as disc.iso or at rel.
    void makeDisc(const std::string &type, const std::string &rel = "disc.iso")
    {
        fs::create_directories(at("staging"));
        fs::create_directories(at(rel).parent_path());
        std::string cmd = "xorriso -as mkisofs -quiet -o '" + at(rel).string() + "' '" +
                          at("staging").string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        fs::path t = at(rel);
        // The type file takes the image's name: disc.iso gets disc.type.
        t.replace_extension(".type");
        put(fs::relative(t, dir).string(), type + "\n");
        // The restart comes last, when image and type file are both complete, so the drive starts
        // with the new disc.
        sim::resetConsole();
    }
    std::string readAll(const char *path)
    {
        int fd = fileXioOpen(path, EE_O_RDONLY);
        // An error becomes text such as "<-2>", so a failed open can't be mistaken for an empty
        // file.
        if (fd < 0)
            return "<" + std::to_string(fd) + ">";
        std::string out;
        // Smaller than a 2048-byte sector and no divisor of it, so the 5000-byte file takes 17
        // reads, some of them across sector borders.
        char buf[300];
        int n;
        while ((n = fileXioRead(fd, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        fileXioClose(fd);
        return out;
    }
};

TEST_F(SimDisc, DiscFilesReadThroughBothDevices)
{
    std::string big(5000, 'x');
    put("staging/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.02;1\r\n");
    put("staging/DATA/BIG.BIN", big);
    makeDisc("0x14");
    EXPECT_EQ(sceCdGetDiskType(), SCECdPS2DVD);
    EXPECT_EQ(readAll("cdrom0:\\SYSTEM.CNF;1"), "BOOT2 = cdrom0:\\SLUS_200.02;1\r\n");
    // Names on the disc are found in any case: data\big.bin is DATA/BIG.BIN.
    EXPECT_EQ(readAll("cdrom0:\\data\\big.bin;1"), big);
    EXPECT_EQ(readAll("cdrom0:\\NONE.BIN;1"), "<-2>");
    // "cdfs:" is there only once its driver was started.
    EXPECT_LT(fileXioDopen("cdfs:/"), 0);
    ASSERT_EQ(sim::startBuiltinModule("cdfs", 0, "", "image"), 0);
    int fd = fileXioDopen("cdfs:/");
    ASSERT_GE(fd, 0);
    std::map<std::string, iox_stat_t> seen;
    iox_dirent_t e;
    while (fileXioDread(fd, &e) > 0)
        seen[e.name] = e.stat;
    fileXioDclose(fd);
    // Just the two real entries: no "." or "..", and the names come without their ";1".
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["DATA"].mode & FIO_S_IFMT, (u32)FIO_S_IFDIR);
    EXPECT_EQ(seen["SYSTEM.CNF"].mode & FIO_S_IFMT, (u32)FIO_S_IFREG);
    EXPECT_EQ(seen["SYSTEM.CNF"].size, 31u);
    EXPECT_EQ(readAll("cdfs:/DATA/BIG.BIN"), big);
    // The disc is read-only.
    EXPECT_LT(fileXioOpen("cdfs:/NEW.TXT", EE_O_WRONLY | EE_O_CREAT), 0);
}

TEST_F(SimDisc, RawSectorsAndTheEsrMark)
{
    put("staging/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    makeDisc("0xFE");
    {
        // Opening for both reading and writing keeps the image; writing alone would empty it. The
        // block closes the stream, so the mark is on disk before the reset.
        std::fstream f(at("disc.iso"), std::ios::in | std::ios::out | std::ios::binary);
        // ISO 9660 leaves sectors 0 to 15 unused, so a mark in sector 14 harms no file.
        f.seekp(14 * 2048 + 25);
        f.write("+NSR", 4);
    }
    sim::resetConsole();
    sceCdRMode mode = {5, 1, 0, 0};
    unsigned char user[2048];
    ASSERT_EQ(sceCdRead(16, 1, user, &mode), 1);
    EXPECT_EQ(sceCdGetError(), 0);
    EXPECT_EQ(std::memcmp(user + 1, "CD001", 5), 0);  // the volume descriptor
    unsigned char raw[CD_DVDV_SECTOR_SIZE];
    ASSERT_EQ(sceCdReadDVDV(14, 1, raw, &mode), 1);
    EXPECT_EQ(sceCdGetError(), 0);
    // A raw sector has 12 header bytes before its data, so byte 25 of the sector is found at 25 +
    // 12 = 37.
    EXPECT_EQ(std::memcmp(raw + 37, "+NSR", 4), 0);
    // Past the end of the image: started, then failed.
    ASSERT_EQ(sceCdReadDVDV(100000, 1, raw, &mode), 1);
    // The return value tells only that the read was started; its outcome is in sceCdGetError,
    // which callers have to ask as well.
    EXPECT_NE(sceCdGetError(), 0);
}

TEST_F(SimDisc, EmptyTrayAndDiscChanges)
{
    sim::resetConsole();
    EXPECT_EQ(sceCdGetDiskType(), SCECdNODISC);
    EXPECT_EQ(sceCdDiskReady(0), 6);
    unsigned char raw[CD_DVDV_SECTOR_SIZE];
    sceCdRMode mode = {5, 1, 0, 0};
    // With no disc the read isn't even started, unlike one past the end of a disc.
    EXPECT_EQ(sceCdReadDVDV(14, 1, raw, &mode), 0);
    EXPECT_LT(fileXioOpen("cdrom0:\\SYSTEM.CNF;1", EE_O_RDONLY), 0);

    put("staging/SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n");
    makeDisc("0x10", "other/PS1.ISO");
    // The image isn't named disc.iso, so the restart left the tray empty and the disc has to be
    // inserted by hand.
    sim::cdvdInsertDisc(at("other/PS1.ISO").string());
    EXPECT_EQ(sceCdGetDiskType(), SCECdPSCD);
    EXPECT_EQ(sceCdDiskReady(0), 2);
    EXPECT_EQ(readAll("cdrom0:\\SYSTEM.CNF;1"), "BOOT = cdrom:\\SLUS_000.01;1\r\n");
    sim::cdvdInsertDisc("");
    EXPECT_EQ(sceCdGetDiskType(), SCECdNODISC);
}

TEST_F(SimDisc, TruncatedImageFailsItsReadsWithoutCrashing)
{
    put("staging/SYSTEM.CNF", std::string(3000, 'B'));
    makeDisc("0x12");
    // Keeps sectors 0 to 16: the volume descriptor in 16 survives, but the folders and file data
    // after it are gone.
    fs::resize_file(at("disc.iso"), 17 * 2048);
    sim::resetConsole();
    EXPECT_EQ(sceCdGetDiskType(), SCECdPS2CD);  // the disc is there, unreadable
    std::string got = readAll("cdrom0:\\SYSTEM.CNF;1");
    EXPECT_NE(got, std::string(3000, 'B'));
    unsigned char user[2048];
    sceCdRMode mode = {5, 1, 0, 0};
    ASSERT_EQ(sceCdRead(20, 1, user, &mode), 1);
    EXPECT_NE(sceCdGetError(), 0);
}

}  // namespace
