// Save titles from files laid on a USB unit of the simulated console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/console.h"
#include "filemanager/folder_listing.h"
#include "filemanager/save_titles.h"
#include "save_files.h"
#include "sim_console_fixture.h"

namespace {

class SaveTitles : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetFolderListing();
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    }
    // The buffer starts full of 'x', so a terminator can only come from readSaveTitle. Reading up
    // to 65 bytes lets a title longer than 64 show up as a wrong length instead of being cut here.
    std::string title(const char *folder, const char *name, bool isFolder, int *result = nullptr)
    {
        DirEntry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.stats.AttrFile = isFolder ? 0x8427 : 0x8497;
        char out[128];
        std::memset(out, 'x', sizeof out);
        int r = readSaveTitle(folder, &e, out);
        if (result)
            *result = r;
        // Failure and an empty title must go together: a negative result leaves an empty string,
        // and a success leaves at least one character.
        EXPECT_EQ(r < 0, out[0] == 0);
        return std::string(out, strnlen(out, 65));
    }
};

TEST_F(SaveTitles, IconSysFolder)
{
    // The title bytes are Shift-JIS and come back as stored, not converted.
    put("mass0/SAVE/icon.sys", iconSys("\x82\x50\x82\x51 Game"));
    EXPECT_EQ(title("mass:/", "SAVE", true), std::string("\x82\x50\x82\x51 Game"));
}

// 64 title bytes with no terminator inside them: cut at 64.
TEST_F(SaveTitles, TitleWithoutTerminatorIsCut)
{
    std::string sys = iconSys("");
    // The 68 bytes fill the field right up to the icon name at 0x104, so no zero byte ends the
    // title.
    std::memset(&sys[0xC0], 'T', 68);
    put("mass0/SAVE/icon.sys", sys);
    EXPECT_EQ(title("mass:/", "SAVE", true), std::string(64, 'T'));
}

TEST_F(SaveTitles, ShortIconSysGivesNoTitleAndNoFallback)
{
    for (size_t len : {3u, 256u}) {
        put("mass0/SAVE/icon.sys", std::string(len, 'A'));
        // A valid save under the folder's own name, which would supply a title if icon.sys were
        // absent. An icon.sys that is present but too short must stop the search.
        put("mass0/SAVE/SAVE", singleSave("Fallback"));
        int r;
        EXPECT_EQ(title("mass:/", "SAVE", true, &r), "") << len;
        EXPECT_EQ(r, -1);
    }
}

TEST_F(SaveTitles, SingleFileSaves)
{
    // With no icon.sys here, the title comes from the file that has the folder's own name.
    put("mass0/BESLES-1/BESLES-1", singleSave("In folder"));
    put("mass0/PS1SAVE", singleSave("Loose", 16384));
    EXPECT_EQ(title("mass:/", "BESLES-1", true).substr(0, 9), "In folder");
    EXPECT_EQ(title("mass:/", "PS1SAVE", false).substr(0, 5), "Loose");

    struct Bad {
        const char *name;
        std::string data;
    };
    // 16384 bytes is an accepted size, as PS1SAVE shows, so only the changed first byte can cause
    // the refusal.
    std::string noSig = singleSave("x", 16384);
    noSig[0] = 'X';
    // The sizes lie one byte either side of 8192.
    const Bad bad[] = {{"S8191", singleSave("x").substr(0, 8191)},
                       {"S8193", singleSave("x") + "z"},
                       {"NOSIG", noSig},
                       {"EMPTY", ""}};
    for (const Bad &b : bad) {
        put(std::string("mass0/") + b.name, b.data);
        int r;
        EXPECT_EQ(title("mass:/", b.name, false, &r), "") << b.name;
        EXPECT_EQ(r, -1) << b.name;
    }
}

TEST_F(SaveTitles, PsuArchiveSkipsWholeDataBlocks)
{
    // icon.sys is the third file: the first two are skipped in 1024-byte steps.
    put("mass0/GAME.PSU", psuArchive("GAME", {{"a.bin", std::string(100, 'a')},
                                              {"b.bin", std::string(2048, 'b')},
                                              {"icon.sys", iconSys("Archived")}}));
    // After three leading headers (1536 bytes), a.bin takes 512 + 1024 and b.bin 512 + 2048, which
    // puts the icon.sys header at 5632. Skipping just the 100 bytes of a.bin would land in its
    // padding.
    EXPECT_EQ(title("mass:/", "GAME.PSU", false).substr(0, 8), "Archived");
}

TEST_F(SaveTitles, DamagedArchivesGiveNoTitle)
{
    std::string good = psuArchive("G", {{"icon.sys", iconSys("T")}});
    std::string zeroCount = good;
    // The entry count is at offset 4 and was 3 here, the two dot entries included. At zero, the
    // intact icon.sys behind it must not be read.
    std::memset(&zeroCount[4], 0, 4);
    std::string hugeCount = psuArchive("G", {{"a", "x"}});
    hugeCount[4] = hugeCount[5] = hugeCount[6] = '\x7f';  // far more entries than headers
    std::string hugeSize = psuArchive("G", {{"a", "x"}, {"icon.sys", iconSys("T")}});
    std::memset(&hugeSize[1536 + 4], 0xFF, 4);  // a file size past every end
    // In CUT.psu the icon.sys data starts at 2048, after four headers, and ends ten bytes into the
    // title field. The whole title "T" is there, yet the short file is refused.
    const std::pair<const char *, std::string> cases[] = {
        {"ZERO.psu", zeroCount},
        {"HUGE.psu", hugeCount},
        {"BIGSIZE.psu", hugeSize},
        {"CUT.psu", good.substr(0, 2048 + 0xC0 + 10)},  // icon.sys data cut short
        {"HEAD.psu", good.substr(0, 100)},
        {"NOICON.psu", psuArchive("G", {{"a", "x"}})},
    };
    for (auto &[name, data] : cases) {
        put(std::string("mass0/") + name, data);
        int r;
        EXPECT_EQ(title("mass:/", name, false, &r), "") << name;
        EXPECT_EQ(r, -1) << name;
    }
}

TEST_F(SaveTitles, RootAndPartitionListHaveNoTitles)
{
    int r;
    EXPECT_EQ(title("", "mc0:", true, &r), "");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(title("hdd0:/", "PART", true, &r), "");
    EXPECT_EQ(r, -1);
}

}  // namespace
