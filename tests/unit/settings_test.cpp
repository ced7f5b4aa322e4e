// The settings record's defaults and the colour parser.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/language.h"
#include "launcher/settings.h"

namespace {

// Fills the settings record with its defaults while another language is loaded, and checks that
// the stored names stay the built-in ones; then feeds the hex parser good and broken text. The
// first test puts foreign names in the language table before initConfig and restores both language
// and settings at its end, since they are shared by the whole program.
TEST(Settings, DefaultsUseTheBuiltInNames)
{
    resetLanguage();
    static const char *foreign[LANG_SLOTS];
    std::memcpy(foreign, langDefault, sizeof foreign);
    foreign[14] = "DIVERS";
    foreign[323] = "A propos";
    std::memcpy(langTable, foreign, sizeof langTable);
    std::strcpy(pathPadPaths[1][3], "mc0:/X/");

    initConfig();
    const Settings &s = *settings;
    EXPECT_STREQ(s.Misc, "MISC/");
    EXPECT_STREQ(s.Misc_About_Vel, "MISC/About Vel");
    EXPECT_STREQ(s.Misc_Load_CNFprev, "MISC/Load CNF--");
    EXPECT_STREQ(s.Misc_Debug_Info, "MISC/Debug Info");
    EXPECT_STREQ(s.Misc_OSDSYS, "MISC/OSDSYS");
    EXPECT_STREQ(s.launchKeyPath[LK_CIRCLE], "MISC/FileBrowser");
    EXPECT_STREQ(s.launchKeyPath[LK_TRIANGLE], "MISC/About Vel");
    for (int k = 0; k < LAUNCH_KEY_COUNT; k++) {
        EXPECT_EQ(s.launchKeySet[k], k == LK_CIRCLE || k == LK_TRIANGLE) << k;
        EXPECT_STREQ(s.launchKeyTitle[k], "");
    }
    // This table lies outside the record, yet a reset must clear it too.
    EXPECT_STREQ(pathPadPaths[1][3], "");
    EXPECT_EQ(s.GUI_Col[COL_SELECT], 0x000C0CECu);
    EXPECT_EQ(s.GUI_Col[COL_GRAPH4], 0x00808080u);
    EXPECT_EQ(s.LK_auto_Timer, 10);
    EXPECT_EQ(s.SKIN_Brightness, 50);
    EXPECT_EQ(s.USBKBD_USED, 1);
    EXPECT_EQ(s.JpgView_Timer, -1);
    EXPECT_EQ(s.JpgView_Trans, -1);
    EXPECT_EQ(s.Menu_Pages, 1);
    EXPECT_STREQ(s.Menu_Title, "");

    // A reset replaces the record as a whole.
    settings->TV_mode = 3;
    initConfig();
    EXPECT_EQ(settings->TV_mode, 0);
    resetSettings();
    resetLanguage();
}

TEST(Settings, ParseHex)
{
    // Parsing stops at the first character that isn't 0 to 9 or capital A to F, and keeps what it
    // has: "FFG1" gives FF, while "a0a0a0" and " 1" stop at once with 0. Each digit shifts the
    // value by four bits, so of 17 digits the first falls out at the top and the last 16 remain.
    struct Case {
        const char *text;
        uint64_t value;
    } cases[] = {
        {"A0A0A0", 0xA0A0A0}, {"a0a0a0", 0},          {"0x10", 0},
        {"", 0},              {"FFG1", 0xFF},          {"00FFFFFF", 0xFFFFFF},
        {"0123456789ABCDEF", 0x0123456789ABCDEFull},   {"F0123456789ABCDEF", 0x0123456789ABCDEFull},
        {" 1", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHex(c.text), c.value) << c.text;
}

}  // namespace
