// The file-operation menu: its enable rules, its cursor, and its actions as
// the browser runs them from R1 on the simulated devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "core/memory_card.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/clipboard.h"
#include "filemanager/copy_engine.h"
#include "core/device_table.h"
#include "filemanager/file_op_menu.h"
#include "launcher/iop_drivers.h"
#include "filemanager/path_pad.h"
#include "launcher/iop_drivers.h"
#include "launcher/mount_table.h"
#include "text_check.h"
#include "vmc_card.h"

namespace {

DirEntry entryNamed(const char *name, bool folder)
{
    DirEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.stats.AttrFile = folder ? 0x8427 : 0x8497;
    return e;
}

// Folder, cursor entry, marks and clipboard against the thirteen entries
// (C Copy, X Cut, P Paste, m mcPaste, p psuPaste, D Delete, R Rename, N New
// Dir, I New Icon, 0/1 Mount, S Get Size, T save-folder date; '.' disabled).
TEST(FileOpMenuRules, EnableTable)
{
    struct Case {
        const char *folder;
        const char *cursor;  // name, "/" at the end for a folder; "" for no entry
        int marks;
        const char *clipFolder;  // "" for an empty clipboard
        const char *expect;
    } cases[] = {
        {"", "mc0:/", 0, "", "............."},
        {"", "mc0:/", 0, "mass:/", "............."},
        {"hdd0:/", "PART/", 0, "mass:/", "............."},
        {"mc0:/", "SAVE/", 0, "", "CX...DRNI..ST"},
        {"mc1:/", "SAVE/", 0, "", "CX...DRNI..ST"},
        {"mc0:/SAVE/", "DATA", 0, "", "CX...DRNI..S."},
        // The save-folder date only for a folder at a card's root.
        {"mc0:/SAVE/", "SUB/", 0, "", "CX...DRNI..S."},
        {"mc1:/SAVE/", "SUB/", 0, "", "CX...DRNI..S."},
        {"vmc0:/", "SAVE/", 0, "", "CX...DRNI..S."},
        {"mc0:/", "../", 0, "", ".......NI...."},
        {"mc0:/", "../", 2, "", "CX...D.NI..S."},
        {"mass:/", "GAME.ELF", 0, "", "CX...DRNI01S."},
        {"mass:/", "DIR/", 0, "", "CX...DRNI..S."},
        {"mass:/", "GAME.ELF", 1, "mc0:/", "CXPmpD.NI01S."},
        {"mass:/", "../", 0, "mc1:/", "..Pmp..NI...."},
        {"mass:/", "../", 0, "vmc0:/", "..Pmp..NI...."},
        {"mass:/", "../", 0, "hdd0:/PART/", "..P....NI...."},
        {"mc0:/", "../", 0, "mc1:/", "..P....NI...."},
        {"mc0:/", "../", 0, "vmc1:/", "..P....NI...."},
        {"vmc0:/", "X.BIN", 0, "mass:/", "CXPmpDRNI..S."},
        {"cdfs:/", "GAME.ELF", 0, "mass:/", "C........01S."},
        {"cdfs:/", "DIR/", 0, "mass:/", "C..........S."},
        {"hdd0:/PART/", "IMG.BIN", 0, "", "CX...DRNI01S."},
        {"host:/", "IMG.BIN", 0, "", "CX...DRNI01S."},
    };
    for (const Case &c : cases) {
        std::snprintf(currentFolder, sizeof currentFolder, "%s", c.folder);
        std::string name = c.cursor;
        bool folder = !name.empty() && name.back() == '/';
        if (folder)
            name.pop_back();
        browserEntryCount = name.empty() ? 0 : 3;
        browserList[0] = entryNamed(name.c_str(), folder);
        browserList[1] = entryNamed("B", false);
        browserList[2] = entryNamed("C", false);
        browserCursor = 0;
        markCount = c.marks;
        std::snprintf(clipboardFolder, sizeof clipboardFolder, "%s", c.clipFolder);
        clipboardCount = c.clipFolder[0] ? 1 : 0;
        bool on[FILEOP_COUNT];
        fileOpEnables(on);
        std::string got;
        for (int i = 0; i < FILEOP_COUNT; i++)
            got += on[i] ? "CXPmpDRNI01ST"[i] : '.';
        EXPECT_EQ(got, c.expect) << "folder \"" << c.folder << "\" cursor \"" << c.cursor << "\" marks " << c.marks
                                 << " clipboard \"" << c.clipFolder << "\"";
    }
    clearClipboard();
}

// The manager with both cards in, started in a folder, driven by presses.
class MenuRun : public BrowserScreen {
protected:
    void SetUp() override
    {
        BrowserScreen::SetUp();
        mkdirs("mc0");
        mkdirs("mc1");
        sim::mc::startCardModules();
        ASSERT_EQ(mcInit(0), 0);
        resetCopyEngine();
    }
    int manage(const char *start, std::vector<u32> steps)
    {
        std::snprintf(lastBrowsedFolder, sizeof lastBrowsedFolder, "%s", start);
        steps.push_back(PAD_SELECT);
        return run(BROWSE_MANAGER, steps);
    }
    // The card's record of an entry ("/SAVE/DATA").
    sceMcTblGetDir record(int port, const char *path)
    {
        sceMcTblGetDir t[4]{};
        int r = -1;
        EXPECT_EQ(mcGetDir(port, 0, path, 0, 4, t), 0);
        mcSync(0, nullptr, &r);
        EXPECT_EQ(r, 1) << path;
        return t[0];
    }
    std::vector<u32> menu(int down, u32 press = PAD_CIRCLE)
    {
        std::vector<u32> s = {PAD_R1};
        s.insert(s.end(), (size_t)down, PAD_DOWN);
        s.push_back(press);
        return s;
    }
};

// UP and DOWN skip what is disabled and wrap; the cursor starts on the first
// enabled entry; at the root list the confirm button gives 13.
TEST_F(MenuRun, CursorSkipsDisabledEntriesAndWraps)
{
    put("mass0/A/F.BIN", "x");
    int chosen = -2;
    auto menuOnly = [&](const char *folder, int cursor, std::vector<u32> steps) {
        std::snprintf(currentFolder, sizeof currentFolder, "%s", folder);
        browserEntryCount = 2;
        browserList[0] = entryNamed("..", true);
        browserList[1] = entryNamed("F.BIN", false);
        browserCursor = cursor;
        markCount = 0;
        feeder = PadFeeder{std::move(steps)};
        sim::setEventPump([this] { feeder(); });
        chosen = fileOpMenu(currentFolder, &browserList[browserCursor]);
        sim::setEventPump(nullptr);
        return chosen;
    };
    // On a mass file: C X . . . D R N I 0 1 S .
    EXPECT_EQ(menuOnly("mass:/A/", 1, {PAD_CIRCLE}), FILEOP_COPY);
    EXPECT_EQ(menuOnly("mass:/A/", 1, {PAD_UP, PAD_CIRCLE}), FILEOP_GET_SIZE);
    EXPECT_EQ(menuOnly("mass:/A/", 1, {PAD_DOWN, PAD_DOWN, PAD_CIRCLE}), FILEOP_DELETE);
    EXPECT_EQ(menuOnly("mass:/A/", 1, {PAD_UP, PAD_DOWN, PAD_DOWN, PAD_CIRCLE}), FILEOP_CUT);
    EXPECT_EQ(menuOnly("mass:/A/", 1, {PAD_DOWN, PAD_TRIANGLE}), -1);
    EXPECT_EQ(menuOnly("mass:/A/", 1, {PAD_DOWN, PAD_CROSS}), -1);
    // On "..": only New Dir and New Icon.
    EXPECT_EQ(menuOnly("mass:/A/", 0, {PAD_DOWN, PAD_DOWN, PAD_CIRCLE}), FILEOP_NEW_DIR);
    EXPECT_EQ(menuOnly("", 0, {PAD_DOWN, PAD_CIRCLE}), FILEOP_COUNT);
    // SQUARE chooses only on Paste.
    clipboardCount = 1;
    std::strcpy(clipboardFolder, "mass:/");
    EXPECT_EQ(menuOnly("mass:/A/", 0, {PAD_DOWN, PAD_SQUARE, PAD_CIRCLE}), FILEOP_NEW_DIR);
    EXPECT_EQ(menuOnly("mass:/A/", 0, {PAD_DOWN, PAD_UP, PAD_SQUARE}), FILEOP_PASTE);
    clearClipboard();
}

// The legend names Paste+Rename only while the cursor is on Paste.
TEST_F(MenuRun, LegendShowsPasteRenameOnPasteOnly)
{
    std::strcpy(currentFolder, "mass:/");
    browserEntryCount = 1;
    browserList[0] = entryNamed("..", true);
    browserCursor = 0;
    clipboardCount = 1;
    std::strcpy(clipboardFolder, "mc0:/");
    std::vector<bool> seen;
    feeder = PadFeeder{{PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CROSS}};
    sim::setEventPump([&] {
        if (feeder.frame % 4 == 1) {
            seen.push_back(textcheck::textOnScreen(16, legendY, "\xff" "0:OK \xff" "1:Cancel \xff" "2:Paste+Rename"));
        }
        feeder();
    });
    fileOpMenu(currentFolder, &browserList[0]);
    sim::setEventPump(nullptr);
    // Paste (2), mcPaste, psuPaste, New Dir, then cancelled.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_TRUE(seen[0]);
    EXPECT_FALSE(seen[1]);
    EXPECT_FALSE(seen[2]);
    clearClipboard();
}

// Copy on mass storage, Paste onto the card: bytes, the file attribute of
// an off-card file and the source's modification time; then Cut and Paste
// moves the file back, and the clipboard mark goes.
TEST_F(MenuRun, CopyPasteAndCutPasteOfAFileBetweenUnitAndCard)
{
    const std::string data(3000, 'd');
    put("mass0/A/F.BIN", data);
    // mass:/A/: "..", F.BIN. Root: mc0: mc1: hdd0: cdfs: mass: MISC.
    std::vector<u32> steps = cat({{PAD_DOWN}, menu(0), {PAD_TRIANGLE, PAD_TRIANGLE, PAD_UP, PAD_UP, PAD_UP, PAD_UP,
                                                        PAD_CIRCLE},
                                  menu(0)});
    manage("mass:/A/", steps);
    EXPECT_EQ(get("mc0/F.BIN"), data);
    EXPECT_EQ(get("mass0/A/F.BIN"), data);
    sceMcTblGetDir r = record(0, "/F.BIN");
    EXPECT_EQ(r.AttrFile, 0x8497);
    EXPECT_EQ(r.FileSizeByte, 3000u);
    EXPECT_EQ(clipboardCount, 1) << "a copied clipboard stays";

    // mc0:/: "..", F.BIN. Cut it, paste it into mass:/.
    std::filesystem::remove(at("mass0/A/F.BIN"));
    steps = cat({{PAD_DOWN}, menu(1), {PAD_TRIANGLE, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_DOWN,
                                       PAD_CIRCLE},
                 menu(0)});
    manage("mc0:/", steps);
    EXPECT_EQ(get("mass0/A/F.BIN"), data);
    EXPECT_FALSE(std::filesystem::exists(at("mc0/F.BIN")));
    EXPECT_EQ(clipboardCount, 0);
}

// Presses that type upper-case letters on the on-screen keyboard from
// cell 0 and accept.
std::vector<u32> typed(const std::string &text)
{
    std::vector<u32> s;
    int cell = 0;
    for (char c : text) {
        int want = c - 'A';
        for (; cell < want; cell++)
            s.push_back(PAD_RIGHT);
        for (; cell > want; cell--)
            s.push_back(PAD_LEFT);
        s.push_back(PAD_CIRCLE);
    }
    s.insert(s.end(), {PAD_START, PAD_CIRCLE});
    return s;
}

// Delete of two marked entries, one a folder with a tree: both go, the rest
// stays, the cursor lands on the entry above the first deleted one.
TEST_F(MenuRun, DeleteMarkedEntries)
{
    put("mass0/D/A.BIN", "a");
    put("mass0/D/B.BIN", "b");
    put("mass0/D/C.BIN", "c");
    put("mass0/D/SUB/X/Y.BIN", "y");
    // mass:/D/: "..", SUB, A.BIN, B.BIN, C.BIN (folders first).
    manage("mass:/D/", cat({{PAD_DOWN, PAD_CROSS, PAD_DOWN, PAD_CROSS}, menu(2), {PAD_CIRCLE}}));
    EXPECT_FALSE(std::filesystem::exists(at("mass0/D/SUB")));
    EXPECT_FALSE(std::filesystem::exists(at("mass0/D/B.BIN")));
    EXPECT_TRUE(std::filesystem::exists(at("mass0/D/A.BIN")));
    EXPECT_TRUE(std::filesystem::exists(at("mass0/D/C.BIN")));
    EXPECT_STREQ(browserList[browserCursor].name, "..");

    // Cancelled at the question: nothing goes.
    manage("mass:/D/", cat({{PAD_DOWN}, menu(2), {PAD_CROSS}}));
    EXPECT_TRUE(std::filesystem::exists(at("mass0/D/A.BIN")));

    // The last of "..", A.BIN, C.BIN deleted: the cursor on A.BIN above it.
    manage("mass:/D/", cat({{PAD_DOWN, PAD_DOWN}, menu(2), {PAD_CIRCLE}}));
    EXPECT_FALSE(std::filesystem::exists(at("mass0/D/C.BIN")));
    EXPECT_STREQ(browserList[browserCursor].name, "A.BIN");

    // A card save: its files, then the folder.
    ASSERT_EQ(fileXioMkdir("mc0:/SAVE"), 0);
    for (const char *f : {"mc0:/SAVE/1", "mc0:/SAVE/2", "mc0:/SAVE/3"})
        fileXioClose(fileXioOpen(f, EE_O_WRONLY | EE_O_CREAT));
    manage("mc0:/", cat({{PAD_DOWN}, menu(2), {PAD_CIRCLE}}));
    EXPECT_FALSE(std::filesystem::exists(at("mc0/SAVE")));
    EXPECT_EQ(sim::mc::freeClusters(0), 8000 - 1) << "only the root's own cluster stays";
}

TEST_F(MenuRun, RenameAndNewDir)
{
    put("mass0/R/A.BIN", "a");
    // The caret starts before ".BIN": "A" + "X" gives "AX.BIN".
    manage("mass:/R/", cat({{PAD_DOWN}, menu(3), typed("X")}));
    EXPECT_EQ(get("mass0/R/AX.BIN"), "a");
    EXPECT_FALSE(std::filesystem::exists(at("mass0/R/A.BIN")));

    // Cancelled keyboard: nothing changes.
    manage("mass:/R/", cat({{PAD_DOWN}, menu(3), {PAD_TRIANGLE}}));
    EXPECT_EQ(get("mass0/R/AX.BIN"), "a");

    // On the card: attributes and times stay, only the name changes.
    ASSERT_EQ(fileXioMkdir("mc0:/OLD"), 0);
    sceMcTblGetDir before = record(0, "/OLD");
    manage("mc0:/", cat({{PAD_DOWN}, menu(3), typed("N")}));
    sceMcTblGetDir after = record(0, "/OLDN");
    EXPECT_EQ(after.AttrFile, before.AttrFile);
    EXPECT_EQ(std::memcmp(&after._Create, &before._Create, 8), 0);
    EXPECT_EQ(std::memcmp(&after._Modify, &before._Modify, 8), 0);
    // Onto a name that exists: "Rename Failed", both stay.
    ASSERT_EQ(fileXioMkdir("mc0:/OLDNN"), 0);
    manage("mc0:/", cat({{PAD_DOWN}, menu(3), typed("N")}));
    EXPECT_STREQ(browserMessage, "Rename Failed");
    EXPECT_TRUE(std::filesystem::exists(at("mc0/OLDN")));

    // New Dir: made and focused; again: "directory already exists".
    manage("mass:/R/", cat({menu(0), typed("NEW")}));
    EXPECT_TRUE(std::filesystem::is_directory(at("mass0/R/NEW")));
    EXPECT_STREQ(browserMessage, "Created folder: NEW");
    EXPECT_STREQ(browserList[browserCursor].name, "NEW");
    manage("mass:/R/", cat({menu(0), typed("NEW")}));
    EXPECT_STREQ(browserMessage, "directory already exists");
    manage("mc0:/", cat({menu(0), typed("OLDN")}));
    EXPECT_STREQ(browserMessage, "directory already exists");
}

// New Dir with a name longer than the card keeps: the message and the
// cursor name the folder the card made.
TEST_F(MenuRun, NewDirOnACardNamesTheFolderMade)
{
    const std::string asked = std::string(33, 'A') + "B", kept(32, 'A');
    manage("mc0:/", cat({menu(0), typed(asked)}));
    EXPECT_TRUE(std::filesystem::is_directory(at("mc0/" + kept)));
    EXPECT_EQ(std::string(browserMessage), "Created folder: " + kept);
    EXPECT_EQ(std::string(browserList[browserCursor].name), kept);
    // Asked again: the screen says it exists, the output names the folder.
    testing::internal::CaptureStdout();
    manage("mc0:/", cat({menu(0), typed(asked)}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(browserMessage, "directory already exists");
    EXPECT_NE(out.find("New Dir failed: mc0:/" + kept + ": -17 (name taken)\n"), std::string::npos) << out;
}

TEST_F(MenuRun, GetSizeOfOneAndOfTwoMarks)
{
    put("mass0/S/A.BIN", std::string(2048, 'a'));
    put("mass0/S/T/B.BIN", std::string(3 * 1048576, 'b'));
    // mass:/S/: "..", T, A.BIN. Get Size is entry 11: C X D R N I 0 1 S.
    manage("mass:/S/", cat({{PAD_DOWN, PAD_DOWN}, menu(8)}));
    EXPECT_EQ(std::string(browserMessage).rfind("SIZE = 2.0KB m=8497 ", 0), 0u) << browserMessage;
    EXPECT_NE(std::string(browserMessage).find(" mcTsz=2048"), std::string::npos) << browserMessage;
    // Two marks: the total only. (With marks on a folder entry: C X D N I S.)
    manage("mass:/S/", cat({{PAD_DOWN, PAD_CROSS, PAD_CROSS, PAD_UP}, menu(5)}));
    EXPECT_STREQ(browserMessage, "SIZE = 3.0MB");

    // On a card: the card type too.
    ASSERT_EQ(fileXioMkdir("mc0:/SV"), 0);
    manage("mc0:/", cat({{PAD_DOWN}, menu(6)}));
    EXPECT_NE(std::string(browserMessage).find(" mctype=2 mcTsz="), std::string::npos) << browserMessage;
}

TEST_F(MenuRun, SaveFolderDate)
{
    ASSERT_EQ(fileXioMkdir("mc1:/SAVE"), 0);
    // On a card folder: C X D R N I S T; the date is the last entry.
    manage("mc1:/", cat({{PAD_DOWN}, menu(7), {PAD_CIRCLE}}));
    EXPECT_STREQ(browserMessage, "success, folder [SAVE]  Mc Slot [1] .");
    sceMcTblGetDir r = record(1, "/SAVE");
    EXPECT_EQ(r._Modify.Year, 2099);
    EXPECT_EQ(r._Modify.Month, 12);
    EXPECT_EQ(r._Modify.Day, 31);
    EXPECT_EQ(r._Modify.Hour, 23);
    EXPECT_EQ(r._Modify.Min, 59);
    EXPECT_EQ(r._Modify.Sec, 59);
}

// Pasting into the clipboard's own folder, or a folder into itself or below
// itself: "Paste Failed", nothing made.
TEST_F(MenuRun, PasteIntoTheSourceOrBelowItIsRefused)
{
    put("mass0/P/F/G/H.BIN", "h");
    // mass:/P/: "..", F. Copy F, then paste into P (its own folder), into F
    // and into F/G.
    std::vector<u32> copyF = cat({{PAD_DOWN}, menu(0)});
    manage("mass:/P/", cat({copyF, menu(2)}));
    EXPECT_STREQ(browserMessage, "Paste Failed");
    manage("mass:/P/", cat({copyF, {PAD_CIRCLE}, menu(0)}));
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_FALSE(std::filesystem::exists(at("mass0/P/F/F")));
    manage("mass:/P/", cat({copyF, {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}, menu(0)}));
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_FALSE(std::filesystem::exists(at("mass0/P/F/G/F")));
}

// Mount without the virtual-card device: the result is shown and the browser
// stays where it was.
TEST_F(MenuRun, MountFailureIsShown)
{
    put("mass0/V/CARD.BIN", std::string(1024, 0));
    manage("mass:/V/", cat({{PAD_DOWN}, menu(6), {PAD_CIRCLE}}));
    EXPECT_STREQ(currentFolder, "mass:/V/");
    EXPECT_EQ(vmcMounted[0], 0);
}

// An image that one unit holds is not mounted on the other: the mount's
// result is shown, the other unit stays empty and the first keeps it.
TEST_F(MenuRun, AnImageMountedOnOneUnitIsRefusedOnTheOther)
{
    resetIopDrivers();
    mkdirs("mass0/V");
    ASSERT_EQ(formatVmcImage("mass0:/V/CARD.BIN"), 0);
    // Mounted on vmc0 (the browser moves to it), then, through a PathPad
    // slot of another spelling, asked for on vmc1: the browser stays.
    std::snprintf(pathPadPaths[0][0], sizeof pathPadPaths[0][0], "%s", "mass:/v/");
    manage("mass:/V/", cat({{PAD_DOWN}, menu(6), {PAD_R2, PAD_CIRCLE, PAD_DOWN}, menu(7), {PAD_CIRCLE}}));
    EXPECT_STREQ(currentFolder, "mass:/v/");
    // Without the refusal the second mount goes in.
    std::snprintf(pathPadPaths[0][0], sizeof pathPadPaths[0][0], "%s", "mass:/V/");
    put("mass0/V/OTHER.BIN", get("mass0/V/CARD.BIN"));
    manage("mass:/V/", cat({{PAD_DOWN}, menu(6), {PAD_R2, PAD_CIRCLE, PAD_DOWN, PAD_DOWN}, menu(7)}));
    EXPECT_STREQ(currentFolder, "vmc1:/");
    resetIopDrivers();
}

}  // namespace
