// Folder lists of a USB unit: filters, titles and their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "filemanager/file_browser.h"
#include "filemanager/file_list.h"
#include "filemanager/folder_listing.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "save_files.h"
#include "sim_console_fixture.h"

namespace {

// Fixture that lists real files on a simulated USB unit. The base class is set up first, then the
// listing and browser state is reset, and only then is the USB module started. A failed start ends
// SetUp, and gtest then skips the test body.
class FolderList : public ConsoleFolder {
protected:
    DirEntry list[MAX_LIST_ENTRIES];
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetFolderListing();
        resetFileBrowser();
        lngSetDefaults();
        initConfig();
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        massUnitsScanned = 1;
    }
    // Only the first n entries are read, since later slots may still hold an earlier, longer list.
    // A count of zero or less gives an empty vector, which shows up as a mismatch.
    std::vector<std::string> names(int n) const
    {
        std::vector<std::string> v;
        for (int i = 0; i < n; i++)
            v.push_back(list[i].name);
        return v;
    }
};

TEST_F(FolderList, FiltersKeepFoldersAndMatchingExtensions)
{
    put("mass0/F/PIC.JPG", "j");
    put("mass0/F/pic2.jpg", "j");
    put("mass0/F/PIC.JPEG", "j");
    put("mass0/F/README", "r");
    put("mass0/F/NOTE.", "n");
    mkdirs("mass0/F/SUB.JPG.D");
    struct Case {
        const char *filter;
        std::vector<std::string> want;
    };
    // The extension must match whole but in either case: "jpg" takes PIC.JPG and pic2.jpg, not
    // PIC.JPEG. The empty filter takes NOTE., whose extension is empty, but not README, which has
    // no dot. Folders pass every filter. The "*" row also pins an order that ignores case, with
    // pic2.jpg ahead of README.
    const Case cases[] = {
        {"jpg", {"..", "SUB.JPG.D", "PIC.JPG", "pic2.jpg"}},
        {"", {"..", "SUB.JPG.D", "NOTE."}},
        {"*", {"..", "SUB.JPG.D", "NOTE.", "PIC.JPEG", "PIC.JPG", "pic2.jpg", "README"}},
    };
    for (const Case &c : cases) {
        int n = buildFileList("mass:/F/", c.filter, list, BROWSE_ANY);
        EXPECT_EQ(names(n), c.want) << "filter \"" << c.filter << "\"";
    }
}

// Saves of every kind titled and sorted by title; damaged ones are listed
// without a title.
TEST_F(FolderList, SortByTitleReadsEveryKindOfSave)
{
    put("mass0/S/A_FOLDER/icon.sys", iconSys("Zeta Quest"));
    put("mass0/S/B_FOLDER/icon.sys", iconSys("Alpha Run"));
    put("mass0/S/C_BROKEN/icon.sys", "PS2");
    put("mass0/S/D_PS1/D_PS1", singleSave("Mid Game"));
    mkdirs("mass0/S/E_PLAIN");
    put("mass0/S/GAME.PSU", psuArchive("X", {{"icon.sys", iconSys("Beta Saga")}}));
    put("mass0/S/LOOSE.MCS", singleSave("Gamma"));
    put("mass0/S/TEXT.TXT", "not a save");

    browserSortMode = 2;
    int n = buildFileList("mass:/S/", "*", list, BROWSE_ANY);
    // Titles order entries only within their group: GAME.PSU ("Beta Saga") still follows the
    // folder titled "Zeta Quest". Untitled entries come after the titled ones of their group, by
    // name.
    EXPECT_EQ(names(n), (std::vector<std::string>{"..", "B_FOLDER", "D_PS1", "A_FOLDER", "C_BROKEN", "E_PLAIN",
                                                  "GAME.PSU", "LOOSE.MCS", "TEXT.TXT"}));
    EXPECT_EQ(std::string(list[1].title), "Alpha Run");
    EXPECT_EQ(std::string(list[4].title), "");
    EXPECT_EQ(std::string(list[6].title), "Beta Saga");
    EXPECT_EQ(std::string(list[7].title), "Gamma");

    // Titles are read only while shown or sorted on.
    browserSortMode = 1;
    browserShowMode = 1;
    n = buildFileList("mass:/S/", "*", list, BROWSE_ANY);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(list[i].title[0], 0) << list[i].name;
    // Showing titles is enough to have them read, but the order stays by name: A_FOLDER leads
    // although its title is "Zeta Quest".
    browserShowMode = 2;
    buildFileList("mass:/S/", "*", list, BROWSE_ANY);
    EXPECT_STREQ(list[1].name, "A_FOLDER");
    EXPECT_EQ(std::string(list[1].title), "Zeta Quest");
}

}  // namespace
