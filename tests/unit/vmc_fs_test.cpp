// The virtual-memory-card module through the console's file calls: images
// on a USB unit and a partition, checked with a reader of the card layout of
// our own.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "ee/libcdvd.h"
#include "filemanager/folder_listing.h"
#include "filemanager/save_titles.h"
#include "hdd_fixture.h"
#include "save_files.h"
#include "vmc_card.h"

namespace {

// The table covers 8135 - 41 = 8094 clusters of 1024 bytes. With the root's one taken, 8093 are
// left, or 8287232 bytes.
constexpr int kFreshFree = (8135 - 41 - 1) * 1024;  // the root folder takes one cluster
// A third entry in the root gives it a second cluster.
constexpr int kRootGrown = kFreshFree - 1024;

using card::Maker;
using card::Reader;

// ---- mounting ------------------------------------------------------------------------------------

struct MountCase {
    // Printed with each failed check, because the cases run in a loop and share the same check
    // lines.
    const char *what;
    int expected;
    // A plain function pointer, so the table can hold lambdas without captures. The image is built
    // when its case runs, not when the table is set up.
    std::string (*image)();
};

// The edit works on the finished card's raw bytes, so its offsets count from the start of the
// image. It too must be a lambda without captures.
std::string withSuperblock(void (*edit)(uint8_t *))
{
    // Each call starts from a new card, so one case's edit can't leak into the next.
    Maker m;
    edit(m.b.data());
    return m.bytes();
}

// An image of a valid length gets past the length test and fails on its contents, as the zeroed
// cards do with -5; a length fitting neither form gives -6. The two geometry cases also change the
// words at 0x30 and 0x38, so that 4096 clusters of 2048 bytes cover the same 8 MiB as 8192 of
// 1024. What remains to refuse is then the page size or the pages per cluster.
const MountCase kMountCases[] = {
    {"shorter than a superblock", -3, [] { return std::string(100, 'x'); }},
    {"zeroed card", -5, [] { return std::string(card::kPlainSize, '\0'); }},
    {"zeroed card with spare areas", -5, [] { return std::string(card::kEccSize, '\0'); }},
    {"neither length form, no superblock", -6, [] { return std::string(1000, 'x'); }},
    {"card type 1", -4, [] { return withSuperblock([](uint8_t *s) { s[0x150] = 1; }); }},
    {"one page too long", -6, [] { return Maker().bytes() + std::string(512, '\xFF'); }},
    {"1024-byte pages", -5, [] { return withSuperblock([](uint8_t *s) { card::wr16(s + 0x28, 1024), card::wr32(s + 0x30, 4096), card::wr32(s + 0x38, 4000); }); }},
    {"4 pages a cluster", -5, [] { return withSuperblock([](uint8_t *s) { card::wr16(s + 0x2A, 4), card::wr32(s + 0x30, 4096), card::wr32(s + 0x38, 4000); }); }},
    {"end beyond the card", -5, [] { return withSuperblock([](uint8_t *s) { card::wr32(s + 0x38, 9000); }); }},
    {"first allocatable at the end", -5, [] { return withSuperblock([](uint8_t *s) { card::wr32(s + 0x34, 8135); }); }},
    {"indirect FAT outside the card", -5, [] { return withSuperblock([](uint8_t *s) { card::wr32(s + 0x50, 8192); }); }},
    {"no indirect FAT", -5, [] { return withSuperblock([](uint8_t *s) { card::wr32(s + 0x50, 0); }); }},
};

class VmcFs : public VmcConsole {};

TEST_F(VmcFs, MountResultsLeaveTheImageAndTheUnitAlone)
{
    EXPECT_EQ(fileXioMount("vmc0:", "mass0:/none.bin", 0), -2);
    // Made before the refusals and mounted after them, to prove that the failed mounts did not
    // spoil the unit.
    ASSERT_EQ(format("mass0:/good.bin", false), 0);
    for (const MountCase &c : kMountCases) {
        std::string bytes = c.image();
        put("mass0/img.bin", bytes);
        EXPECT_EQ(fileXioMount("vmc0:", "mass0:/img.bin", 0), c.expected) << c.what;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both images, megabytes of
        // them, on a failure.
        EXPECT_TRUE(get("mass0/img.bin") == bytes) << c.what << ": the image changed";
        // names() turns a failed open into one element with the error in angle brackets; -7 is the
        // answer of a unit with nothing mounted.
        EXPECT_EQ(names("vmc0:/"), std::vector<std::string>{"<-7>"}) << c.what;
        // A refused mount has already opened the image to look at it, so each way out must close
        // it again.
        EXPECT_EQ(sim::openFileCount(), 0) << c.what << ": the image was left open";
    }
    ASSERT_EQ(fileXioMount("vmc0:", "mass0:/good.bin", 0), 0);
    EXPECT_EQ(fileXioUmount("vmc0:"), 0);
}

TEST_F(VmcFs, BusyUnitKeepsItsImage)
{
    ASSERT_EQ(format("mass0:/a.bin", false), 0);
    ASSERT_EQ(format("mass0:/b.bin", true), 0);
    ASSERT_EQ(fileXioMount("vmc0:", "mass0:/a.bin", 0), 0);
    ASSERT_EQ(fileXioMkdir("vmc0:/ONLY-A"), 0);
    // The second image is a different, valid one, so -8 can come only from the unit being taken.
    // The same image on another unit gives -16 instead.
    EXPECT_EQ(fileXioMount("vmc0:", "mass0:/b.bin", 0), -8);
    // The folder exists in a.bin alone, which tells the two images apart: vmc0 must still show it
    // and vmc1 must not.
    EXPECT_EQ(names("vmc0:/"), (std::vector<std::string>{".", "..", "ONLY-A"}));
    ASSERT_EQ(fileXioMount("vmc1:", "mass0:/b.bin", 0), 0);
    EXPECT_EQ(names("vmc1:/"), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(fileXioUmount("vmc0:"), 0);
    // Once empty, the unit answers -7 to a second unmount, to the free-space request and to a
    // creating open alike.
    EXPECT_EQ(fileXioUmount("vmc0:"), -7);
    EXPECT_EQ(freeSpace("vmc0:"), -7);
    EXPECT_EQ(fileXioOpen("vmc0:/X", EE_O_WRONLY | EE_O_CREAT), -7);
}

// One image is never mounted on both units, under any spelling of its path:
// each unit's cached tables would write over the other's.
TEST_F(VmcFs, OneImageOnBothUnitsIsRefused)
{
    mountFresh();
    ASSERT_EQ(fileXioMkdir("vmc0:/KEEP"), 0);
    ASSERT_EQ(format("mass0:/other.bin", false), 0);
    // The spellings vary the unit number (none, 0, 00), the case, doubled slashes, a "." component
    // and the backslash. Comparing the path strings as given would miss all but the first.
    for (const char *spelling : {"mass0:/card.bin", "mass:/CARD.BIN", "mass0://card.bin", "mass00:/./Card.Bin",
                                 "mass0:\\card.bin"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(fileXioMount("vmc1:", spelling, 0), -16);
        EXPECT_EQ(freeSpace("vmc1:"), -7) << "nothing mounted";
    }
    EXPECT_EQ(names("vmc0:/"), (std::vector<std::string>{".", "..", "KEEP"}));
    ASSERT_EQ(fileXioMount("vmc1:", "mass0:/other.bin", 0), 0);
    EXPECT_EQ(fileXioUmount("vmc1:"), 0);
    // Once the first unit lets it go, the other may take it.
    EXPECT_EQ(fileXioUmount("vmc0:"), 0);
    // Taken under another spelling than the one vmc0 used, so the claim on the image must have
    // ended with the unmount.
    ASSERT_EQ(fileXioMount("vmc1:", "mass:/CARD.BIN", 0), 0);
    EXPECT_EQ(names("vmc1:/"), (std::vector<std::string>{".", "..", "KEEP"}));
}

// Random image paths for the second unit: each mount ends with a result, and
// the first unit keeps its card.
TEST_F(VmcFs, RandomImagePathsOnTheOtherUnit)
{
    mountFresh();
    ASSERT_EQ(fileXioMkdir("vmc0:/KEEP"), 0);
    // The fixed seed makes a failing path come up again on the next run.
    std::mt19937 rng(5);
    const char pieces[] = "/\\:.cardbinCARDBINmass0:";
    for (int round = 0; round < 3000; round++) {
        // Half the paths start with a device name, so they reach the USB unit; the rest begin with
        // whatever the pieces give.
        std::string path = rng() % 2 ? "mass" + std::string(rng() % 2 ? "0" : "") + ":" : "";
        // Seven rounds in eight stay below 20 characters. The eighth can reach 1099, to go past
        // path buffers of common sizes.
        size_t n = rng() % (rng() % 8 ? 20 : 1100);
        for (size_t i = 0; i < n; i++)
            path += pieces[rng() % (sizeof pieces - 1)];
        // A mount that succeeds must be undone at once, or the later rounds would be refused as
        // busy without their path being looked at.
        if (fileXioMount("vmc1:", path.c_str(), 0) == 0) {
            ASSERT_EQ(fileXioUmount("vmc1:"), 0) << path;
        }
    }
    EXPECT_EQ(names("vmc0:/"), (std::vector<std::string>{".", "..", "KEEP"}));
}

// ---- both image forms, read back by the module and by our own reader ----------------------------

class VmcForms : public VmcConsole, public ::testing::WithParamInterface<bool> {};

TEST_P(VmcForms, TreeWrittenReadsBackAndKeepsTheForm)
{
    bool ecc = GetParam();
    mountFresh(ecc);
    EXPECT_EQ(image().size(), ecc ? card::kEccSize : card::kPlainSize);
    // The lengths sit around the cluster size: 0 takes no cluster, 1024 fills one exactly, 1025
    // spills one byte into a second and 70000 needs 69. The map is sorted by path, so files are
    // written in that order and not as listed here.
    std::map<std::string, std::string> files = {
        {"BESLES-00001/icon.sys", iconSys("Some Game")},
        {"BESLES-00001/DATA", pattern(70000, 1)},
        {"BESLES-00001/EMPTY", ""},
        {"BASLUS-20002/sub/deep.bin", pattern(1024, 2)},
        {"BASLUS-20002/odd", pattern(1025, 3)},
        {"top.txt", "hello"},
    };
    // Parents come before children, since making a folder inside a missing one fails.
    for (const char *d : {"BESLES-00001", "BASLUS-20002", "BASLUS-20002/sub"})
        ASSERT_EQ(fileXioMkdir((std::string("vmc0:/") + d).c_str()), 0) << d;
    for (auto &[path, data] : files) ASSERT_EQ(writeFile("vmc0:/" + path, data), int(data.size())) << path;
    for (auto &[path, data] : files) EXPECT_TRUE(readFile("vmc0:/" + path) == data) << path;
    // Entries stand in the order they were created. The map's byte order puts capitals first, so
    // DATA and EMPTY were written ahead of icon.sys.
    EXPECT_EQ(names("vmc0:/BESLES-00001"), (std::vector<std::string>{".", "..", "DATA", "EMPTY", "icon.sys"}));
    // Unmounted first, so the reader below sees the image as it stays on the unit, with nothing
    // still held by the module.
    ASSERT_EQ(fileXioUmount("vmc0:"), 0);

    Reader r(image());
    EXPECT_EQ(r.b.size(), ecc ? card::kEccSize : card::kPlainSize);
    EXPECT_EQ(r.ecc, ecc);
    // A plain image has no spare bytes to check.
    if (ecc) {
        EXPECT_EQ(r.badEccPages(), 0);
    }
    for (auto &[path, data] : files) {
        card::Entry e = r.find(path);
        ASSERT_TRUE(e.exists()) << path;
        EXPECT_EQ(e.mode, 0x8417) << path;
        EXPECT_EQ(e.length, data.size()) << path;
        EXPECT_TRUE(r.data(e) == data) << path;
    }
    card::Entry save = r.find("BESLES-00001");
    EXPECT_EQ(save.mode, 0x8427);
    // A folder's length counts entries, not bytes: the two dot entries and three files.
    EXPECT_EQ(save.length, 5u);
    std::vector<card::Entry> inside = r.folder(save);
    // Must stop the test on failure, as the entries are indexed right after.
    ASSERT_EQ(inside.size(), 5u);
    EXPECT_EQ(inside[0].name, ".");
    EXPECT_EQ(inside[0].cluster, 0u);  // the parent's first cluster: the root's
    EXPECT_EQ(inside[1].name, "..");

    // And mounted again, the same bytes come back.
    ASSERT_EQ(fileXioMount("vmc0:", "mass0:/card.bin", 0), 0);
    for (auto &[path, data] : files) EXPECT_TRUE(readFile("vmc0:/" + path) == data) << path;
}

// The generator names the two runs Plain and SpareAreas in place of the default index.
INSTANTIATE_TEST_SUITE_P(Forms, VmcForms, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "SpareAreas" : "Plain"; });

// ---- an image made byte by byte --------------------------------------------------------------------

// Root: ".", "..", SAVE (folder), GONE (removed), README. SAVE: ".", "..",
// icon.sys, DATA in clusters 7, 3, 9.
Maker handMade(uint8_t cardFlags = 0x2B)
{
    Maker m;
    m.b[0x151] = cardFlags;
    // A cluster holds two 512-byte entries, so the root's five need three clusters and SAVE's four
    // need two. DATA's chain runs backwards once (7, 3, 9) and the root's skips from 1 to 4, so a
    // reader that takes clusters in sequence instead of following the links gets wrong bytes.
    std::vector<uint32_t> root = {0, 1, 4}, save = {5, 6}, data = {7, 3, 9}, icon = {11}, readme = {2}, gone = {12};
    m.chain(root);
    m.chain(save);
    m.chain(data);
    m.chain(icon);
    m.chain(readme);
    // GONE's entry still names cluster 12, but the table already has it as free, the state a purge
    // leaves behind.
    m.setFat(12, 0x7FFFFFFF);
    // The count of 5 includes the removed entry, since its slot stays part of the folder.
    m.entry(m.slot(root, 0), 0x8427, 5, 0, ".");
    m.entry(m.slot(root, 1), 0xA426, 0, 0, "..");
    m.entry(m.slot(root, 2), 0x8427, 4, 5, "SAVE", 10);
    // The mode is README's 0x8497 without bit 0x8000. That missing bit alone marks the entry as
    // removed; its name and length are still there.
    m.entry(m.slot(root, 3), 0x0497, 5, 12, "GONE");
    m.entry(m.slot(root, 4), 0x8497, 10, 2, "README", 20);
    m.entry(m.slot(save, 0), 0x8427, 0, 0, ".");
    m.entry(m.slot(save, 1), 0x8427, 0, 0, "..");
    m.entry(m.slot(save, 2), 0x8497, 964, 11, "icon.sys");
    // 2500 bytes are 1024 + 1024 + 452, so the file ends inside its third cluster and the length
    // must cut off the rest.
    m.entry(m.slot(save, 3), 0x8497, 2500, 7, "DATA");
    m.fill(data, pattern(2500, 9));
    m.fill(icon, iconSys("Hand Made Title"));
    m.fill(readme, "0123456789");
    return m;
}

TEST_F(VmcFs, HandMadeImageReadsAsItsLayoutSays)
{
    put("mass0/card.bin", handMade().bytes());
    ASSERT_EQ(fileXioMount("vmc0:", "mass0:/card.bin", 0), 0);
    // GONE lies between SAVE and README, so the listing has to step over a removed slot and go on,
    // not stop there.
    EXPECT_EQ(names("vmc0:/"), (std::vector<std::string>{".", "..", "SAVE", "README"}));
    EXPECT_EQ(names("vmc0:/SAVE/"), (std::vector<std::string>{".", "..", "icon.sys", "DATA"}));
    EXPECT_TRUE(readFile("vmc0:/SAVE/DATA") == pattern(2500, 9));
    EXPECT_EQ(readFile("vmc0:/README"), "0123456789");
    EXPECT_EQ(readFile("vmc0:/GONE"), "<-1>");
    EXPECT_EQ(fileXioDopen("vmc0:/README"), -1);

    // The browser's reader: folders and files with the card's own mode word, the times as stored.
    resetFolderListing();
    std::vector<DirEntry> list(8);
    // Two, not four: the browser's listing leaves out the dot entries that names() shows.
    ASSERT_EQ(listVmcDir("vmc0:/", list.data(), 8), 2);
    EXPECT_STREQ(list[0].name, "SAVE");
    EXPECT_EQ(list[0].stats.AttrFile, 0x8427);
    EXPECT_EQ(list[1].stats.AttrFile, 0x8497);
    EXPECT_EQ(list[1].stats.FileSizeByte, 10u);
    // The times are compared as raw bytes: byte 1 is the seconds, byte 5 the month, bytes 6 and 7
    // the year with the low byte first. README was made with 20, and the modification time comes
    // back one second later.
    const uint8_t *created = reinterpret_cast<const uint8_t *>(&list[1].stats._Create);
    const uint8_t *modified = reinterpret_cast<const uint8_t *>(&list[1].stats._Modify);
    EXPECT_EQ(created[1], 20);
    EXPECT_EQ(modified[1], 21);
    EXPECT_EQ(created[5], 5);
    EXPECT_EQ(created[6] | created[7] << 8, 2019);
    EXPECT_EQ(listTimesValid, 1);
    char title[128] = {};
    // Takes the entry just listed, so title reading is tested with what the listing itself
    // delivers.
    EXPECT_EQ(readSaveTitle("vmc0:/", &list[0], title), 0);
    EXPECT_STREQ(title, "Hand Made Title");

    iox_stat_t st{};
    ASSERT_EQ(fileXioGetStat("vmc0:/SAVE/DATA", &st), 0);
    EXPECT_EQ(st.mode, 0x8497u);
    EXPECT_EQ(st.size, 2500u);
    EXPECT_EQ(st.hisize, 0u);
    EXPECT_EQ(fileXioGetStat("vmc0:/SAVE/NONE", &st), -1);
}

// The erase value follows the card flags; pages written get it in their spare bytes.
TEST_F(VmcFs, SpareAreasTakeTheEraseValueOfTheCardFlags)
{
    for (uint8_t flags : {uint8_t(0x2B), uint8_t(0x3B)}) {
        // 0x2B lacks bit 0x10, giving 0xFF; 0x3B has it, giving 0x00.
        uint8_t erase = (flags & 0x10) ? 0x00 : 0xFF;
        put("mass0/card.bin", handMade(flags).withSpare(erase));
        ASSERT_EQ(fileXioMount("vmc0:", "mass0:/card.bin", 0), 0);
        ASSERT_EQ(writeFile("vmc0:/SAVE/NEW", pattern(3000, 4)), 3000);
        ASSERT_EQ(fileXioUmount("vmc0:"), 0);
        Reader r(image());
        EXPECT_EQ(r.badEccPages(), 0);
        card::Entry e = r.find("SAVE/NEW");
        ASSERT_TRUE(e.exists());
        EXPECT_TRUE(r.data(e) == pattern(3000, 4));
        // An entry's cluster number counts from the allocatable area, so the offset is added
        // before turning clusters into pages, two each. The spare bytes follow the page's 512 data
        // bytes.
        const uint8_t *spare = r.page((r.allocOffset() + e.cluster) * 2) + 512;
        for (int i = 12; i < 16; i++) EXPECT_EQ(spare[i], erase) << int(flags);
    }
}

// ---- free space, remove and purge --------------------------------------------------------------------

TEST_F(VmcFs, FreeSpaceAroundRemoveAndPurge)
{
    mountFresh();
    EXPECT_EQ(freeSpace(), kFreshFree);
    ASSERT_EQ(writeFile("vmc0:/big", pattern(102400)), 102400);
    // 102400 bytes are exactly 100 clusters. The other one gone is the root's second, taken for
    // the new entry.
    EXPECT_EQ(freeSpace(), kRootGrown - 102400);
    // Noted before the removal, while the name still leads to the file.
    uint32_t first = Reader(image()).find("big").cluster;
    ASSERT_EQ(fileXioRemove("vmc0:/big"), 0);
    // The file's clusters count as free at once, without a purge. The root keeps its second
    // cluster, because the removed entry still has its slot there.
    EXPECT_EQ(freeSpace(), kRootGrown);
    {
        // Removed, not yet purged: links kept without bit 31, the last one free.
        Reader r(image());
        uint32_t v = r.fat(first);
        EXPECT_FALSE(v & 0x80000000);
        // The first of 100 clusters still holds its link to the next, which is what undelete
        // relies on. In a file of one cluster, the first would be the last and already read as
        // free.
        EXPECT_NE(v, 0x7FFFFFFFu);
    }
    EXPECT_EQ(purge(), 0);
    EXPECT_EQ(freeSpace(), kRootGrown);
    Reader r(image());
    // Clusters 0 and 1 are the root's; everything after them must have lost its leftover links.
    for (uint32_t n = 2; n < 8135 - 41; n++) ASSERT_EQ(r.fat(n), 0x7FFFFFFFu) << n;
    EXPECT_EQ(fileXioRemove("vmc0:/big"), -1);
    // An unknown request is answered with 0, not with an error.
    EXPECT_EQ(fileXioDevctl("vmc0:", 0x1234, nullptr, 0, nullptr, 0), 0);
}

// ---- folders -------------------------------------------------------------------------------------------

TEST_F(VmcFs, NewFolderHoldsItsTwoEntries)
{
    mountFresh();
    ASSERT_EQ(fileXioMkdir("vmc0:/A"), 0);
    ASSERT_EQ(fileXioMkdir("vmc0:/A/B"), 0);
    int fd = fileXioDopen("vmc0:/A/B/");
    ASSERT_GE(fd, 0);
    iox_dirent_t d;
    ASSERT_EQ(fileXioDread(fd, &d), 1);
    EXPECT_STREQ(d.name, ".");
    EXPECT_EQ(d.stat.mode, 0x8427u);
    ASSERT_EQ(fileXioDread(fd, &d), 1);
    EXPECT_STREQ(d.name, "..");
    // The end of a folder is -1 here, not 0, so a loop must stop on any result that isn't
    // positive, as names() does.
    EXPECT_EQ(fileXioDread(fd, &d), -1);
    fileXioDclose(fd);
    // The dot entries and the root count as existing folders too.
    for (const char *again : {"vmc0:/A", "vmc0:/A/B", "vmc0:/A/.", "vmc0:/A/..", "vmc0:/"})
        EXPECT_EQ(fileXioMkdir(again), -17) << again;
    EXPECT_EQ(fileXioMkdir("vmc0:/NONE/C"), -1);

    Reader r(image());
    card::Entry a = r.find("A"), b = r.find("A/B");
    EXPECT_EQ(a.length, 3u);
    EXPECT_EQ(b.length, 2u);
    std::vector<card::Entry> inB = r.folder(b);
    ASSERT_EQ(inB.size(), 2u);
    EXPECT_EQ(inB[0].cluster, a.cluster);  // "." names the parent's first cluster
    // The word at 0x14 of a folder's first entry gives the folder's own place in its parent. B
    // comes after A's two dot entries, hence 2.
    EXPECT_EQ(card::rd32(r.page((r.allocOffset() + b.cluster) * 2) + 0x14), 2u);  // B's index in A
    EXPECT_EQ(inB[1].cluster, 0u);
    EXPECT_EQ(r.root().length, 3u);
}

TEST_F(VmcFs, RemovedNamesComeBackEmptyInTheirOldSlot)
{
    mountFresh();
    ASSERT_EQ(fileXioMkdir("vmc0:/SAVE"), 0);
    ASSERT_EQ(writeFile("vmc0:/SAVE/old", pattern(5000, 1)), 5000);
    ASSERT_EQ(writeFile("vmc0:/file", pattern(3000, 2)), 3000);
    ASSERT_EQ(fileXioRemove("vmc0:/SAVE/old"), 0);
    ASSERT_EQ(fileXioRmdir("vmc0:/SAVE/"), 0);
    ASSERT_EQ(fileXioRemove("vmc0:/file"), 0);
    ASSERT_EQ(purge(), 0);
    // Four at this point: the dot entries and the slots of SAVE and file, both removed but still
    // counted.
    uint32_t rootCount = Reader(image()).root().length;

    ASSERT_EQ(fileXioMkdir("vmc0:/SAVE"), 0);
    EXPECT_EQ(names("vmc0:/SAVE"), (std::vector<std::string>{".", ".."}));
    ASSERT_EQ(writeFile("vmc0:/SAVE/new", pattern(4000, 3)), 4000);
    // Something else takes the freed clusters next; the folder's files stay whole.
    ASSERT_EQ(writeFile("vmc0:/other", pattern(20000, 4)), 20000);
    EXPECT_TRUE(readFile("vmc0:/SAVE/new") == pattern(4000, 3));
    EXPECT_EQ(names("vmc0:/SAVE"), (std::vector<std::string>{".", "..", "new"}));

    // Created and closed without a write, so any length or cluster seen below would be left over
    // from the removed file.
    int fd = fileXioOpen("vmc0:/file", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    fileXioClose(fd);
    Reader r(image());
    std::vector<card::Entry> root = r.rootFolder();
    int named = 0;
    // Counted over the whole root, since a lookup by name would not show a second entry with the
    // same name.
    for (const card::Entry &e : root) named += e.name == "file";
    EXPECT_EQ(named, 1);
    EXPECT_EQ(r.root().length, rootCount + 1);  // only "other" is new
    card::Entry f = r.find("file");
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.length, 0u);
    // An empty file owns no cluster and has this mark instead of a number. Keeping the old number
    // would point it at clusters that now belong to others.
    EXPECT_EQ(f.cluster, 0xFFFFFFFFu);
    EXPECT_TRUE(r.data(r.find("SAVE/new")) == pattern(4000, 3));
    EXPECT_TRUE(r.data(r.find("other")) == pattern(20000, 4));
}

// A folder's clusters, once read, freed and handed out again, read as what
// was written to them last.
TEST_F(VmcFs, FolderClustersReusedReadAsWritten)
{
    mountFresh();
    ASSERT_EQ(fileXioMkdir("vmc0:/P"), 0);
    ASSERT_EQ(writeFile("vmc0:/P/a", ""), 0);
    ASSERT_EQ(writeFile("vmc0:/P/b", ""), 0);
    // Listing the folder makes the module read both its clusters: the first holds the dot entries,
    // the second a and b. A copy kept from this read must not turn up again in Q.
    EXPECT_EQ(names("vmc0:/P"), (std::vector<std::string>{".", "..", "a", "b"}));
    ASSERT_EQ(fileXioRmdir("vmc0:/P"), 0);
    ASSERT_EQ(purge(), 0);
    ASSERT_EQ(writeFile("vmc0:/z", pattern(1000)), 1000);  // P's first cluster
    ASSERT_EQ(fileXioMkdir("vmc0:/Q"), 0);                  // its second, which held a and b
    EXPECT_EQ(names("vmc0:/Q"), (std::vector<std::string>{".", ".."}));
    ASSERT_EQ(writeFile("vmc0:/Q/c", "c"), 1);
    EXPECT_EQ(names("vmc0:/Q"), (std::vector<std::string>{".", "..", "c"}));
    EXPECT_TRUE(readFile("vmc0:/z") == pattern(1000));
}

TEST_F(VmcFs, RmdirTakesTheWholeTree)
{
    mountFresh();
    ASSERT_EQ(fileXioMkdir("vmc0:/A"), 0);
    ASSERT_EQ(fileXioMkdir("vmc0:/A/B"), 0);
    ASSERT_EQ(writeFile("vmc0:/A/f1", pattern(3000)), 3000);
    ASSERT_EQ(writeFile("vmc0:/A/B/f2", pattern(9000)), 9000);
    // Each call refuses the other's kind: rmdir a file, remove a folder. The tree must be whole
    // for the real rmdir that follows.
    EXPECT_EQ(fileXioRmdir("vmc0:/A/f1"), -1);
    EXPECT_EQ(fileXioRemove("vmc0:/A/B"), -1);
    EXPECT_EQ(fileXioRmdir("vmc0:/"), -1);
    EXPECT_EQ(fileXioRmdir("vmc0:/NONE"), -1);
    ASSERT_EQ(fileXioRmdir("vmc0:/A"), 0);
    EXPECT_EQ(names("vmc0:/"), (std::vector<std::string>{".", ".."}));
    // The clusters of A, of B and of both files are back; what stays taken is the root's second
    // cluster.
    EXPECT_EQ(freeSpace(), kRootGrown);
    EXPECT_EQ(fileXioDopen("vmc0:/A/B"), -1);
}

// ---- files ----------------------------------------------------------------------------------------------

TEST_F(VmcFs, WritesGrowTheFileAndNeverShortenIt)
{
    mountFresh();
    std::string data = pattern(5000);
    int fd = fileXioOpen("vmc0:/f", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    // 300 does not divide 1024, so the fourth write, from 900 to 1200, crosses a cluster edge. The
    // last of the 17 writes has 200 bytes.
    for (size_t at = 0; at < data.size(); at += 300)
        ASSERT_EQ(fileXioWrite(fd, data.data() + at, int(std::min<size_t>(300, data.size() - at))),
                  int(std::min<size_t>(300, data.size() - at)));
    // A write after a backward seek keeps what lies behind it.
    EXPECT_EQ(fileXioLseek(fd, 0, 0), 0);
    ASSERT_EQ(fileXioWrite(fd, "HEAD", 4), 4);
    data.replace(0, 4, "HEAD");
    EXPECT_EQ(fileXioLseek(fd, 0, 2), 5000);
    // Positions past the end are refused, so a file can't get a hole.
    EXPECT_EQ(fileXioLseek(fd, 1, 2), -1);
    EXPECT_EQ(fileXioLseek(fd, -1, 0), -1);
    EXPECT_EQ(fileXioLseek(fd, 0, 1), 5000);  // unchanged by the refused seeks
    char b[8];
    EXPECT_EQ(fileXioRead(fd, b, 8), -1);  // opened write-only
    fileXioClose(fd);
    EXPECT_TRUE(readFile("vmc0:/f") == data);

    // Without truncation: a write inside the file, then one past its end within the last cluster.
    fd = fileXioOpen("vmc0:/f", EE_O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioLseek(fd, 2000, 0), 2000);
    ASSERT_EQ(fileXioWrite(fd, "MID", 3), 3);
    data.replace(2000, 3, "MID");
    EXPECT_EQ(fileXioLseek(fd, 0, 2), 5000);
    // The file grows to 5004 bytes, still inside its fifth cluster, which ends at 5120.
    ASSERT_EQ(fileXioWrite(fd, "TAIL", 4), 4);
    data += "TAIL";
    EXPECT_EQ(fileXioLseek(fd, 4998, 0), 4998);
    // From 4998 to the end at 5004 there are six bytes, so the read comes back short; the next one
    // gives 0.
    EXPECT_EQ(fileXioRead(fd, b, 8), 6);
    EXPECT_EQ(std::string(b, 6), data.substr(4998));
    EXPECT_EQ(fileXioRead(fd, b, 8), 0);
    fileXioClose(fd);

    fd = fileXioOpen("vmc0:/f", EE_O_WRONLY | EE_O_APPEND);
    ASSERT_GE(fd, 0);
    // The seek is accepted, yet the append flag sends the write to the end; "END" must not land on
    // "HEAD".
    EXPECT_EQ(fileXioLseek(fd, 0, 0), 0);
    ASSERT_EQ(fileXioWrite(fd, "END", 3), 3);
    data += "END";
    fileXioClose(fd);

    fd = fileXioOpen("vmc0:/f", EE_O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioWrite(fd, "x", 1), -1);
    fileXioClose(fd);
    EXPECT_TRUE(readFile("vmc0:/f") == data);
    EXPECT_TRUE(Reader(image()).data(Reader(image()).find("f")) == data);
    // After all the writes the file has 5007 bytes, still five clusters: overwriting in place took
    // no new ones.
    EXPECT_EQ(freeSpace(), kRootGrown - 5 * 1024);
}

TEST_F(VmcFs, TruncationFreesTheOldClusters)
{
    mountFresh();
    ASSERT_EQ(writeFile("vmc0:/f", pattern(5000)), 5000);
    int fd = fileXioOpen("vmc0:/f", EE_O_WRONLY | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    iox_stat_t st{};
    // Asked while the file is still open: the truncation is done by the open itself, entry and
    // clusters both, and does not wait for the close.
    ASSERT_EQ(fileXioGetStat("vmc0:/f", &st), 0);
    EXPECT_EQ(st.size, 0u);
    EXPECT_EQ(freeSpace(), kRootGrown);
    ASSERT_EQ(fileXioWrite(fd, "new", 3), 3);
    fileXioClose(fd);
    EXPECT_EQ(readFile("vmc0:/f"), "new");
    // Read-only with the truncation flag leaves the file alone.
    fd = fileXioOpen("vmc0:/f", EE_O_RDONLY | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    fileXioClose(fd);
    EXPECT_EQ(readFile("vmc0:/f"), "new");
    EXPECT_EQ(fileXioOpen("vmc0:/", EE_O_RDONLY), -1);
    EXPECT_EQ(fileXioOpen("vmc0:/none", EE_O_RDONLY), -1);
    ASSERT_EQ(fileXioMkdir("vmc0:/D"), 0);
    EXPECT_EQ(fileXioOpen("vmc0:/D", EE_O_RDONLY), -1);
    EXPECT_EQ(fileXioOpen("vmc0:/D/..", EE_O_WRONLY | EE_O_CREAT), -1);
    // The name has 33 characters; too long is reported as -91 and not cut to fit.
    EXPECT_EQ(fileXioOpen("vmc0:/123456789012345678901234567890123", EE_O_WRONLY | EE_O_CREAT), -91);
}

TEST_F(VmcFs, CardFillsUpWithAShortWrite)
{
    mountFresh();
    // More than the whole card can hold, so the write has to stop in the middle.
    std::string big = pattern(kFreshFree + 5000);
    int fd = fileXioOpen("vmc0:/all", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    // The count is what fitted. It is a cluster below kFreshFree because the file's own entry made
    // the root grow first.
    EXPECT_EQ(fileXioWrite(fd, big.data(), int(big.size())), kRootGrown);
    // An error comes only when not a single byte fits; the write before it, which stored a part,
    // gave a count.
    EXPECT_EQ(fileXioWrite(fd, "x", 1), -28);
    fileXioClose(fd);
    EXPECT_EQ(freeSpace(), 0);
    EXPECT_EQ(fileXioMkdir("vmc0:/D"), -28);
    ASSERT_EQ(fileXioRemove("vmc0:/all"), 0);
    // The failed mkdir must not have kept a cluster or an entry's space.
    EXPECT_EQ(freeSpace(), kRootGrown);
}

// ---- entry records ------------------------------------------------------------------------------------------

TEST_F(VmcFs, ChstatMaskBits)
{
    struct Case {
        unsigned mask;
        uint16_t mode;
        bool created, modified;
    };
    // Bit 0x08 sets the creation time, 0x20 the modification time and 0x01 the mode; 0x10 alone
    // changes nothing here.
    const Case cases[] = {
        {0x38, 0x8417, true, true},
        {0x08, 0x8417, true, false},
        {0x20, 0x8417, false, true},
        {0x10, 0x8417, false, false},
        {0x01, 0x841A, false, false},
    };
    mountFresh();
    for (const Case &c : cases) {
        ASSERT_EQ(writeFile("vmc0:/f", "x"), 1);
        iox_stat_t before{}, after{}, want{};
        ASSERT_EQ(fileXioGetStat("vmc0:/f", &before), 0);
        // Differs from the file's 0x8417 in many bits, yet with mask 0x01 the result is 0x841A:
        // the last digit is taken over, while the file kind and the higher bits stay.
        want.mode = 0x2FFA;
        const uint8_t ct[8] = {0, 1, 2, 3, 4, 5, 0xD0, 0x07}, mt[8] = {0, 9, 8, 7, 6, 5, 0xD1, 0x07};
        std::memcpy(want.ctime, ct, 8);
        std::memcpy(want.mtime, mt, 8);
        std::memcpy(want.atime, mt, 8);
        ASSERT_EQ(fileXioChStat("vmc0:/f", &want, int(c.mask)), 0);
        ASSERT_EQ(fileXioGetStat("vmc0:/f", &after), 0);
        EXPECT_EQ(after.mode, c.mode) << std::hex << c.mask;
        EXPECT_EQ(std::memcmp(after.ctime, c.created ? ct : before.ctime, 8), 0) << std::hex << c.mask;
        EXPECT_EQ(std::memcmp(after.mtime, c.modified ? mt : before.mtime, 8), 0) << std::hex << c.mask;
        // Each case needs a new file, with the default mode and its own times, or the change of
        // one would show in the next.
        ASSERT_EQ(fileXioRemove("vmc0:/f"), 0);
    }
    iox_stat_t st{};
    EXPECT_EQ(fileXioChStat("vmc0:/none", &st, 0x38), -1);
}

TEST_F(VmcFs, TimesComeFromTheConsoleClock)
{
    mountFresh();
    sceCdCLOCK c;
    ASSERT_EQ(sceCdReadClock(&c), 1);
    ASSERT_EQ(writeFile("vmc0:/f", "x"), 1);
    iox_stat_t st{};
    ASSERT_EQ(fileXioGetStat("vmc0:/f", &st), 0);
    // The clock gives two decimal digits in a byte: 0x19 is 1 * 10 + 9 = 19.
    auto bcd = [](uint8_t v) { return (v >> 4) * 10 + (v & 15); };
    // Year, month and day are compared and the time of day is not, since the clock runs on between
    // reading it and creating the file.
    EXPECT_EQ(st.ctime[6] | st.ctime[7] << 8, 2000 + bcd(c.year));
    EXPECT_EQ(st.ctime[5], bcd(c.month));
    EXPECT_EQ(st.ctime[4], bcd(c.day));
    EXPECT_EQ(std::memcmp(st.ctime, st.mtime, 8), 0);
}

TEST_F(VmcFs, RenameTakesTheLastComponent)
{
    mountFresh();
    ASSERT_EQ(fileXioMkdir("vmc0:/S"), 0);
    ASSERT_EQ(writeFile("vmc0:/S/a", "A"), 1);
    ASSERT_EQ(writeFile("vmc0:/S/b", "B"), 1);
    EXPECT_EQ(fileXioRename("vmc0:/S/a", "vmc0:/S/b"), -17);
    // The target's folder doesn't exist and isn't looked up: the file stays in S and just takes
    // the name c.
    EXPECT_EQ(fileXioRename("vmc0:/S/a", "vmc0:/ELSEWHERE/c"), 0);
    // The renamed entry keeps its slot, so c stands before b.
    EXPECT_EQ(names("vmc0:/S"), (std::vector<std::string>{".", "..", "c", "b"}));
    EXPECT_EQ(readFile("vmc0:/S/c"), "A");
    EXPECT_EQ(fileXioRename("vmc0:/S/c", "vmc0:/S/123456789012345678901234567890123"), -91);
    EXPECT_EQ(fileXioRename("vmc0:/S/none", "vmc0:/S/d"), -1);
    EXPECT_EQ(fileXioRename("vmc0:/S", "vmc0:/T/"), 0);
    EXPECT_EQ(readFile("vmc0:/T/b"), "B");
}

TEST_F(VmcFs, UndeleteOnlyWhileTheClustersAreUntouched)
{
    mountFresh();
    ASSERT_EQ(writeFile("vmc0:/f", pattern(3000, 5)), 3000);
    ASSERT_EQ(fileXioRemove("vmc0:/f"), 0);
    // The undelete request goes through an open descriptor, and the root folder serves for that.
    // It stays open across the removals and writes below.
    int fd = fileXioDopen("vmc0:/");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioIoctl(fd, 0x564D4303, (void *)"vmc0:/f"), 0);
    EXPECT_TRUE(readFile("vmc0:/f") == pattern(3000, 5));
    // The three clusters are taken again, so nothing else can be given them.
    EXPECT_EQ(freeSpace(), kRootGrown - 3 * 1024);
    EXPECT_EQ(fileXioIoctl(fd, 0x564D4303, (void *)"vmc0:/f"), -17);

    ASSERT_EQ(fileXioRemove("vmc0:/f"), 0);
    ASSERT_EQ(writeFile("vmc0:/g", pattern(2000, 6)), 2000);  // takes f's first clusters
    // Two of f's three clusters now belong to g; bringing f back would make two files share them.
    EXPECT_LT(fileXioIoctl(fd, 0x564D4303, (void *)"vmc0:/f"), 0);
    EXPECT_EQ(names("vmc0:/"), (std::vector<std::string>{".", "..", "g"}));
    EXPECT_TRUE(readFile("vmc0:/g") == pattern(2000, 6));
    EXPECT_EQ(fileXioIoctl(fd, 0x1234, nullptr), 0);
    fileXioDclose(fd);
}

TEST_F(VmcFs, RequestsWithoutAnswer)
{
    mountFresh();
    ASSERT_EQ(writeFile("vmc0:/f", "abc"), 3);
    int fd = fileXioOpen("vmc0:/f", EE_O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioLseek64(fd, 0, 0), -9);
    EXPECT_EQ(fileXioIoctl2(fd, 1, nullptr, 0, nullptr, 0), -9);
    // Unmounted under an open file: the file answers -7.
    ASSERT_EQ(fileXioUmount("vmc0:"), 0);
    char b[4];
    EXPECT_EQ(fileXioRead(fd, b, 3), -7);
    fileXioClose(fd);
}

// ---- an image on a hard-disk partition on the second unit ---------------------------------------------------

class VmcOnHdd : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        resetIopDrivers();
        startHddDrivers();
        makeDisk();
        makePartition("+VMC");
        mkdirs("mass0");
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        ensureVmcDriver();
    }
    void TearDown() override
    {
        // The card units go before pfs0, since the image on vmc1 is a file of that partition.
        fileXioUmount("vmc0:");
        fileXioUmount("vmc1:");
        fileXioUmount("pfs0:");
        resetIopDrivers();
        HddConsole::TearDown();
    }
};

TEST_F(VmcOnHdd, BothUnitsServeTheirOwnImage)
{
    iop_device_t *vmc = sim::findDevice("vmc");
    ASSERT_NE(vmc, nullptr);
    // The driver's format is called directly, without a file call in between, so the file record
    // needs its device filled in by hand.
    iop_file_t f{};
    f.device = vmc;
    int ecc = 1;
    ASSERT_EQ(fileXioMount("pfs0:", "hdd0:+VMC", 0), 0);
    ASSERT_EQ(vmc->ops->format(&f, "vmc1:", "pfs0:/SAVES.ps2", &ecc, sizeof ecc), 0);
    ecc = 0;
    ASSERT_EQ(vmc->ops->format(&f, "vmc0:", "mass0:/card.vmc", &ecc, sizeof ecc), 0);
    ASSERT_EQ(fileXioMount("vmc1:", "pfs0:/SAVES.ps2", 0), 0);
    ASSERT_EQ(fileXioMount("vmc0:", "mass0:/card.vmc", 0), 0);
    ASSERT_EQ(fileXioMkdir("vmc1:/BESLES-1"), 0);
    ASSERT_EQ(VmcConsole::writeFile("vmc1:/BESLES-1/DATA", pattern(50000, 7)), 50000);
    ASSERT_EQ(VmcConsole::writeFile("vmc0:/only0", "zero"), 4);
    EXPECT_TRUE(VmcConsole::readFile("vmc1:/BESLES-1/DATA") == pattern(50000, 7));
    EXPECT_EQ(VmcConsole::names("vmc1:/"), (std::vector<std::string>{".", "..", "BESLES-1"}));
    EXPECT_EQ(VmcConsole::names("vmc0:/"), (std::vector<std::string>{".", "..", "only0"}));
    // BESLES-1 holds three entries, which take two clusters, and 50000 bytes take 49. Of 8092
    // clusters, 8041 remain.
    EXPECT_EQ(VmcConsole::freeSpace("vmc1:"), kRootGrown - 2 * 1024 - 49 * 1024);  // the save folder has three entries
    ASSERT_EQ(fileXioUmount("vmc1:"), 0);

    // Read back from the partition's file with our own reader.
    int fd = fileXioOpen("pfs0:/SAVES.ps2", EE_O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string bytes(card::kEccSize, '\0');
    ASSERT_EQ(fileXioRead(fd, bytes.data(), int(bytes.size())), int(bytes.size()));
    fileXioClose(fd);
    Reader r(bytes);
    EXPECT_EQ(r.badEccPages(), 0);
    EXPECT_TRUE(r.data(r.find("BESLES-1/DATA")) == pattern(50000, 7));
}

// ---- the image is read and written a page at a time, once ---------------------------------------------------

TEST_F(VmcFs, OneClusterOfDataTouchesEachPageOnce)
{
    RamDisk &ram = RamDisk::the();
    RamDisk::install();
    for (bool ecc : {false, true}) {
        // A page with its spare area takes 528 bytes, so one counter stands for one page in either
        // form.
        ram.stride = ecc ? 528 : 512;
        ASSERT_EQ(format("ram:/card", ecc), 0);
        ASSERT_EQ(fileXioMount("vmc0:", "ram:/card", 0), 0);
        ASSERT_EQ(fileXioMkdir("vmc0:/S"), 0);
        // 65836 bytes: 64 full clusters and one with 300 bytes.
        std::string data = pattern(64 * 1024 + 300);
        int fd = fileXioOpen("vmc0:/S/f", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
        ASSERT_GE(fd, 0);
        // Reset after the open, so creating the entry isn't counted; the close below is.
        ram.resetCounts();
        ASSERT_EQ(fileXioWrite(fd, data.data(), int(data.size())), int(data.size()));
        fileXioClose(fd);
        int readPages = 0, maxWrites = 0, written = 0;
        for (size_t p = 0; p < ram.writes.size(); p++) {
            readPages += ram.reads[p] > 0;
            written += ram.writes[p] > 0;
            maxWrites = std::max(maxWrites, ram.writes[p]);
        }
        // 65 clusters of data, one page of the allocation table, the file's entry.
        EXPECT_EQ(maxWrites, 1) << ecc;
        // The last cluster counts with both pages though its 300 bytes fill part of one. That
        // makes 130 data pages and 132 in all.
        EXPECT_EQ(written, 65 * 2 + 1 + 1) << ecc;
        // The table and folder pages needed were already in memory from the mount, the mkdir and
        // the open, and new data clusters are written without being read first.
        EXPECT_EQ(readPages, 0) << ecc;

        ram.resetCounts();
        // readFile asks for 3000 bytes at a time, so most requests end inside a cluster. The next
        // one must go on from the copy in memory, or that page would be read twice.
        EXPECT_TRUE(readFile("vmc0:/S/f") == data);
        // Works on a copy of the bytes and not through the device, so it adds nothing to the
        // counts.
        Reader r(ram.bytes);
        std::vector<uint32_t> chain = r.chain(r.find("S/f").cluster);
        ASSERT_EQ(chain.size(), 65u);
        for (uint32_t c : chain)
            for (uint32_t p = 0; p < 2; p++) ASSERT_EQ(ram.reads[(r.allocOffset() + c) * 2 + p], 1) << c;
        for (int w : ram.writes) ASSERT_EQ(w, 0);
        ASSERT_EQ(fileXioUmount("vmc0:"), 0);
        EXPECT_EQ(ram.opens, 0);
    }
}

}  // namespace
