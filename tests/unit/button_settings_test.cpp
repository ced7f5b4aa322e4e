// The button settings screen: its rows, the launch-key paths and titles,
// and leaving with OK (the CNF written) or Cancel (the old record back).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "config_screen_fixture.h"
#include "core/memory_card.h"
#include "ee/libmc.h"
#include "launcher/cnf.h"
#include "launcher/config_screens.h"
#include "launcher/font.h"

namespace {

// Drives the button settings screen with pad presses and checks what it leaves behind: the live
// record, the mapping in force, the message and the CNF on the simulated mass storage. Each test
// gives run() a list of buttons; a TRIANGLE is added after them, so a list without an OK or Cancel
// of its own still ends the screen. Rows are numbered from 0: the key rows first, 12 the first
// option, 17 OK and 18 Cancel. The screen works through globals such as settings and swapKeys, so
// tests set these just before a run.
class ButtonSettings : public ConfigScreenTest {
protected:
    char message[CNF_MESSAGE_SIZE] = "before";
    void SetUp() override
    {
        ConfigScreenTest::SetUp();
        std::strcpy(VelmorantDir, "mass:/BOOT/");
        mkdirs("mass0/BOOT");
    }
    void TearDown() override
    {
        // Runs even when a test has failed, so the copier that
        // NoMemoryForTheCopyKeepsTheScreenShut swaps in cannot reach the next test.
        copySettingsRecord = savedCopier;
        ConfigScreenTest::TearDown();
    }
    size_t run(std::vector<u32> steps)
    {
        return runScreen([this] { configScreen(message, "VELMORANT.CNF"); }, std::move(steps));
    }
    // Rows from 12 down stand 8 pixels lower, after a gap: row 11 is at menuStartY + 192, row 12
    // at menuStartY + 216. Hides the fixture's own rowY, which has no such gap.
    static int rowY(int r) { return r < 12 ? menuStartY + 16 + 16 * r : menuStartY + 24 + 16 * r; }
    static std::vector<int> rowYs()
    {
        std::vector<int> ys;
        for (int r = 0; r < 19; r++)
            ys.push_back(rowY(r));
        return ys;
    }
    bool saved() const { return std::filesystem::exists(at("mass0/BOOT/VELMORANT.CNF")); }
    Settings *(*savedCopier)(const Settings &) = copySettingsRecord;
};

// Traces the cursor by row number: RIGHT, DOWN, DOWN, RIGHT goes 12, 13, 14, 17, and UP, UP, LEFT
// goes 18, 17, 12.
TEST_F(ButtonSettings, CursorMovesAsTheKeysSay)
{
    struct Case {
        const char *name;
        std::vector<u32> keys;
        int row;
    } cases[] = {
        {"start", {}, 0},
        {"UP wraps to Cancel", {PAD_UP}, 18},
        {"DOWN wraps to Default", {PAD_UP, PAD_DOWN}, 0},
        {"RIGHT from a key row", {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_RIGHT}, 12},
        {"RIGHT from the option rows", {PAD_RIGHT, PAD_DOWN, PAD_DOWN, PAD_RIGHT}, 17},
        {"RIGHT on OK stays", {PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}, 17},
        {"RIGHT on Cancel stays", {PAD_UP, PAD_RIGHT}, 18},
        {"LEFT from Cancel", {PAD_UP, PAD_LEFT}, 12},
        {"LEFT from OK", {PAD_UP, PAD_UP, PAD_LEFT}, 12},
        {"LEFT from a sub-screen row", {PAD_RIGHT, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_LEFT}, 0},
        {"SQUARE off the key rows does nothing", {PAD_RIGHT, PAD_SQUARE}, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The added TRIANGLE has index keys.size(), so equality means that no listed key closed
        // the screen.
        EXPECT_EQ(run(c.keys), c.keys.size());
        // Reads the cursor column of the last frame drawn; the row texts start 16 pixels further
        // right and do not ink it.
        EXPECT_EQ(inkedRow(menuStartX, rowYs()), c.row);
    }
}

TEST_F(ButtonSettings, BrowsedPathsOnACardNameAnyCard)
{
    mkdirs("mc0");
    mkdirs("mc1");
    put("mc1/APPS/X.ELF", kElf);
    put("mass0/APPS/Y.ELF", kElf);
    sim::mc::startCardModules();
    ASSERT_EQ(mcInit(0), 0);
    // The browser opens on the second card, so the path picked begins with mc1: before its unit is
    // dropped.
    std::strcpy(lastBrowsedFolder, "mc1:/APPS/");
    // The browser lists "..", X.ELF.
    run({PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_RIGHT, PAD_RIGHT, PAD_CIRCLE});
    EXPECT_STREQ(settings->launchKeyPath[LK_CIRCLE], "mc:/APPS/X.ELF");
    EXPECT_TRUE(saved());
}

TEST(AnyCardPath, OnlyTheCardUnitIsDropped)
{
    // Units 0 and 1 lose their digit; mc2: keeps it, and so does another device, as hdd0: shows.
    struct Case {
        const char *path, *want;
    } cases[] = {
        {"mc0:/BOOT/A.ELF", "mc:/BOOT/A.ELF"}, {"mc1:/APPS/B.ELF", "mc:/APPS/B.ELF"},
        {"mc:/C.ELF", "mc:/C.ELF"},             {"mass:/D.ELF", "mass:/D.ELF"},
        {"hdd0:/+OPL/E.ELF", "hdd0:/+OPL/E.ELF"}, {"mc2:/F.ELF", "mc2:/F.ELF"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char path[1025];
        std::strcpy(path, c.path);
        anyCardPath(path);
        EXPECT_STREQ(path, c.want) << c.path;
    }
}

TEST_F(ButtonSettings, CancelButtonClearsAKeyAndLeavesTheToggles)
{
    std::strcpy(settings->launchKeyTitle[LK_TRIANGLE], "About");
    // Neither 0 nor 1: confirm must give 0, where flipping the lowest bit would give 6.
    settings->Menu_Show_Titles = 7;  // from a CNF
    // TRIANGLE row: clear; row 12: cancel does nothing, confirm turns 7 to 0;
    // row 13 twice: back where it was.
    run({PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CROSS, PAD_RIGHT, PAD_CROSS, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE,
         PAD_CIRCLE, PAD_RIGHT, PAD_CIRCLE});
    EXPECT_STREQ(settings->launchKeyPath[LK_TRIANGLE], "");
    EXPECT_STREQ(settings->launchKeyTitle[LK_TRIANGLE], "");
    // A cleared key still counts as set, with an empty path, and is written as a CNF line without
    // a value.
    EXPECT_EQ(settings->launchKeySet[LK_TRIANGLE], 1);
    EXPECT_EQ(settings->Menu_Show_Titles, 0);
    EXPECT_EQ(settings->Menu_Hide_Paths, 1);
    std::string cnf = get("mass0/BOOT/VELMORANT.CNF");
    EXPECT_NE(cnf.find("\r\nLK_Triangle_E1 = \r\n"), std::string::npos);
    EXPECT_NE(cnf.find("\r\nMenu_Show_Titles = 0\r\n"), std::string::npos);
}

TEST_F(ButtonSettings, OkSavesEvenUnchangedAndTakesThePadMapping)
{
    Settings *old = settings;
    settings->GUI_Swap_Keys = 1;
    // The record says swapped while the mapping in force does not, so CIRCLE still confirms during
    // the run and OK brings the two together.
    swapKeys = 0;
    EXPECT_EQ(run({PAD_UP, PAD_UP, PAD_CIRCLE}), 2u);
    // The screen works on a copy and OK keeps it. old is compared as an address and not read,
    // since its record may be gone.
    EXPECT_NE(settings, old);
    EXPECT_EQ(settingsBackup, nullptr);
    EXPECT_EQ(swapKeys, 1);
    EXPECT_TRUE(saved());
    EXPECT_STREQ(message, "Saved Config (mass:/BOOT/VELMORANT.CNF)");
}

TEST_F(ButtonSettings, CancelAndTrianglePutTheOldRecordBack)
{
    // The first list goes from row 12 to 0, wraps to 18 and confirms Cancel; the empty one leaves
    // by the added TRIANGLE.
    for (std::vector<u32> leave : {std::vector<u32>{PAD_LEFT, PAD_UP, PAD_CIRCLE}, std::vector<u32>{}}) {
        Settings *old = settings;
        std::strcpy(message, "before");
        settings->GUI_Swap_Keys = 1;
        swapKeys = 0;
        std::vector<u32> steps = {PAD_CROSS, PAD_RIGHT, PAD_CIRCLE};  // edits to drop
        steps.insert(steps.end(), leave.begin(), leave.end());
        run(steps);
        EXPECT_EQ(settings, old);
        EXPECT_EQ(settingsBackup, nullptr);
        EXPECT_STREQ(settings->launchKeyPath[LK_AUTO], "");
        EXPECT_EQ(settings->Menu_Show_Titles, 1);
        EXPECT_EQ(swapKeys, 0);
        EXPECT_STREQ(message, "");
        EXPECT_FALSE(saved());
    }
}

TEST_F(ButtonSettings, CancelBringsBackTheModeAndOffsetsTheSubScreenChanged)
{
    settings->TV_mode = 1;
    updateScreenMode();
    // Screen Settings: TV mode to PAL, X offset up twice; then Cancel.
    run({PAD_RIGHT, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE,
         PAD_CIRCLE, PAD_TRIANGLE, PAD_RIGHT, PAD_DOWN, PAD_CIRCLE});
    EXPECT_EQ(settings->TV_mode, 1);
    EXPECT_EQ(settings->Screen_Offset_X, 0);
    // The record alone is not enough: the height must come back from PAL's 512 and the offset in
    // gsGlobal must be 0 again.
    EXPECT_EQ(screenHeight, 448);
    EXPECT_EQ(gsGlobal->OffsetX, 0);
    EXPECT_STREQ(message, "");
}

TEST_F(ButtonSettings, AFontChosenInStartupSettingsStaysOnlyWithOk)
{
    std::ifstream f(std::string(VEL_FIXTURES) + "/fonts/UNI8X16.FNT", std::ios::binary);
    put("mass0/FONTS/UNI8X16.FNT", std::string(std::istreambuf_iterator<char>(f), {}));
    resetFont();
    const std::vector<unsigned char> builtin(currentFont, currentFont + sizeof currentFont);
    struct Case {
        const char *name;
        std::vector<u32> leave;  // from the Startup Settings row
        bool fontStays;
    } cases[] = {
        {"Cancel", {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE}, false},
        {"OK", {PAD_DOWN, PAD_DOWN, PAD_CIRCLE}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(lastBrowsedFolder, "mass:/FONTS/");
        // Startup Settings, its Font File row browsed: "..", UNI8X16.FNT.
        std::vector<u32> steps = {PAD_RIGHT, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE};
        // Eleven rows down in Startup Settings is Font File. The last TRIANGLE returns to row 15,
        // from where three DOWN reach Cancel (18) and two reach OK (17).
        steps.insert(steps.end(), 11, PAD_DOWN);
        steps.insert(steps.end(), {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE});
        steps.insert(steps.end(), c.leave.begin(), c.leave.end());
        run(steps);
        EXPECT_EQ(std::string(settings->FONT_FILE), c.fontStays ? "mass:/FONTS/UNI8X16.FNT" : "");
        EXPECT_EQ(std::vector<unsigned char>(currentFont, currentFont + sizeof currentFont) == builtin, !c.fontStays);
        std::strcpy(settings->FONT_FILE, "");
        resetFont();
    }
}

TEST_F(ButtonSettings, MessageLineShowsTheTitleUnderTheCursor)
{
    std::strcpy(settings->launchKeyTitle[LK_CIRCLE], "Browse files");
    run({PAD_DOWN});
    EXPECT_TRUE(textcheck::textOnScreen(16, messageY, "Browse files"));
    // The literal is split after \xff because a hex escape takes in the digits that follow: \xff0
    // would be one number.
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 16, rowY(1), "\xff" "0     : MISC/FileBrowser"));
    EXPECT_TRUE(textcheck::textOnScreen(16, legendY, "\xff" "0:Browse \xff" "1:Clear \xff" "2:Edit Title \xff" "3:Return"));
    run({PAD_RIGHT, PAD_DOWN});
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 16, rowY(13), "Hide full ELF paths: ON"));
    EXPECT_TRUE(textcheck::textOnScreen(16, legendY, "\xff" "0:Change \xff" "3:Return"));
    swapKeys = 1;
    run({PAD_UP});
    EXPECT_TRUE(textcheck::textOnScreen(16, legendY, "\xff" "1:OK \xff" "3:Return"));
    swapKeys = 0;
}

TEST_F(ButtonSettings, NoMemoryForTheCopyKeepsTheScreenShut)
{
    copySettingsRecord = [](const Settings &) -> Settings * { return nullptr; };
    Settings *old = settings;
    // Were the screen to open, these keys would press OK and write a CNF.
    run({PAD_UP, PAD_UP, PAD_CIRCLE});
    EXPECT_EQ(feeder.frame, 0u);  // no pass ran
    EXPECT_EQ(settings, old);
    EXPECT_EQ(settingsBackup, nullptr);
    EXPECT_STREQ(message, "Configure Failed");
    EXPECT_FALSE(saved());
}

}  // namespace
