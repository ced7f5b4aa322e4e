// Language files on the simulated console and the renaming of the MISC
// commands that follows every load.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "sim_console_fixture.h"

namespace {

// Error texts in the order they were raised. A test clears it before a load, so that the count
// covers that load alone.
std::vector<std::string> dialogs;
// Installed as lngErrorDialog in SetUp. The text is copied into a std::string, so it can still be
// examined after loadLanguage has returned.
int captureDialog(const char *text)
{
    dialogs.emplace_back(text);
    return 1;
}

class LanguageFiles : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetLanguage();
        lngErrorDialog = captureDialog;
        dialogs.clear();
        std::strcpy(VelmorantDir, "host:");
        initConfig();
    }
    void TearDown() override
    {
        resetLanguage();
        resetSettings();
        ConsoleFolder::TearDown();
    }
    // host/LANG.LNG and host:LANG.LNG name the same simulated file, so each call replaces the
    // previous text. loadLanguage takes no argument and finds the file through
    // settings->LANG_FILE.
    void loadFile(const std::string &text)
    {
        put("host/LANG.LNG", text);
        std::strcpy(settings->LANG_FILE, "host:LANG.LNG");
        loadLanguage();
    }
    // Compares pointers, not characters: a loaded text that reads like the built-in one would
    // still differ, because it lies in langTextBlock. The size also takes in the closing null
    // entry.
    bool allEnglish() const
    {
        return std::memcmp(langTable, langDefault, sizeof langTable) == 0 && langTextBlock == nullptr;
    }
};

TEST_F(LanguageFiles, TextsLayOverTheEnglishOnes)
{
    // The entries end in CRLF, LF and a lone CR in turn. Index 045 is decimal 45, not octal 37,
    // and the second entry for index 0 wins over the first.
    loadFile("// a comment line\r\n"
             "lang(0, Net, \"Netz\")\r\n"
             "lang(045,failed,\"Laden fehlgeschlagen\") // trailing\n"
             "lang(0,,\"Netzwerk\")\r"
             "lang(52,clear,\"\")\n"
             "\n\t\n");
    EXPECT_STREQ(langTable[0], "Netzwerk");
    EXPECT_STREQ(langTable[45], "Laden fehlgeschlagen");
    EXPECT_STREQ(langTable[52], "");
    EXPECT_STREQ(langTable[46], "Loaded Config");
    EXPECT_EQ(langTable[LANG_TEXT_COUNT], nullptr);
    // The texts sit in the block in file order, each with its NUL.
    ASSERT_NE(langTextBlock, nullptr);
    // "Netz" and its NUL take 5 bytes, and "Laden fehlgeschlagen" takes 20 + 1, so "Netzwerk"
    // starts at 26. The replaced "Netz" keeps its place in the block.
    EXPECT_EQ(langTable[45] - langTextBlock, 5);
    EXPECT_EQ(langTable[0] - langTextBlock, 5 + 21);
    EXPECT_EQ(std::memcmp(langLoaded, langTable, sizeof langTable), 0);
}

// Apart from the empty file and the noise, the cases open with a valid entry for index 1. If a
// load kept what it had read before the fault, that entry would show up in the table.
TEST_F(LanguageFiles, AnyFaultDiscardsTheWholeFile)
{
    // The fixed seed gives the same megabyte of noise on each run, so a failure can be repeated.
    std::mt19937 random(99);
    std::string noise(1 << 20, '\0');
    for (char &c : noise)
        c = char(random());
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"index 329", "lang(1,a,\"one\")\nlang(329,a,\"x\")\n"},
        {"huge index", "lang(1,a,\"one\")\nlang(99999999999999999999,a,\"x\")\n"},
        {"no line end after the last entry", "lang(1,a,\"one\")\nlang(2,a,\"two\")"},
        {"comment and no line end", "lang(1,a,\"one\")\nlang(2,a,\"two\") // c"},
        {"upper-case keyword", "lang(1,a,\"one\")\nLANG(2,a,\"two\")\n"},
        {"line end inside an entry", "lang(1,a,\"one\")\nlang(2,\na,\"two\")\n"},
        {"empty file", ""},
        {"random bytes", noise},
        {"lines of 5000 characters", "lang(1,a,\"" + std::string(5000, 'x') + "\")\n" + std::string(5000, 'y')},
    };
    for (const auto &c : cases) {
        dialogs.clear();
        loadFile(c.text);
        EXPECT_TRUE(allEnglish()) << c.what;
        ASSERT_EQ(dialogs.size(), 1u) << c.what;
        EXPECT_LE(dialogs[0].size(), 511u) << c.what;
    }
    std::strcpy(settings->LANG_FILE, "host:NOT_THERE.LNG");
    loadLanguage();
    EXPECT_TRUE(allEnglish());
}

TEST_F(LanguageFiles, ErrorDialogTexts)
{
    // test carries the result of lngParseLine, here -15 for the x found where the closing bracket
    // belongs. The index stays at 7 because entry 8 never parsed completely. The first quote
    // starts at the failed entry with its leading blanks, the second where the scanner stopped.
    loadFile("lang(7,a,\"seven\")\r\n  lang(8,b,\"eight\"x\r\n");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0],
              "LNG loading failed with error_id==-6 and test==-15\n"
              "The latest string index (possibly invalid) was 7\n"
              "This was a parsing error when trying to parse the text:\n"
              "\"  lang(8,b,\"eight\"x\r\n\"\n"
              "That attempt failed somehow, after reaching this point:\n"
              "\"x\r\n\"\n"
              "Use either OK or CANCEL to continue (no diff)");

    dialogs.clear();
    loadFile("lang(400,a,\"x\")\n");
    ASSERT_EQ(dialogs.size(), 1u);
    // This entry parses, so test is its text length, 1, and the fault is the index alone. The two
    // lines are 49 and 51 characters long, which makes the 100 compared here.
    EXPECT_EQ(dialogs[0].substr(0, 100),
              "LNG loading failed with error_id==-6 and test==1\n"
              "The latest string index (possibly invalid) was 400\n");

    dialogs.clear();
    loadFile("");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "LNG loading failed with error_id==-3 and test==0\n"
                          "The latest string index (possibly invalid) was 0\n"
                          "Use either OK or CANCEL to continue (no diff)");

    // A missing file names the path; a long one is cut to fit the box.
    for (size_t length : {10u, 900u}) {
        dialogs.clear();
        // The longer path takes 5 + 900 + 4 characters and a NUL, so LANG_FILE has to hold at
        // least 910 bytes.
        std::string path = "host:" + std::string(length, 'd') + ".LNG";
        std::strcpy(settings->LANG_FILE, path.c_str());
        loadLanguage();
        ASSERT_EQ(dialogs.size(), 1u);
        const std::string &text = dialogs[0];
        EXPECT_LE(text.size(), 511u);
        EXPECT_EQ(text.find("LNG loading failed with error_id==-2 and test==0\n"), 0u);
        EXPECT_NE(text.find("This was a failure to open the file:\n\"host:dddddddddd"), std::string::npos);
        // The closing quote, the line feed and the 45 characters of the last line make 47. Finding
        // them at the end shows that the path was shortened and not the closing instruction.
        EXPECT_EQ(text.substr(text.size() - 47), "\"\nUse either OK or CANCEL to continue (no diff)");
        if (length == 10) {
            EXPECT_NE(text.find(path), std::string::npos);
        }
    }
    dialogs.clear();
    settings->LANG_FILE[0] = 0;
    // An empty LANG_FILE means that no language file is wanted, which is not an error and raises
    // no dialog.
    loadLanguage();
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(LanguageFiles, OddButValidFiles)
{
    loadFile("lang(1,a,\"" + std::string(5000, 'x') + "\")\r\n");
    EXPECT_EQ(std::strlen(langTable[1]), 5000u);
    // A NUL ends the text the scanner sees.
    loadFile(std::string("lang(2,a,\"two\")\n\0garbage(", 26));
    // The explicit length of 26 carries the bytes behind the NUL into the file; without it
    // std::string would stop at the NUL and the case would test nothing.
    EXPECT_STREQ(langTable[2], "two");
    // Index 1 held 5000 characters after the previous load. Each load starts again from the
    // English texts.
    EXPECT_STREQ(langTable[1], "Init Delay");
    loadFile("\r\n// nothing but comments\r\n   \r\n");
    EXPECT_TRUE(std::memcmp(langTable, langDefault, sizeof langTable) == 0);
}

TEST_F(LanguageFiles, MiscNamesFollowTheLanguage)
{
    Settings &s = *settings;
    std::strcpy(s.launchKeyPath[LK_SQUARE], "MISC/TextEditor");
    std::strcpy(s.launchKeyPath[LK_SELECT], "MISC/FileBrowser");  // not set: left alone
    std::strcpy(s.launchKeyPath[LK_START], "mc0:/MISC/FileBrowser");
    std::strcpy(s.launchKeyPath[LK_R1], "MISC/NoSuchCommand");
    std::strcpy(s.launchKeyPath[LK_OSDSYS], "MISC/FileBrowser");
    // With the flag set, an unset key can't be the reason why this path stays: the OSDSYS slot
    // itself is left out of the renaming.
    s.launchKeySet[LK_OSDSYS] = 1;
    loadFile("lang(14,misc,\"OUTILS\")\nlang(16,fb,\"Fichiers\")\nlang(21,te,\"Texte\")\n");
    EXPECT_STREQ(s.Misc, "OUTILS/");
    EXPECT_STREQ(s.Misc_FileBrowser, "OUTILS/Fichiers");
    // The file has no entry for index 15, so only the folder part of this name changes.
    EXPECT_STREQ(s.Misc_PS2Disc, "OUTILS/PS2Disc");
    EXPECT_STREQ(s.Misc_OSDSYS, "OUTILS/OSDSYS");
    EXPECT_STREQ(s.launchKeyPath[LK_CIRCLE], "OUTILS/Fichiers");
    EXPECT_STREQ(s.launchKeyPath[LK_TRIANGLE], "OUTILS/About Vel");
    EXPECT_STREQ(s.launchKeyPath[LK_SQUARE], "OUTILS/Texte");
    EXPECT_STREQ(s.launchKeyPath[LK_SELECT], "MISC/FileBrowser");
    EXPECT_STREQ(s.launchKeyPath[LK_START], "mc0:/MISC/FileBrowser");
    EXPECT_STREQ(s.launchKeyPath[LK_R1], "MISC/NoSuchCommand");
    EXPECT_STREQ(s.launchKeyPath[LK_OSDSYS], "MISC/FileBrowser");

    // Clearing the file brings every English name back.
    s.LANG_FILE[0] = 0;
    // Square now holds OUTILS/Texte, so the way back depends on matching keys against the names of
    // the previous load, not against the English ones.
    loadLanguage();
    EXPECT_TRUE(allEnglish());
    EXPECT_STREQ(s.Misc, "MISC/");
    EXPECT_STREQ(s.Misc_FileBrowser, "MISC/FileBrowser");
    EXPECT_STREQ(s.launchKeyPath[LK_CIRCLE], "MISC/FileBrowser");
    EXPECT_STREQ(s.launchKeyPath[LK_SQUARE], "MISC/TextEditor");
}

TEST_F(LanguageFiles, NamesTooLongForTheFields)
{
    std::string longName(70, 'N');
    // Each name falls back by itself: the folder and the browser are too long at 70 characters,
    // while "Disque" is still taken.
    loadFile("lang(14,m,\"" + longName + "\")\nlang(16,f,\"" + longName + "\")\nlang(15,d,\"Disque\")\n");
    EXPECT_STREQ(settings->Misc, "MISC/");
    EXPECT_STREQ(settings->Misc_FileBrowser, "MISC/FileBrowser");
    EXPECT_STREQ(settings->Misc_PS2Disc, "MISC/Disque");
    EXPECT_STREQ(settings->launchKeyPath[LK_CIRCLE], "MISC/FileBrowser");
    // The browser lists the folder and commands under the names the record
    // holds, so the folder opens and its commands start.
    EXPECT_EQ(std::string(langTable[14]) + "/", settings->Misc);
    EXPECT_EQ("MISC/" + std::string(langTable[16]), settings->Misc_FileBrowser);

    // A folder name that fits, with a command name that fits only in English.
    std::string folder(50, 'F');
    // The folder with its slash and the 20 letters come to 71 characters, which is too long; with
    // "FileBrowser" it is 62, which fits.
    loadFile("lang(14,m,\"" + folder + "\")\nlang(16,f,\"" + std::string(20, 'B') + "\")\n");
    EXPECT_EQ(std::string(settings->Misc), folder + "/");
    EXPECT_EQ(std::string(settings->Misc_FileBrowser), folder + "/" + langTable[16]);
    EXPECT_STREQ(langTable[16], langDefault[16]);

    // A folder so long that an English command name no longer fits beside
    // it stays English.
    loadFile("lang(14,m,\"" + std::string(60, 'F') + "\")\n");
    EXPECT_STREQ(settings->Misc, "MISC/");
    EXPECT_STREQ(langTable[14], "MISC");
    EXPECT_STREQ(settings->Misc_Load_CNFprev, "MISC/Load CNF--");
}

TEST_F(LanguageFiles, CnfNamesAreCarriedOver)
{
    // A CNF renamed the folder and a command; the launch key names it.
    Settings &s = *settings;
    std::strcpy(s.Misc, "APPS/");
    std::strcpy(s.Misc_JpgViewer, "APPS/Pictures");
    std::strcpy(s.launchKeyPath[LK_L2], "APPS/Pictures");
    // The keys have to be compared with the old Misc names before those are overwritten. Otherwise
    // APPS/Pictures would match nothing and the key would keep a name that no command has.
    loadLanguage();
    EXPECT_STREQ(s.launchKeyPath[LK_L2], "MISC/JpgViewer");
    EXPECT_STREQ(s.Misc_JpgViewer, "MISC/JpgViewer");
}

}  // namespace
