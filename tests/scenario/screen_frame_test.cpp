// The common screen chrome as a run shows it: the main menu's frame written
// by the script's shot line, checked with the system's own font.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "text_check.h"

using textcheck::TextOptions;

namespace {

// A console folder with the launcher's CNF in its host folder, run headless
// through a script that waits and takes one shot.
struct ChromeRun : ::testing::Test {
    scenario::Console con;
    textcheck::Image run(const std::string &cnf)
    {
        con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n" + cnf);
        scenario::RunResult r = con.run("wait 1500\nshot menu.png\n", {"host:/VELMORANT.ELF"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return textcheck::loadPng(con.shotsDir() + "/menu.png");
    }
};

const std::string version = " \xff" "4 Velmorant v1.0 \xff" "4";
const int versionX = 640 - 8 * int(version.size()) - 16;

TEST_F(ChromeRun, TitleVersionAndFrameOnAnNtscScreen)
{
    textcheck::Image shot = run("Menu_Title = Drawing Check\r\nGUI_Col_2_ABGR = 00A0A0A0\r\n");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 448);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 16, "Drawing Check", TextOptions{0, false, 0xFFFFFF}));
    EXPECT_TRUE(textcheck::textAt(shot, versionX, 16, version, TextOptions{0, false, 0xA0A0A0}));
    EXPECT_FALSE(textcheck::textAt(shot, 16, 16, "Drawing Chock"));
    // The frame: 2-pixel lines inside (16, 50)-(624, 411).
    for (int y : {50, 51, 409, 410})
        EXPECT_EQ(shot.rgb(300, y), 0xA0A0A0u) << y;
    for (int x : {16, 17, 622, 623})
        EXPECT_EQ(shot.rgb(x, 200), 0xA0A0A0u) << x;
    EXPECT_EQ(shot.rgb(300, 52), 0u);
    EXPECT_EQ(shot.rgb(300, 411), 0u);
}

TEST_F(ChromeRun, PalScreenIsTallerAndItsFrameReachesFurther)
{
    textcheck::Image shot = run("Menu_Title = PAL\r\nTV_mode = 2\r\nGUI_Col_2_ABGR = 0000FF00\r\n");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 512);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 16, "PAL", TextOptions{0, false, 0xFFFFFF}));
    EXPECT_TRUE(textcheck::textAt(shot, versionX, 16, version, TextOptions{0, false, 0x00FF00}));
    for (int y : {473, 474})
        EXPECT_EQ(shot.rgb(300, y), 0x00FF00u) << y;
    EXPECT_EQ(shot.rgb(300, 472), 0u);
}

}  // namespace
