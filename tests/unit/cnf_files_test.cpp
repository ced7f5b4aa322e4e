// Loading and saving CNF files on the simulated console's devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "launcher/cnf.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "sim_console_fixture.h"

namespace {

// Saves and loads CNF files through the simulated devices and checks the settings record, the menu
// message, the launcher folder and the bytes on disk. The basic tests use a host folder; the later
// fixtures build on the same class, first adding memory cards and then a card filled to a chosen
// number of free clusters. A load tries the launcher folder under the long and then the short
// name, and the card's SYS-CONF folder last, which may move VelmorantDir. Card tests set up the
// host folders first and start the card modules afterwards. The helper here reads expected bytes
// in binary mode, so line ends compare exactly.
std::string fixture(const char *name)
{
    std::ifstream in(std::string(VEL_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CnfFiles : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetLanguage();
        resetSettings();
        std::strcpy(VelmorantDir, "host:CONF/");
        menuMessage[0] = 0;
    }
    void TearDown() override
    {
        resetSettings();
        ConsoleFolder::TearDown();
    }
    int load(const char *name = "VELMORANT.CNF") { return loadConfig(menuMessage, name); }
};

// Both names are present and the long one wins.
TEST_F(CnfFiles, LoadsFromTheLauncherFolder)
{
    put("host/CONF/VELMORANT.CNF", "CNF_version = 3\r\nMenu_Title = Long name\r\n");
    put("host/CONF/VLMRANT.CNF", "CNF_version = 3\r\nMenu_Title = Short name\r\n");
    EXPECT_EQ(load(), 0);
    EXPECT_STREQ(settings->Menu_Title, "Long name");
    EXPECT_STREQ(menuMessage, "Loaded Config (host:CONF/VELMORANT.CNF)");
    EXPECT_STREQ(VelmorantDir, "host:CONF/");
}

TEST_F(CnfFiles, FallsBackToTheShortName)
{
    put("host/CONF/VLMRANT.CNF", "CNF_version = 3\r\nMenu_Title = Short\r\n");
    // The page digit carries over to the short name: VELMORANT2.CNF falls back to VLMRANT2.CNF.
    put("host/CONF/VLMRANT2.CNF", "CNF_version = 3\r\nMenu_Title = Short 2\r\n");
    EXPECT_EQ(load(), 0);
    EXPECT_STREQ(settings->Menu_Title, "Short");
    // The message names the long name's path.
    EXPECT_STREQ(menuMessage, "Loaded Config (host:CONF/VELMORANT.CNF)");
    EXPECT_EQ(load("VELMORANT2.CNF"), 0);
    EXPECT_STREQ(settings->Menu_Title, "Short 2");
    EXPECT_STREQ(VelmorantDir, "host:CONF/");
}

TEST_F(CnfFiles, NothingFoundLeavesTheDefaults)
{
    initConfig();
    // Moved off its default of 1, so the 1 found afterwards shows that a failed load resets the
    // record rather than leaving it as it was.
    settings->Menu_Frame = 0;
    EXPECT_EQ(load(), -1);
    EXPECT_STREQ(menuMessage, "Failed To Load VELMORANT.CNF");
    EXPECT_EQ(settings->Menu_Frame, 1);
    EXPECT_STREQ(VelmorantDir, "host:CONF/");
}

// The version has to be the first entry. The load fails at Menu_Frame, and the later Show_Menu = 0
// is not taken although a version line precedes it.
TEST_F(CnfFiles, EntryBeforeTheVersionFails)
{
    put("host/CONF/VELMORANT.CNF", "Menu_Frame = 0\r\nCNF_version = 3\r\nShow_Menu = 0\r\n");
    EXPECT_EQ(load(), -1);
    EXPECT_STREQ(menuMessage, "Failed To Load VELMORANT.CNF");
    EXPECT_EQ(settings->Show_Menu, 1);
}

TEST_F(CnfFiles, SavedFileIsByteExact)
{
    mkdirs("host/CONF");
    // An existing file makes this a replacement; any old text left over would break the byte
    // comparison.
    put("host/CONF/VELMORANT.CNF", "old contents");
    initConfig();
    Settings &s = *settings;
    std::strcpy(s.launchKeyPath[LK_AUTO], "mc0:/BOOT/AUTO.ELF");
    std::strcpy(s.launchKeyPath[LK_LEFT], "mass:/APPS/LEFT.ELF");
    s.launchKeySet[LK_LEFT] = 1;
    std::strcpy(s.launchKeyPath[LK_OSDSYS], "rom0:OSDSYS");
    s.launchKeySet[LK_OSDSYS] = 1;
    std::strcpy(s.launchKeyTitle[LK_AUTO], "Boot");
    std::strcpy(s.launchKeyTitle[LK_CIRCLE], "Browser");
    s.GUI_Col[COL_SELECT] = 0xFF0C0CEC;
    std::strcpy(s.SKIN_FILE, "mc0:/SKIN/BACK.JPG");
    s.TV_mode = 2;
    s.Screen_Offset_X = -5;
    std::strcpy(s.Menu_Title, "My PS2");
    s.PathPad_Lock = 1;
    std::strcpy(pathPadPaths[0][0], "mc0:/");
    std::strcpy(pathPadPaths[1][2], "mass:/PICS/");
    saveConfig(menuMessage, "VELMORANT.CNF");
    EXPECT_STREQ(menuMessage, "Saved Config (host:CONF/VELMORANT.CNF)");
    EXPECT_EQ(get("host/CONF/VELMORANT.CNF"), fixture("cnf/saved.cnf"));
    // No temporary file may remain beside the saved one.
    EXPECT_FALSE(std::filesystem::exists(at("host/CONF/VELMORANT.CNF.tmp")));

    // And back.
    EXPECT_EQ(load(), 0);
    EXPECT_STREQ(settings->launchKeyPath[LK_LEFT], "mass:/APPS/LEFT.ELF");
    EXPECT_STREQ(settings->launchKeyTitle[LK_CIRCLE], "Browser");
    EXPECT_STREQ(pathPadPaths[1][2], "mass:/PICS/");
    EXPECT_EQ(settings->GUI_Col[COL_SELECT], 0xFF0C0CECu);
    // The test does not set this value, so it shows a default surviving the round trip.
    EXPECT_EQ(settings->JpgView_Timer, 5);
}

TEST_F(CnfFiles, SaveWithoutCardsOrFileGoesToTheLauncherFolder)
{
    mkdirs("host/CONF");
    initConfig();
    saveConfig(menuMessage, "VELMORANT3.CNF");
    EXPECT_STREQ(menuMessage, "Saved Config (host:CONF/VELMORANT3.CNF)");
    // The version line with its CR LF is exactly 17 characters, and it must come first or the file
    // could not be loaded again.
    EXPECT_EQ(get("host/CONF/VELMORANT3.CNF").substr(0, 17), "CNF_version = 3\r\n");
}

// Saving does not create the missing folder.
TEST_F(CnfFiles, SaveToAFolderThatCannotHoldItFails)
{
    std::strcpy(VelmorantDir, "host:MISSING/");
    initConfig();
    saveConfig(menuMessage, "VELMORANT.CNF");
    EXPECT_STREQ(menuMessage, "Failed To Save VELMORANT.CNF");
    EXPECT_FALSE(std::filesystem::exists(at("host/MISSING")));
}

// Outcomes of hostile files: no crash, no read past the text, the record
// complete.
TEST_F(CnfFiles, BadInput)
{
    // The seed is fixed, so the megabyte of noise is the same on every run.
    std::mt19937 random(1234);
    std::string noise(1 << 20, '\0');
    for (char &c : noise)
        c = char(random());
    // A result of -2 means that either 0 or -1 will do, since noise may or may not parse; a null
    // title skips the title check. The NUL case passes its length explicitly, because a plain
    // literal would end at the NUL before the test could write it.
    struct Case {
        const char *what;
        std::string text;
        int result;
        const char *title;  // Menu_Title afterwards
    } cases[] = {
        {"empty file", "", 0, ""},
        {"random bytes", noise, -2, nullptr},
        {"random bytes after a version", "CNF_version = 3\r\n" + noise, 0, nullptr},
        {"NUL inside", std::string("CNF_version = 3\r\nMenu_Title = A\0B\r\nShow_Menu = 0\r\n", 48), 0, "A"},
        {"no line end at the end", "CNF_version = 3\r\nMenu_Title = End", 0, "End"},
        {"long lines", "CNF_version = 3\r\nSKIN_FILE = " + std::string(5000, 's') + "\r\n# " +
                           std::string(5000, 'c') + "\r\nMenu_Title = " + std::string(5000, 't') + "\r\n",
         0, "tttttttttttttttttttttttttttttttttttttttt"},
    };
    for (const Case &c : cases) {
        put("host/CONF/VELMORANT.CNF", c.text);
        int r = load();
        if (c.result == -2) {
            EXPECT_TRUE(r == 0 || r == -1) << c.what;
        } else {
            EXPECT_EQ(r, c.result) << c.what;
        }
        ASSERT_NE(settings, nullptr);
        // The limits hold for noise as well: 40 characters for the title and 1024 for the skin
        // path, whatever the outcome of the load.
        EXPECT_LE(std::strlen(settings->Menu_Title), 40u) << c.what;
        EXPECT_LE(std::strlen(settings->SKIN_FILE), 1024u) << c.what;
        if (c.title) {
            EXPECT_STREQ(settings->Menu_Title, c.title) << c.what;
        }
    }
    // These last checks see the record left by the final case, so the long lines have to stay at
    // the end of the table. The 5000 characters are cut to 1024.
    EXPECT_EQ(settings->SKIN_FILE, std::string(1024, 's'));
    EXPECT_EQ(settings->Show_Menu, 1);
}

TEST_F(CnfFiles, SkinCnf)
{
    mkdirs("host/SKINS");
    initConfig();
    // COL_NORMAL is written as colour 4 in the file, with eight hex digits.
    settings->GUI_Col[COL_NORMAL] = 0x00112233;
    std::strcpy(settings->GUI_SKIN_FILE, "mass:/GUI.JPG");
    settings->Screen_Offset_Y = 7;
    int n = saveSkinCnf("host:SKINS/A.CNF");
    std::string saved = get("host/SKINS/A.CNF");
    // The return value is the number of bytes written.
    EXPECT_EQ(n, int(saved.size()));
    // A skin CNF opens straight with the first colour; it has no version line.
    EXPECT_EQ(saved.find("GUI_Col_1_ABGR = 00000000\r\n"), 0u);
    EXPECT_NE(saved.find("\r\nGUI_Col_4_ABGR = 00112233\r\n"), std::string::npos);
    std::string tail = "Menu_Frame = 1\r\nShow_Menu = 1\r\n";
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
    EXPECT_EQ(saveSkinCnf("host:NOFOLDER/A.CNF"), -1);

    // Loading applies only the screen and skin keys, with no version needed.
    initConfig();
    put("host/SKINS/FULL.CNF", "Menu_Title = kept out\r\nGUI_Col_1_ABGR = 00FF0000\r\n"
                               "TV_mode = 3\r\nLK_Circle_E1 = mc0:/X.ELF\r\n");
    EXPECT_EQ(loadSkinCnf("host:SKINS/FULL.CNF"), 0);
    EXPECT_EQ(settings->GUI_Col[COL_BACKGR], 0x00FF0000u);
    EXPECT_EQ(settings->TV_mode, 3);
    // The title and the launch key in the file are passed over: the title stays empty and CIRCLE
    // keeps its default path.
    EXPECT_STREQ(settings->Menu_Title, "");
    EXPECT_STREQ(settings->launchKeyPath[LK_CIRCLE], "MISC/FileBrowser");
    EXPECT_EQ(loadSkinCnf("host:SKINS/NONE.CNF"), -1);
}

TEST_F(CnfFiles, ReadCnfFileAddsANul)
{
    // The explicit length keeps the NUL and the two bytes after it in the file.
    put("host/T.CNF", std::string("ab\0cd", 5));
    char *text = readCnfFile("host:T.CNF");
    ASSERT_NE(text, nullptr);
    // 64 bytes is one cache line of the EE, so the buffer starts on a line of its own.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(text) % 64, 0u);
    // Compares six bytes: the five from the file, including its own NUL, and the one added at the
    // end.
    EXPECT_EQ(std::memcmp(text, "ab\0cd\0", 6), 0);
    // The caller owns the returned buffer.
    std::free(text);
    EXPECT_EQ(readCnfFile("host:NONE.CNF"), nullptr);
}

}  // namespace

#include "core/memory_card.h"
#include "ee/libmc.h"

namespace {

// Adds memory cards to the CNF tests. The modules are not started in SetUp but by each test, once
// it has laid out the card contents it needs.
class CnfOnCards : public CnfFiles {
protected:
    void SetUp() override { CnfFiles::SetUp(); }
    // Card folders must exist before the modules start.
    void startCards()
    {
        sim::mc::startCardModules();
        ASSERT_EQ(mcInit(0), 0);
    }
};

// Cards turn up here after the modules have started, and the answer changes with them, so each
// call looks at the slots afresh. Slot 0 is preferred, and -11 means that neither slot has a card.
TEST_F(CnfOnCards, FirstMemoryCard)
{
    startCards();
    EXPECT_EQ(firstMemoryCard(), -11);
    mkdirs("mc1");
    EXPECT_EQ(firstMemoryCard(), 1);
    mkdirs("mc0");
    EXPECT_EQ(firstMemoryCard(), 0);
}

TEST_F(CnfOnCards, CardFolderIsTheLastPlaceTried)
{
    // The launcher folder exists but holds no CNF, which sends the search on to the cards.
    mkdirs("host/APPS");
    put("mc0/SYS-CONF/VELMORANT.CNF", "CNF_version = 3\r\nMenu_Title = From card 0\r\n");
    put("mc1/SYS-CONF/VELMORANT.CNF", "CNF_version = 3\r\nMenu_Title = From card 1\r\n");
    startCards();
    std::strcpy(VelmorantDir, "host:APPS/");
    EXPECT_EQ(load(), 0);
    EXPECT_STREQ(settings->Menu_Title, "From card 0");
    // The folder moves to where the file was found, while the message still names the path tried
    // first.
    EXPECT_STREQ(VelmorantDir, "mc0:/SYS-CONF/");
    EXPECT_STREQ(menuMessage, "Loaded Config (host:APPS/VELMORANT.CNF)");

    // A launcher folder on a card names the card to look on.
    std::strcpy(VelmorantDir, "mc1:/BOOT/");
    EXPECT_EQ(load(), 0);
    EXPECT_STREQ(settings->Menu_Title, "From card 1");
    EXPECT_STREQ(VelmorantDir, "mc1:/SYS-CONF/");

    // The launcher folder wins over the card, and keeps its place.
    put("host/APPS/VELMORANT.CNF", "CNF_version = 3\r\nMenu_Title = From host\r\n");
    std::strcpy(VelmorantDir, "host:APPS/");
    EXPECT_EQ(load(), 0);
    EXPECT_STREQ(settings->Menu_Title, "From host");
    EXPECT_STREQ(VelmorantDir, "host:APPS/");

    // The card's file must carry the full name; no short name there.
    std::strcpy(VelmorantDir, "host:NONE/");
    // Card 1 still has a file under the full name, so the failure also shows that only the first
    // card found is searched.
    std::filesystem::rename(at("mc0/SYS-CONF/VELMORANT.CNF"), at("mc0/SYS-CONF/VLMRANT.CNF"));
    EXPECT_EQ(load(), -1);
    EXPECT_STREQ(menuMessage, "Failed To Load VELMORANT.CNF");
    EXPECT_STREQ(VelmorantDir, "host:NONE/");
}

// A SYS-CONF folder on the launcher's own card takes precedence over the launcher folder, which is
// used only when the card has no such folder.
TEST_F(CnfOnCards, SaveGoesToTheCardsConfigFolder)
{
    mkdirs("mc1/BOOT");
    mkdirs("mc1/SYS-CONF");
    startCards();
    std::strcpy(VelmorantDir, "mc1:/BOOT/");
    initConfig();
    std::strcpy(settings->Menu_Title, "first");
    saveConfig(menuMessage, "VELMORANT.CNF");
    EXPECT_STREQ(menuMessage, "Saved Config (mc1:/SYS-CONF/VELMORANT.CNF)");
    EXPECT_NE(get("mc1/SYS-CONF/VELMORANT.CNF").find("\r\nMenu_Title = first\r\n"), std::string::npos);

    // An existing file is replaced whole, and nothing else is left beside it.
    std::strcpy(VelmorantDir, "mc1:/SYS-CONF/");
    std::strcpy(settings->Menu_Title, "second");
    saveConfig(menuMessage, "VELMORANT.CNF");
    EXPECT_STREQ(menuMessage, "Saved Config (mc1:/SYS-CONF/VELMORANT.CNF)");
    EXPECT_EQ(load(), 0);
    EXPECT_STREQ(settings->Menu_Title, "second");
    sceMcTblGetDir table[8];
    int n = sim::mc::listEntries(1, "/SYS-CONF/*", 8, table);
    // The count includes "." and "..", so 3 means a single file, at index 2.
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(reinterpret_cast<const char *>(table[2].EntryName), "VELMORANT.CNF");

    // No config folder on the card: the launcher folder.
    std::filesystem::remove_all(at("mc1/SYS-CONF"));
    // The folder was removed directly on the host, so the modules are started again before the
    // card is used.
    sim::mc::startCardModules();
    std::strcpy(VelmorantDir, "mc1:/BOOT/");
    saveConfig(menuMessage, "VELMORANT.CNF");
    EXPECT_STREQ(menuMessage, "Saved Config (mc1:/BOOT/VELMORANT.CNF)");
    EXPECT_FALSE(get("mc1/BOOT/VELMORANT.CNF").empty());
}

// A full card: the old CNF, a skin CNF and a filler file that leaves
// freeLeft clusters.
class CnfOnAFullCard : public CnfOnCards {
protected:
    // Works in two passes. The first starts the card with an empty filler to learn how many
    // clusters are free; the second grows the filler by free - freeLeft clusters of 1024 bytes and
    // starts over. Settings are initialised last, so a test must make its changes after this call.
    void fillCard(const std::string &oldCnf, int freeLeft)
    {
        put("mc0/SYS-CONF/VELMORANT.CNF", oldCnf);
        put("mc0/SYS-CONF/SKIN.CNF", oldCnf);
        put("mc0/FILL.BIN", "");
        startCards();
        int free = sim::mc::freeClusters(0);
        // The tests leave 0 or 1 cluster, so this keeps the filler size from going below zero.
        ASSERT_GT(free, 1);
        // The same card again, with a filler that leaves one cluster.
        sim::resetConsole();
        // The first start left a record of the card beside it. Without it the second start works
        // from the folder contents, including the larger filler.
        std::filesystem::remove(sim::mc::sidecarPath(0));
        std::filesystem::resize_file(at("mc0/FILL.BIN"), uintmax_t(free - freeLeft) * 1024);
        startCards();
        // Confirms that the card really is as full as asked, since the results of the tests depend
        // on it.
        ASSERT_EQ(sim::mc::freeClusters(0), freeLeft);
        std::strcpy(VelmorantDir, "mc0:/SYS-CONF/");
        initConfig();
    }
    std::vector<std::string> names()
    {
        sceMcTblGetDir table[8];
        int n = sim::mc::listEntries(0, "/SYS-CONF/*", 8, table);
        std::vector<std::string> v;
        // Skips "." and "..". The names are sorted afterwards, so the comparison does not depend
        // on the order of entries on the card.
        for (int i = 2; i < n; i++)
            v.push_back(reinterpret_cast<const char *>(table[i].EntryName));
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(CnfOnAFullCard, SavesInPlaceWhenThereIsNoRoomForASecondFile)
{
    // One cluster free, the old files as large as the new ones: a second
    // copy does not fit, the new text does where the old one was.
    std::string old = "CNF_version = 3\r\nMenu_Title = old\r\n";
    // Padded to 1900 bytes, which takes two 1024-byte clusters: more than the single free one, but
    // enough room once the old file's space is reused.
    old += std::string(1900 - old.size(), '#');
    fillCard(old, 1);
    std::strcpy(settings->Menu_Title, "new");
    saveConfig(menuMessage, "VELMORANT.CNF");
    EXPECT_STREQ(menuMessage, "Saved Config (mc0:/SYS-CONF/VELMORANT.CNF)");
    EXPECT_NE(get("mc0/SYS-CONF/VELMORANT.CNF").find("\r\nMenu_Title = new\r\n"), std::string::npos);
    std::memset(settings->SKIN_FILE, 'S', 1000);  // a skin CNF of two clusters
    // memset writes no terminator, so the path is ended by hand.
    settings->SKIN_FILE[1000] = 0;
    int r = saveSkinCnf("mc0:/SYS-CONF/SKIN.CNF");
    std::string skin = get("mc0/SYS-CONF/SKIN.CNF");
    // A save made in place still returns the full size, as an ordinary one does.
    EXPECT_EQ(r, int(skin.size()));
    EXPECT_NE(skin.find("SKIN_FILE = SSS"), std::string::npos);
    EXPECT_EQ(names(), (std::vector<std::string>{"SKIN.CNF", "VELMORANT.CNF"}));  // nothing left beside them
}

TEST_F(CnfOnAFullCard, AShortWriteKeepsTheOldFile)
{
    // No cluster free and small old files: the new texts do not fit even
    // in their place.
    const std::string old = "CNF_version = 3\r\nMenu_Title = old\r\n";
    fillCard(old, 0);
    std::strcpy(settings->Menu_Title, "new");
    saveConfig(menuMessage, "VELMORANT.CNF");
    // This text differs from the "Failed To Save" given when the folder is missing, so the two
    // failures can be told apart.
    EXPECT_STREQ(menuMessage, "Failed writing (VELMORANT.CNF)");
    // The old contents must be whole after the failed attempt, not cut short or mixed with new
    // text.
    EXPECT_EQ(get("mc0/SYS-CONF/VELMORANT.CNF"), old);
    std::memset(settings->SKIN_FILE, 'S', 1000);
    settings->SKIN_FILE[1000] = 0;
    // A short write gives -2, where a folder that does not exist gives -1.
    EXPECT_EQ(saveSkinCnf("mc0:/SYS-CONF/SKIN.CNF"), -2);
    EXPECT_EQ(get("mc0/SYS-CONF/SKIN.CNF"), old);
    EXPECT_EQ(names(), (std::vector<std::string>{"SKIN.CNF", "VELMORANT.CNF"}));  // nothing left beside them
}

}  // namespace
