// Whole runs through the browser's pop-ups: a PathPad slot from the CNF
// jumps to its folder, and New Icon gives a folder the title the browser
// then shows in its title mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ee/sjis.h"
#include "harness.h"
#include "text_check.h"

using textcheck::TextOptions;

namespace {

struct PopUpRun : ::testing::Test {
    scenario::Console con;

    // The presses, with pauses, after the main menu is up; a shot at the end.
    int run(const std::vector<std::string> &steps, const std::string &shot)
    {
        std::ostringstream script;
        script << "wait 1500\n";
        for (const std::string &s : steps)
            script << "press " << s << "\nwait 150\n";
        script << "wait 300\nshot " << shot << "\n";
        return con.run(script.str(), {"host:/VELMORANT.ELF"}).exitCode;
    }
    textcheck::Image shot(const std::string &name) const { return textcheck::loadPng(con.shot(name)); }
};

constexpr int kRowX = 31;  // list text: menuStartX + 4
int rowY(int r) { return 56 + 16 * r; }

TEST_F(PopUpRun, PathPadSlotFromTheCnfOpensItsFolder)
{
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\nPathPad[03] = mass:/APPS/\r\n");
    con.write("mass0/APPS/X.ELF", "x");
    // CIRCLE opens the browser; R2 the PathPad; the fourth slot is chosen.
    ASSERT_EQ(run({"CIRCLE", "R2", "DOWN", "DOWN", "DOWN", "CIRCLE"}, "pathpad.png"), 0);
    textcheck::Image img = shot("pathpad.png");
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "Path: mass:/APPS/"));
    EXPECT_TRUE(textcheck::textAt(img, kRowX, rowY(1), "X.ELF", TextOptions{344}));
}

// SQUARE in the PathPad stores the folder, OK in the configuration screen
// writes the CNF, and the next run's PathPad goes back there.
TEST_F(PopUpRun, StoredFolderLivesOnInTheCnf)
{
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    con.write("mass0/APPS/X.ELF", "x");
    // Into mass:/APPS/, store slot 0, leave the browser; SELECT opens the
    // configuration screen, whose OK row is two rows up from the first.
    ASSERT_EQ(run({"CIRCLE", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE", "DOWN", "CIRCLE", "R2", "SQUARE", "TRIANGLE",
                   "SELECT", "SELECT", "UP", "UP", "CIRCLE"},
                  "saved.png"),
              0);
    const std::string cnf = con.read("host/VELMORANT.CNF");
    const std::string tail = "\r\nPathPad_Lock = 0\r\nPathPad[00] = mass:/APPS/\r\n";
    ASSERT_GE(cnf.size(), tail.size()) << cnf;
    EXPECT_EQ(cnf.substr(cnf.size() - tail.size()), tail) << cnf;

    ASSERT_EQ(run({"CIRCLE", "R2", "CIRCLE"}, "next.png"), 0);
    textcheck::Image img = shot("next.png");
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "Path: mass:/APPS/"));
    EXPECT_TRUE(textcheck::textAt(img, kRowX, rowY(1), "X.ELF", TextOptions{344}));
}

TEST_F(PopUpRun, NewIconGivesTheFolderItsTitle)
{
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    con.mkdir("mc0/SAVE");
    // Into mc0:/SAVE/, R1, New Icon (the entry after New Dir), both texts
    // taken as the keyboard offers them (START goes to OK); up to mc0:/,
    // then the titles with details.
    ASSERT_EQ(run({"CIRCLE", "CIRCLE", "DOWN", "CIRCLE", "R1", "DOWN", "CIRCLE", "START", "CIRCLE", "START",
                   "CIRCLE", "TRIANGLE", "L1", "SQUARE", "TRIANGLE"},
                  "titles.png"),
              0);
    char title[2 * 16 + 1];
    strcpy_sjis(title, "Icon Title");

    const std::string sys = con.read("mc0/SAVE/icon.sys");
    ASSERT_EQ(sys.size(), 964u);
    EXPECT_EQ(sys.substr(0, 4), "PS2D");
    EXPECT_EQ(sys.substr(192, 21), std::string(title, 21));
    EXPECT_EQ(sys.substr(260, 9), std::string("icon.icn", 9));
    const std::string icn = con.read("mc0/SAVE/icon.icn");
    ASSERT_GT(icn.size(), 352u) << "\"IconText\" leaves more than one run";
    uint32_t packed = 0;
    for (int i = 3; i >= 0; i--)
        packed = packed << 8 | (unsigned char)icn[344 + i];
    EXPECT_EQ(packed, icn.size() - 348);

    textcheck::Image img = shot("titles.png");
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "Path: mc0:/"));
    EXPECT_TRUE(textcheck::textAt(img, kRowX, rowY(1), title, TextOptions{0, true}));
}

}  // namespace

namespace {

// A card with room for no more than an entry: the title file comes up
// short, New Icon says so, and nothing is left behind.
TEST_F(PopUpRun, NewIconOnAFullCardIsReported)
{
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    con.mkdir("mc0/SAVE");
    con.write("mc0/FILL", "");
    // 8000 clusters: 3 for the two folders, 1 left for the new entry.
    std::filesystem::resize_file(con.path("mc0/FILL"), 7996u * 1024u);
    ASSERT_EQ(run({"CIRCLE", "CIRCLE", "DOWN", "CIRCLE", "R1", "DOWN", "CIRCLE", "START", "CIRCLE"}, "full.png"), 0);
    textcheck::Image img = shot("full.png");
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "New Icon Failed"));
    EXPECT_EQ(con.list("mc0/SAVE"), std::vector<std::string>{});
}

}  // namespace
