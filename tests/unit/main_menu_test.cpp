// Where the main menu puts its lines: the text menu's label columns and the
// skinned menu's fixed places.
#include <gtest/gtest.h>

#include <cstring>

#include "browser_fixture.h"
#include "launcher/cnf_commands.h"
#include "launcher/language.h"
#include "launcher/main_menu.h"
#include "screen_fixture.h"
#include "text_check.h"

using textcheck::textOnScreen;

namespace {

struct MainMenu : ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        lngSetDefaults();
        resetMainMenuState();
        cnfCount = 1;
        menuMessage[0] = 0;
    }
    void TearDown() override
    {
        lngSetDefaults();
        ScreenTest::TearDown();
    }
    void key(int slot, const char *path) { std::strcpy(settings->launchKeyPath[slot], path); }
};

TEST_F(MainMenu, TextMenuListsKeysWithTheirLabels)
{
    key(LK_AUTO, "mc0:/APPS/AUTO.ELF");
    key(LK_SQUARE, "mass:/GAMES/RUN.ELF");
    settings->Menu_Hide_Paths = 0;
    std::strcpy(settings->launchKeyTitle[LK_SQUARE], "Runner");
    timeoutMs = 7500;
    EXPECT_EQ(drawLauncherMenu(), 5);  // Default, Circle, Square, Triangle, Select
    show();
    EXPECT_TRUE(textOnScreen(27, 56, "TIMEOUT: 7"));
    EXPECT_TRUE(textOnScreen(27, 88, "Default: mc0:/APPS/AUTO.ELF"));
    EXPECT_TRUE(textOnScreen(27, 104, "     \xff" "0: MISC/FileBrowser"));
    EXPECT_TRUE(textOnScreen(27, 120, "     \xff" "2: Runner"));
    EXPECT_TRUE(textOnScreen(27, 152, " SELECT: MISC/Configure"));
    const int expected[] = {LK_AUTO, LK_CIRCLE, LK_SQUARE, LK_TRIANGLE, LK_SELECT};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(menuVisibleKeys[i], expected[i]);
}

TEST_F(MainMenu, LongLeftAndRightTextsWidenTheLabels)
{
    cnfCount = 2;  // LEFT and RIGHT get the CNF stepping commands
    const char *left = "LEFTLEFTLEFT";
    langTable[4] = left;
    EXPECT_EQ(drawLauncherMenu(), 5);  // Circle, Triangle, Select, Left, Right
    show();
    const int w = 12 + 2, x = 27;
    EXPECT_TRUE(textOnScreen(x + 8 * w - 72, 56, "     \xff" "0: FileBrowser"));
    EXPECT_TRUE(textOnScreen(x, 56 + 48, "LEFTLEFTLEFT: Load CNF--"));
    EXPECT_TRUE(textOnScreen(x + 8 * (12 - 5), 56 + 64, "RIGHT: Load CNF++"));
}

TEST_F(MainMenu, SkinnedMenuPlacesByTvMode)
{
    key(LK_AUTO, "mc0:/APPS/AUTO.ELF");
    key(LK_R3, "mc0:/APPS/R3.ELF");
    timeoutMs = 11000;
    struct Case {
        int tv;
        int countY, autoY, circleY, r3Y, selectY, selectX;
    };
    const Case cases[] = {
        {1, 56 + 11, 56 + 13, 56 + 44, 56 + 44 + 28 * 9, 56 + 272, 27 + 360 + 72},
        {2, 56 + 22, 56 + 21, 56 + 58, 56 + 58 + 32 * 9, 56 + 318, 27 + 370 + 72},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tv);
        settings->TV_mode = c.tv;  // the PAL rows need the PAL screen's height
        updateScreenMode();
        clearScreen(0);
        EXPECT_EQ(drawLauncherMenuSkinned(c.tv), 5);
        show();
        EXPECT_TRUE(textOnScreen(27 + 448, c.countY, "TIMEOUT:     11"));
        EXPECT_TRUE(textOnScreen(27 + 92, c.autoY, "AUTO"));
        EXPECT_TRUE(textOnScreen(27 + 82, c.circleY, "FileBrowser"));
        EXPECT_TRUE(textOnScreen(27 + 82, c.r3Y, "R3"));
        EXPECT_TRUE(textOnScreen(c.selectX, c.selectY, "Configure"));
    }
}

// ---- key mode: passes of the menu loop with the pad ----------------------------

// Every key holds a path no device has, so the launch that a press causes
// leaves "<path> is Not Found." in the message line and nothing else happens.
struct KeyMode : BrowserScreen {
    void SetUp() override
    {
        BrowserScreen::SetUp();
        prepare();
    }
    void prepare()
    {
        initConfig();
        resetMainMenuState();
        resetCnfCommands();
        for (int slot = 0; slot < 15; slot++) {
            std::snprintf(settings->launchKeyPath[slot], sizeof settings->launchKeyPath[slot], "zz:K%d", slot);
            settings->launchKeySet[slot] = 1;
        }
        settings->launchKeyPath[LK_AUTO][0] = 0;
    }
    void TearDown() override
    {
        resetCnfCommands();
        BrowserScreen::TearDown();
    }
    // One pass with these buttons held.
    static void pass(u32 held)
    {
        sim::padPort(0).buttons = held;
        mainMenuPass();
    }
};

TEST_F(KeyMode, ButtonsChooseTheirRows)
{
    struct Case {
        const char *name;
        u32 buttons;
        int cnfs;
        int leftSet;           // launchKeySet of LEFT
        int timeout;           // timeoutMs; 0 with a Default path: it expires in this pass
        const char *defaultKey;
        const char *message;
        int index;             // cnfIndex afterwards
    };
    const Case cases[] = {
        {"select and start reset", PAD_SELECT | PAD_START, 1, 1, 60000, "", "", 0},
        {"select alone", PAD_SELECT, 1, 1, 60000, "", "zz:K12 is Not Found.", 0},
        {"start alone", PAD_START, 1, 1, 60000, "", "zz:K11 is Not Found.", 0},
        {"left, one cnf, key not set", PAD_LEFT, 1, 0, 60000, "", "", 0},
        {"left, one cnf, key set", PAD_LEFT, 1, 1, 60000, "", "zz:K13 is Not Found.", 0},
        {"right, one cnf, key set", PAD_RIGHT, 1, 1, 60000, "", "zz:K14 is Not Found.", 0},
        {"left, three cnfs: previous", PAD_LEFT, 3, 0, 60000, "", nullptr, 2},
        {"default expires in the press's pass", PAD_SQUARE, 1, 1, 0, "zz:K0", "zz:K0 is Not Found.", 0},
        {"default still counting", PAD_SQUARE, 1, 1, 60000, "zz:K0", "zz:K3 is Not Found.", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        cnfCount = c.cnfs;
        settings->launchKeySet[LK_LEFT] = c.leftSet;
        std::strcpy(settings->launchKeyPath[LK_AUTO], c.defaultKey);
        timeoutMs = 60000;
        timeoutStart = timerMs();
        pass(0);  // the first pass draws and shows the disc state
        menuMessage[0] = 0;
        timeoutMs = c.timeout;
        pass(c.buttons);
        if (c.message) {
            EXPECT_STREQ(menuMessage, c.message);
        }
        EXPECT_EQ(cnfIndex, c.index);
        if (c.buttons == (PAD_SELECT | PAD_START)) {
            // Every setting is back to its default: SQUARE has no path any more.
            EXPECT_STREQ(settings->launchKeyPath[LK_SQUARE], "");
            EXPECT_STREQ(settings->launchKeyPath[LK_CIRCLE], settings->Misc_FileBrowser);
        }
    }
}

}  // namespace
