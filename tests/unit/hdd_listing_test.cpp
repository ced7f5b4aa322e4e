// The partition list and partition folders of the simulated hard disk, as
// the browser lists and titles them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filemanager/file_browser.h"
#include "filemanager/file_list.h"
#include "filemanager/folder_listing.h"
#include "filemanager/save_titles.h"
#include "hdd_fixture.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/settings.h"
#include "save_files.h"

namespace {

// Builds file lists from a simulated disk holding three partitions of our own and checks names,
// order, attributes and the flags that say which columns are valid. SetUp clears the state that
// listing, browser and mounts keep between calls, then loads the drivers and makes the disk, so
// slots are given out from 0 in each test. A bare device path makes buildFileList list partitions;
// a path into a partition goes through a pfs slot recorded in MountTable.
class HddListing : public HddConsole {
protected:
    DirEntry list[MAX_LIST_ENTRIES];
    void SetUp() override
    {
        HddConsole::SetUp();
        resetFolderListing();
        resetFileBrowser();
        resetMountTable();
        lngSetDefaults();
        initConfig();
        startHddDrivers();
        makeDisk();
        // Made in an order no name sort gives: by bytes it would be MID, ZETA, alpha, and without
        // regard to case alpha, MID, ZETA.
        for (const char *p : {"ZETA", "alpha", "MID"})
            makePartition(p);
    }
    void TearDown() override
    {
        unmountAllDevices();
        HddConsole::TearDown();
    }
};

TEST_F(HddListing, PartitionListKeepsTheTableOrderInEverySortMode)
{
    for (int sort : {0, 1, 2, 3}) {
        browserSortMode = sort;
        partitionCount = 0;
        // Set beforehand, so the 0 expected below shows that the listing cleared it.
        freeSpaceValid = 1;
        int n = buildFileList("hdd0:/", "*", list, BROWSE_MANAGER);
        std::vector<std::string> names;
        for (int i = 0; i < n; i++)
            names.push_back(list[i].name);
        // Which system partitions the disk has first is the disk's affair;
        // the three made here come in the order they were made.
        std::vector<std::string> ours;
        for (auto &s : names)
            if (s == "ZETA" || s == "alpha" || s == "MID")
                ours.push_back(s);
        ASSERT_FALSE(names.empty()) << "sort " << sort;
        EXPECT_EQ(names[0], "..");
        EXPECT_EQ(ours, (std::vector<std::string>{"ZETA", "alpha", "MID"})) << "sort " << sort;
        // Row 0 is "..", so the check starts at 1. The folder APPS in the next test has the same
        // attribute, a plain file 0x8497.
        for (int i = 1; i < n; i++)
            EXPECT_EQ(list[i].stats.AttrFile, 0x8427);
        EXPECT_EQ(listSizesValid, 0);
        EXPECT_EQ(listTimesValid, 0);
        EXPECT_EQ(freeSpaceValid, 0);
    }
}

TEST_F(HddListing, PartitionFolderIsListedThroughItsMount)
{
    ASSERT_EQ(hddfiles::put("MID/APPS/RUN.ELF", "ELFDATA"), 0);
    ASSERT_EQ(hddfiles::put("MID/README.TXT", "hi"), 0);
    int n = buildFileList("hdd0:/MID/", "*", list, BROWSE_MANAGER);
    // The count takes in "..": two entries in the partition give 3.
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(list[1].name, "APPS");
    EXPECT_EQ(list[1].stats.AttrFile, 0x8427);
    EXPECT_STREQ(list[2].name, "README.TXT");
    EXPECT_EQ(list[2].stats.AttrFile, 0x8497);
    EXPECT_EQ(list[2].stats.FileSizeByte, 2u);
    EXPECT_EQ(listSizesValid, 1);
    EXPECT_EQ(listTimesValid, 1);
    EXPECT_GE(pfsLatestSlot, 0);
    EXPECT_EQ(std::string(MountTable[pfsLatestSlot]), "hdd0:MID");

    EXPECT_EQ(buildFileList("hdd0:/NOSUCH/", "*", list, BROWSE_MANAGER), 1);
}

// The title of a save inside a partition comes through the slot the mount
// table gave that partition.
TEST_F(HddListing, SaveTitleThroughThePartitionsSlot)
{
    ASSERT_EQ(hddfiles::put("MID/SAVE/icon.sys", iconSys("Disk save")), 0);
    // These two take slots 0 and 1, so MID must land in slot 2; a title read through a fixed pfs0
    // would look in ZETA.
    ASSERT_EQ(pfsMountPartition("hdd0:ZETA"), 0);
    ASSERT_EQ(pfsMountPartition("hdd0:alpha"), 1);
    DirEntry e{};
    std::strcpy(e.name, "SAVE");
    e.stats.AttrFile = 0x8427;
    char out[128];
    ASSERT_EQ(readSaveTitle("hdd0:/MID/", &e, out), 0);
    EXPECT_EQ(std::string(out).substr(0, 9), "Disk save");
    EXPECT_EQ(std::string(MountTable[2]), "hdd0:MID");
}

}  // namespace
