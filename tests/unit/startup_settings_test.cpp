// The startup settings screen: bounded counters, toggles, the path rows with
// their browse modes and what each does after the browser returns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config_screen_fixture.h"
#include "core/memory_card.h"
#include "ee/libmc.h"
#include "launcher/startup_settings.h"

namespace {

class StartupSettings : public ConfigScreenTest {
protected:
    // The result counts the key presses that left the screen open. It equals the length of steps
    // when no key leaves, and is 1 for UP then CIRCLE, where the second press leaves.
    size_t run(std::vector<u32> steps) { return runScreen(startupSettingsScreen, std::move(steps)); }
    // DOWN presses from row 1 to row r, then the keys.
    static std::vector<u32> onRow(int r, std::vector<u32> keys)
    {
        // The screen opens on row 1, so row 4 needs three DOWN presses. r must be at least 1,
        // because r - 1 is converted to an unsigned size.
        std::vector<u32> steps(size_t(r - 1), PAD_DOWN);
        steps.insert(steps.end(), keys.begin(), keys.end());
        return steps;
    }
    // RETURN, row 15, stands 8 pixels lower than the even spacing would put it: 256 instead of 8 +
    // 16 * 15 = 248.
    static int rowY(int r) { return r == 15 ? menuStartY + 256 : menuStartY + 8 + 16 * r; }
};

TEST_F(StartupSettings, CursorMovesAsTheKeysSay)
{
    // The cursor is found by looking for ink at each row's height. Index 0 is row 1, hence the
    // c.row - 1 below.
    std::vector<int> ys;
    for (int r = 1; r <= 15; r++)
        ys.push_back(rowY(r));
    // UP wraps from row 1 to 15. LEFT from row 2 and RIGHT from row 1 land on 15 too, so these two
    // jump instead of stepping.
    struct Case {
        std::vector<u32> keys;
        int row;
    } cases[] = {
        {{}, 1},
        {{PAD_UP}, 15},
        {{PAD_UP, PAD_DOWN}, 1},
        {{PAD_DOWN, PAD_LEFT}, 15},
        {{PAD_RIGHT}, 15},
        {{PAD_LEFT, PAD_RIGHT}, 1},
        {{PAD_UP, PAD_UP}, 14},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.keys), c.keys.size());
        EXPECT_EQ(inkedRow(menuStartX, ys), c.row - 1);
    }
    // RETURN leaves.
    EXPECT_EQ(run({PAD_UP, PAD_CIRCLE}), 1u);
}

TEST_F(StartupSettings, CountersStopAtTheirFloorsAndTogglesFlip)
{
    struct Case {
        const char *name;
        int row;
        // A pointer to member lets one loop set and check a different setting in each case.
        int32_t Settings::*field;
        int32_t start;
        std::vector<u32> keys;
        int32_t want;
    } cases[] = {
        {"pages floor 1", 1, &Settings::Menu_Pages, 2, {PAD_CROSS, PAD_CROSS, PAD_CROSS}, 1},
        {"pages rise", 1, &Settings::Menu_Pages, 1, {PAD_CIRCLE, PAD_CIRCLE}, 3},
        {"pages at the top", 1, &Settings::Menu_Pages, INT32_MAX, {PAD_CIRCLE}, INT32_MAX},
        {"delay floor 0", 4, &Settings::Init_Delay, 1, {PAD_CROSS, PAD_CROSS}, 0},
        {"delay rise", 4, &Settings::Init_Delay, 0, {PAD_CIRCLE}, 1},
        {"timeout floor 0", 5, &Settings::LK_auto_Timer, 0, {PAD_CROSS}, 0},
        {"timeout rise", 5, &Settings::LK_auto_Timer, 10, {PAD_CIRCLE, PAD_CIRCLE}, 12},
        {"swap from an odd value", 2, &Settings::GUI_Swap_Keys, 5, {PAD_CIRCLE}, 0},
        {"swap cancel does nothing", 2, &Settings::GUI_Swap_Keys, 0, {PAD_CROSS}, 0},
        {"keyboard on", 6, &Settings::USBKBD_USED, 0, {PAD_CIRCLE}, 1},
        {"keyboard off", 6, &Settings::USBKBD_USED, 1, {PAD_CIRCLE}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is written before each run, since the value left by the case before would
        // otherwise be the start.
        settings->*c.field = c.start;
        run(onRow(c.row, c.keys));
        EXPECT_EQ(settings->*c.field, c.want);
    }
    // The pad mapping row changes the setting, not the live mapping.
    EXPECT_EQ(swapKeys, 0);
}

TEST_F(StartupSettings, ClearingThePathRows)
{
    Settings &s = *settings;
    // These are pointers to whole arrays, so a path field that is not exactly 1025 bytes does not
    // compile here. paths[i] belongs to rows[i].
    char(*paths[])[1025] = {&s.USBD_FILE, &s.USBKBD_FILE, &s.KBDMAP_FILE, &s.CNF_Path, &s.USBMASS_FILE};
    const int rows[] = {3, 7, 8, 9, 10};
    for (int i = 0; i < 5; i++) {
        std::strcpy(*paths[i], "mass:/X");
        run(onRow(rows[i], {PAD_CROSS}));
        EXPECT_STREQ(*paths[i], "") << "row " << rows[i];
    }
    std::strcpy(s.launchKeyPath[LK_ESR], "mc:/BOOT/ESR.ELF");
    s.launchKeySet[LK_ESR] = 1;
    std::strcpy(s.launchKeyPath[LK_OSDSYS], "mc:/X.KELF");
    s.launchKeySet[LK_OSDSYS] = 1;
    // One run clears both launch paths: CROSS on row 13, then DOWN and CROSS on row 14. The flag
    // in launchKeySet has to fall together with its path.
    run(onRow(13, {PAD_CROSS, PAD_DOWN, PAD_CROSS}));
    EXPECT_STREQ(s.launchKeyPath[LK_ESR], "");
    EXPECT_EQ(s.launchKeySet[LK_ESR], 0);
    EXPECT_STREQ(s.launchKeyPath[LK_OSDSYS], "");
    EXPECT_EQ(s.launchKeySet[LK_OSDSYS], 0);
    // Empty paths: DEFAULT, NONE for the CNF path.
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX, rowY(9), "  CNF Path override: NONE"));
    // The cursor ended on row 14, so rows 9 and 13 begin with two blanks.
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX, rowY(13), "  ESR elf: DEFAULT"));
}

TEST_F(StartupSettings, BrowsedPathsAreKeptAsEachRowWants)
{
    mkdirs("mc0/BOOT");
    put("mc0/BOOT/ESR.ELF", kElf);
    sim::mc::startCardModules();
    ASSERT_EQ(mcInit(0), 0);
    // The browser opens in lastBrowsedFolder, which lets a single DOWN past ".." reach the file.
    std::strcpy(lastBrowsedFolder, "mc0:/BOOT/");
    // The browser lists "..", ESR.ELF.
    run(onRow(13, {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}));
    // The slot digit is dropped: a file picked under mc0: is kept as mc:.
    EXPECT_STREQ(settings->launchKeyPath[LK_ESR], "mc:/BOOT/ESR.ELF");
    EXPECT_EQ(settings->launchKeySet[LK_ESR], 1);

    put("mass0/CONF/X.CNF", "CNF_version = 3\r\n");
    std::strcpy(lastBrowsedFolder, "mass:/CONF/");
    run(onRow(9, {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}));
    // This row keeps the folder with its closing slash and drops the file name X.CNF.
    EXPECT_STREQ(settings->CNF_Path, "mass:/CONF/");

    // Not a usable font: the setting is emptied and shows DEFAULT.
    put("mass0/FONTS/BAD.FNT", "not a font");
    std::strcpy(lastBrowsedFolder, "mass:/FONTS/");
    run(onRow(12, {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}));
    EXPECT_STREQ(settings->FONT_FILE, "");
    // The cursor still marks row 12 at menuStartX, so the text is looked for 16 pixels further in.
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 16, rowY(12), "Font File: DEFAULT"));
}

TEST_F(StartupSettings, LanguageTakesEffectAtOnce)
{
    put("mass0/L/DE.LNG", "lang(114, x, \"STARTEINSTELLUNGEN\")\r\n");
    std::strcpy(lastBrowsedFolder, "mass:/L/");
    run(onRow(11, {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}));
    EXPECT_STREQ(settings->LANG_FILE, "mass:/L/DE.LNG");
    // The title is entry 114 of the language file, and it is checked in the run that picked the
    // file, without reopening the screen.
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX, menuStartY, "STARTEINSTELLUNGEN"));
    run(onRow(11, {PAD_CROSS}));
    EXPECT_STREQ(settings->LANG_FILE, "");
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX, menuStartY, "STARTUP SETTINGS"));
    resetLanguage();
}

}  // namespace
