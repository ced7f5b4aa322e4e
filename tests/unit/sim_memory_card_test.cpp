// Memory cards: the client's one-request protocol, listings in the order
// entries were made, attributes and times kept in the sidecar, names,
// capacity, and a damaged sidecar rebuilt from the card folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/device_table.h"
#include "core/memory_card.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "core/host_fs.h"
#include "sim_console_fixture.h"

namespace fs = std::filesystem;

namespace {

// Collects the outcome of the one pending request. It has to follow each accepted request, since
// another is refused until mcSync has taken the result. The odd starting value keeps a result that
// was never written from passing as 0.
int waitResult()
{
    int result = 12345;
    EXPECT_EQ(mcSync(0, nullptr, &result), 1);
    return result;
}

// A 32-character name fills EntryName with no terminator, so the length is bounded instead of
// trusting a zero byte.
std::string nameOf(const sceMcTblGetDir &r)
{
    const char *n = reinterpret_cast<const char *>(r.EntryName);
    return std::string(n, strnlen(n, 32));
}

// Members not set here are zero, which matters because sameDate compares raw bytes.
sceMcStDateTime date(int y, int mo, int d, int h, int mi, int s)
{
    sceMcStDateTime t{};
    t.Year = u16(y);
    t.Month = u8(mo);
    t.Day = u8(d);
    t.Hour = u8(h);
    t.Min = u8(mi);
    t.Sec = u8(s);
    return t;
}

bool sameDate(const sceMcStDateTime &a, const sceMcStDateTime &b) { return std::memcmp(&a, &b, 8) == 0; }

}  // namespace

// Fixture whose request helpers each issue one request and collect its result before returning, so
// tests can call them back to back. A test that calls the mc functions directly must call
// waitResult itself before using a helper.
class Card : public ConsoleFolder {
protected:
    // Only mc0 gets a folder, so port 1 starts as an empty slot. The folder is made before the
    // modules start.
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        mkdirs("mc0");
        powerOn();
    }
    // What a fresh run does: the modules start and the client binds.
    void powerOn()
    {
        // The reset drops the console's state but leaves the host folder and the sidecar alone, so
        // what a test reads after powerOn must have been stored on disk.
        sim::resetConsole();
        sim::mc::startCardModules();
        ASSERT_EQ(mcInit(0), 0);
    }

    // Returns just the records filled in, and an empty vector on failure. The raw result stays in
    // lastCount, the one way to tell an error from a listing without entries.
    std::vector<sceMcTblGetDir> list(const char *pattern, int max = 4096, int port = 0)
    {
        // At least one record is allocated, so the pointer passed on is usable even for a max of 0
        // or less.
        std::vector<sceMcTblGetDir> t(size_t(max > 0 ? max : 1));
        // The ASSERT macros return without a value, so helpers that return something use EXPECT
        // and carry on after a failure.
        EXPECT_EQ(mcGetDir(port, 0, pattern, 0, max, t.data()), 0);
        int n = waitResult();
        t.resize(n > 0 ? size_t(n) : 0);
        lastCount = n;
        return t;
    }
    std::vector<std::string> names(const char *pattern)
    {
        std::vector<std::string> out;
        for (auto &r : list(pattern)) out.push_back(nameOf(r));
        return out;
    }
    // Two answers are involved: the call itself says whether the request was accepted, and the
    // returned value says how it ended. The del and setInfo helpers work the same way.
    int mkdir(const char *p)
    {
        EXPECT_EQ(mcMkDir(0, 0, p), 0);
        return waitResult();
    }
    int del(const char *p)
    {
        EXPECT_EQ(mcDelete(0, 0, p), 0);
        return waitResult();
    }
    // The flags choose which parts of rec are applied; the rest of the record is ignored.
    int setInfo(const char *p, const sceMcTblGetDir &rec, unsigned flags)
    {
        EXPECT_EQ(mcSetFileInfo(0, 0, p, &rec, flags), 0);
        return waitResult();
    }
    // Gives the free count on success and the negative result otherwise, so one return value
    // serves both capacity checks and checks for a missing card.
    int freeClusters(int port = 0)
    {
        int type = -1, freeC = -1;
        EXPECT_EQ(mcGetInfo(port, 0, &type, &freeC, nullptr), 0);
        int r = waitResult();
        return r == 0 ? freeC : r;
    }
    // Writes a file on the card through fileXio; the bytes written.
    long writeFile(const char *path, size_t size, size_t chunk = 0x20000)
    {
        // The 0x400 bit in 0x601 empties an existing file, so writing the same path again replaces
        // its content; 0x201, used further down, leaves the content in place.
        int fd = fileXioOpen(path, 0x601, 0777);
        // A failed open returns its negative code, which cannot be mistaken for a byte count.
        if (fd < 0) return fd;
        std::vector<char> buf(chunk, 'x');
        long total = 0;
        // With size 0 the loop is skipped and the open alone leaves an empty file. The last chunk
        // is cut to what remains, so 3000 bytes go out as one write of 3000.
        while (size_t(total) < size) {
            int want = int(std::min(chunk, size - size_t(total)));
            int n = fileXioWrite(fd, buf.data(), want);
            if (n <= 0) break;
            total += n;
            // A short write means the card is full; stopping here makes the total the number of
            // bytes that fitted.
            if (n < want) break;
        }
        fileXioClose(fd);
        return total;
    }
    // Raw result of the latest list call, also when made through names: a record count, or
    // negative on failure.
    int lastCount = 0;
};

TEST_F(Card, OneRequestAtATime)
{
    sim::resetConsole();
    int type;
    EXPECT_EQ(mcInit(0), -1);  // no card modules started
    EXPECT_EQ(mcGetInfo(0, 0, &type, nullptr, nullptr), -1);
    EXPECT_EQ(mcSync(0, nullptr, nullptr), -1);
    sim::mc::startCardModules();
    ASSERT_EQ(mcInit(0), 0);

    EXPECT_EQ(mcGetInfo(0, 0, &type, nullptr, nullptr), 0);
    // Refused at once, so there is no second result to collect; the next mcSync still reports the
    // mcGetInfo request.
    EXPECT_EQ(mcMkDir(0, 0, "/A"), -1);  // the first is still pending
    int cmd = -1, result = -1;
    EXPECT_EQ(mcSync(0, &cmd, &result), 1);
    EXPECT_EQ(result, 0);
    // The result can be taken once; after that nothing is pending.
    EXPECT_EQ(mcSync(0, nullptr, &result), -1);
    // The refused request must not have been queued and carried out later.
    EXPECT_FALSE(fs::exists(at("mc0/A")));

    // Ports that name no slot are refused, whatever the request.
    sceMcTblGetDir rec{}, table[4];
    // 'c' - '0' is 99 - 48 = 51, the port obtained by treating a letter as a digit.
    for (int port : {2, -1, 'c' - '0', 1000}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(mcGetInfo(port, 0, &type, nullptr, nullptr), -1);
        EXPECT_EQ(mcGetDir(port, 0, "/*", 0, 4, table), -1);
        EXPECT_EQ(mcMkDir(port, 0, "/A"), -1);
        EXPECT_EQ(mcDelete(port, 0, "/A"), -1);
        EXPECT_EQ(mcSetFileInfo(port, 0, "/A", &rec, MC_INFO_ALL), -1);
        // Refused calls leave nothing pending, otherwise this would return 1.
        EXPECT_EQ(mcSync(0, nullptr, nullptr), -1);
    }
    EXPECT_EQ(mcGetInfo(0, 1, &type, nullptr, nullptr), -1);  // slot is always 0
}

TEST_F(Card, InfoOfPresentAndEmptySlots)
{
    // Starting at -1 shows that each value is really written by the request.
    int type = -1, freeC = -1, format = -1;
    ASSERT_EQ(mcGetInfo(0, 0, &type, &freeC, &format), 0);
    EXPECT_EQ(waitResult(), 0);
    EXPECT_EQ(type, MC_TYPE_PS2);
    EXPECT_EQ(freeC, 7999);  // the root's own cluster is in use
    EXPECT_EQ(format, 1);
    // Each output pointer may be null when the caller does not want that value.
    ASSERT_EQ(mcGetInfo(0, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(waitResult(), 0);

    // An empty slot still accepts requests. The failure arrives through mcSync, with a result
    // below -2, and the outputs are filled in all the same.
    ASSERT_EQ(mcGetInfo(1, 0, &type, &freeC, &format), 0);  // no DIR/mc1
    EXPECT_LT(waitResult(), -2);
    EXPECT_EQ(type, MC_TYPE_NONE);
    EXPECT_EQ(freeC, 0);
    std::vector<sceMcTblGetDir> t = list("/*", 16, 1);
    EXPECT_LE(lastCount, 0);
    EXPECT_EQ(mcMkDir(1, 0, "/X"), 0);
    EXPECT_LT(waitResult(), 0);
    // The same -19 is returned when the device itself is absent, as before the card modules run.
    EXPECT_EQ(fileXioOpen("mc1:/X", 0x601), -19);
    // None of the failed requests may create the folder, because the folder is what makes a card
    // present.
    EXPECT_FALSE(fs::exists(at("mc1")));

    // The card goes away with its folder and comes back with it.
    put("mc1/FILE", "x");
    // There is no powerOn between these steps: presence is decided when a request is made. Port 0
    // still lists only "." and "..", so the two slots do not mix.
    EXPECT_EQ(names("/*").size(), 2u);
    std::vector<std::string> n1;
    for (auto &r : list("/*", 16, 1)) n1.push_back(nameOf(r));
    EXPECT_EQ(n1, (std::vector<std::string>{".", "..", "FILE"}));
    fs::remove_all(at("mc0"));
    EXPECT_LT(freeClusters(0), -2);
}

TEST_F(Card, ListingsKeepTheOrderEntriesWereMade)
{
    // ZED is made before ALPHA, and icon.sys before A.BIN, so a listing sorted by name would fail.
    ASSERT_EQ(mkdir("/ZED"), 0);
    ASSERT_EQ(mkdir("/ALPHA"), 0);
    ASSERT_EQ(writeFile("mc0:/ZED/icon.sys", 964), 964);
    ASSERT_EQ(writeFile("mc0:/ZED/BOOT.ELF", 3000), 3000);
    ASSERT_EQ(writeFile("mc0:/ZED/A.BIN", 0), 0);
    ASSERT_EQ(mkdir("/MID"), 0);

    std::vector<sceMcTblGetDir> root = list("/*");
    ASSERT_EQ(root.size(), 5u);
    EXPECT_EQ(nameOf(root[0]), ".");
    EXPECT_EQ(nameOf(root[1]), "..");
    EXPECT_EQ(nameOf(root[2]), "ZED");
    EXPECT_EQ(nameOf(root[3]), "ALPHA");
    EXPECT_EQ(nameOf(root[4]), "MID");
    // In the attributes 0x20 marks a folder and 0x10 a file: 0x8427 & 0x30 is 0x20, while a file's
    // 0x8417 & 0x30 is 0x10.
    EXPECT_EQ(root[2].AttrFile, 0x8427);
    EXPECT_EQ(root[1].AttrFile & 0x20, 0x20);

    std::vector<sceMcTblGetDir> save = list("/ZED/*");
    ASSERT_EQ(save.size(), 5u);
    EXPECT_EQ(nameOf(save[0]), ".");
    EXPECT_EQ(nameOf(save[1]), "..");
    EXPECT_EQ(nameOf(save[2]), "icon.sys");
    EXPECT_EQ(nameOf(save[3]), "BOOT.ELF");
    EXPECT_EQ(nameOf(save[4]), "A.BIN");
    EXPECT_EQ(save[2].FileSizeByte, 964u);
    EXPECT_EQ(save[3].FileSizeByte, 3000u);
    EXPECT_EQ(save[3].AttrFile & 0x30, 0x10);

    // Patterns: one entry by name, wildcards in the last name, the card
    // paths without a leading '/'.
    std::vector<sceMcTblGetDir> one = list("/ZED/BOOT.ELF");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].FileSizeByte, 3000u);
    EXPECT_EQ(names("/ZED/*.ELF"), std::vector<std::string>{"BOOT.ELF"});
    EXPECT_EQ(names("/ZED/?.BIN"), std::vector<std::string>{"A.BIN"});
    EXPECT_EQ(names("ZED"), std::vector<std::string>{"ZED"});
    list("/NOPE/*");
    // A missing folder or name is an error, not a count of 0.
    EXPECT_LT(lastCount, 0);
    list("/ZED/NOPE");
    EXPECT_LT(lastCount, 0);

    // maxent bounds the records written.
    std::vector<sceMcTblGetDir> two(3);
    // The third record is filled with a marker. The folder has five entries and maxent is 2, so an
    // overrun would replace the 0xEEEE read back below.
    std::memset(&two[2], 0xEE, sizeof two[2]);
    ASSERT_EQ(mcGetDir(0, 0, "/ZED/*", 0, 2, two.data()), 0);
    EXPECT_EQ(waitResult(), 2);
    EXPECT_EQ(two[2].AttrFile, 0xEEEE);

    // The same order after a power cycle, and a removed entry leaves no gap.
    ASSERT_EQ(del("/ALPHA/"), 0);
    powerOn();
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "ZED", "MID"}));
    EXPECT_EQ(names("/ZED/*"), (std::vector<std::string>{".", "..", "icon.sys", "BOOT.ELF", "A.BIN"}));
}

TEST_F(Card, AttributesAndTimesSurviveAPowerCycle)
{
    ASSERT_EQ(mkdir("/SAVE"), 0);
    ASSERT_EQ(writeFile("mc0:/SAVE/DATA", 10), 10);
    sceMcTblGetDir rec{};
    // The two times differ, so swapping them anywhere between request, sidecar and listing would
    // show.
    rec._Create = date(2004, 6, 14, 9, 30, 1);
    rec._Modify = date(2005, 7, 15, 10, 31, 2);
    rec.AttrFile = 0x8497;
    rec.Reserve1 = 0x1234;
    rec.Reserve2 = 0xCAFEBABE;
    rec.PdaAplNo = 7;
    ASSERT_EQ(setInfo("/SAVE/DATA", rec, MC_INFO_ALL), 0);
    rec.AttrFile = 0x8427 | MC_ATTR_PSX;
    ASSERT_EQ(setInfo("/SAVE", rec, MC_INFO_ALL), 0);

    // Modification time only: the rest stays.
    sceMcTblGetDir dateRec{};
    // Both times are set to 2099 but only the modify flag is passed, so the creation time must
    // still read 2004 afterwards.
    dateRec._Create = dateRec._Modify = date(2099, 12, 31, 23, 59, 59);
    ASSERT_EQ(setInfo("SAVE", dateRec, MC_INFO_MODIFY_TIME), 0);

    // The first pass reads the running state, then powerOn at the end of the body makes the second
    // pass depend on what the sidecar kept.
    for (int cycle = 0; cycle < 2; cycle++) {
        SCOPED_TRACE(cycle);
        std::vector<sceMcTblGetDir> root = list("/*");
        ASSERT_EQ(root.size(), 3u);
        EXPECT_EQ(root[2].AttrFile, 0x8427 | MC_ATTR_PSX);
        EXPECT_TRUE(sameDate(root[2]._Create, date(2004, 6, 14, 9, 30, 1)));
        EXPECT_TRUE(sameDate(root[2]._Modify, date(2099, 12, 31, 23, 59, 59)));
        std::vector<sceMcTblGetDir> save = list("/SAVE/*");
        ASSERT_EQ(save.size(), 3u);
        EXPECT_EQ(save[2].AttrFile, 0x8497);
        EXPECT_EQ(save[2].Reserve1, 0x1234);
        EXPECT_EQ(save[2].Reserve2, 0xCAFEBABEu);
        EXPECT_EQ(save[2].PdaAplNo, 7u);
        EXPECT_TRUE(sameDate(save[2]._Create, date(2004, 6, 14, 9, 30, 1)));
        EXPECT_TRUE(sameDate(save[2]._Modify, date(2005, 7, 15, 10, 31, 2)));
        powerOn();
    }

    // A record's kind bits never turn a file into a folder.
    rec.AttrFile = 0x8427;
    // 0x8427 carries the folder bit, yet the entry must still report 0x10, as its kind comes from
    // the card and not from the record.
    ASSERT_EQ(setInfo("/SAVE/DATA", rec, MC_INFO_ALL), 0);
    EXPECT_EQ(list("/SAVE/DATA")[0].AttrFile & 0x30, 0x10);
    // The times reach the card's file through fileXio too.
    iox_stat_t st;
    ASSERT_EQ(fileXioGetStat("mc0:/SAVE/DATA", &st), 0);
    EXPECT_EQ(std::memcmp(st.mtime, &rec._Modify, 8), 0);
    EXPECT_EQ(st.attr & 0x30, 0x10u);
}

// A card folder that cannot be read for a while: its entries, their
// attributes and order are all there again once it can.
TEST_F(Card, FolderThatCannotBeReadKeepsItsJournal)
{
    ASSERT_EQ(mkdir("/SAVE"), 0);
    // B is made before A, so a journal rebuilt from a sorted folder would show in the order
    // checked below.
    ASSERT_EQ(writeFile("mc0:/SAVE/B", 10), 10);
    ASSERT_EQ(writeFile("mc0:/SAVE/A", 10), 10);
    sceMcTblGetDir rec{};
    rec._Create = rec._Modify = date(2004, 6, 14, 9, 30, 1);
    rec.AttrFile = 0x8497;
    ASSERT_EQ(setInfo("/SAVE/B", rec, MC_INFO_ALL), 0);
    // Kept byte for byte: any rewrite of the sidecar while a folder is unreadable would show as a
    // difference, even if it listed the same entries.
    const std::string journal = get("mc0.meta");
    // First a folder inside the card fails, then the card's root.
    for (const char *folder : {"mc0/SAVE", "mc0"}) {
        SCOPED_TRACE(folder);
        sim::hostfs::setUnreadableForTest(at(folder).string());
        // Restarting while the folder is unreadable makes the modules load the sidecar without
        // being able to match it against the folder. The two listings' results do not matter, only
        // that they leave the sidecar as it was.
        powerOn();
        list("/*");
        list("/SAVE/*");
        sim::hostfs::setUnreadableForTest("");
        EXPECT_EQ(get("mc0.meta"), journal);
        powerOn();
        std::vector<sceMcTblGetDir> save = list("/SAVE/*");
        ASSERT_EQ(save.size(), 4u);
        EXPECT_EQ(nameOf(save[2]), "B");
        EXPECT_EQ(nameOf(save[3]), "A");
        EXPECT_EQ(save[2].AttrFile, 0x8497);
        EXPECT_TRUE(sameDate(save[2]._Create, date(2004, 6, 14, 9, 30, 1)));
    }
}

TEST_F(Card, RenameKeepsPlaceAttributesAndTimes)
{
    ASSERT_EQ(mkdir("/A"), 0);
    ASSERT_EQ(mkdir("/B"), 0);
    ASSERT_EQ(mkdir("/C"), 0);
    ASSERT_EQ(writeFile("mc0:/B/F", 5), 5);
    sceMcTblGetDir rec{};
    rec._Create = date(2001, 1, 2, 3, 4, 5);
    rec._Modify = date(2002, 1, 2, 3, 4, 5);
    rec.AttrFile = 0x8427 | MC_ATTR_HIDDEN;
    ASSERT_EQ(setInfo("/B", rec, MC_INFO_ALL), 0);

    sceMcTblGetDir ren = rec;
    // With MC_INFO_NAME alone, this 1999 date must be ignored and the 2001 one kept.
    ren._Create = date(1999, 1, 1, 0, 0, 0);  // a rename changes the name only
    std::memcpy(ren.EntryName, "RENAMED", 8);
    ASSERT_EQ(setInfo("/B", ren, MC_INFO_NAME), 0);
    std::vector<sceMcTblGetDir> root = list("/*");
    ASSERT_EQ(root.size(), 5u);
    // Index 3 is B's old place, after ".", ".." and A; a rename done as remove and add would put
    // it last.
    EXPECT_EQ(nameOf(root[3]), "RENAMED");
    EXPECT_EQ(root[3].AttrFile, 0x8427 | MC_ATTR_HIDDEN);
    EXPECT_TRUE(sameDate(root[3]._Create, date(2001, 1, 2, 3, 4, 5)));
    EXPECT_EQ(names("/RENAMED/*"), (std::vector<std::string>{".", "..", "F"}));
    EXPECT_TRUE(fs::exists(at("mc0/RENAMED/F")));

    // Onto a name that exists: refused, nothing changed.
    std::memcpy(ren.EntryName, "C\0", 2);
    EXPECT_LT(setInfo("/RENAMED", ren, MC_INFO_NAME), 0);
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "A", "RENAMED", "C"}));
    EXPECT_LT(setInfo("/NOPE", ren, MC_INFO_NAME), 0);

    // The place and attributes must have been stored under the new name, not just changed in
    // memory.
    powerOn();
    EXPECT_EQ(list("/*")[3].AttrFile, 0x8427 | MC_ATTR_HIDDEN);
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "A", "RENAMED", "C"}));
}

TEST_F(Card, MakeAndDelete)
{
    ASSERT_EQ(mkdir("/SAVE"), 0);
    // The same -4 also comes back from deleting a missing entry below, so the code has meaning
    // only together with the request.
    EXPECT_EQ(mkdir("/SAVE"), -4);
    ASSERT_EQ(writeFile("mc0:/FILE", 1), 1);
    EXPECT_EQ(mkdir("/FILE"), -4);  // any entry of that name
    // Missing parent folders are not created on the way.
    EXPECT_LT(mkdir("/NOPE/SUB"), 0);
    ASSERT_EQ(mkdir("/SAVE/SUB"), 0);
    EXPECT_TRUE(fs::is_directory(at("mc0/SAVE/SUB")));

    EXPECT_LT(del("/SAVE/"), 0);  // not empty
    EXPECT_TRUE(fs::is_directory(at("mc0/SAVE/SUB")));
    EXPECT_EQ(del("/SAVE/SUB/"), 0);
    EXPECT_EQ(del("/SAVE/"), 0);
    EXPECT_FALSE(fs::exists(at("mc0/SAVE")));
    EXPECT_EQ(del("/SAVE"), -4);
    EXPECT_EQ(del("/FILE"), 0);
    EXPECT_LT(del("/"), 0);
    EXPECT_LT(del("/../x"), 0);
    // The host folder is truly empty because the sidecar, mc0.meta, lies beside it and not in it.
    EXPECT_TRUE(fs::is_empty(at("mc0")));
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", ".."}));
}

TEST_F(Card, NamesUpTo32Characters)
{
    const std::string n32(32, 'N');
    const std::string n33(33, 'N');
    ASSERT_EQ(mkdir(("/" + n32).c_str()), 0);
    std::vector<sceMcTblGetDir> root = list("/*");
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(std::memcmp(root[2].EntryName, n32.data(), 32), 0);  // fills the field, unterminated
    EXPECT_LT(mkdir(("/" + n33).c_str()), 0);
    EXPECT_LT(fileXioOpen(("mc0:/" + n33).c_str(), 0x601), 0);
    EXPECT_GE(writeFile(("mc0:/" + n32 + "/" + n32).c_str(), 3), 3);
    // A host file whose name no card can hold is no card entry, and stays.
    put("mc0/" + n33, "x");
    // ".", ".." and the 32-character folder; the 33-character host file is left out of the count.
    EXPECT_EQ(names("/*").size(), 3u);
    EXPECT_TRUE(fs::exists(at("mc0/" + n33)));
}

TEST_F(Card, A2046EntryFolderIsListed)
{
    ASSERT_EQ(mkdir("/MANY"), 0);
    char path[64];
    for (int i = 0; i < 2046; i++) {
        std::snprintf(path, sizeof path, "mc0:/MANY/F%04d", 2045 - i);  // made against name order
        int fd = fileXioOpen(path, 0x601);
        ASSERT_GE(fd, 0) << i;
        fileXioClose(fd);
    }
    for (int cycle = 0; cycle < 2; cycle++) {
        // The table is two records shorter than the folder's 2048 entries. Index k holds number
        // 2047 - k, so t[2] is F2045 and t[2045] is F0002, and F0001 and F0000 are cut off.
        std::vector<sceMcTblGetDir> t(2046);
        ASSERT_EQ(mcGetDir(0, 0, "/MANY/*", 0, 2046, t.data()), 0);
        ASSERT_EQ(waitResult(), 2046);
        EXPECT_EQ(nameOf(t[0]), ".");
        EXPECT_EQ(t[0].FileSizeByte, 2048u);  // the folder's entry count
        EXPECT_EQ(nameOf(t[2]), "F2045");
        EXPECT_EQ(nameOf(t[2045]), "F0002");
        EXPECT_EQ(list("/MANY/*").size(), 2048u);
        powerOn();
    }
    // 2048 entries take 1024 clusters, the root two of its own.
    EXPECT_EQ(freeClusters(), 8000 - 1024 - 2);
}

TEST_F(Card, CapacityOfAnEightMegabyteCard)
{
    EXPECT_EQ(freeClusters(), 7999);
    ASSERT_EQ(writeFile("mc0:/A", 10000), 10000);
    // 10000 bytes round up to 10 clusters of 1024, leaving 7988.
    EXPECT_EQ(freeClusters(), 8000 - 2 - 10);  // root: 3 entries in 2 clusters; file: 10
    ASSERT_EQ(mkdir("/D"), 0);
    // The root's fourth entry fits its second cluster, so only D's own cluster for "." and ".." is
    // added.
    EXPECT_EQ(freeClusters(), 8000 - 2 - 10 - 1);
    ASSERT_EQ(mkdir("/E"), 0);  // the root's fifth entry needs a third cluster
    EXPECT_EQ(freeClusters(), 8000 - 3 - 10 - 2);

    // A write past the capacity stops short; the next fails.
    long room = long(freeClusters()) * 1024;
    EXPECT_EQ(writeFile("mc0:/D/BIG", 9 << 20), room - 1024);  // "BIG" takes the cluster D's . and .. left
    int fd = fileXioOpen("mc0:/D/BIG", EE_O_WRONLY | EE_O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioWrite(fd, "x", 1), -28);
    fileXioClose(fd);
    EXPECT_EQ(freeClusters(), 0);
    EXPECT_EQ(fs::file_size(at("mc0/D/BIG")), u64(room - 1024));
    // The root's third cluster still has space for a sixth entry, but the new folder needs a
    // cluster of its own and none is free.
    EXPECT_LT(mkdir("/F"), 0);

    // Removing it, or rewriting it shorter, gives the room back.
    ASSERT_EQ(writeFile("mc0:/D/BIG", 2048), 2048);
    // Root 3, A 10, D 2 and E 1, BIG 2: 18 used, 7982 free.
    EXPECT_EQ(freeClusters(), 8000 - 3 - 10 - 3 - 2);  // D now holds three entries
    ASSERT_EQ(del("/D/BIG"), 0);
    // D shrinks back to one cluster when its third entry goes, so the count returns to 7985, the
    // value before BIG.
    EXPECT_EQ(freeClusters(), 8000 - 3 - 10 - 2);
}

TEST_F(Card, FilesThroughFileXio)
{
    EXPECT_EQ(fileXioMkdir("mc0:/SAVE"), 0);
    // fileXio reports an existing name as -17, where the mcMkDir request gives -4.
    EXPECT_EQ(fileXioMkdir("mc0:/SAVE"), -17);
    int fd = fileXioOpen("mc0:/SAVE/DATA.BIN", 0x601, 0777);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioWrite(fd, "hello", 5), 5);
    fileXioClose(fd);
    fd = fileXioOpen("mc0:/SAVE/DATA.BIN", 0x201, 0777);  // no truncation
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioWrite(fd, "J", 1), 1);
    fileXioClose(fd);
    EXPECT_EQ(get("mc0/SAVE/DATA.BIN"), "Jello");
    fd = fileXioOpen("mc0:/SAVE/DATA.BIN", EE_O_RDONLY);
    char buf[8] = {};
    // Whence 2 counts from the end and returns the size, 5. From offset 1 a read of 8 then gets
    // the 4 bytes left, and the zeroed buffer ends the string.
    EXPECT_EQ(fileXioLseek(fd, 0, 2), 5);
    EXPECT_EQ(fileXioLseek(fd, 1, 0), 1);
    EXPECT_EQ(fileXioRead(fd, buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    fileXioClose(fd);

    iox_stat_t st;
    ASSERT_EQ(fileXioGetStat("mc0:/SAVE/DATA.BIN", &st), 0);
    EXPECT_EQ(st.size, 5u);
    EXPECT_EQ(st.mode & FIO_S_IFMT, 0x2000u);
    EXPECT_EQ(st.attr, 0x8417u);
    EXPECT_EQ(fileXioGetStat("mc0:/SAVE/NOPE", &st), -2);
    EXPECT_EQ(fileXioOpen("mc0:/SAVE/NOPE", EE_O_RDONLY), -2);
    EXPECT_LT(fileXioOpen("mc0:/SAVE", EE_O_RDONLY), 0);  // a folder is no file

    fd = fileXioDopen("mc0:/SAVE");
    ASSERT_GE(fd, 0);
    iox_dirent_t e;
    std::vector<std::string> seen;
    while (fileXioDread(fd, &e) > 0) seen.push_back(e.name);
    fileXioDclose(fd);
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "DATA.BIN"}));
    EXPECT_LT(fileXioDopen("mc0:/SAVE/DATA.BIN"), 0);

    EXPECT_EQ(fileXioRename("mc0:/SAVE/DATA.BIN", "mc0:/SAVE/D2.BIN"), 0);
    // Removal must match the kind: rmdir refuses a file and remove refuses a folder. The folder
    // also stays while D2.BIN is in it.
    EXPECT_LT(fileXioRmdir("mc0:/SAVE/D2.BIN"), 0);
    EXPECT_LT(fileXioRemove("mc0:/SAVE"), 0);
    EXPECT_LT(fileXioRmdir("mc0:/SAVE"), 0);
    EXPECT_EQ(fileXioRemove("mc0:/SAVE/D2.BIN"), 0);
    EXPECT_EQ(fileXioRmdir("mc0:/SAVE"), 0);
    EXPECT_EQ(fileXioOpen("mc0:/../escape", 0x601), -13);
    EXPECT_TRUE(fs::is_empty(at("mc0")));
    // Counted after the refused opens too, so a failure path that kept its handle would show here.
    EXPECT_EQ(sim::openFileCount(), 0);

    // Before the card modules run there is no "mc" device.
    sim::resetConsole();
    EXPECT_EQ(fileXioOpen("mc0:/X", 0x601), -19);
}

// Entries put into the card folder from outside join the card after the
// rest; entries taken away leave it.
TEST_F(Card, FolderChangesFromOutside)
{
    ASSERT_EQ(mkdir("/SAVE"), 0);
    // No restart follows these changes; the next listing has to notice them.
    put("mc0/SAVE/NEW", "abc");
    put("mc0/TOP", "");
    mkdirs("mc0/SAVE/deeper");
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "SAVE", "TOP"}));
    std::vector<sceMcTblGetDir> save = list("/SAVE/*");
    ASSERT_EQ(save.size(), 4u);
    // NEW and deeper were both added from outside and their relative order is not fixed, so NEW is
    // searched for and not taken by index.
    auto added = std::find_if(save.begin(), save.end(), [](const sceMcTblGetDir &r) { return nameOf(r) == "NEW"; });
    ASSERT_NE(added, save.end());
    EXPECT_EQ(added->FileSizeByte, 3u);
    fs::remove(at("mc0/TOP"));
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "SAVE"}));
    // Folders made outside are found through paths below them, unlisted.
    put("mc0/OUT/IN/F", "deep");
    // Opened before any listing of OUT or IN, so the lookup must take in the unknown folders along
    // the path by itself.
    int fd = fileXioOpen("mc0:/OUT/IN/F", EE_O_RDONLY);
    EXPECT_GE(fd, 0);
    fileXioClose(fd);
    EXPECT_EQ(mkdir("/OUT/IN/NEW"), 0);
    EXPECT_EQ(names("/OUT/IN/*"), (std::vector<std::string>{".", "..", "F", "NEW"}));
    // The sidecar must not lie in the card folder, where it would be taken for a card entry.
    EXPECT_FALSE(fs::exists(at("mc0/" + fs::path(sim::mc::sidecarPath(0)).filename().string())));
}

// A sidecar cut short, altered or replaced: the damage is reported, every
// card file is still there, what came before the damage is kept, and the
// sidecar written afresh reads cleanly at the next start.
TEST_F(Card, DamagedSidecarIsRebuilt)
{
    struct Damage {
        const char *what;
        std::function<void(std::string &)> apply;
        // True when the damage lies near the end of the sidecar, so that the earlier records for
        // FIRST can still be read; false when the whole text is lost.
        bool keepsFirstAttr;
    } damages[] = {
        {"cut", [](std::string &s) { s.resize(s.size() - 7); }, true},
        {"altered", [](std::string &s) { s[s.size() - 20] ^= 0x01; }, true},
        {"garbage", [](std::string &s) { s = "\x01\x02garbage\n"; }, false},
        {"empty", [](std::string &s) { s.clear(); }, false},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        // Each kind of damage starts from an empty card with no sidecar, so nothing carries over
        // from the round before.
        fs::remove_all(at("mc0"));
        fs::remove(sim::mc::sidecarPath(0));
        mkdirs("mc0");
        powerOn();
        ASSERT_EQ(mkdir("/FIRST"), 0);
        sceMcTblGetDir rec{};
        rec.AttrFile = 0x8427 | MC_ATTR_HIDDEN;
        rec._Create = rec._Modify = date(2010, 2, 3, 4, 5, 6);
        ASSERT_EQ(setInfo("/FIRST", rec, MC_INFO_ALL), 0);
        // The entries made after FIRST push its records away from the end of the sidecar, where
        // the cut and altered cases strike.
        ASSERT_EQ(mkdir("/SECOND"), 0);
        ASSERT_EQ(writeFile("mc0:/SECOND/FILE", 100), 100);
        ASSERT_EQ(writeFile("mc0:/LAST", 1), 1);

        std::string text = get("mc0.meta");
        ASSERT_FALSE(text.empty());
        d.apply(text);
        put("mc0.meta", text);
        sim::resetConsole();
        // powerOn is written out here so that the capture begins before the modules start and
        // covers the first listing as well.
        testing::internal::CaptureStderr();
        sim::mc::startCardModules();
        ASSERT_EQ(mcInit(0), 0);
        std::vector<sceMcTblGetDir> root = list("/*");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("mc0.meta"), std::string::npos);
        EXPECT_NE(err.find("rebuilt"), std::string::npos);

        std::vector<std::string> n;
        for (auto &r : root) n.push_back(nameOf(r));
        // Rebuilt entries may come back in another order, so only the names are compared; "." and
        // ".." stay at the front and out of the sort.
        std::sort(n.begin() + 2, n.end());
        EXPECT_EQ(n, (std::vector<std::string>{".", "..", "FIRST", "LAST", "SECOND"}));
        EXPECT_EQ(names("/SECOND/*"), (std::vector<std::string>{".", "..", "FILE"}));
        EXPECT_EQ(get("mc0/SECOND/FILE"), std::string(100, 'x'));
        if (d.keepsFirstAttr) {
            EXPECT_EQ(root[2].AttrFile, 0x8427 | MC_ATTR_HIDDEN);
            EXPECT_TRUE(sameDate(root[2]._Create, date(2010, 2, 3, 4, 5, 6)));
        }
        // Rebuilt times come from the files themselves.
        std::vector<sceMcTblGetDir> first = list("/FIRST");
        ASSERT_EQ(first.size(), 1u);
        EXPECT_TRUE(sameDate(first[0]._Modify, date(2010, 2, 3, 4, 5, 6)));

        sim::resetConsole();
        testing::internal::CaptureStderr();
        sim::mc::startCardModules();
        ASSERT_EQ(mcInit(0), 0);
        // Five entries and no message at this second start show that the rebuilt sidecar was
        // written to disk and reads back whole.
        EXPECT_EQ(list("/*").size(), 5u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// Card paths and names stay inside the card folder: no "..", no link.
TEST_F(Card, NothingOutsideTheCardFolder)
{
    put("secret.txt", "SECRET");
    // One link leads to the folder that holds the card, the other straight to a file there, so
    // both following and listing links are covered.
    fs::create_directory_symlink(dir, at("mc0/out"));
    fs::create_symlink(at("secret.txt"), at("mc0/link"));
    ASSERT_EQ(mkdir("/SAVE"), 0);
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "SAVE"}));

    // These cover "..", going up from inside a real folder, passing through a link, naming a link
    // itself, and backslashes used as separators.
    const char *paths[] = {"/../secret.txt", "/SAVE/../../secret.txt", "/out/secret.txt", "/link",
                           "/out", "..", "/SAVE/..\\..\\secret.txt"};
    sceMcTblGetDir rec{};
    rec.AttrFile = 0x8497;
    for (const char *p : paths) {
        SCOPED_TRACE(p);
        list(p);
        EXPECT_LE(lastCount, 0);
        EXPECT_LT(del(p), 0);
        EXPECT_LT(setInfo(p, rec, MC_INFO_ALL), 0);
        EXPECT_LT(fileXioOpen((std::string("mc0:") + p).c_str(), EE_O_RDONLY), 0);
        // Opening with 0x601 would empty or create the target, so the content of secret.txt is
        // checked again at the end.
        EXPECT_LT(fileXioOpen((std::string("mc0:") + p).c_str(), 0x601), 0);
        iox_stat_t st;
        EXPECT_LT(fileXioGetStat((std::string("mc0:") + p).c_str(), &st), 0);
    }
    EXPECT_LT(mkdir("/out/NEW"), 0);
    for (const char *bad : {"../RENAMED", "A/B", "A\\B", ""}) {
        SCOPED_TRACE(bad);
        sceMcTblGetDir ren{};
        // No terminator is copied; the zeroed record supplies it.
        std::memcpy(ren.EntryName, bad, std::strlen(bad));
        EXPECT_LT(setInfo("/SAVE", ren, MC_INFO_NAME), 0);
    }
    EXPECT_EQ(get("secret.txt"), "SECRET");
    // Success outside the card would leave traces here: mkdir through the link would make NEW, and
    // the "../RENAMED" rename would move SAVE out.
    EXPECT_FALSE(fs::exists(at("NEW")));
    EXPECT_FALSE(fs::exists(at("RENAMED")));
    EXPECT_TRUE(fs::is_directory(at("mc0/SAVE")));
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "SAVE"}));
}
