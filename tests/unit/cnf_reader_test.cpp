// The CNF reader's grammar and how entries land in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/cnf.h"
#include "launcher/language.h"
#include "launcher/settings.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every entry nextCnfEntry yields before it stops.
Entries readAll(std::string text)
{
    // The reader works through plain char pointers on NUL-ended text, so the string is copied into
    // a mutable buffer that outlives the loop.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    Entries out;
    char *cursor = buffer.data(), *name = nullptr, *value = nullptr;
    while (nextCnfEntry(&cursor, &name, &value)) {
        out.emplace_back(name, value);
        // The cursor may come to rest on the final NUL, at offset text.size(), but not beyond it;
        // a last line without a line end is where an overrun would show.
        EXPECT_LE(cursor, buffer.data() + text.size());
    }
    return out;
}

struct GrammarCase {
    const char *what;
    std::string text;
    Entries expected;
};

// nextCnfEntry gives the same false for the end of the text and for a line it cannot read, so an
// early stop shows as missing entries: in the '-' case B = 2 is well formed, yet the expected list
// holds just A.
TEST(CnfReader, Grammar)
{
    // Position decides what a character means: '=' at the start of a fresh line opens a comment,
    // but after a key it is the separator, even with a line end between them.
    const GrammarCase cases[] = {
        {"plain entries, CR LF", "A = 1\r\nB = two\r\n", {{"A", "1"}, {"B", "two"}}},
        {"no blanks around '='", "Key=value\n", {{"Key", "value"}}},
        {"blank lines and tabs", "\r\n\r\n\tA\t=\tx\r\n\n\nB = y", {{"A", "x"}, {"B", "y"}}},
        {"comment with '#'", "# note\r\nA = 1\r\n", {{"A", "1"}}},
        {"comments start with any of 0x21-0x40",
         "!a\n\"b\n$c\n%d\n&e\n(f\n*g\n+h\n,i\n-j\n.k\n/l\n0m\n9n\n:o\n;p\n<q\n=r\n>s\n?t\n@u\nK = v\n",
         {{"K", "v"}}},
        {"keys with digits and brackets", "PathPad[07] = x\nLK_L1_E2 = y\n",
         {{"PathPad[07]", "x"}, {"LK_L1_E2", "y"}}},
        {"'-' in a key ends the read", "A = 1\nMenu-Title = x\nB = 2\n", {{"A", "1"}}},
        {"key without '=' ends the read", "A = 1\nJustAKey\nB = 2\n", {{"A", "1"}}},
        {"empty value", "A =\r\nB = 2\r\n", {{"A", ""}, {"B", "2"}}},
        {"trailing blanks belong to the value", "A = x  \r\n", {{"A", "x  "}}},
        {"value with '=' and high bytes", "A = a=b\xff\x80\n", {{"A", "a=b\xff\x80"}}},
        {"last line without a line end", "A = 1\nB = 2", {{"A", "1"}, {"B", "2"}}},
        {"nothing after '=' on the last line is lost", "A = 1\nB =", {{"A", "1"}}},
        {"key at the very end", "A = 1\nB", {{"A", "1"}}},
        {"comment to the end of the text", "A = 1\n# no end", {{"A", "1"}}},
        {"high byte starting a line ends the read", "A = 1\n\xc3key = 2\nB = 3\n", {{"A", "1"}}},
        {"'=' on the next line after the key", "A\n= 1\n", {{"A", "1"}}},
        {"empty text", "", {}},
        {"blanks only", " \r\n\t ", {}},
    };
    for (const GrammarCase &c : cases)
        EXPECT_EQ(readAll(c.text), c.expected) << c.what;
}

class CnfApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLanguage();
        initConfig();
    }
    void TearDown() override { resetSettings(); }
    // Returns applyConfigText's result, in these tests 0 for text taken to its end and -1 for text
    // stopped by the version gate. The member buffer keeps the text in place until the next apply.
    int apply(std::string text)
    {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        return applyConfigText(buffer.data());
    }
    std::vector<char> buffer;
};

// Without a nonzero CNF_version ahead of it, Menu_Title gives -1 and the Menu_Frame line after it
// is not applied. The value x reads as 0 and is refused likewise, while text with no entry at all
// gives 0.
TEST_F(CnfApply, VersionGate)
{
    struct Case {
        const char *text;
        int result;
        int32_t frame;  // Menu_Frame afterwards (default 1)
    } cases[] = {
        {"# comment\r\nCNF_version = 3\r\nMenu_Frame = 0\r\n", 0, 0},
        {"Menu_Title = x\r\nCNF_version = 3\r\nMenu_Frame = 0\r\n", -1, 1},
        {"CNF_version = 0\r\nMenu_Frame = 0\r\n", -1, 1},
        {"CNF_version = 2\r\nMenu_Frame = 0\r\n", 0, 0},
        {"CNF_version = x\r\nMenu_Frame = 0\r\n", -1, 1},
        // A later zero closes the gate again, keeping what came before.
        {"CNF_version = 3\r\nMenu_Frame = 0\r\nCNF_version = 0\r\nShow_Menu = 0\r\n", -1, 0},
        {"", 0, 1},
        {"# only comments\r\n", 0, 1},
    };
    for (const Case &c : cases) {
        // SetUp runs once per test, not per case: a Menu_Frame of 0 left by the case before would
        // break the cases that expect the default 1.
        initConfig();
        EXPECT_EQ(apply(c.text), c.result) << c.text;
        EXPECT_EQ(settings->Menu_Frame, c.frame) << c.text;
    }
}

// E2 and E1 of Circle share one path and the later line wins; E9 is taken as well. Order also
// matters for Misc, whose folder goes in front of the command name read after it.
TEST_F(CnfApply, LaunchKeysTitlesAndCommands)
{
    ASSERT_EQ(apply("CNF_version = 3\r\n"
                    "LK_Circle_E2 = mc0:/A.ELF\r\n"
                    "LK_Circle_E1 = mc0:/B.ELF\r\n"
                    "LK_Select_E9 = mass:/S.ELF\r\n"
                    "LK_OSDSYS_E1 = rom0:OSDSYS\r\n"
                    "LK_Cross_Title = Cross title\r\n"
                    "LK_ESR_Title = ignored\r\n"
                    "Misc = EXTRA\r\n"
                    "Misc_FileBrowser = Files\r\n"
                    "Unknown_Key = 5\r\n"
                    "GUI_Col_2_ABGR = 00a0a0a0\r\n"
                    "GUI_Col_3_ABGR = 123456789ABCDEF012\r\n"
                    "Screen_Offset_X = -12\r\n"
                    "JpgView_Timer = -3\r\n"
                    "JpgView_Trans = 7\r\n"),
              0);
    const Settings &s = *settings;
    EXPECT_STREQ(s.launchKeyPath[LK_CIRCLE], "mc0:/B.ELF");
    EXPECT_STREQ(s.launchKeyPath[LK_SELECT], "mass:/S.ELF");
    EXPECT_EQ(s.launchKeySet[LK_SELECT], 1);
    EXPECT_STREQ(s.launchKeyPath[LK_OSDSYS], "rom0:OSDSYS");
    EXPECT_EQ(s.launchKeySet[LK_OSDSYS], 1);
    EXPECT_EQ(s.launchKeySet[LK_L1], 0);
    EXPECT_STREQ(s.launchKeyTitle[LK_CROSS], "Cross title");
    EXPECT_STREQ(s.launchKeyTitle[LK_ESR], "");
    EXPECT_STREQ(s.Misc, "EXTRA/");
    EXPECT_STREQ(s.Misc_FileBrowser, "EXTRA/Files");
    EXPECT_STREQ(s.Misc_PS2Disc, "MISC/PS2Disc");  // not in the file
    // Lower-case letters do not count as hex digits, so 00a0a0a0 comes out as 0.
    EXPECT_EQ(s.GUI_Col[COL_FRAMES], 0u);
    // Eighteen digits go into 64 bits: the first two are shifted out and the last sixteen remain.
    EXPECT_EQ(s.GUI_Col[COL_SELECT], 0x3456789ABCDEF012u);
    EXPECT_EQ(s.Screen_Offset_X, -12);
    // Values out of range do not end at the nearest bound: 7 becomes 2, although the writer's
    // round trip shows that 3 is accepted.
    EXPECT_EQ(s.JpgView_Timer, 5);
    EXPECT_EQ(s.JpgView_Trans, 2);
}

// Index n lands on page n / 10, slot n % 10, so 29 is [2][9]. With three pages of ten, 30 is the
// first index past the end.
TEST_F(CnfApply, PathPadKeys)
{
    ASSERT_EQ(apply("CNF_version = 3\r\n"
                    "PathPad[7] = mc0:/SEVEN/\r\n"
                    "PathPad[07] = mc0:/07/\r\n"
                    "PathPad[29] = mass:/LAST/\r\n"
                    "PathPad[30] = mass:/OUT/\r\n"
                    "PathPad[99999999999] = mass:/HUGE/\r\n"),
              0);
    EXPECT_STREQ(pathPadPaths[0][7], "mc0:/07/");
    EXPECT_STREQ(pathPadPaths[2][9], "mass:/LAST/");
    // Counting over the whole pad catches an index that wrapped into some other slot, as a huge
    // number cut to fewer bits could.
    int filled = 0;
    for (auto &page : pathPadPaths)
        for (auto &slot : page)
            filled += slot[0] != 0;
    EXPECT_EQ(filled, 2);
}

TEST_F(CnfApply, ValuesAreCutToTheirFields)
{
    std::string longPath(1500, 'p');
    std::string longTitle(100, 't');
    std::string longName(100, 'm');
    ASSERT_EQ(apply("CNF_version = 3\r\nSKIN_FILE = " + longPath + "\r\nLK_auto_E1 = " + longPath +
                    "\r\nPathPad[00] = " + longPath + "\r\nMenu_Title = " + longTitle +
                    "\r\nLK_Right_Title = " + longTitle + "\r\nMisc = " + longName +
                    "\r\nMisc_OSDSYS = " + longName + "\r\nUSBD_FILE = " + longPath + "\r\n"),
              0);
    const Settings &s = *settings;
    EXPECT_EQ(std::string(s.SKIN_FILE), longPath.substr(0, 1024));
    EXPECT_EQ(std::string(s.USBD_FILE), longPath.substr(0, 1024));
    EXPECT_EQ(std::string(s.launchKeyPath[LK_AUTO]), longPath.substr(0, 1024));
    EXPECT_EQ(std::string(pathPadPaths[0][0]), longPath.substr(0, 1024));
    EXPECT_EQ(std::string(s.Menu_Title), longTitle.substr(0, 40));
    EXPECT_EQ(std::string(s.launchKeyTitle[LK_RIGHT]), longTitle.substr(0, 71));
    // The folder keeps 62 letters so that the '/' still fits at index 62, before the NUL. It then
    // fills Misc_OSDSYS by itself, leaving no room for the command name.
    EXPECT_EQ(std::strlen(s.Misc), 63u);
    EXPECT_EQ(s.Misc[62], '/');
    EXPECT_EQ(std::strlen(s.Misc_OSDSYS), 63u);
}

// Leading blanks and trailing text are ignored, no digits give 0, and numbers too big even for 64
// bits stop at the int32_t limits instead of wrapping.
TEST_F(CnfApply, IntegersReadAsAtoi)
{
    struct Case {
        const char *value;
        int32_t expected;
    } cases[] = {
        {"42", 42}, {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const Case &c : cases) {
        initConfig();
        apply(std::string("CNF_version = 1\nInit_Delay = ") + c.value + "\n");
        EXPECT_EQ(settings->Init_Delay, c.expected) << c.value;
    }
}

// The result tells whether the key was taken. Names must match in full and in case, so tv_mode and
// TV_mode2 give 0, and no CNF_version is needed first.
TEST_F(CnfApply, GuiKeysOnly)
{
    EXPECT_EQ(applyGuiSetting("TV_mode", "2"), 1);
    EXPECT_EQ(settings->TV_mode, 2);
    EXPECT_EQ(applyGuiSetting("GUI_Col_8_ABGR", "80FF0000"), 1);
    EXPECT_EQ(settings->GUI_Col[COL_GRAPH4], 0x80FF0000u);
    EXPECT_EQ(applyGuiSetting("GUI_SKIN_FILE", "mc0:/S.JPG "), 1);
    EXPECT_STREQ(settings->GUI_SKIN_FILE, "mc0:/S.JPG ");
    for (const char *other : {"Menu_Title", "CNF_version", "tv_mode", "TV_mode2", "GUI_Col_9_ABGR"})
        EXPECT_EQ(applyGuiSetting(other, "1"), 0) << other;
}

// The path is rewritten in place: the E and the O drop out of the name, and whatever follows it,
// such as 3 or ;1, moves up. On -1 the path must be unchanged.
TEST(CnfShortName, Forms)
{
    struct Case {
        const char *path;
        int result;
        const char *expected;
    } cases[] = {
        {"mc0:/BOOT/VELMORANT.CNF", 0, "mc0:/BOOT/VLMRANT.CNF"},
        {"mc0:/BOOT/VELMORANT3.CNF", 0, "mc0:/BOOT/VLMRANT3.CNF"},
        {"cdrom0:\\VELMORANT.CNF;1", 0, "cdrom0:\\VLMRANT.CNF;1"},
        {"mc0:/A.CNF", -1, "mc0:/A.CNF"},
        {"NODOT", -1, "NODOT"},
    };
    for (const Case &c : cases) {
        char path[1025];
        std::strcpy(path, c.path);
        EXPECT_EQ(cnfShortName(path), c.result) << c.path;
        EXPECT_STREQ(path, c.expected) << c.path;
    }
}

}  // namespace
