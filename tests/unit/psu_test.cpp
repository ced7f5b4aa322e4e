// .psu export and import and the attribute backup and restore, through the
// copy engine on the simulated cards and USB unit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "core/device_table.h"
#include "filemanager/file_ops.h"
#include "filemanager/psu.h"
#include "launcher/iop_drivers.h"
#include "launcher/settings.h"
#include "save_files.h"
#include "vmc_card.h"

namespace fs = std::filesystem;

namespace {

const sceMcStDateTime kFolderMade = {0, 1, 2, 3, 4, 5, 2003}, kFolderChanged = {0, 6, 7, 8, 9, 10, 2004};
const sceMcStDateTime kFileMade = {0, 11, 12, 13, 14, 3, 2005}, kFileChanged = {0, 15, 16, 17, 18, 4, 2006};

std::string bytes(int n, int mul, int add)
{
    std::string s((size_t)n, '\0');
    for (int i = 0; i < n; i++)
        s[(size_t)i] = (char)((i * mul + add) & 0xFF);
    return s;
}

std::string fixture(const std::string &name)
{
    std::ifstream in(std::string(VEL_FIXTURES) + "/psu/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Archives : public Copying {
protected:
    const Device card0{"mc0:/", "mc0"};
    // The save of the hand-made archive: A.DAT (100 bytes), B.DAT (2048).
    void makeSave(const char *name = "SAVE")
    {
        std::string folder = std::string(name) + "/";
        make(card0, folder);
        make(card0, folder + "A.DAT", bytes(100, 7, 0));
        make(card0, folder + "B.DAT", bytes(2048, 13, 5));
        setRecord(0, "/" + folder + "A.DAT", 0x8497, kFileMade, kFileChanged);
        setRecord(0, "/" + folder + "B.DAT", 0x8417, kFileMade, kFileChanged);
        setRecord(0, "/" + std::string(name), 0x8427, kFolderMade, kFolderChanged);
    }
    void expectSameRecord(const sceMcTblGetDir &a, const sceMcTblGetDir &b, const char *what)
    {
        EXPECT_EQ(a.AttrFile, b.AttrFile) << what;
        if (!(a.AttrFile & 0x20)) {
            EXPECT_EQ(a.FileSizeByte, b.FileSizeByte) << what;
        }
        EXPECT_EQ(std::memcmp(&a._Create, &b._Create, 8), 0) << what;
        EXPECT_EQ(std::memcmp(&a._Modify, &b._Modify, 8), 0) << what;
    }
    void SetUp() override
    {
        Copying::SetUp();
        settings->PSU_HugeNames = settings->PSU_DateNames = settings->PSU_NoOverwrite = 0;
        browserShowMode = 1;
    }
};

TEST_F(Archives, ExportMatchesTheHandMadeArchiveAndImportsBack)
{
    makeSave();
    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT), 0);
    const std::string golden = fixture("two_files.psu");
    ASSERT_EQ(golden.size(), 5632u);
    EXPECT_TRUE(get("mass0/SAVE.psu") == golden) << "the export differs from the hand-made archive";
    EXPECT_EQ(fs::directory_iterator(at("mass0")) == fs::directory_iterator(), false);
    for (auto &e : fs::directory_iterator(at("mass0")))
        EXPECT_EQ(e.path().filename(), "SAVE.psu") << "no temporary file stays";

    // Back onto the other card: the same files, attributes and times.
    ASSERT_EQ(paste("mass:/", {"SAVE.psu"}, "mc1:/", PASTE_PSU_IMPORT), 0) << browserMessage;
    EXPECT_EQ(get("mc1/SAVE/A.DAT"), bytes(100, 7, 0));
    EXPECT_EQ(get("mc1/SAVE/B.DAT"), bytes(2048, 13, 5));
    expectSameRecord(record(1, "/SAVE"), record(0, "/SAVE"), "folder");
    expectSameRecord(record(1, "/SAVE/A.DAT"), record(0, "/SAVE/A.DAT"), "A.DAT");
    expectSameRecord(record(1, "/SAVE/B.DAT"), record(0, "/SAVE/B.DAT"), "B.DAT");

    // Imported over an existing save: asked, then replaced whole.
    ASSERT_EQ(fileXioRemove("mc1:/SAVE/A.DAT"), 0);
    make(Device{"mc1:/", "mc1"}, "SAVE/OLD.DAT", "old");
    ASSERT_EQ(paste("mass:/", {"SAVE.psu"}, "mc1:/", PASTE_PSU_IMPORT, false, {PAD_CIRCLE}), 0);
    EXPECT_EQ(get("mc1/SAVE/A.DAT"), bytes(100, 7, 0));
    EXPECT_FALSE(fs::exists(at("mc1/SAVE/OLD.DAT")));
    // Cancelled: nothing changes.
    make(Device{"mc1:/", "mc1"}, "SAVE/OLD.DAT", "old");
    EXPECT_EQ(paste("mass:/", {"SAVE.psu"}, "mc1:/", PASTE_PSU_IMPORT, true, {PAD_CROSS}), -1);
    EXPECT_EQ(get("mc1/SAVE/OLD.DAT"), "old");
    EXPECT_TRUE(fs::exists(at("mass0/SAVE.psu")));
}

// The file name: folder name, title, both, the date; characters a file
// system refuses become '_'.
TEST_F(Archives, ExportNames)
{
    make(card0, "BESLES-1234/");
    make(card0, "BESLES-1234/icon.sys", iconSys("Big: Game?"));
    setRecord(0, "/BESLES-1234", 0x8427, kFolderMade, {0, 1, 5, 9, 7, 3, 2004});
    struct Case {
        int showMode, huge, dates;
        const char *name;
    } cases[] = {
        {1, 0, 0, "BESLES-1234.psu"},
        {2, 0, 0, "Big_ Game_.psu"},
        {1, 1, 0, "BESLES-1234_Big_ Game_.psu"},
        {1, 0, 1, "BESLES-1234_2004-03-07_09-05-01.psu"},
        {2, 1, 1, "BESLES-1234_Big_ Game__2004-03-07_09-05-01.psu"},
    };
    for (const Case &c : cases) {
        browserShowMode = c.showMode;
        settings->PSU_HugeNames = c.huge;
        settings->PSU_DateNames = c.dates;
        ASSERT_EQ(paste("mc0:/", {"BESLES-1234"}, "mass:/", PASTE_PSU_EXPORT), 0);
        EXPECT_TRUE(fs::exists(at(std::string("mass0/") + c.name))) << c.name;
        fs::remove_all(at("mass0"));
        mkdirs("mass0");
    }
    // With dates and no overwrite an archive that exists stays as it is.
    settings->PSU_DateNames = settings->PSU_NoOverwrite = 1;
    settings->PSU_HugeNames = 0;
    browserShowMode = 1;
    put("mass0/BESLES-1234_2004-03-07_09-05-01.psu", "keep");
    EXPECT_EQ(paste("mc0:/", {"BESLES-1234"}, "mass:/", PASTE_PSU_EXPORT), 0);
    EXPECT_EQ(get("mass0/BESLES-1234_2004-03-07_09-05-01.psu"), "keep");
}

// A save with a folder inside cannot be archived: refused before anything is
// written, and an older archive of the same name stays whole.
TEST_F(Archives, ExportOfAFolderWithASubfolderFailsAndKeepsTheOldArchive)
{
    makeSave();
    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT), 0);
    const std::string old = get("mass0/SAVE.psu");
    make(card0, "SAVE/SUB/");
    EXPECT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT, true), -1);
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_EQ(get("mass0/SAVE.psu"), old);
    EXPECT_TRUE(fs::exists(at("mc0/SAVE/A.DAT")));
    fs::remove(at("mass0/SAVE.psu"));
    EXPECT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT), -1);
    EXPECT_TRUE(fs::is_empty(at("mass0")));

    // A re-export cancelled halfway leaves the old archive whole and no
    // partial file.
    ASSERT_EQ(fileXioRmdir("mc0:/SAVE/SUB"), 0);
    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT), 0);
    make(card0, "SAVE/C.DAT", std::string(1 << 20, 'c'));
    EXPECT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT, false, {PAD_SQUARE, PAD_CROSS}), -1);
    EXPECT_EQ(get("mass0/SAVE.psu"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(at("mass0")), fs::directory_iterator()), 1);
}

int refuseRename(iop_file_t *, const char *, const char *) { return -134; }

// A unit that refuses to rename: the export fails, the cut keeps its save,
// and the new archive, whole, stays under its temporary name where the old
// one could not be kept.
TEST_F(Archives, ExportOntoAUnitThatCannotRenameKeepsTheNewArchive)
{
    makeSave();
    put("mass0/SAVE.psu", "old");
    iop_device_t *mass = sim::findDevice("mass");
    ASSERT_NE(mass, nullptr);
    iop_device_ops_t *real = mass->ops, refusing = *mass->ops;
    refusing.rename = refuseRename;
    mass->ops = &refusing;
    testing::internal::CaptureStdout();
    EXPECT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT, true), -1);
    std::string out = testing::internal::GetCapturedStdout();
    mass->ops = real;
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_TRUE(get("mass0/SAVE.ps_") == fixture("two_files.psu"));
    EXPECT_TRUE(fs::exists(at("mc0/SAVE/A.DAT")));
    EXPECT_NE(out.find("mass:/SAVE.ps_: -134"), std::string::npos) << out;
}

// Backup to the unit writes the folder's record and each file's, in copy
// order; restore onto the other card gives the save its recorded attributes
// and times, and does not copy the attribute file itself.
TEST_F(Archives, AttributeBackupAndRestore)
{
    makeSave();
    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_ATTR_BACKUP), 0);
    const std::string bup = get("mass0/SAVE/" PSU_ATTR_FILE_NAME);
    ASSERT_EQ(bup.size(), 3u * 64);
    const char *names[] = {"SAVE", "A.DAT", "B.DAT"};
    for (int i = 0; i < 3; i++) {
        sceMcTblGetDir r;
        std::memcpy(&r, bup.data() + 64 * i, 64);
        EXPECT_STREQ((const char *)r.EntryName, names[i]);
        expectSameRecord(r, record(0, i ? std::string("/SAVE/") + names[i] : "/SAVE"), names[i]);
    }
    EXPECT_EQ(get("mass0/SAVE/A.DAT"), bytes(100, 7, 0));

    ASSERT_EQ(paste("mass:/", {"SAVE"}, "mc1:/", PASTE_ATTR_RESTORE), 0) << browserMessage;
    EXPECT_FALSE(fs::exists(at("mc1/SAVE/" PSU_ATTR_FILE_NAME)));
    for (const char *p : {"/SAVE", "/SAVE/A.DAT", "/SAVE/B.DAT"})
        expectSameRecord(record(1, p), record(0, p), p);

    // A record naming an entry that is not there cannot be carried: the
    // restore fails and a cut keeps its source.
    std::string extra = bup;
    sceMcTblGetDir ghost;
    std::memcpy(&ghost, bup.data() + 64, 64);
    std::memset(ghost.EntryName, 0, 32);
    std::memcpy(ghost.EntryName, "GONE.DAT", 8);
    extra.append((const char *)&ghost, 64);
    extra.append(10, 'x');  // a partial record is ignored
    put("mass0/SAVE/" PSU_ATTR_FILE_NAME, extra);
    EXPECT_EQ(paste("mass:/", {"SAVE"}, "mc1:/", PASTE_ATTR_RESTORE, true, {PAD_CIRCLE}), -1);
    EXPECT_TRUE(fs::exists(at("mass0/SAVE/A.DAT")));
}

// Names from an archive or an attribute file that could reach outside the
// new save folder are refused before anything is made.
TEST_F(Archives, UnsafeNamesAreRefused)
{
    make(card0, "OTHER/");
    make(card0, "OTHER/KEEP", "keep");
    for (const char *bad : {"", ".", "..", "../OTHER", "A/B", "A\\B", "A:B"}) {
        SCOPED_TRACE(std::string("folder \"") + bad + "\"");
        put("mass0/X.psu", psuArchive(bad, {{"F", "f"}}));
        EXPECT_EQ(paste("mass:/", {"X.psu"}, "mc0:/", PASTE_PSU_IMPORT), -1);
        EXPECT_EQ(get("mc0/OTHER/KEEP"), "keep");
        EXPECT_EQ(tree("mc0").size(), 2u);
    }
    make(card0, "NEW/");
    for (const char *bad : {"", ".", "..", "../OTHER/KEEP", "A/B", "A\\B", "A:B"}) {
        SCOPED_TRACE(std::string("file \"") + bad + "\"");
        std::string psu = psuArchive("NEW", {{"OK", "1"}, {"X", "evil"}});
        std::memset(&psu[3072 + 64], 0, 32);
        std::memcpy(&psu[3072 + 64], bad, std::strlen(bad));
        put("mass0/X.psu", psu);
        EXPECT_EQ(paste("mass:/", {"X.psu"}, "mc0:/", PASTE_PSU_IMPORT, false, {PAD_CIRCLE}), -1);
        EXPECT_EQ(get("mc0/OTHER/KEEP"), "keep");
        for (auto &[name, data] : tree("mc0"))
            EXPECT_TRUE(name.rfind("OTHER", 0) == 0 || name.rfind("NEW", 0) == 0) << name;
    }
}

// Archives that lie: cut short, counts and sizes past the data, a folder
// entry, 10 000 entries, names of 32 bytes without a NUL. Each import ends
// with a result and touches nothing outside its own save folder.
TEST_F(Archives, DamagedArchivesFailClearly)
{
    make(card0, "OTHER/");
    make(card0, "OTHER/KEEP", "keep");
    const std::string good = psuArchive("NEW", {{"A", std::string(1500, 'a')}, {"B", "b"}});
    struct Case {
        const char *what;
        std::string psu;
        int result;
    };
    std::vector<Case> cases;
    cases.push_back({"header cut", good.substr(0, 300), -1});
    cases.push_back({"data cut", good.substr(0, 512 * 4 + 700), -1});
    std::string count = good;
    putLe32(count, 4, 9);
    cases.push_back({"count past the end", count, -1});
    std::string size = good;
    putLe32(size, 512 * 3 + 4, 1u << 30);
    cases.push_back({"size past the end", size, -1});
    std::string folder = good;
    folder[512 * 3] = 0x27;
    cases.push_back({"a folder entry", folder, -1});
    std::string many = psuHeader(0x8427, 10002, "NEW") + psuHeader(0x8427, 0, ".") + psuHeader(0x8427, 0, "..");
    for (int i = 0; i < 10000; i++)
        many += psuHeader(0x8497, 0, "E" + std::to_string(i % 50));
    cases.push_back({"10 000 entries", many, 0});
    cases.push_back({"32-byte names", psuArchive(std::string(32, 'N'), {{std::string(32, 'F'), "f"}}), 0});
    make(card0, "NEW/");
    make(card0, std::string(32, 'N') + "/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("mass0/X.psu", c.psu);
        EXPECT_EQ(paste("mass:/", {"X.psu"}, "mc0:/", PASTE_PSU_IMPORT, false, {PAD_CIRCLE}), c.result);
        EXPECT_EQ(get("mc0/OTHER/KEEP"), "keep");
        for (auto &[name, data] : tree("mc0"))
            EXPECT_TRUE(name.rfind("OTHER", 0) == 0 || name.rfind("NEW", 0) == 0 || name.rfind("NNNN", 0) == 0)
                << name;
        EXPECT_EQ(sim::openFileCount(), 0);
    }
    EXPECT_EQ(get("mc0/" + std::string(32, 'N') + "/" + std::string(32, 'F')), "f");
}

// Archives whose counts or sizes reach past their own end: each is refused
// before anything is made, a cut keeps the archive, and the paste says it
// failed.
TEST_F(Archives, LyingCountsAndSizesAreRefusedBeforeAnythingIsMade)
{
    const std::string good = psuArchive("NEW", {{"A", std::string(1500, 'a')}, {"B", "b"}});
    const size_t b = 512 * 4 + 2048;  // B's header
    struct Case {
        const char *what;
        size_t at;  // where the count or size lies
        uint32_t value;
        size_t keep;  // bytes of the archive kept (0: all)
    } cases[] = {
        {"count 0x80000000", 4, 0x80000000u, 0},
        {"count 0xFFFFFFFF", 4, 0xFFFFFFFFu, 0},
        {"count one past the entries", 4, 5, 0},
        {"size 0x80000000", 512 * 3 + 4, 0x80000000u, 0},
        {"size 0xFFFFFFFF", 512 * 3 + 4, 0xFFFFFFFFu, 0},
        {"size past the last file's data", b + 4, 2000, 0},
        {"a folder with entries inside", 0, 0, 0},
        {"data cut", 4, 4, 512 * 4 + 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string psu = good;
        if (c.at == 0) {
            psu[b] = 0x27;  // B's header made a folder's
            putLe32(psu, b + 4, 1);
        } else {
            putLe32(psu, c.at, c.value);
        }
        if (c.keep)
            psu.resize(c.keep);
        put("mass0/X.psu", psu);
        testing::internal::CaptureStdout();
        EXPECT_EQ(paste("mass:/", {"X.psu"}, "mc0:/", PASTE_PSU_IMPORT, true, {PAD_CIRCLE}), -1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(browserMessage, "Paste Failed");
        EXPECT_TRUE(get("mass0/X.psu") == psu) << "the archive stays";
        EXPECT_FALSE(fs::exists(at("mc0/NEW"))) << "nothing is made";
        EXPECT_NE(out.find("mass:/X.psu"), std::string::npos) << out;
        EXPECT_EQ(sim::openFileCount(), 0);
    }
    // The good one goes in whole, and the cut takes the archive.
    put("mass0/X.psu", good);
    EXPECT_EQ(paste("mass:/", {"X.psu"}, "mc0:/", PASTE_PSU_IMPORT, true), 0) << browserMessage;
    EXPECT_EQ(get("mc0/NEW/A"), std::string(1500, 'a'));
    EXPECT_FALSE(fs::exists(at("mass0/X.psu")));
}

// The folder takes the archive's own record, whatever attribute word it
// holds; so does each file.
TEST_F(Archives, ImportedFolderKeepsTheArchivesAttributeWord)
{
    for (uint16_t attr : {(uint16_t)0x842F, (uint16_t)0x8467, (uint16_t)0xA427}) {
        SCOPED_TRACE(attr);
        std::string psu = psuArchive("SAVE", {{"A", "a"}});
        psu[0] = (char)(attr & 0xFF);
        psu[1] = (char)(attr >> 8);
        psu[512 * 3] = (char)0x17;  // the file: 0x8417
        put("mass0/S.psu", psu);
        ASSERT_EQ(paste("mass:/", {"S.psu"}, "mc1:/", PASTE_PSU_IMPORT), 0) << browserMessage;
        EXPECT_EQ(record(1, "/SAVE").AttrFile, attr);
        EXPECT_EQ(record(1, "/SAVE/A").AttrFile, 0x8417);
        EXPECT_EQ(record(1, "/SAVE")._Modify.Year, 0x7D0) << "the archive's times too";
        DirEntry save = listed("mc1:/", "SAVE");
        ASSERT_GE(deleteEntry("mc1:/", &save), 0);
    }
}

// Random damage to a good archive: every import ends, leaves no file open
// and writes nowhere but its own save folder.
TEST_F(Archives, RandomlyDamagedArchives)
{
    make(card0, "OTHER/");
    make(card0, "OTHER/KEEP", "keep");
    const std::string good = psuArchive("NEW", {{"A", std::string(1500, 'a')}, {"B", "b"}, {"C", ""}});
    std::mt19937 rng(12);
    for (int round = 0; round < 150; round++) {
        std::string psu = good;
        int flips = 1 + (int)(rng() % 8);
        for (int i = 0; i < flips; i++) {
            size_t at = rng() % psu.size();
            // Most damage lands in the header fields that steer the walk.
            if (rng() % 2)
                at = (rng() % 6) * 512 + rng() % 100;
            if (at < psu.size())
                psu[at] = (char)rng();
        }
        if (rng() % 4 == 0)
            psu.resize(rng() % psu.size());
        put("mass0/X.psu", psu);
        paste("mass:/", {"X.psu"}, "mc0:/", PASTE_PSU_IMPORT);
        ASSERT_EQ(get("mc0/OTHER/KEEP"), "keep") << round;
        ASSERT_EQ(sim::openFileCount(), 0) << round;
        for (auto &e : fs::directory_iterator(at("mc0")))
            if (e.path().filename() != "OTHER") {
                ASSERT_TRUE(e.is_directory()) << round << " " << e.path();
                DirEntry d{};
                std::snprintf(d.name, sizeof d.name, "%s", e.path().filename().c_str());
                d.stats.AttrFile = 0x8427;
                deleteEntry("mc0:/", &d);
            }
    }
}

// Onto a virtual card the records travel by the card's own status request:
// an import and a restore give the save its recorded attribute bits and
// times there too.
TEST_F(Archives, ImportAndRestoreOntoAVirtualCard)
{
    resetIopDrivers();
    ASSERT_EQ(formatVmcImage("mass0:/card.bin"), 0);
    ASSERT_EQ(fileXioMount("vmc0:", "mass0:/card.bin", 0), 0);

    makeSave();
    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_PSU_EXPORT), 0);
    ASSERT_EQ(paste("mass:/", {"SAVE.psu"}, "vmc0:/", PASTE_PSU_IMPORT), 0) << browserMessage;
    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "mass:/", PASTE_ATTR_BACKUP), 0);
    ASSERT_EQ(fileXioMkdir("vmc0:/R"), 0);
    ASSERT_EQ(paste("mass:/", {"SAVE"}, "vmc0:/R/", PASTE_ATTR_RESTORE), 0) << browserMessage;
    for (const char *folder : {"vmc0:/", "vmc0:/R/"}) {
        SCOPED_TRACE(folder);
        for (const char *name : {"SAVE", "SAVE/A.DAT", "SAVE/B.DAT"}) {
            iox_stat_t st;
            ASSERT_GE(fileXioGetStat((std::string(folder) + name).c_str(), &st), 0) << name;
            sceMcTblGetDir want = record(0, std::string("/") + name);
            EXPECT_EQ(st.mode & 0xF, want.AttrFile & 0xFu) << name;
            EXPECT_EQ(std::memcmp(st.ctime, &want._Create, 8), 0) << name;
            EXPECT_EQ(std::memcmp(st.mtime, &want._Modify, 8), 0) << name;
        }
    }
    char image[1025];
    std::snprintf(image, sizeof image, "%s", "vmc0:/SAVE/B.DAT");
    int fd = fileXioOpen(image, EE_O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string back(2048, '\0');
    EXPECT_EQ(fileXioRead(fd, &back[0], 2048), 2048);
    fileXioClose(fd);
    EXPECT_TRUE(back == bytes(2048, 13, 5));
    fileXioUmount("vmc0:");
    resetIopDrivers();
}

// Random attribute files restored onto a card and onto a virtual card:
// every restore ends, leaves no file open and changes nothing outside the
// save it makes.
TEST_F(Archives, RandomAttributeFiles)
{
    resetIopDrivers();
    ASSERT_EQ(formatVmcImage("mass0:/card.bin"), 0);
    ASSERT_EQ(fileXioMount("vmc0:", "mass0:/card.bin", 0), 0);
    put("mass0/SAVE/A.DAT", "a");
    const int openBefore = sim::openFileCount();  // the mounted image
    for (const char *target : {"mc1:/", "vmc0:/"}) {
        SCOPED_TRACE(target);
        const std::string other = std::string(target) + "OTHER", keep = other + "/KEEP";
        ASSERT_EQ(fileXioMkdir(other.c_str()), 0);
        int fd = fileXioOpen(keep.c_str(), EE_O_WRONLY | EE_O_CREAT);
        ASSERT_GE(fd, 0);
        fileXioWrite(fd, "keep", 4);
        fileXioClose(fd);
        auto state = [&] {
            // Mode, size and the creation and modification times; a virtual
            // card gives the current time as the access time.
            iox_stat_t a{}, b{};
            fileXioGetStat(keep.c_str(), &a);
            fileXioGetStat(other.c_str(), &b);
            std::memset(a.atime, 0, 8);
            std::memset(b.atime, 0, 8);
            return std::string((const char *)&a, 40) + std::string((const char *)&b, 40);
        };
        const std::string before = state();
        std::mt19937 rng(7);
        for (int round = 0; round < 40; round++) {
            std::string bup(rng() % 400, '\0');
            for (char &ch : bup)
                ch = (char)rng();
            // Names that could reach out of the save, now and then.
            const char *names[] = {"..", "../OTHER/KEEP", "../OTHER", "A.DAT", "", "/KEEP"};
            for (size_t at = 64; at + 64 <= bup.size(); at += 64)
                if (rng() % 2) {
                    std::memset(&bup[at + 32], 0, 32);
                    const char *n = names[rng() % 6];
                    std::memcpy(&bup[at + 32], n, std::strlen(n));
                }
            put("mass0/SAVE/" PSU_ATTR_FILE_NAME, bup);
            paste("mass:/", {"SAVE"}, target, PASTE_ATTR_RESTORE, false, {PAD_CIRCLE});
            ASSERT_EQ(sim::openFileCount(), openBefore) << round;
            ASSERT_TRUE(state() == before) << round;
        }
    }
    fileXioUmount("vmc0:");
    resetIopDrivers();
}

}  // namespace
