// The CNF commands: stepping through the numbered CNF files, reloading, and
// the CNF path that moves the launcher folder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "browser_fixture.h"
#include "launcher/cnf_commands.h"

namespace {

// Checks the commands that step through the numbered CNF files, reload the one in use and move the
// launcher folder. SetUp writes three files with the titles page0, page1 and page2, so the title
// in settings tells which file was loaded. cnfIndex picks the file, 0 being the name without a
// number, and cnfCount is the length of the round. Both are globals, as are the message and the
// folder, so state is reset around each test.
class CnfCommands : public BrowserScreen {
protected:
    void SetUp() override
    {
        BrowserScreen::SetUp();
        resetCnfCommands();
        std::strcpy(VelmorantDir, "mass:/CONF/");
        std::strcpy(cnfFileName, "VELMORANT.CNF");
        for (const char *n : {"", "1", "2"})
            put(std::string("mass0/CONF/VELMORANT") + n + ".CNF",
                std::string("CNF_version = 3\r\nMenu_Title = page") + (n[0] ? n : "0") + "\r\n");
    }
    void TearDown() override
    {
        resetCnfCommands();
        resetLanguage();
        BrowserScreen::TearDown();
    }
};

TEST_F(CnfCommands, StepsRoundTheCnfCountBothWays)
{
    // From index 0, next with 3 files goes 1, 2, 0, 1 and previous goes 2, 1, 0, 2. A count of 0
    // or below acts as 1, so the index stays 0.
    struct Case {
        int count;
        int (*step)();
        std::vector<std::string> titles;
    } cases[] = {
        {3, nextCnf, {"page1", "page2", "page0", "page1"}},
        {3, previousCnf, {"page2", "page1", "page0", "page2"}},
        {1, nextCnf, {"page0", "page0"}},
        {1, previousCnf, {"page0", "page0"}},
        // A CNF asking for no pages still cycles the one in use.
        {0, previousCnf, {"page0", "page0"}},
        {-3, nextCnf, {"page0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        resetCnfCommands();
        cnfCount = c.count;
        for (const std::string &title : c.titles) {
            EXPECT_EQ(c.step(), 0);
            EXPECT_EQ(settings->Menu_Title, title);
        }
    }
    cnfIndex = 2;
    cnfCount = 3;
    reloadCnf();
    EXPECT_STREQ(cnfFileName, "VELMORANT2.CNF");
    EXPECT_STREQ(menuMessage, "Loaded Config (mass:/CONF/VELMORANT2.CNF)");
}

TEST_F(CnfCommands, ReloadAppliesTheNewRecordAndRestartsTheCountdown)
{
    put("mass0/CONF/VELMORANT.CNF", "CNF_version = 3\r\nGUI_Swap_Keys = 1\r\nLK_auto_Timer = 4\r\n"
                                    "TV_mode = 2\r\n");
    swapKeys = 0;
    timeoutMs = 0;
    // The countdown started with the timer; 2 s later the CNF is reloaded.
    timeoutStart = timerMs();
    sim::setClockTicks(sim::clockTicks() + 2000 * 300);
    EXPECT_EQ(reloadCnf(), 0);
    EXPECT_EQ(swapKeys, 1);
    // A timer of 4 in the CNF gives 5000 ms, and the start moves to the time of the reload, so the
    // 2 s already gone do not shorten it.
    EXPECT_EQ(timeoutMs, 5000);
    EXPECT_GE(timeoutStart, 2000u);
    EXPECT_EQ(timeoutStart, timerMs());
    EXPECT_EQ(screenHeight, 512);  // PAL
}

TEST_F(CnfCommands, MessageSpeaksTheNewLanguageAndKeepsThePath)
{
    put("mass0/CONF/VELMORANT.CNF", "CNF_version = 3\r\nLANG_FILE = mass:/DE.LNG\r\n");
    put("mass0/DE.LNG", "lang(45, x, \"Laden fehlgeschlagen\")\r\nlang(46, x, \"Konfiguration geladen\")\r\n");
    EXPECT_EQ(reloadCnf(), 0);
    EXPECT_STREQ(menuMessage, "Konfiguration geladen (mass:/CONF/VELMORANT.CNF)");

    // A CNF that fails leaves the defaults, English again.
    cnfIndex = 5;
    // There is no VELMORANT5.CNF here, and the message must follow the defaults, not the German
    // text of string 45.
    EXPECT_EQ(reloadCnf(), -1);
    EXPECT_STREQ(menuMessage, "Failed To Load VELMORANT5.CNF");

    // The failure text in force when loading is German, the one shown after
    // it English (the failed CNF names no language); the name stays whole.
    cnfIndex = 0;
    // Brings German back first. Its failure text has 20 characters and the English one 14, so a
    // file name cut off by the wrong length would show.
    reloadCnf();
    cnfIndex = 7;
    reloadCnf();
    EXPECT_STREQ(menuMessage, "Failed To Load VELMORANT7.CNF");
}

TEST_F(CnfCommands, PathOverrideMovesTheLauncherFolderOnlyWhenItResolves)
{
    // The test makes no OTHER folder, yet its path is taken: resolving does not ask whether the
    // folder exists. Vel:/NOWHERE/ does not resolve and changes nothing.
    struct Case {
        const char *cnfPath;
        const char *folder;
    } cases[] = {
        {"", "mass:/CONF/"},
        {"mass:/OTHER/", "mass:/OTHER/"},
        {"Vel:/NOWHERE/", "mass:/CONF/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cnfPath);
        std::strcpy(VelmorantDir, "mass:/CONF/");
        std::strcpy(settings->CNF_Path, c.cnfPath);
        applyCnfPathOverride();
        EXPECT_STREQ(VelmorantDir, c.folder);
    }
}

TEST_F(CnfCommands, SetCnfPathKeepsTheChosenFolderAndTheNextLoadReadsThere)
{
    // X.CNF is what gets picked, and its content does not matter: its folder is kept, and the
    // later reload looks there for VELMORANT.CNF.
    put("mass0/ALT/X.CNF", "anything");
    put("mass0/ALT/VELMORANT.CNF", "CNF_version = 3\r\nMenu_Title = from ALT\r\n");
    std::strcpy(lastBrowsedFolder, "mass:/ALT/");
    // "..", VELMORANT.CNF, X.CNF.
    feeder = PadFeeder{{PAD_DOWN, PAD_DOWN, PAD_CIRCLE}};
    sim::setEventPump([this] { feeder(); });
    pickCnfPath();
    sim::setEventPump(nullptr);
    EXPECT_STREQ(settings->CNF_Path, "mass:/ALT/");
    EXPECT_STREQ(VelmorantDir, "mass:/ALT/");
    EXPECT_STREQ(menuMessage, "Valid CNF Path = \"mass:/ALT/\"");
    reloadCnf();
    EXPECT_STREQ(settings->Menu_Title, "from ALT");
}

TEST_F(CnfCommands, SetCnfPathLeftWithoutChoiceReportsAPathThatDoesNotResolve)
{
    // The file name after the last slash is dropped even when nothing is chosen.
    std::strcpy(settings->CNF_Path, "Vel:/NOWHERE/A.CNF");
    feeder = PadFeeder{{PAD_CROSS}};
    sim::setEventPump([this] { feeder(); });
    pickCnfPath();
    sim::setEventPump(nullptr);
    EXPECT_STREQ(settings->CNF_Path, "Vel:/NOWHERE/");
    EXPECT_STREQ(VelmorantDir, "mass:/CONF/");
    EXPECT_STREQ(menuMessage, "Bogus CNF Path = \"Vel:/NOWHERE/\"");
}

}  // namespace

namespace {

TEST_F(CnfCommands, RandomCnfFilesReloadWithoutHarm)
{
    lngErrorDialog = [](const char *) { return 1; };  // a named language file that fails asks nothing
    // A fixed seed gives the same files in each run, so a failing round can be repeated.
    std::mt19937 rng(1812);
    const char *keys[] = {"CNF_version", "LANG_FILE", "FONT_FILE", "CNF_Path", "Menu_Pages", "TV_mode",
                          "Screen_Offset_X", "GUI_SKIN_FILE", "Menu_Title", "LK_Circle_E1", "GUI_Col_1_ABGR"};
    for (int round = 0; round < 150; round++) {
        std::string text;
        if (round % 3 == 0) {
            text.resize(rng() % 3000);
            for (char &c : text)
                c = char(rng());
        } else {
            text = "CNF_version = 3\r\n";
            for (int n = int(rng() % 12); n > 0; n--) {
                text += keys[rng() % (sizeof keys / sizeof *keys)];
                text += " = ";
                // Up to 1499 characters, about a third of them random bytes, so a value can be
                // very long and can hold line ends and zeros.
                for (int k = int(rng() % 1500); k > 0; k--)
                    text += char(rng() % 3 ? 'A' + rng() % 26 : rng());
                text += "\r\n";
            }
        }
        put("mass0/CONF/VELMORANT.CNF", text);
        // A random CNF_Path may move the folder; without this the next reload would not read the
        // file just written.
        std::strcpy(VelmorantDir, "mass:/CONF/");
        resetCnfCommands();
        int r = reloadCnf();
        ASSERT_TRUE(r == 0 || r == -1);
        // A length below the array size means the terminator is still inside the array.
        ASSERT_LT(std::strlen(menuMessage), sizeof menuMessage);
        ASSERT_LT(std::strlen(VelmorantDir), sizeof VelmorantDir);
        std::strcpy(VelmorantDir, "mass:/CONF/");
    }
}

TEST_F(CnfCommands, LongCnfPathStaysInsideTheMessage)
{
    // 6 + 1017 + 1 = 1024 characters. With the text around it the message must be cut, which loses
    // the closing quote and keeps the start.
    std::string path = "mass:/" + std::string(1017, 'D') + "/";
    std::strcpy(settings->CNF_Path, path.c_str());
    feeder = PadFeeder{{PAD_CROSS}};
    sim::setEventPump([this] { feeder(); });
    pickCnfPath();
    sim::setEventPump(nullptr);
    EXPECT_EQ(std::strlen(menuMessage), sizeof menuMessage - 1);
    EXPECT_EQ(std::string(menuMessage).rfind("Valid CNF Path = \"mass:/", 0), 0u);
}

}  // namespace
