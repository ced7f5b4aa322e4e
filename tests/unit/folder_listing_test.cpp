// Folder readers over the simulated devices, and the USB unit probe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "filemanager/file_browser.h"
#include "filemanager/folder_listing.h"
#include "iop/iomanX.h"
#include "filemanager/file_list.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "sim_console_fixture.h"

namespace {

// A device that lists whatever records a test gives it.
struct FakeRecord {
    // The mass reader is expected to go by the top four bits, 0x1000 for a folder and 0x2000 for a
    // file, while the vmc reader goes by 0x20 and 0x10.
    u32 mode;
    std::string name;  // up to 256 bytes, copied without a NUL when it is 256 long
    u32 size = 0, hisize = 0;
};
// The driver callbacks are plain functions with no way to reach the fixture, so their state lives
// here and SetUp clears the records and the open count before each test.
std::vector<FakeRecord> fakeRecords;
std::string fakeOpened;
int fakePos = 0;
// Up one in fakeDopen and down one in fakeDclose, so zero after a listing means the folder was
// closed again.
int fakeOpen = 0;

int fakeDopen(iop_file_t *, const char *path)
{
    fakeOpened = path;
    fakePos = 0;
    fakeOpen++;
    return 0;
}
int fakeDclose(iop_file_t *)
{
    fakeOpen--;
    return 0;
}
int fakeDread(iop_file_t *, iox_dirent_t *d)
{
    // Zero ends the listing; 1 tells the reader that a record was filled in.
    if (fakePos >= (int)fakeRecords.size())
        return 0;
    const FakeRecord &r = fakeRecords[fakePos++];
    std::memset(d, 0, sizeof *d);
    d->stat.mode = r.mode;
    d->stat.size = r.size;
    d->stat.hisize = r.hisize;
    // Each byte gets its own value, ctime 0x10 to 0x17 and mtime 0x20 to 0x27, so a swapped or
    // shifted copy shows up in the checks.
    for (int i = 0; i < 8; i++) {
        d->stat.ctime[i] = (u8)(0x10 + i);
        d->stat.mtime[i] = (u8)(0x20 + i);
    }
    // The memset above ends shorter names with a NUL; a 256-byte name fills the field and has
    // none.
    std::memcpy(d->name, r.name.data(), std::min(r.name.size(), sizeof d->name));
    return 1;
}
int fakeNoop(iop_device_t *) { return 0; }

iop_device_ops_t fakeOps = [] {
    iop_device_ops_t ops{};
    ops.init = fakeNoop;
    ops.deinit = fakeNoop;
    ops.dopen = fakeDopen;
    ops.dclose = fakeDclose;
    ops.dread = fakeDread;
    return ops;
}();

class FolderListing : public ConsoleFolder {
protected:
    iop_device_t fakeDev{};
    DirEntry entries[MAX_LISTED];
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetFolderListing();
        resetFileBrowser();
        fakeRecords.clear();
        fakeOpen = 0;
        // Filled with junk so that a field the reader forgets to write cannot pass for zero, as in
        // the Reserve1 and PdaAplNo checks.
        std::memset(entries, 0x5A, sizeof entries);
    }
    void TearDown() override
    {
        // The name is null when a test added no driver, or removed its own and cleared fakeDev.
        if (fakeDev.name)
            DelDrv(fakeDev.name);
        ConsoleFolder::TearDown();
    }
    void addFake(const char *name)
    {
        fakeDev = {name, IOP_DT_FS, 1, "test records", &fakeOps};
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_EQ(AddDrv(&fakeDev), 0);
    }
};

TEST_F(FolderListing, RecordKindsPerDevice)
{
    // Both devices read the same records. Each has one dot entry that its kind bits alone would
    // let through: ".." is 0x1000, a folder to mass, and "." has bit 0x20, a folder to vmc. Both
    // must therefore be dropped by name.
    fakeRecords = {
        {0x1000 | 0x8427, "."},        {0x1000, ".."},       {0x1000, "DIR"},
        {0x2000, "FILE.BIN", 1234, 5}, {0x3000, "LINKISH"},  {0x0000, "ODD"},
        {0x2000 | 0x10, "VFILE", 9, 1}, {0x20 | 0x8000, "VDIR"},
    };
    struct Case {
        const char *device;
        const char *path;
        std::vector<std::string> names;
        std::vector<u16> attrs;
        int times;
    };
    const Case cases[] = {
        // mass: folder and file by mode & 0xF000, others skipped.
        {"mass", "mass:/X/", {"DIR", "FILE.BIN", "VFILE"}, {0x8427, 0x8497, 0x8497}, 1},
        // vmc: by the card bits 0x20 / 0x10, attributes are the low 16 bits of mode.
        {"vmc", "vmc0:/", {"VFILE", "VDIR"}, {0x2010, 0x8020}, 1},
    };
    for (const Case &c : cases) {
        addFake(c.device);
        // Cleared for each device, so the 1 expected below has to come from this listing.
        listSizesValid = listTimesValid = 0;
        massUnitsScanned = 1;
        int n = listDir(c.path, entries);
        ASSERT_EQ(n, (int)c.names.size()) << c.device;
        // The driver gets the path after the colon: "mass:/X/" arrives as "/X/".
        EXPECT_EQ(fakeOpened, std::string(c.path).substr(std::string(c.path).find(':') + 1)) << c.device;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(entries[i].name, c.names[i]);
            EXPECT_EQ(entries[i].stats.AttrFile, c.attrs[i]) << c.names[i];
            // EntryName holds 32 bytes and may be full without a NUL, hence the bounded length.
            EXPECT_EQ(std::string((const char *)entries[i].stats.EntryName, strnlen((const char *)entries[i].stats.EntryName, 32)),
                      c.names[i]);
            // Resv2 is the first ctime byte. The year comes from mtime bytes 6 and 7, low byte
            // first: 0x26 and 0x27 give 0x2726.
            EXPECT_EQ(entries[i].stats._Create.Resv2, 0x10);
            EXPECT_EQ(entries[i].stats._Modify.Year, 0x2726);
            EXPECT_EQ(entries[i].stats.Reserve1, 0);
            EXPECT_EQ(entries[i].stats.PdaAplNo, 0);
        }
        EXPECT_EQ(listSizesValid, 1);
        EXPECT_EQ(listTimesValid, c.times);
        EXPECT_EQ(fakeOpen, 0) << "folder left open";
        DelDrv(c.device);
        // Clearing the name stops TearDown from removing the same driver a second time.
        fakeDev = {};
    }
}

TEST_F(FolderListing, FileSizesAndHighWords)
{
    addFake("mass");
    massUnitsScanned = 1;
    // The file's size is 2 * 2^32 + 100 bytes, split into a low word of 100 and a high word of 2.
    // The folder carries 77 and 3 so that copying them by mistake would be noticed.
    fakeRecords = {{0x1000, "D", 77, 3}, {0x2000, "F", 100, 2}};
    ASSERT_EQ(listDir("mass:/", entries), 2);
    EXPECT_EQ(entries[0].stats.FileSizeByte, 0u);  // folders get no size
    EXPECT_EQ(entries[0].stats.Reserve2, 0u);
    EXPECT_EQ(entries[1].stats.FileSizeByte, 100u);
    EXPECT_EQ(entries[1].stats.Reserve2, 2u);
}

// Names as long as the record's field, unterminated, and names of 32
// characters or more in EntryName stay inside their buffers.
TEST_F(FolderListing, LongNamesAreBounded)
{
    addFake("mass");
    massUnitsScanned = 1;
    fakeRecords = {{0x1000, std::string(256, 'N')}, {0x2000, std::string(40, 'F')}};
    ASSERT_EQ(listDir("mass:/", entries), 2);
    // The entry keeps 255 of the 256 characters, which leaves its last byte for the NUL.
    EXPECT_EQ(std::strlen(entries[0].name), 255u);
    EXPECT_EQ(std::memcmp(entries[1].stats.EntryName, std::string(32, 'F').data(), 32), 0);
    EXPECT_EQ(entries[1].name, std::string(40, 'F'));
}

TEST_F(FolderListing, MoreRecordsThanRoomStopAtTheLimit)
{
    addFake("vmc");
    // Ten records more than entries can hold. The first ones are kept and the rest dropped, so the
    // last name is "F" followed by MAX_LISTED - 1.
    for (int i = 0; i < MAX_LISTED + 10; i++)
        fakeRecords.push_back({0x8497 | 0x10, "F" + std::to_string(i)});
    EXPECT_EQ(listDir("vmc1:/", entries), MAX_LISTED);
    EXPECT_STREQ(entries[MAX_LISTED - 1].name, ("F" + std::to_string(MAX_LISTED - 1)).c_str());
}

TEST_F(FolderListing, UnknownDevicesAndUnopenableFoldersListNothing)
{
    // A listing that works sets these to 1, so 7 can only be the caller's own value.
    listSizesValid = 7;
    listTimesValid = 7;
    // No driver is added in this test, so even vmc0, which has a reader, fails at the open.
    for (const char *path : {"host:/", "pfs0:/", "rom0:/", "vmc0:/"})
        EXPECT_EQ(listDir(path, entries), 0) << path;
    EXPECT_EQ(listSizesValid, 7);  // failed opens keep the caller's flags
    EXPECT_EQ(listTimesValid, 7);
}

TEST_F(FolderListing, HostFolderUnitListsByName)
{
    // The file is made before the folder, yet "A" is expected first: the order follows the names.
    put("mass0/B.TXT", "hello");
    mkdirs("mass0/A");
    ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    massUnitsScanned = 1;
    int n = listDir("mass:/", entries);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(entries[0].name, "A");
    EXPECT_EQ(entries[0].stats.AttrFile, 0x8427);
    EXPECT_STREQ(entries[1].name, "B.TXT");
    EXPECT_EQ(entries[1].stats.FileSizeByte, 5u);
}

TEST_F(FolderListing, UsbProbeRunsAtMostEveryFiveSeconds)
{
    mkdirs("mass0");
    mkdirs("mass2");
    ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    massUnitCount = 1;
    scanMassUnits();
    EXPECT_EQ(massUnitsScanned, 0) << "one configured unit is never probed";

    massUnitCount = 10;
    scanMassUnits();
    EXPECT_EQ(massUnitsScanned, 1);
    // Slot i holds the digit of unit i, or 0 when it is absent. The literal is split because "\02"
    // would be read as one octal escape, and the length is given because the text contains NULs.
    EXPECT_EQ(std::string(massUnitsPresent, 10), std::string("0\0" "2\0\0\0\0\0\0\0", 10));

    // A unit that appears is not seen until 5000 ms after the last find.
    mkdirs("mass5");
    u64 at = massLastScanMs;
    massLastScanMs = at;  // probe again at once: nothing
    scanMassUnits();
    EXPECT_EQ(massUnitsPresent[5], 0);
    // Moving the stored time back 5000 ms stands in for waiting that long.
    massLastScanMs = at - 5000;
    scanMassUnits();
    EXPECT_EQ(massUnitsPresent[5], '5');

    // The root list shows the units of the last probe.
    lngSetDefaults();
    initConfig();
    DirEntry root[MAX_LIST_ENTRIES];
    int n = buildFileList("", "*", root, BROWSE_ANY);
    std::vector<std::string> names;
    // The units follow the first four entries. Unit 0 is listed without a digit, the others with
    // theirs.
    for (int i = 4; i < n; i++)
        names.push_back(root[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"mass:", "mass2:", "mass5:"}));
}

}  // namespace
