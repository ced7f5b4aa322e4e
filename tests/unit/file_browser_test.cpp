// The browser screen driven by pad presses on the simulated console, and its
// frame checked by drawing the expected texts with the system's own font.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "core/memory_card.h"
#include "hdd/apa.h"
#include "hdd_files.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/clipboard.h"
#include "filemanager/file_list.h"
#include "save_files.h"
#include "text_check.h"

using textcheck::TextOptions;
using textcheck::textOnScreen;

namespace {

// Root list: mc0: mc1: hdd0: cdfs: mass: MISC; DOWN 4 is "mass:".
TEST_F(BrowserScreen, PickerWalksIntoFoldersAndReturnsTheFile)
{
    put("mass0/APPS/X.ELF", kElf);
    put("mass0/APPS/NOTES.TXT", "n");
    // Four DOWNs and CIRCLE open "mass:". There DOWN passes ".." to APPS and CIRCLE enters it,
    // then DOWN and CIRCLE pick X.ELF. The result is spelled "mass:/", although the host folder
    // behind it is mass0.
    int r = run(BROWSE_ELF, cat({repeat(PAD_DOWN, 4), {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}}));
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(out, "mass:/APPS/X.ELF");
    EXPECT_STREQ(lastBrowsedFolder, "mass:/APPS/");
    EXPECT_EQ(browserEntryCount, 2) << "the ELF filter hides NOTES.TXT";
}

// SQUARE swaps the filter inside the open folder, and NOTES.TXT can then be returned. The second
// half checks that a cancel leaves the caller's buffer alone.
TEST_F(BrowserScreen, FilterSwitchAndCancel)
{
    put("mass0/APPS/X.ELF", kElf);
    put("mass0/APPS/NOTES.TXT", "n");
    std::strcpy(lastBrowsedFolder, "mass:/APPS/");
    // SQUARE shows every file: "..", X.ELF (ELF first), NOTES.TXT.
    int r = run(BROWSE_ELF, {PAD_SQUARE, PAD_DOWN, PAD_DOWN, PAD_CIRCLE});
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(out, "mass:/APPS/NOTES.TXT") << "pickers of mode 1 accept what isLaunchable accepts";

    // A marker text, so that a cancel which cleared or rewrote the buffer would show.
    std::strcpy(out, "keep");
    r = run(BROWSE_ELF, {PAD_CROSS});
    EXPECT_EQ(r, -1);
    EXPECT_STREQ(out, "keep");
}

// In the manager CIRCLE on a file is a launch, so the ELF header is tested first. A refusal does
// not end the browser, which is why SELECT is still needed to leave.
TEST_F(BrowserScreen, RefusedLaunchEmptiesTheBufferAndStays)
{
    // 60 bytes, more than the 52 the header test needs, so the refusal comes from the contents and
    // not from the length.
    put("mass0/BAD.ELF", "not an elf at all, but long enough to hold a header.........");
    std::strcpy(lastBrowsedFolder, "mass:/");
    int r = run(BROWSE_MANAGER, {PAD_DOWN, PAD_CIRCLE, PAD_SELECT});
    EXPECT_EQ(r, -1);
    EXPECT_EQ(out[0], 0);
    EXPECT_STREQ(browserMessage, "This file isn't an ELF.");
    EXPECT_STREQ(currentFolder, "mass:/") << "the browser stays in the folder";
}

// The return value tells the two answers apart: 1 for a file, 0 for a folder, with the path in the
// buffer. At the root list START also gives 0, with an empty path.
TEST_F(BrowserScreen, StartChoosesTheFolderInSaveModes)
{
    put("mass0/DOCS/A.TXT", "a");
    EXPECT_EQ(run(BROWSE_SAVE_FOLDER, {PAD_START}), 0);
    EXPECT_STREQ(out, "");

    // This run leaves mass:/DOCS/ in lastBrowsedFolder, and the two runs after it rely on that:
    // they open there with the cursor on "..".
    EXPECT_EQ(run(BROWSE_SAVE_FOLDER, cat({repeat(PAD_DOWN, 4), {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_START}})), 0);
    EXPECT_STREQ(out, "mass:/DOCS/");
    EXPECT_STREQ(lastBrowsedFolder, "mass:/DOCS/");

    // Mode 14: START on a file gives the file, on a folder the folder.
    EXPECT_EQ(run(BROWSE_SAVE_ANY, {PAD_DOWN, PAD_START}), 1);
    EXPECT_STREQ(out, "mass:/DOCS/A.TXT");
    // The cursor is on "..", yet START gives the open folder itself and not its parent.
    EXPECT_EQ(run(BROWSE_SAVE_ANY, {PAD_START}), 0);
    EXPECT_STREQ(out, "mass:/DOCS/");
}

// R3 on a file returns only the name behind "Vel:/". The folder it came from is not in the result,
// so lastBrowsedFolder is checked to still hold it.
TEST_F(BrowserScreen, R3OnAFileGivesTheLauncherFolderForm)
{
    put("mass0/CFG/SKIN.CNF", "x");
    std::strcpy(lastBrowsedFolder, "mass:/CFG/");
    EXPECT_EQ(run(BROWSE_ANY, {PAD_DOWN, PAD_R3}), 1);
    EXPECT_STREQ(out, "Vel:/SKIN.CNF");
    EXPECT_STREQ(lastBrowsedFolder, "mass:/CFG/");

    // In the manager a file that is no ELF is refused with R3 too.
    std::strcpy(out, "x");
    // Back to the root list, because the DOWN presses below are counted from its first entry. The
    // "x" put in the buffer shows that the refusal empties it.
    lastBrowsedFolder[0] = 0;
    EXPECT_EQ(run(BROWSE_MANAGER, cat({repeat(PAD_DOWN, 4), {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_R3}})), -1);
    EXPECT_EQ(out[0], 0);
}

// R3 is pressed on the first root entry, which counts as a folder, and the list jumps to
// VelmorantDir. DOWN then passes ".." to reach VEL.ELF.
TEST_F(BrowserScreen, R3OnAFolderGoesToTheLauncherFolder)
{
    put("mass0/BOOT/VEL.ELF", kElf);
    // Written without a '/' after the colon on purpose: the path returned has it added, so
    // "mass:BOOT/" becomes "mass:/BOOT/".
    std::strcpy(VelmorantDir, "mass:BOOT/");
    EXPECT_EQ(run(BROWSE_ELF, {PAD_R3, PAD_DOWN, PAD_CIRCLE}), 1);
    EXPECT_STREQ(out, "mass:/BOOT/VEL.ELF");
}

// A picker opens in the remembered folder except in the cases below: the three driver pickers
// start at the root list whatever was remembered, and MISC/ is kept for the ELF picker but dropped
// for BROWSE_ANY.
TEST_F(BrowserScreen, StartFolderRules)
{
    // The folder exists and holds a driver file, so an empty start cannot be put down to a missing
    // folder.
    put("mass0/A/X.IRX", "i");
    struct Case {
        const char *last;
        BrowseMode mode;
        const char *startsIn;
    };
    const Case cases[] = {
        {"mass:/A/", BROWSE_ANY, "mass:/A/"},
        {"mass:/A/", BROWSE_USBD_IRX, ""},
        {"mass:/A/", BROWSE_USBKBD_IRX, ""},
        {"mass:/A/", BROWSE_USBMASS_IRX, ""},
        {"MISC/", BROWSE_ANY, ""},
        {"MISC/", BROWSE_ELF, "MISC/"},
    };
    for (const Case &c : cases) {
        std::strcpy(lastBrowsedFolder, c.last);
        EXPECT_EQ(run(c.mode, {PAD_CROSS}), -1);
        // The only press was a cancel, so currentFolder still names the folder the browser opened
        // in.
        EXPECT_STREQ(currentFolder, c.startsIn) << c.last << " mode " << c.mode;
    }
}

TEST_F(BrowserScreen, GoingUpPutsTheCursorOnTheFolderLeft)
{
    // D10 to D69: two digits in each name keep the alphabetical order equal to the numeric one.
    // With ".." first, D35 is entry 26 of 61.
    for (int i = 0; i < 60; i++)
        mkdirs("mass0/D" + std::to_string(10 + i));
    std::strcpy(lastBrowsedFolder, "mass:/D35/");
    EXPECT_EQ(run(BROWSE_ANY, {PAD_TRIANGLE, PAD_CROSS}), -1);
    EXPECT_STREQ(currentFolder, "mass:/");
    ASSERT_EQ(browserEntryCount, 61);
    EXPECT_STREQ(browserList[browserCursor].name, "D35");
    // Entry 26 on the fourth visible row means topRow is 23. The list is long enough on both sides
    // for that, so neither end of it shifts the view.
    EXPECT_EQ(browserCursor - topRow, 3) << "the folder left is the fourth visible row";

    // TRIANGLE at the root list stays there, on the first entry.
    lastBrowsedFolder[0] = 0;
    // The first TRIANGLE is already pressed at the root list, so both must do nothing but keep the
    // cursor on entry 0.
    EXPECT_EQ(run(BROWSE_MANAGER, {PAD_TRIANGLE, PAD_TRIANGLE, PAD_SELECT}), -1);
    EXPECT_STREQ(currentFolder, "");
    EXPECT_EQ(browserCursor, 0);
}

// The folder lists six entries, ".." and five files, so the last index is 5. RIGHT moves by half a
// screen, which is more than that, and has to stop at 5 instead of running past the list or
// wrapping.
TEST_F(BrowserScreen, CursorStopsAtTheEnds)
{
    for (int i = 0; i < 5; i++)
        put("mass0/F/" + std::to_string(i) + ".BIN", "x");
    std::strcpy(lastBrowsedFolder, "mass:/F/");
    run(BROWSE_ANY, {PAD_UP, PAD_CROSS});
    EXPECT_EQ(browserCursor, 0);
    run(BROWSE_ANY, {PAD_RIGHT, PAD_CROSS});
    EXPECT_EQ(browserCursor, 5);
    run(BROWSE_ANY, {PAD_RIGHT, PAD_DOWN, PAD_CROSS});
    EXPECT_EQ(browserCursor, 5);
}

// In the manager CROSS marks and moves down instead of cancelling, so each run ends with SELECT.
// The folder lists five entries: ".." at 0 and the files at 1 to 4.
TEST_F(BrowserScreen, MarksInTheManager)
{
    for (int i = 0; i < 4; i++)
        put("mass0/M/" + std::to_string(i) + ".BIN", "x");
    // Into mass:/M/ (root DOWN 4, mass:/ has ".." and M).
    std::vector<u32> into = cat({repeat(PAD_DOWN, 4), {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}});
    // Mark on ".." marks nothing but moves down; then 1 and 2 marked.
    run(BROWSE_MANAGER, cat({into, {PAD_CROSS, PAD_CROSS, PAD_CROSS, PAD_SELECT}}));
    EXPECT_EQ(markCount, 2);
    EXPECT_EQ(entryMarks[0], 0);
    EXPECT_EQ(entryMarks[1], 1);
    EXPECT_EQ(entryMarks[2], 1);
    EXPECT_EQ(browserCursor, 3);

    // RevMark flips 1..n-1, never "..".
    run(BROWSE_MANAGER, cat({into, {PAD_CROSS, PAD_CROSS, PAD_SQUARE, PAD_SELECT}}));
    // The second CROSS marked entry 1. The flip clears it and sets 2, 3 and 4, which gives three
    // marks.
    EXPECT_EQ(markCount, 3);
    EXPECT_EQ(entryMarks[0], 0);
    EXPECT_EQ(entryMarks[1], 0);

    // At the root list nothing is marked.
    run(BROWSE_MANAGER, {PAD_DOWN, PAD_CROSS, PAD_SQUARE, PAD_SELECT});
    EXPECT_EQ(markCount, 0);
    // The cursor still moves where marking is refused: DOWN takes it to 1 and CROSS to 2.
    EXPECT_EQ(browserCursor, 2);
}

// Folder names near the host's limit: entering stops where the folder would
// pass 1024 characters, and a file there is refused rather than cut.
TEST_F(BrowserScreen, LongFolderNamesStayInsideThePathBuffers)
{
    // With its '/' each level adds 251 characters to the path. 250 also stays below the 255 bytes
    // common host file systems allow for one name.
    const std::string name(250, 'L');
    std::string host = "mass0", path = "mass:/";
    for (int i = 0; i < 5; i++) {
        host += "/" + name;
        mkdirs(host);
        path += name + "/";
    }
    // Cutting the last 251 characters, one '/' and one name, gives the fourth folder. The file is
    // placed there, next to the fifth.
    put(host.substr(0, host.size() - 251) + "/" + std::string(200, 'F') + ".ELF", kElf);
    std::strcpy(lastBrowsedFolder, "mass:/");
    // Four levels fit (6 + 4 x 251 = 1010 characters); the fifth does not.
    std::vector<u32> steps;
    // One DOWN and CIRCLE for each level. The fifth pair would make the path 1261 characters, so
    // it must leave the browser in the fourth folder.
    for (int i = 0; i < 5; i++)
        steps.insert(steps.end(), {PAD_DOWN, PAD_CIRCLE});
    EXPECT_EQ(run(BROWSE_ANY, steps), -1);
    EXPECT_EQ(std::strlen(currentFolder), 6u + 4 * 251);
    EXPECT_EQ(std::string(currentFolder), path.substr(0, 6 + 4 * 251));

    // The file beside the fifth folder: folder and name pass 1024 together.
    std::strcpy(lastBrowsedFolder, "");
    std::vector<u32> toFile = {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE};
    for (int i = 0; i < 3; i++)
        toFile.insert(toFile.end(), {PAD_DOWN, PAD_CIRCLE});
    // The first pair enters the fourth folder. Folders are listed first, so the file is the third
    // entry there, after ".." and the fifth folder: 1010 characters of folder and 204 of name make
    // 1214.
    toFile.insert(toFile.end(), {PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_DOWN, PAD_CIRCLE});
    std::strcpy(out, "same");
    EXPECT_EQ(run(BROWSE_ANY, toFile), -1);
    EXPECT_STREQ(out, "same");
}

// The manager measures the card it shows; USB units, the root list and the
// pickers show no figure.
TEST_F(BrowserScreen, FreeSpaceOfTheCardShown)
{
    mkdirs("mc0");
    sim::mc::startCardModules();
    ASSERT_EQ(mcInit(0), 0);
    int free = sim::mc::freeClusters(0);
    ASSERT_GT(free, 0);
    std::strcpy(lastBrowsedFolder, "mc0:/");
    run(BROWSE_MANAGER, {PAD_SELECT});
    EXPECT_EQ(freeSpaceValid, 1);
    // The card counts free space in clusters of 1024 bytes. The cast comes before the product so
    // that it is computed in 64 bits.
    EXPECT_EQ(freeSpaceBytes, (u64)free * 1024);
    EXPECT_EQ(mcCardType, 2);

    for (auto [folder, mode] : {std::pair<const char *, BrowseMode>{"mass:/", BROWSE_MANAGER},
                                {"", BROWSE_MANAGER},
                                {"mc0:/", BROWSE_ANY}}) {
        std::strcpy(lastBrowsedFolder, folder);
        // SELECT leaves the manager and CROSS leaves the picker, so the same presses end the run
        // in either mode.
        run(mode, {PAD_SELECT, PAD_CROSS});
        EXPECT_EQ(freeSpaceValid, 0) << "\"" << folder << "\" mode " << mode;
    }
}

// On a partition the figure is the free zones times the zone size.
TEST_F(BrowserScreen, FreeSpaceOfAPartitionInBytes)
{
    // The order matters: the disk driver needs dev9 and atad below it, and the file system driver
    // needs the disk driver.
    for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"})
        ASSERT_EQ(sim::startBuiltinModule(m, 0, nullptr, "image"), 0) << m;
    ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), 4096));
    ASSERT_EQ(sim::hdd::formatDisk(), 0);
    uint32_t made = 0;
    ASSERT_EQ(sim::hdd::createPartition("PART", 128, sim::hdd::kTypePfs, &made), 0);
    ASSERT_EQ(hddfiles::put("PART/A.BIN", std::string(100000, 'a')), 0);

    std::strcpy(lastBrowsedFolder, "hdd0:/PART/");
    int zones = -1, zoneSize = -1;
    // The feeder and the event pump are set by hand here because the test has to ask the file
    // system something in the middle of the browser's run.
    feeder = PadFeeder{{PAD_SELECT}};
    sim::setEventPump([&] {
        // Frame 0 comes before the first press is fed. After SELECT the browser unmounts the
        // partition, and pfs0: could no longer answer.
        if (feeder.frame == 0) {  // asked while the browser holds the partition
            zones = fileXioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
            zoneSize = fileXioDevctl("pfs0:", 0x5001, nullptr, 0, nullptr, 0);
        }
        feeder();
    });
    EXPECT_EQ(fileBrowser(out, BROWSE_MANAGER), -1);
    // The pump holds references to this test's local variables, so it is removed before they go
    // out of scope.
    sim::setEventPump(nullptr);
    ASSERT_GT(zones, 0);
    // A zone size of 1 would make the product equal the zone count, and a forgotten multiplication
    // would pass. A pump that was never called fails here as well, since both values start at -1.
    ASSERT_GT(zoneSize, 1);
    EXPECT_EQ(freeSpaceValid, 1);
    EXPECT_EQ(freeSpaceBytes, (u64)zones * (u64)zoneSize);
}

// Partitions are unmounted when the browser opens and when it returns.
TEST_F(BrowserScreen, UnmountsOnEntryAndOnReturn)
{
    for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"})
        ASSERT_EQ(sim::startBuiltinModule(m, 0, nullptr, "image"), 0) << m;
    ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), 4096));
    ASSERT_EQ(sim::hdd::formatDisk(), 0);
    uint32_t made = 0;
    ASSERT_EQ(sim::hdd::createPartition("PART", 128, sim::hdd::kTypePfs, &made), 0);
    ASSERT_EQ(sim::hdd::createPartition("OTHER", 128, sim::hdd::kTypePfs, &made), 0);
    ASSERT_EQ(hddfiles::put("PART/A.BIN", "a"), 0);
    // Mounted before the browser opens, so that the entry has something to unmount.
    ASSERT_EQ(pfsMountPartition("hdd0:OTHER"), 0);

    std::strcpy(lastBrowsedFolder, "hdd0:/PART/");
    // The four mount slots joined with ';' after each one. Slot 0 holding PART and three empty
    // slots read "hdd0:PART;;;;"; OTHER left mounted would appear in the text.
    std::string mountedAtFirstFrame;
    feeder = PadFeeder{{PAD_DOWN, PAD_CROSS}};
    sim::setEventPump([&] {
        if (feeder.frame == 0)
            for (int slot = 0; slot < 4; slot++)
                mountedAtFirstFrame += std::string(MountTable[slot]) + ";";
        feeder();
    });
    EXPECT_EQ(fileBrowser(out, BROWSE_ANY), -1);
    sim::setEventPump(nullptr);
    EXPECT_EQ(browserEntryCount, 2) << "the partition folder was listed";
    // OTHER went at the entry; the listing then mounted PART on the free slot 0.
    EXPECT_EQ(mountedAtFirstFrame, "hdd0:PART;;;;");
    for (int slot = 0; slot < 4; slot++)
        EXPECT_STREQ(MountTable[slot], "") << slot;
    EXPECT_EQ(pfsLatestSlot, -1);
}

// The clipboard is filled by hand as if an earlier session had cut three entries. Opening the
// manager must drop the count, the cut flag and the folder together.
TEST_F(BrowserScreen, ClipboardIsEmptiedOnEntry)
{
    clipboardCount = 3;
    clipboardIsCut = 1;
    std::strcpy(clipboardFolder, "mass:/X/");
    run(BROWSE_MANAGER, {PAD_SELECT});
    EXPECT_EQ(clipboardCount, 0);
    EXPECT_EQ(clipboardIsCut, 0);
    EXPECT_STREQ(clipboardFolder, "");
}

// ---- the frame ------------------------------------------------------------------

class BrowserFrame : public BrowserScreen {
protected:
    // Puts a list straight into the globals that drawBrowser reads, without a device or a pad
    // behind it. The cursor and the top row are reset too, so rowY(i) is the row of entries[i] as
    // long as the list is not scrolled.
    void fill(std::vector<DirEntry> entries, int sizes = 1, int times = 1)
    {
        browserEntryCount = (int)entries.size();
        for (size_t i = 0; i < entries.size(); i++)
            browserList[i] = entries[i];
        listSizesValid = sizes;
        listTimesValid = times;
        browserCursor = 0;
        topRow = 0;
        browserShowsPath = 1;
    }
    static DirEntry file(const char *name, u64 size = 0, u16 year = 2024)
    {
        DirEntry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        // A card-style attribute word: bit 0x10 marks a file and bit 0x20 a folder. folder() below
        // replaces it with 0x8427, which has 0x20 set and 0x10 clear.
        e.stats.AttrFile = 0x8497;
        e.stats.FileSizeByte = (u32)size;
        // The size is split over two 32-bit fields. 5 GB, which is 0x140000000, becomes 0x40000000
        // in FileSizeByte and 1 here.
        e.stats.Reserve2 = (u32)(size >> 32);
        // The fields run from the seconds up to the year after one reserved byte, so these values
        // read as January 2, 03:04:05.
        e.stats._Modify = {0, 5, 4, 3, 2, 1, year};
        return e;
    }
    static DirEntry folder(const char *name)
    {
        DirEntry e = file(name);
        e.stats.AttrFile = 0x8427;
        return e;
    }
    void draw(BrowseMode mode)
    {
        drawBrowser(mode);
        // Drawing only queues the primitives. The queue has to be run before any pixel can be
        // compared.
        gsKit_queue_exec(gsGlobal);
    }
};

TEST_F(BrowserFrame, RowsSizesAndDates)
{
    std::strcpy(currentFolder, "mass:/X/");
    // Sizes on both sides of a change of unit: 99999 is still printed in bytes, while 100000 /
    // 1024 = 97.6 is cut to 97KB. The year 2300 is drawn as 2044, which is 256 less.
    fill({folder(".."), file("A.BIN", 99999), file("B.BIN", 100000), file("C.BIN", 5ull << 30, 2300),
          folder("SUB")});
    draw(BROWSE_ANY);
    // The size and date column starts at 356. A name limited to 344 pixels from offset 4 ends at
    // 348 and so stays clear of it.
    const int x = menuStartX + 4, dx = menuStartX + 356;
    EXPECT_TRUE(textOnScreen(x, rowY(0), "../", {0, false, rgb(3)}));
    EXPECT_TRUE(textOnScreen(dx, rowY(0), "----- B ----.--.-- --:--:--"));
    EXPECT_TRUE(textOnScreen(x, rowY(1), "A.BIN", {344, false, rgb(4)}));
    EXPECT_TRUE(textOnScreen(dx, rowY(1), "99999 B 2024.01.02 03:04:05"));
    EXPECT_TRUE(textOnScreen(dx, rowY(2), "   97KB 2024.01.02 03:04:05"));
    EXPECT_TRUE(textOnScreen(dx, rowY(3), " 5120MB 2044.01.02 03:04:05"));
    EXPECT_TRUE(textOnScreen(x, rowY(4), "SUB/", {344}));
    EXPECT_TRUE(textOnScreen(16, messageY, "Path: mass:/X/"));
}

// The rows a screen holds follow its TV mode: RIGHT and LEFT page by half
// of them, and the scroll bar spans the share of the list they show.
TEST_F(BrowserFrame, PagesAndScrollBarFollowTheRowsOfTheMode)
{
    // 59 files and ".." make 60 entries, the same count as the list drawn further down, so both
    // halves of the test work on lists of equal length.
    for (int i = 0; i < 59; i++)
        put("mass0/F/" + std::to_string(100 + i) + ".BIN", "x");
    std::strcpy(lastBrowsedFolder, "mass:/F/");
    const struct {
        int tv, rows;
    } cases[] = {{1, 22}, {2, 26}};  // NTSC 352 pixels of rows, PAL 416
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tv);
        settings->TV_mode = c.tv;
        // Changing the setting is not enough: this call applies the mode to the screen measures
        // that the rows and the bar are computed from.
        updateScreenMode();
        run(BROWSE_ANY, {PAD_RIGHT, PAD_CROSS});
        EXPECT_EQ(visibleRows, c.rows);
        EXPECT_EQ(browserCursor, c.rows / 2);
        // For 22 rows the cursor goes 11, 22, 11, which shows that LEFT moves by the same half
        // screen as RIGHT.
        run(BROWSE_ANY, {PAD_RIGHT, PAD_RIGHT, PAD_LEFT, PAD_CROSS});
        EXPECT_EQ(browserCursor, c.rows / 2);

        std::vector<DirEntry> many;
        for (int i = 0; i < 60; i++)
            many.push_back(file(("F" + std::to_string(i)).c_str()));
        fill(many);
        draw(BROWSE_ANY);
        textcheck::Image img = textcheck::currentFrame();
        const int x = screenWidth - 28;
        // The expected lower end of the bar. With 352 pixels of rows in NTSC it is 360 * 22 / 60 =
        // 132, less 4, so 128 below menuStartY. The checks sit two pixels to either side of it.
        const int end = (int)((menuEndY - menuStartY + 8.0) * c.rows / 60) + menuStartY - 4;
        auto at = [&](int y) { return img.px[size_t(y) * size_t(img.width) + size_t(x)] & 0xFFFFFF; };
        EXPECT_EQ(at(menuStartY - 3), rgb(2));
        EXPECT_EQ(at(end - 2), rgb(2));
        EXPECT_NE(at(end + 2), rgb(2));
    }
}

// Each row's icon in its kind's colour: folders 5, ELF files 6, other
// files 7, texts and pictures 8.
TEST_F(BrowserFrame, IconColoursByKind)
{
    std::strcpy(currentFolder, "mass:/X/");
    fill({folder(".."), folder("SUB"), file("RUN.ELF"), file("BOOT.KELF"), file("DATA.BIN"), file("README.TXT"),
          file("PIC.JPG")});
    browserCursor = 99;  // no row in the cursor's colour
    draw(BROWSE_ANY);
    textcheck::Image img = textcheck::currentFrame();
    const int slots[] = {5, 5, 6, 6, 7, 8, 8};
    for (int row = 1; row < 7; row++) {
        SCOPED_TRACE(row);
        // Counts the colours in the 16 by 16 pixels where the row's icon is drawn.
        std::map<uint32_t, int> seen;
        for (int y = rowY(row); y < rowY(row) + 16; y++)
            for (int x = menuStartX - 11; x < menuStartX + 5; x++)
                seen[img.rgb(x, y)]++;
        EXPECT_GT(seen[rgb(slots[row])], 0);
        for (int other : {5, 6, 7, 8}) {
            // Colour slots may hold equal values, and then the other slot's colour is rightly
            // present, so only differing ones are checked. count() is used because indexing the
            // map would insert the colour looked for.
            if (rgb(other) != rgb(slots[row])) {
                EXPECT_EQ(seen.count(rgb(other)), 0u) << "colour " << other;
            }
        }
    }
}

TEST_F(BrowserFrame, LongNamesAreCutWithATilde)
{
    browserShowMode = 0;
    // A row keeps 81 characters, the tilde included. 82 F's become 80 and "~". For a folder the
    // '/' counts as well, so 81 D's are already one too many and become 79 and "~/".
    std::string longFile(82, 'F'), longFolder(81, 'D');
    fill({folder(".."), file(longFile.c_str()), folder(longFolder.c_str())});
    draw(BROWSE_ANY);
    EXPECT_TRUE(textOnScreen(menuStartX + 4, rowY(1), std::string(80, 'F') + "~", {568}));
    EXPECT_TRUE(textOnScreen(menuStartX + 4, rowY(2), std::string(79, 'D') + "~/", {568}));
}

TEST_F(BrowserFrame, LegendsByMode)
{
    fill({folder("..")});
    std::strcpy(currentFilter, "elf");
    draw(BROWSE_ELF);
    // A 0xFF byte and a digit stand for a button symbol: 0 CIRCLE, 1 CROSS, 2 SQUARE, 3 TRIANGLE.
    // The literals are split because a hex escape takes in every hex digit after it, so "\xff0"
    // would be one escape. The filter is shown in capitals.
    EXPECT_TRUE(textOnScreen(16, legendY, "\xff" "0:OK \xff" "1:Cancel \xff" "3:Up \xff" "2:ELF->* R2:PathPad"));
    std::strcpy(currentFilter, "*");
    draw(BROWSE_SAVE_ANY);
    EXPECT_TRUE(
        textOnScreen(16, legendY, "\xff" "0:OK \xff" "1:Cancel \xff" "3:Up \xff" "2:*->* R2:PathPad Start:Choose"));
    // With the keys swapped, CROSS confirms and CIRCLE marks, so symbols 0 and 1 change places in
    // the legend.
    swapKeys = 1;
    draw(BROWSE_MANAGER);
    EXPECT_TRUE(textOnScreen(16, legendY,
                             "\xff" "1:OK \xff" "3:Up \xff" "0:Mark \xff" "2:RevMark L1:Mode R1:Menu R2:PathPad Sel:Exit"));
}

TEST_F(BrowserFrame, FreeSpaceFigures)
{
    fill({folder("..")});
    struct Case {
        u64 bytes;
        const char *text;
    };
    // One figure for each unit: exactly 1 MB, the last value still shown in bytes, and 122880 /
    // 1024 = 120.0KB.
    const Case cases[] = {{1048576, "[1.0MB free]"}, {1023, "[1023B free]"}, {15 * 8192, "[120.0KB free]"}};
    for (const Case &c : cases) {
        freeSpaceValid = 1;
        freeSpaceBytes = c.bytes;
        draw(BROWSE_MANAGER);
        int n = (int)std::strlen(c.text);
        // The figure is right-aligned with 8 pixels for each character and a margin of 16: the 12
        // characters of "[1.0MB free]" start 112 pixels from the right edge.
        EXPECT_TRUE(textOnScreen(screenWidth - 8 * n - 16, messageY, c.text, {0, false, rgb(3)})) << c.text;
    }
}

// Rows that fit with the title font's 18-pixel rows: 19 in NTSC, 23 in PAL.
TEST_F(BrowserFrame, TitleFontRowsByTvMode)
{
    struct Case {
        int tv;
        int rows;
    };
    const Case cases[] = {{1, 19}, {2, 23}};
    std::vector<DirEntry> entries{folder("..")};
    // Each name carries its own index, so the text on the last row tells which entry was drawn
    // there: F18.BIN in NTSC and F22.BIN in PAL.
    for (int i = 1; i < 40; i++)
        entries.push_back(file(("F" + std::to_string(i) + ".BIN").c_str()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tv == 2 ? "PAL" : "NTSC");
        settings->TV_mode = c.tv;
        updateScreenMode();
        // An all-zero font will do, because only its being loaded changes the row height. The
        // names checked here are not drawn as titles.
        if (!elisaFont)
            elisaFont = (unsigned char *)std::calloc(1, ELISA_FONT_SIZE);
        browserShowMode = 2;
        fill(entries);
        draw(BROWSE_ANY);
        EXPECT_EQ(visibleRows, c.rows);
        // The last row drawn is the last that fits.
        const std::string last = "F" + std::to_string(c.rows - 1) + ".BIN";
        EXPECT_TRUE(textOnScreen(menuStartX + 4, menuStartY - 2 + 18 * (c.rows - 1), last, {344}));
    }
}

// Titles are printed as Shift-JIS, with 18-pixel rows once the title font is
// loaded and the printer's own tables without it.
TEST_F(BrowserFrame, GameTitlesWithAndWithoutTheTitleFont)
{
    const char *sjis = "\x82\x60\x82\x61\x81\x40\x83\x51\x81\x5B\x83\x80";  // two letters, a space, katakana
    DirEntry save = folder("BESLES-12345");
    std::strcpy(save.title, sjis);
    browserShowMode = 2;
    // The second folder has no title, so its name with a '/' is drawn instead. A title is drawn
    // without the '/'.
    fill({folder(".."), save, folder("NOTITLE")});
    draw(BROWSE_ANY);
    EXPECT_TRUE(textOnScreen(menuStartX + 4, rowY(1), sjis, {0, true, rgb(4)}));
    EXPECT_TRUE(textOnScreen(menuStartX + 4, rowY(2), "NOTITLE/", {344}));

    put("mass0/APPS/ELISA100.FNT", std::string(ELISA_FONT_SIZE, '\x81'));
    // aligned_alloc wants a size that is a multiple of the alignment, and 55040 is 860 * 64. The
    // loop below fills only the ELISA_FONT_SIZE bytes of the font.
    elisaFont = (unsigned char *)std::aligned_alloc(64, 55040);
    for (int i = 0; i < ELISA_FONT_SIZE; i++)
        elisaFont[i] = (unsigned char)(i * 37 + (i >> 3));
    draw(BROWSE_ANY);
    // With the title font the rows start two pixels higher and are 18 apart, so rowY() no longer
    // gives their position.
    const int y0 = menuStartY - 2;
    EXPECT_TRUE(textOnScreen(menuStartX + 4, y0 + 18, sjis, {0, true, rgb(4)}));
    EXPECT_TRUE(textOnScreen(menuStartX + 4, y0 + 36, "NOTITLE/", {344}));
    EXPECT_EQ(visibleRows, (menuEndY - menuStartY) / 18);
}

// Titles read from an archive and a single-file save on a USB unit, drawn
// as the list builder left them.
TEST_F(BrowserFrame, TitlesOfSavesOnAUnitAreDrawn)
{
    const std::string psuTitle = "\x83\x51\x81\x5B\x83\x80 1";     // katakana, a space, a digit
    const std::string singleTitle = "\x82\x60\x82\x61\x82\x62";      // three full-width letters
    put("mass0/S/A.PSU", psuArchive("A", {{"icon.sys", iconSys(psuTitle)}}));
    put("mass0/S/B.MCS", singleSave(singleTitle));
    browserShowMode = 2;
    std::strcpy(currentFolder, "mass:/S/");
    massUnitsScanned = 1;
    browserEntryCount = buildFileList(currentFolder, "*", browserList, BROWSE_ANY);
    ASSERT_EQ(browserEntryCount, 3);
    // The order matters: the pass without the font must come first, since the font stays loaded
    // once it has been set.
    for (bool font : {false, true}) {
        SCOPED_TRACE(font ? "title font" : "printer tables");
        if (font) {
            elisaFont = (unsigned char *)std::aligned_alloc(64, 55040);
            for (int i = 0; i < ELISA_FONT_SIZE; i++)
                elisaFont[i] = (unsigned char)(i * 13 + 5);
        }
        int y0 = font ? menuStartY - 2 : menuStartY, step = font ? 18 : 16;
        draw(BROWSE_ANY);
        EXPECT_TRUE(textOnScreen(menuStartX + 4, y0 + step, psuTitle, {0, true, rgb(4)}));
        EXPECT_TRUE(textOnScreen(menuStartX + 4, y0 + 2 * step, singleTitle, {0, true, rgb(4)}));
        // The other save's title must not match on this row, which shows that the comparison can
        // tell two titles apart.
        EXPECT_FALSE(textOnScreen(menuStartX + 4, y0 + step, singleTitle, {0, true, rgb(4)}));
    }
}

}  // namespace
