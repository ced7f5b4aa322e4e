/*
 * Checks the lists that need no readable folder: the device root, the MISC commands, and paths
 * that give no entries. Each test sets the globals the builder depends on, calls buildFileList,
 * and compares the returned count or names with the expected ones. The entries land in one array
 * shared by all tests, so the fixture refills it before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filemanager/file_browser.h"
#include "filemanager/file_list.h"
#include "filemanager/folder_listing.h"
#include "launcher/mount_table.h"
#include "launcher/language.h"
#include "launcher/settings.h"

namespace {

DirEntry list[MAX_LIST_ENTRIES];

std::vector<std::string> names(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; i++)
        v.push_back(list[i].name);
    return v;
}

class FileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetFolderListing();
        resetFileBrowser();
        vmcMounted[0] = vmcMounted[1] = 0;
        lngSetDefaults();
        initConfig();
        // Filling with a nonzero byte exposes fields the builder leaves unwritten: an untouched
        // title would read as 0x5A characters, not as an empty string.
        std::memset(list, 0x5A, sizeof list);
    }
};

TEST_F(FileList, RootListUsbUnitsFollowTheProbe)
{
    struct Case {
        const char *present;  // units present, as digits
        int scanned;
        std::vector<std::string> extra;
    };
    // Until a scan is done, "mass:" is listed whether or not unit 0 is present. After it, only
    // present units appear, and unit 0 has no digit: "019" gives mass:, mass1: and mass9:.
    const Case cases[] = {
        {"0", 0, {"mass:"}},            // before any probe found a unit
        {"", 0, {"mass:"}},
        {"02", 1, {"mass:", "mass2:"}},
        {"3", 1, {"mass3:"}},
        {"019", 1, {"mass:", "mass1:", "mass9:"}},
    };
    for (const Case &c : cases) {
        std::memset(massUnitsPresent, 0, sizeof massUnitsPresent);
        // Each digit is both the index and the stored value, so "02" puts '0' in slot 0 and '2' in
        // slot 2. The array is cleared for each case, or units of the previous one would remain.
        for (const char *p = c.present; *p; p++)
            massUnitsPresent[*p - '0'] = *p;
        massUnitsScanned = c.scanned;
        int n = buildFileList("", "*", list, BROWSE_ANY);
        std::vector<std::string> want = {"mc0:", "mc1:", "hdd0:", "cdfs:"};
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(names(n), want) << c.present;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(list[i].stats.AttrFile, 0x20);
            EXPECT_STREQ(list[i].title, "");
        }
    }
}

TEST_F(FileList, RootListByMode)
{
    vmcMounted[1] = 1;
    // Set beforehand so that the zero expected at the end shows that building a root list clears
    // it.
    freeSpaceValid = 1;
    const std::vector<std::string> devices = {"mc0:", "mc1:", "hdd0:", "cdfs:"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> v = devices;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    struct Case {
        int mode;
        std::vector<std::string> want;
    };
    // Only slot 1 is mounted, so vmc0: must never appear. The mounted card is offered to the
    // manager and the JPG viewer alone, and the three IRX modes get no mass: entry.
    const Case cases[] = {
        {BROWSE_MANAGER, with({"mass:", "vmc1:", "MISC"})},
        {BROWSE_ELF, with({"mass:", "MISC"})},
        {BROWSE_USBD_IRX, devices},
        {BROWSE_USBKBD_IRX, devices},
        {BROWSE_USBMASS_IRX, devices},
        {BROWSE_VIEWER_JPG, with({"mass:", "vmc1:"})},
        {BROWSE_ANY, with({"mass:"})},
        {BROWSE_SAVE_ANY, with({"mass:"})},
    };
    for (const Case &c : cases) {
        int n = buildFileList("", "*", list, c.mode);
        EXPECT_EQ(names(n), c.want) << "mode " << c.mode;
    }
    EXPECT_EQ(freeSpaceValid, 0);
}

TEST_F(FileList, MiscListHasFileBrowserOnlyInPickers)
{
    const std::vector<std::string> commands = {"PS2Browser", "PS2Disc",      "PS2PowerOff", "HddManager",
                                               "TextEditor", "JpgViewer",    "Configure",   "Load CNF--",
                                               "Load CNF++", "Set CNF_Path", "Load CNF",    "ShowFont",
                                               "Debug Info", "About Vel",    "OSDSYS"};
    int n = buildFileList("MISC/", "*", list, BROWSE_MANAGER);
    std::vector<std::string> want = {".."};
    want.insert(want.end(), commands.begin(), commands.end());
    // The parent entry plus 15 commands. In BROWSE_ELF mode FileBrowser is inserted at index 1,
    // which makes 17 and moves PS2Browser to index 2.
    EXPECT_EQ(n, 16);
    EXPECT_EQ(names(n), want);
    EXPECT_EQ(list[0].stats.AttrFile, 0x20);
    for (int i = 1; i < n; i++)
        EXPECT_EQ(list[i].stats.AttrFile, 0x10) << list[i].name;

    n = buildFileList("MISC/", "elf", list, BROWSE_ELF);
    EXPECT_EQ(n, 17);
    EXPECT_STREQ(list[1].name, "FileBrowser");
    EXPECT_STREQ(list[2].name, "PS2Browser");
}

TEST_F(FileList, FolderThatCannotBeListedHoldsOnlyParent)
{
    for (const char *path : {"host:/", "pfs0:/", "nosuch:/"}) {
        // Raised again for every path, so each call must clear both flags itself. A folder that
        // cannot be listed still returns a count of 1, not an error, which leaves ".." as the way
        // out.
        listSizesValid = listTimesValid = 1;
        int n = buildFileList(path, "*", list, BROWSE_MANAGER);
        EXPECT_EQ(n, 1) << path;
        EXPECT_STREQ(list[0].name, "..");
        EXPECT_EQ(listSizesValid, 0);
        EXPECT_EQ(listTimesValid, 0);
    }
}

}  // namespace
