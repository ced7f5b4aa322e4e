// Host-folder devices through fileXio: confinement, open flags, listings,
// status and the devices a console folder has or lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "core/device_table.h"
#include "core/host_fs.h"
#include "ee/fileXio_rpc.h"
#include "ee/stream.h"
#include "sim_console_fixture.h"

namespace fs = std::filesystem;

namespace {

// Exercises the devices that map to host folders through the file calls a console program makes,
// and compares the results with the host's own view of the same folder. The two helpers below read
// a whole file and list a folder, turning an error into text such as "<-2>" so that it can be
// compared like any other result. Most tests set up files on the host side first, act through a
// device path, and then check both the returned code and what is on disk. The last test checks
// date conversion without a console.
std::string readAll(const char *path)
{
    int fd = fileXioOpen(path, EE_O_RDONLY);
    if (fd < 0) return "<" + std::to_string(fd) + ">";
    std::string out;
    char buf[256];
    int n;
    while ((n = fileXioRead(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    fileXioClose(fd);
    return out;
}

// Names stay in the order the device gives them, so the tests check the order too. A failed open
// gives one entry with the code, which differs from the empty list of an empty folder.
std::vector<std::string> listNames(const char *path)
{
    std::vector<std::string> names;
    int fd = fileXioDopen(path);
    if (fd < 0) return {"<" + std::to_string(fd) + ">"};
    iox_dirent_t e;
    while (fileXioDread(fd, &e) > 0) names.emplace_back(e.name);
    fileXioDclose(fd);
    return names;
}

}  // namespace

// A console whose host folder holds links pointing out of it and a secret
// beside it: no path given to the device reaches the secret.
class HostConfinement : public ConsoleFolder {
protected:
    // Four links are laid: one to the folder above, one to the secret by full path, one by
    // relative path (from host/sub two levels up) and one to a harmless file inside. The last
    // shows that links are refused as such, not by where they lead.
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        put("secret.txt", "SECRET");
        put("host/in.txt", "inside");
        mkdirs("host/sub");
        fs::create_directory_symlink(dir, at("host/out"));
        fs::create_symlink(at("secret.txt"), at("host/sub/link"));
        fs::create_symlink("../../secret.txt", at("host/sub/rellink"));
        fs::create_symlink("in.txt", at("host/inlink"));
    }
};

TEST_F(HostConfinement, NoPathReachesOutside)
{
    // Besides plain "..", the list has backslashes, doubled slashes and "." in between, which must
    // be treated like the simple form. "host:/out/host/in.txt" leaves through a link and comes
    // back to a file inside, and is refused all the same.
    const char *paths[] = {
        "host:../secret.txt",        "host:/../secret.txt",        "host:sub/../../secret.txt",
        "host:/sub/./../../secret.txt", "host:..\\secret.txt",      "host://..//secret.txt",
        "host:out/secret.txt",       "host:/out/host/in.txt",      "host:sub/link",
        "host:sub/rellink",          "host:inlink",                "host:out",
    };
    for (const char *p : paths) {
        SCOPED_TRACE(p);
        // Opening to read and to write, status, listing and setting times are each tried: each
        // call has to refuse the path for itself.
        EXPECT_LT(fileXioOpen(p, EE_O_RDONLY), 0);
        EXPECT_LT(fileXioOpen(p, EE_O_RDWR), 0);
        iox_stat_t st;
        EXPECT_LT(fileXioGetStat(p, &st), 0);
        EXPECT_LT(fileXioDopen(p), 0);
        iox_stat_t times{};
        EXPECT_LT(fileXioChStat(p, &times, 0x38), 0);
    }
    // An absolute path stays inside: it names host/etc/passwd, which is absent.
    EXPECT_EQ(fileXioOpen("host:/etc/passwd", EE_O_RDONLY), -2);
    EXPECT_EQ(sim::openFileCount(), 0);
}

TEST_F(HostConfinement, NothingIsChangedOutside)
{
    EXPECT_LT(fileXioOpen("host:out/new.txt", EE_O_WRONLY | EE_O_CREAT), 0);
    EXPECT_LT(fileXioOpen("host:../new.txt", EE_O_WRONLY | EE_O_CREAT), 0);
    // Truncating through the link would empty the secret; its contents are compared below.
    EXPECT_LT(fileXioOpen("host:sub/link", EE_O_WRONLY | EE_O_TRUNC), 0);
    EXPECT_LT(fileXioMkdir("host:out/newdir"), 0);
    EXPECT_LT(fileXioMkdir("host:../newdir"), 0);
    EXPECT_LT(fileXioRemove("host:out/secret.txt"), 0);
    EXPECT_LT(fileXioRemove("host:../secret.txt"), 0);
    EXPECT_LT(fileXioRmdir("host:out/host/sub"), 0);
    // A rename has two paths, and either can lead out: these three try the new one through a link,
    // the old one through a link, and the new one through "..".
    EXPECT_LT(fileXioRename("host:in.txt", "host:out/moved.txt"), 0);
    EXPECT_LT(fileXioRename("host:out/secret.txt", "host:stolen.txt"), 0);
    EXPECT_LT(fileXioRename("host:in.txt", "host:../moved.txt"), 0);
    EXPECT_FALSE(fs::exists(at("new.txt")));
    EXPECT_FALSE(fs::exists(at("newdir")));
    EXPECT_FALSE(fs::exists(at("moved.txt")));
    EXPECT_FALSE(fs::exists(at("host/stolen.txt")));
    EXPECT_EQ(get("secret.txt"), "SECRET");
    // The folder named through the link in the rmdir above was empty but for links and really
    // exists, so its survival shows that the call did nothing.
    EXPECT_TRUE(fs::exists(at("host/sub")));
    EXPECT_EQ(get("host/in.txt"), "inside");
}

TEST_F(HostConfinement, LinksAreLeftOutOfListings)
{
    EXPECT_EQ(listNames("host:/"), (std::vector<std::string>{"in.txt", "sub"}));
    // The folder holds two links and nothing else, so it looks empty.
    EXPECT_EQ(listNames("host:sub"), std::vector<std::string>{});
    EXPECT_EQ(readAll("host:/in.txt"), "inside");
}

// The console's C library flags, as the system passes them, reach the host
// translated: 0x601 creates and truncates, 0x201 creates and keeps the rest.
TEST_F(ConsoleFolder, OpenFlagsAreTranslated)
{
    struct Case {
        int flags;
        bool existing;
        int expectOpen;  // 0: opens
        std::string expect;
    } cases[] = {
        {0x601, true, 0, "XY"},           // write, create, truncate
        {0x601, false, 0, "XY"},
        {0x201, true, 0, "XYcdef"},       // write, create, no truncation
        {0x201, false, 0, "XY"},
        {0x001, false, -2, ""},           // write only: no create
        {0x209, true, 0, "abcdefXY"},     // append
        {0xA01, true, -17, "abcdef"},     // exclusive create of an existing file
        {0x002, true, 0, "XYcdef"},       // read-write
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // Each case starts without the file, so the result of the one before can't help it.
        fs::remove(at("host/f.txt"));
        if (c.existing) put("host/f.txt", "abcdef");
        else mkdirs("host");
        int fd = fileXioOpen("host:/f.txt", c.flags, 0777);
        if (c.expectOpen < 0) {
            EXPECT_EQ(fd, c.expectOpen);
        } else {
            ASSERT_GE(fd, 0);
            // Two letters over six tell the cases apart: "XY" after truncation, "XYcdef" when
            // written from the start, "abcdefXY" when appended.
            EXPECT_EQ(fileXioWrite(fd, "XY", 2), 2);
            EXPECT_EQ(fileXioClose(fd), 0);
        }
        // A missing file counts as "", which is how the write-only case shows that nothing was
        // created.
        EXPECT_EQ(fs::exists(at("host/f.txt")) ? get("host/f.txt") : "", c.expect);
    }
    // Read-only open: writes fail.
    put("host/r.txt", "abc");
    int fd = fileXioOpen("host:r.txt", EE_O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_LT(fileXioWrite(fd, "Z", 1), 0);
    fileXioClose(fd);
    EXPECT_EQ(get("host/r.txt"), "abc");
}

// The codes are negative errno values: -2 not found, -9 bad handle, -13 not permitted, -17 exists,
// -18 across devices, -19 no such device. Callers may compare them, so the exact number counts
// wherever one is given here.
TEST_F(ConsoleFolder, ErrorCodes)
{
    mkdirs("host/dir");
    put("host/a.txt", "a");
    EXPECT_EQ(fileXioOpen("nodev:/x", EE_O_RDONLY), -19);
    EXPECT_EQ(fileXioDopen("nodev0:/"), -19);
    EXPECT_EQ(fileXioDevctl("nodev:", 1, nullptr, 0, nullptr, 0), -19);
    EXPECT_EQ(fileXioOpen("no-colon", EE_O_RDONLY), -19);
    EXPECT_EQ(fileXioOpen("host:/missing.txt", EE_O_RDONLY), -2);
    EXPECT_EQ(fileXioRemove("host:/missing.txt"), -2);
    EXPECT_EQ(fileXioMkdir("host:/dir"), -17);
    // A file of that name is in the way just as a folder is.
    EXPECT_EQ(fileXioMkdir("host:/a.txt"), -17);
    EXPECT_EQ(fileXioRead(77, nullptr, 0), -9);
    EXPECT_EQ(fileXioClose(77), -9);
    EXPECT_EQ(fileXioDread(-1, nullptr), -9);
    EXPECT_LT(fileXioOpen("host:/dir", EE_O_RDONLY), 0);  // a folder is no file
    EXPECT_LT(fileXioDopen("host:/a.txt"), 0);
    int fd = fileXioOpen("host:/a.txt", EE_O_RDONLY);
    iox_dirent_t e;
    EXPECT_EQ(fileXioDread(fd, &e), -9);  // a file handle is no folder handle
    fileXioClose(fd);
    // The root of a device can't be removed.
    EXPECT_EQ(fileXioRmdir("host:/"), -13);
    EXPECT_EQ(fileXioRename("host:/a.txt", "rom0:/a.txt"), -18);
    EXPECT_EQ(sim::openFileCount(), 0);
}

// Listing by name, folder and file modes, 64-bit sizes and times in Japan time.
TEST_F(ConsoleFolder, ListingAndStatus)
{
    put("mass0/b.txt", "bb");
    put("mass0/A.ELF", "elf");
    mkdirs("mass0/c");
    put("mass0/a.txt", "");
    put("mass0/big.bin", "");
    // 0x140000010 needs more than 32 bits: the status splits it into size 0x40000010 and hisize 1.
    // The file has no data blocks, so it takes hardly any disk space.
    ASSERT_EQ(truncate(at("mass0/big.bin").c_str(), 0x140000010LL), 0);  // sparse 5 GB
    struct utimbuf ut{};
    ut.actime = ut.modtime = 1704121200;  // 2024-01-01 15:00:00 UTC = 2024-01-02 00:00:00 JST
    ASSERT_EQ(utime(at("mass0/b.txt").c_str(), &ut), 0);
    // The "mass" units exist only once this driver runs, even though the folder is there.
    ASSERT_EQ(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);

    // "mass:" without a digit is unit 0. The list is sorted by name, not in the order the files
    // were made.
    EXPECT_EQ(listNames("mass:/"), (std::vector<std::string>{"A.ELF", "a.txt", "b.txt", "big.bin", "c"}));
    int fd = fileXioDopen("mass0:/");
    ASSERT_GE(fd, 0);
    iox_dirent_t e;
    std::map<std::string, iox_stat_t> stats;
    while (fileXioDread(fd, &e) > 0) stats[e.name] = e.stat;
    fileXioDclose(fd);
    EXPECT_EQ(stats["c"].mode & FIO_S_IFMT, 0x1000u);
    EXPECT_EQ(stats["b.txt"].mode & FIO_S_IFMT, 0x2000u);
    EXPECT_EQ(stats["b.txt"].size, 2u);
    EXPECT_EQ(stats["big.bin"].size, 0x40000010u);
    EXPECT_EQ(stats["big.bin"].hisize, 1u);
    // Byte order of a console time: unused, second, minute, hour, day, month, then the year with
    // its low byte first, 0x07E8 = 2024. Japan is nine hours ahead, so 15:00 UTC is midnight of
    // the next day.
    const u8 jst[8] = {0, 0, 0, 0, 2, 1, 0xE8, 0x07};
    EXPECT_EQ(std::memcmp(stats["b.txt"].mtime, jst, 8), 0);

    iox_stat_t st;
    EXPECT_EQ(fileXioGetStat("mass0:/", &st), 0);
    EXPECT_EQ(st.mode & FIO_S_IFMT, 0x1000u);
    EXPECT_EQ(fileXioGetStat("mass:b.txt", &st), 0);
    EXPECT_EQ(std::memcmp(st.mtime, jst, 8), 0);

    // Mask 0x38 sets the times; 2099-12-31 23:59:59 JST.
    iox_stat_t set{};
    const u8 t2099[8] = {0, 59, 59, 23, 31, 12, 0x33, 0x08};
    std::memcpy(set.mtime, t2099, 8);
    std::memcpy(set.atime, t2099, 8);
    std::memcpy(set.ctime, t2099, 8);
    EXPECT_EQ(fileXioChStat("mass:/a.txt", &set, 0x38), 0);
    EXPECT_EQ(fileXioGetStat("mass:/a.txt", &st), 0);
    EXPECT_EQ(std::memcmp(st.mtime, t2099, 8), 0);
    EXPECT_EQ(std::memcmp(st.atime, t2099, 8), 0);
    struct stat hs;
    ASSERT_EQ(stat(at("mass0/a.txt").c_str(), &hs), 0);
    // 4102444799 is 2099-12-31 23:59:59 UTC. The time given was Japan's, so the host must store
    // nine hours less, a value beyond what a signed 32-bit time can hold.
    EXPECT_EQ(hs.st_mtime, 4102444799 - 9 * 3600);

    EXPECT_EQ(fileXioDevctl("mass:", 1, nullptr, 0, nullptr, 0), 0);
}

// A console folder with parts missing: absent devices, never a crash.
TEST_F(ConsoleFolder, MissingPartsGiveAbsentDevices)
{
    iox_stat_t st;
    EXPECT_EQ(fileXioGetStat("mass0:/", &st), -19);  // no USB driver yet
    EXPECT_LT(fileXioOpen("rom0:ROMVER", EE_O_RDONLY), 0);
    EXPECT_LT(fileXioDopen("host:/"), 0);
    EXPECT_LT(fileXioMkdir("host:/x"), 0);
    ASSERT_EQ(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    mkdirs("mass3");
    for (int unit = 0; unit < 10; unit++) {
        std::string p = "mass" + std::to_string(unit) + ":/";
        SCOPED_TRACE(p);
        // A unit is present just when its folder is: mass3 was made, so of ten units only the
        // fourth answers.
        EXPECT_EQ(fileXioGetStat(p.c_str(), &st) >= 0, unit == 3);
    }
    EXPECT_LT(fileXioGetStat("mass10:/", &st), 0);
    EXPECT_LT(fileXioOpen("mass:/x", EE_O_WRONLY | EE_O_CREAT), 0);
    // Creating a file must not create the missing unit along with it; otherwise a write to an
    // absent drive would seem to work.
    EXPECT_FALSE(fs::exists(at("mass0")));

    // No console folder at all.
    sim::setConsoleDir((dir / "nowhere").string());
    EXPECT_LT(fileXioGetStat("mass3:/", &st), 0);
    EXPECT_LT(fileXioOpen("host:/a", EE_O_WRONLY | EE_O_CREAT), 0);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    // None chosen: devices are absent, nothing lands in the working folder.
    sim::setConsoleDir("");
    EXPECT_LT(fileXioOpen("host:/stray", 0x601), 0);
    EXPECT_LT(fileXioMkdir("mass3:/stray"), 0);
    // A relative path, looked up in the working folder of the test program and not in the console
    // folder.
    EXPECT_FALSE(fs::exists("host/stray"));
}

TEST_F(ConsoleFolder, RomIsReadOnly)
{
    put("rom0/ROMVER", "0160EC20040614\n");
    put("rom1/EROMDRVJ", "x");
    EXPECT_EQ(readAll("rom0:ROMVER"), "0160EC20040614\n");
    EXPECT_EQ(readAll("rom1:EROMDRVJ"), "x");
    // -30 is "read-only file system", the same for an existing file, a new one, a removal, a new
    // folder and a rename.
    EXPECT_EQ(fileXioOpen("rom0:ROMVER", EE_O_WRONLY), -30);
    EXPECT_EQ(fileXioOpen("rom0:NEW", 0x601), -30);
    EXPECT_EQ(fileXioRemove("rom0:ROMVER"), -30);
    EXPECT_EQ(fileXioMkdir("rom0:D"), -30);
    EXPECT_EQ(fileXioRename("rom0:ROMVER", "rom0:X"), -30);
    EXPECT_EQ(get("rom0/ROMVER"), "0160EC20040614\n");
}

TEST_F(ConsoleFolder, FolderCallsChangeTheHostFolder)
{
    mkdirs("host");
    EXPECT_EQ(fileXioMkdir("host:/d"), 0);
    EXPECT_EQ(fileXioMkdir("host:/d/e"), 0);
    // Remove works on empty folders alone, so the tree is taken down from the inside out.
    EXPECT_LT(fileXioRmdir("host:/d"), 0);  // not empty
    EXPECT_EQ(fileXioRename("host:/d/e", "host:/d/f"), 0);
    EXPECT_TRUE(fs::is_directory(at("host/d/f")));
    // A slash at the end of the path is allowed.
    EXPECT_EQ(fileXioRmdir("host:/d/f/"), 0);
    EXPECT_EQ(fileXioRmdir("host:/d"), 0);
    put("host/x", "1");
    EXPECT_EQ(fileXioRename("host:/x", "y"), 0);  // new path without its device
    EXPECT_EQ(get("host/y"), "1");
    EXPECT_EQ(fileXioRemove("host:/y"), 0);
    // Whatever was made here has been removed again through the device, and no helper file stayed
    // behind.
    EXPECT_TRUE(fs::is_empty(at("host")));
}

// USB units are FAT: a name in any case is the one entry of that name, which
// keeps the case it was made with. host: is the host's folder as it is.
TEST_F(ConsoleFolder, UsbNamesIgnoreCaseAndKeepIt)
{
    put("mass0/SAVES/ICON.SYS", "icon");
    put("host/A.TXT", "host");
    ASSERT_EQ(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    EXPECT_EQ(readAll("mass0:/saves/icon.sys"), "icon");
    EXPECT_EQ(readAll("mass0:/Saves/Icon.Sys"), "icon");
    iox_stat_t st;
    EXPECT_EQ(fileXioGetStat("mass0:/saves/ICON.sys", &st), 0);
    EXPECT_EQ(listNames("mass0:/saves"), (std::vector<std::string>{"ICON.SYS"}));
    // On a host that tells case apart, a.txt isn't A.TXT; this device does no matching of its own.
    EXPECT_EQ(readAll("host:/a.txt"), "<" + std::to_string(sim::IO_ENOENT) + ">");

    // Writing through another case writes the one file.
    int fd = fileXioOpen("mass0:/saves/icon.sys", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioWrite(fd, "new", 3), 3);
    fileXioClose(fd);
    // Create with another spelling found the old entry. A second file beside it would show as two
    // names here.
    EXPECT_EQ(listNames("mass0:/SAVES"), (std::vector<std::string>{"ICON.SYS"}));
    EXPECT_EQ(get("mass0/SAVES/ICON.SYS"), "new");

    // A new name keeps the case it is given; the same name in another case
    // is taken.
    EXPECT_EQ(fileXioMkdir("mass0:/saves/Sub"), 0);
    EXPECT_EQ(fileXioMkdir("mass0:/SAVES/SUB"), sim::IO_EEXIST);
    EXPECT_TRUE(fs::is_directory(at("mass0/SAVES/Sub")));

    // A rename to another case of the same name changes its case.
    EXPECT_EQ(fileXioRename("mass0:/saves/icon.sys", "mass0:/saves/Icon.sys"), 0);
    EXPECT_EQ(listNames("mass0:/SAVES"), (std::vector<std::string>{"Icon.sys", "Sub"}));
    EXPECT_EQ(fileXioRemove("mass0:/SAVES/ICON.SYS"), 0);
    EXPECT_EQ(fileXioRmdir("mass0:/saves/sub"), 0);
    EXPECT_TRUE(fs::is_empty(at("mass0/SAVES")));
}

TEST_F(ConsoleFolder, SeeksReportPositions)
{
    put("host/f", std::string(100, 'a'));
    int fd = fileXioOpen("host:f", EE_O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioLseek(fd, 0, 2), 100);
    EXPECT_EQ(fileXioLseek(fd, 10, 0), 10);
    // The write moves the position from 10 to 12, which the seek by 0 from the current position
    // then reports.
    EXPECT_EQ(fileXioWrite(fd, "ZZ", 2), 2);
    EXPECT_EQ(fileXioLseek(fd, 0, 1), 12);
    // A position beyond 32 bits and far past the end is allowed. Nothing is written there, so the
    // file stays at 100 bytes.
    EXPECT_EQ(fileXioLseek64(fd, 0x100000000LL, 0), 0x100000000LL);
    // -22 is "invalid argument": for a position before the start, and below for a seek origin that
    // doesn't exist. Neither closes the handle.
    EXPECT_EQ(fileXioLseek(fd, -5, 0), -22);
    EXPECT_EQ(fileXioLseek(fd, 0, 9), -22);
    fileXioClose(fd);
    // Bytes 8 to 13: the two written ones at 10 and 11 with untouched neighbours on both sides.
    EXPECT_EQ(get("host/f").substr(8, 6), "aaZZaa");
}

TEST_F(ConsoleFolder, StreamsOverDevices)
{
    mkdirs("host");
    FILE *f = ps2Fopen("host:/s.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("line one\nline two\n", f);
    std::fclose(f);
    f = ps2Fopen("host:/s.txt", "a");
    ASSERT_NE(f, nullptr);
    std::fputs("three\n", f);
    std::fclose(f);
    EXPECT_EQ(get("host/s.txt"), "line one\nline two\nthree\n");

    f = ps2Fopen("host:/s.txt", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    // Nine bytes for each of the first two lines and six for "three" make 24. Offset 9 is thus the
    // start of the second line.
    EXPECT_EQ(std::ftell(f), 24);
    std::fseek(f, 9, SEEK_SET);
    char line[32];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "line two\n");
    std::fclose(f);

    // "r+" keeps the contents and starts at the front, so four letters replace just the first
    // word.
    f = ps2Fopen("host:/s.txt", "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("LINE", f);
    std::fclose(f);
    EXPECT_EQ(get("host/s.txt").substr(0, 9), "LINE one\n");

    EXPECT_EQ(ps2Fopen("host:/missing.txt", "r"), nullptr);
    EXPECT_EQ(ps2Fopen("host:/s.txt", "q"), nullptr);
    f = ps2Fopen("host:/s.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fputs("x", f), EOF);  // a read-only stream refuses writes
    std::fclose(f);
    // Closing a stream must also close the device handle under it, and the two failed opens must
    // not have left one.
    EXPECT_EQ(sim::openFileCount(), 0);
}

// The console date: Japan time, a host time late on 31 December UTC already
// falls in the next year; a broken-down date packs as it stands.
TEST(ConsoleDate, HostTimesAndBrokenDownDates)
{
    struct Case {
        time_t t;
        u8 want[8];
    } cases[] = {
        {0, {0, 0, 0, 9, 1, 1, 0xB2, 0x07}},                       // 1970-01-01 09:00 JST
        {1704121200, {0, 0, 0, 0, 2, 1, 0xE8, 0x07}},              // 2024-01-02 00:00 JST
        {1735657199, {0, 59, 59, 23, 31, 12, 0xE8, 0x07}},         // 2024-12-31 23:59:59 JST
        {1735657200, {0, 0, 0, 0, 1, 1, 0xE9, 0x07}},              // 2025-01-01 00:00 JST
    };
    for (const Case &c : cases) {
        u8 got[8];
        // The filler shows any byte the conversion leaves alone, above all the unused first one,
        // which has to be written as 0.
        std::memset(got, 0xAA, sizeof got);
        sim::hostfs::toConsoleTime(c.t, got);
        EXPECT_EQ(std::memcmp(got, c.want, 8), 0) << c.t;
        // The way back must give the same second, so dates can be copied from file to file without
        // drifting.
        EXPECT_EQ(sim::hostfs::fromConsoleTime(got), c.t) << c.t;
    }

    struct tm tm {};
    // struct tm counts years from 1900 and months from 0, so 101 and 6 must be packed as 2001
    // (0x07D1) and month 7.
    tm.tm_year = 2001 - 1900;
    tm.tm_mon = 6;
    tm.tm_mday = 15;
    tm.tm_hour = 23;
    tm.tm_min = 4;
    tm.tm_sec = 5;
    u8 got[8];
    std::memset(got, 0xAA, sizeof got);
    // No shift to Japan time here: hour 23 stays 23 and the day stays 15.
    sim::hostfs::packConsoleDate(tm, got);
    const u8 want[8] = {0, 5, 4, 23, 15, 7, 0xD1, 0x07};
    EXPECT_EQ(std::memcmp(got, want, 8), 0);
}
