// The text saveConfig writes, and a record surviving the text form.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/cnf.h"
#include "launcher/language.h"
#include "launcher/settings.h"

namespace {

// Binary mode keeps the CR LF pairs as stored. A file that cannot be opened gives an empty string,
// not an error.
std::string readFixture(const char *name)
{
    std::ifstream in(std::string(VEL_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The record the saved.cnf fixture describes.
void fillGoldenRecord()
{
    // These are differences from initConfig's defaults, so the record has to be freshly
    // initialised for the text to match the fixture.
    Settings &s = *settings;
    std::strcpy(s.launchKeyPath[LK_AUTO], "mc0:/BOOT/AUTO.ELF");
    std::strcpy(s.launchKeyPath[LK_LEFT], "mass:/APPS/LEFT.ELF");
    s.launchKeySet[LK_LEFT] = 1;
    std::strcpy(s.launchKeyPath[LK_ESR], "mc0:/ESR.ELF");  // not set: not written
    std::strcpy(s.launchKeyPath[LK_OSDSYS], "rom0:OSDSYS");
    s.launchKeySet[LK_OSDSYS] = 1;
    std::strcpy(s.launchKeyTitle[LK_AUTO], "Boot");
    std::strcpy(s.launchKeyTitle[LK_CIRCLE], "Browser");
    std::strcpy(s.launchKeyTitle[LK_ESR], "not written");
    // With the upper half nonzero, a writer that printed all 64 bits would not match the fixture.
    s.GUI_Col[COL_SELECT] = 0x12345678FF0C0CECull;
    std::strcpy(s.SKIN_FILE, "mc0:/SKIN/BACK.JPG");
    s.TV_mode = 2;
    s.Screen_Offset_X = -5;
    std::strcpy(s.Menu_Title, "My PS2");
    s.PathPad_Lock = 1;
    std::strcpy(pathPadPaths[0][0], "mc0:/");
    std::strcpy(pathPadPaths[1][2], "mass:/PICS/");
}

class CnfWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLanguage();
        initConfig();
    }
    void TearDown() override { resetSettings(); }
    // formatConfigText returns the length without the NUL; checking it against strlen also shows
    // that no NUL stands inside the text.
    std::string format()
    {
        std::vector<char> buffer(CNF_TEXT_MAX);
        int n = formatConfigText(buffer.data());
        EXPECT_EQ(n, int(std::strlen(buffer.data())));
        return std::string(buffer.data(), size_t(n));
    }
};

TEST_F(CnfWriter, TextMatchesTheHandWrittenFile)
{
    fillGoldenRecord();
    std::string expected = readFixture("cnf/saved.cnf");
    // A fixture that could not be read arrives as an empty string; stopping here tells that apart
    // from a wrong text.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(format(), expected);
}

// formatGuiSettings must give exactly the lines of the full file from GUI_Col_1_ABGR up to, but
// not including, LK_auto_Timer, so one fixture serves both forms.
TEST_F(CnfWriter, GuiLinesAreTheSkinCnf)
{
    fillGoldenRecord();
    char gui[GUI_SETTINGS_TEXT_MAX];
    int n = formatGuiSettings(gui);
    std::string text(gui, size_t(n));
    std::string golden = readFixture("cnf/saved.cnf");
    size_t from = golden.find("GUI_Col_1_ABGR");
    size_t to = golden.find("LK_auto_Timer");
    EXPECT_EQ(text, golden.substr(from, to - from));
}

TEST_F(CnfWriter, LongestRecordFitsTheBuffer)
{
    Settings &s = *settings;
    std::string full(1024, 'x');
    auto fill = [&](char *field) { std::strcpy(field, full.c_str()); };
    for (int k = 0; k < LAUNCH_KEY_COUNT; k++) {
        fill(s.launchKeyPath[k]);
        s.launchKeySet[k] = 1;
        // memset adds no NUL: the title ends at the zero that already follows it in the fresh
        // record.
        std::memset(s.launchKeyTitle[k], 't', LAUNCH_TITLE_MAX);
    }
    for (char *f : {s.CNF_Path, s.USBD_FILE, s.USBKBD_FILE, s.USBMASS_FILE, s.KBDMAP_FILE, s.SKIN_FILE,
                    s.GUI_SKIN_FILE, s.LANG_FILE, s.FONT_FILE})
        fill(f);
    std::memset(s.Menu_Title, 'm', MENU_TITLE_MAX);
    for (auto &page : pathPadPaths)
        for (auto &slot : page)
            fill(slot);
    // The longest 32-bit number in decimal: eleven characters with its sign.
    s.LK_auto_Timer = INT32_MIN;
    std::string text = format();
    // Thirty pad slots and nine path fields make 39936 characters, so passing 60000 needs the
    // launch paths as well.
    EXPECT_GT(text.size(), 60000u);
    EXPECT_LT(text.size(), size_t(CNF_TEXT_MAX));
    std::string last = "PathPad[29] = " + full + "\r\n";
    // PathPad[29] closes the text, so an intact last line shows that nothing was cut off at the
    // end.
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(CnfWriter, RoundTrip)
{
    fillGoldenRecord();
    Settings &s = *settings;
    std::strcpy(s.launchKeyPath[LK_R3], "hdd0:/+OPL/OPL.ELF");
    std::strcpy(s.USBKBD_FILE, "mass:/USBKBD.IRX");
    std::strcpy(s.CNF_Path, "mc1:/CONF/");
    // Another folder name for every command, as a CNF or a language gives it.
    std::memset(s.Misc, 0, sizeof s.Misc);
    std::strcpy(s.Misc, "TOOLS/");
    for (int i = 0; i < MISC_COMMAND_COUNT; i++) {
        char *field = s.*miscCommandFields[i];
        std::string name = std::string("TOOLS/") + (std::strchr(field, '/') + 1);
        // The whole field is cleared, not just overwritten: the record is compared with memcmp
        // below, where old bytes behind a shorter name would count as a difference.
        std::memset(field, 0, 64);
        std::strcpy(field, name.c_str());
    }
    std::memset(s.Misc_JpgViewer, 0, 64);
    std::strcpy(s.Misc_JpgViewer, "TOOLS/Pictures");
    std::strcpy(s.launchKeyTitle[LK_RIGHT], std::string(71, 'r').c_str());
    s.JpgView_Timer = 9;
    s.JpgView_Trans = 3;
    s.GUI_Swap_Keys = 1;
    s.Menu_Pages = 4;
    s.GUI_Col[COL_BACKGR] = 0x80102030;
    s.Screen_Offset_Y = -20;
    std::strcpy(pathPadPaths[2][9], "mc1:/SAVES/");
    // memcpy takes the padding bytes along, which a plain assignment need not do, and the memcmp
    // below looks at them too.
    Settings before;
    std::memcpy(&before, &s, sizeof before);
    std::string text = format();
    // The pad paths live outside Settings, so they need a copy of their own.
    char pathPadBefore[3][10][1025];
    std::memcpy(pathPadBefore, pathPadPaths, sizeof pathPadBefore);

    // Going back to the defaults between writing and reading means that the changed values found
    // afterwards can have come from the text alone.
    initConfig();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    ASSERT_EQ(applyConfigText(buffer.data()), 0);
    for (int k = 0; k <= LK_SELECT; k++)
        EXPECT_EQ(settings->launchKeySet[k], 1) << k;
    // Slots 0-12 are always written and so always come back set.
    std::memcpy(before.launchKeySet, settings->launchKeySet, sizeof before.launchKeySet);
    // Only a colour's low 32 bits are written.
    before.GUI_Col[COL_SELECT] &= 0xFFFFFFFFu;
    // ESR's path (not set) and title (slot 15) are not written.
    std::memset(before.launchKeyPath[LK_ESR], 0, sizeof before.launchKeyPath[LK_ESR]);
    std::memset(before.launchKeyTitle[LK_ESR], 0, sizeof before.launchKeyTitle[LK_ESR]);
    EXPECT_EQ(std::memcmp(&before, settings, sizeof before), 0);
    EXPECT_EQ(std::memcmp(pathPadBefore, pathPadPaths, sizeof pathPadBefore), 0);
    EXPECT_STREQ(settings->Misc_JpgViewer, "TOOLS/Pictures");
    EXPECT_STREQ(settings->Misc_PS2Disc, "TOOLS/PS2Disc");
    // Writing the reloaded record again must give the same bytes, so saving repeatedly does not
    // drift.
    EXPECT_EQ(format(), text);
}

}  // namespace
