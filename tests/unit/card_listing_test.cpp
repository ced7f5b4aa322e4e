// Memory-card folders as the browser lists them from the simulated cards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory_card.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/file_browser.h"
#include "filemanager/file_list.h"
#include "filemanager/folder_listing.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "sim_console_fixture.h"

namespace {

// Fills simulated memory cards through libmc and fileXio calls, then lists them with listDir and
// buildFileList into one shared entry array. SetUp makes slot 0's folder before starting the card
// modules and leaves slot 1 without one, which serves as the empty slot. Each listing overwrites
// the array, so a test checks one result before asking for the next.
class CardListing : public ConsoleFolder {
protected:
    DirEntry list[MAX_LIST_ENTRIES];
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        mkdirs("mc0");
        sim::resetConsole();
        sim::mc::startCardModules();
        ASSERT_EQ(mcInit(0), 0);
        resetFolderListing();
        resetFileBrowser();
        lngSetDefaults();
        initConfig();
    }
    // A libmc call only queues its work, so r says whether the request was accepted and mcSync
    // then waits for the outcome. The start value of -99 shows through if no result is delivered.
    int mc(int r)
    {
        int result = -99;
        EXPECT_EQ(r, 0);
        mcSync(0, nullptr, &result);
        return result;
    }
    void makeFile(const std::string &path, const std::string &data = "")
    {
        int fd = fileXioOpen(path.c_str(), EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
        ASSERT_GE(fd, 0) << path;
        if (!data.empty())
            fileXioWrite(fd, data.data(), (int)data.size());
        fileXioClose(fd);
    }
};

// A full folder: 2046 entries besides "." and "..", all listed, in the
// order they were made.
TEST_F(CardListing, FullFolderListsEveryEntryInTheOrderMade)
{
    // Names are made in steps of 7 modulo 2046. The two share no factor, so each name comes up
    // once, and the order F0, F7, F14 differs from the sorted one.
    ASSERT_EQ(mc(mcMkDir(0, 0, "/BIG")), 0);
    for (int i = 0; i < MAX_LISTED; i++)
        makeFile("mc0:/BIG/F" + std::to_string((i * 7) % MAX_LISTED));
    int n = listDir("mc0:/BIG/", list);
    ASSERT_EQ(n, MAX_LISTED);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(std::string(list[i].name), "F" + std::to_string((i * 7) % MAX_LISTED)) << i;

    browserSortMode = 0;
    // The extra entry is at index 0, ahead of the files.
    EXPECT_EQ(buildFileList("mc0:/BIG/", "*", list, BROWSE_MANAGER), MAX_LISTED + 1);
    EXPECT_STREQ(list[1].name, "F0");
    browserSortMode = 1;
    EXPECT_EQ(buildFileList("mc0:/BIG/", "*", list, BROWSE_MANAGER), MAX_LISTED + 1);
    EXPECT_STREQ(list[1].name, "F0");
    EXPECT_STREQ(list[2].name, "F1");
    // Sorting is by text, not by number, so F10 comes before F2.
    EXPECT_STREQ(list[3].name, "F10");
}

TEST_F(CardListing, RecordsKeepTheCardsAttributesAndTimes)
{
    ASSERT_EQ(mc(mcMkDir(0, 0, "/SAVE")), 0);
    makeFile("mc0:/SAVE/DATA", "12345");
    sceMcTblGetDir info{};
    info.AttrFile = 0x8497;
    // The fields run from a reserved byte through second, minute, hour, day and month to the year:
    // 03:02:01 on 4 May 2010.
    info._Modify = {0, 1, 2, 3, 4, 5, 2010};
    info._Create = info._Modify;
    info.Reserve2 = 0x77;
    ASSERT_EQ(mc(mcSetFileInfo(0, 0, "/SAVE/DATA", &info, MC_INFO_ALL)), 0);

    int n = listDir("mc0:/SAVE/", list);
    ASSERT_EQ(n, 1) << "no \".\" or \"..\"";
    EXPECT_STREQ(list[0].name, "DATA");
    EXPECT_EQ(list[0].stats.AttrFile, 0x8497);
    EXPECT_EQ(list[0].stats.FileSizeByte, 5u);
    EXPECT_EQ(list[0].stats._Modify.Year, 2010);
    EXPECT_EQ(list[0].stats._Modify.Month, 5);
    EXPECT_EQ(mcCardType, 2);
    EXPECT_EQ(listSizesValid, 1);
    EXPECT_EQ(listTimesValid, 1);

    n = listDir("mc0:/", list);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(list[0].name, "SAVE");
    // Bit 0x20 is libmc's subdirectory attribute; the other bits are left out of the check.
    EXPECT_EQ(list[0].stats.AttrFile & 0x20, 0x20);
}

TEST_F(CardListing, EmptySlotListsNothingButClaimsSizes)
{
    // Cleared first, so the 1 seen below must come from this listing.
    listSizesValid = 0;
    EXPECT_EQ(listDir("mc1:/", list), 0);
    EXPECT_EQ(listSizesValid, 1);
    EXPECT_EQ(buildFileList("mc1:/", "*", list, BROWSE_MANAGER), 1);
}

}  // namespace
