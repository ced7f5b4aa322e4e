// The information screens as the frames show them.
#include <gtest/gtest.h>

#include "road_console.h"
#include "text_check.h"

using road::Console;

namespace {

// Tests each prepare a console folder with a ROMVER and a launcher CNF, play a script of waits,
// presses and disc changes, then read the saved frames back and look for exact text at pixel
// positions. The files must be written before the run, because the script plays in one go. Text
// rows are 16 pixels apart starting at y 56, so row 5 lies at y 136. Frame checks start by
// asserting a width above 0, which ends the test with the run's output when a picture did not
// load.
constexpr int kLineX = 27 + 4;  // menuStartX + 4
constexpr int kFirstRowY = 56;  // menuStartY

int rowY(int row) { return kFirstRowY + 16 * row; }

// A console whose launcher starts from "host:" with one launch key.
void keyConsole(const Console &con, const std::string &keyPath, const char *romver)
{
    con.write("rom0/ROMVER", romver);
    con.write("host/VELMORANT.CNF", road::cnfText({"LK_Square_E1 = " + keyPath}));
}

TEST(DebugInfo, ArgumentsAndFolders)
{
    struct Case {
        std::vector<std::string> args;
        int shown;
    };
    // The second case passes ten arguments but expects eight argv lines, so the list is cut while
    // argc still reports 10.
    const Case cases[] = {
        {{"host:APPS/VELMORANT.ELF", "second", "third"}, 3},
        {{"host:APPS/VELMORANT.ELF", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.size());
        Console con;
        keyConsole(con, "MISC/Debug Info", "0160JC20040614");
        // This run starts from host:APPS/, so the key is also put beside that ELF; keyConsole
        // writes only to the host root.
        con.write("host/APPS/VELMORANT.CNF", road::cnfText({"LK_Square_E1 = MISC/Debug Info"}));
        scenario::RunResult r = con.run("wait 300\npress SQUARE\nwait 300\nshot debug.png\nwait 50\n", c.args);
        textcheck::Image img = textcheck::loadPng(con.shot("debug.png"));
        ASSERT_GT(img.width, 0) << r.out;
        EXPECT_TRUE(textcheck::textAt(img, kLineX, rowY(0), "Debug Info Screen:"));
        EXPECT_TRUE(textcheck::textAt(img, kLineX, rowY(2), "rom0:ROMVER == \"0160JC20040614\""));
        EXPECT_TRUE(textcheck::textAt(img, kLineX, rowY(4), "argc == " + std::to_string(c.args.size())));
        for (int i = 0; i < c.shown; i++)
            EXPECT_TRUE(textcheck::textAt(img, kLineX, rowY(5 + i),
                                          "argv[" + std::to_string(i) + "] == \"" + c.args[i] + "\""));
        // The closing lines follow the last argv line: rows 8 and 9 with three arguments, rows 13
        // and 14 when eight are shown.
        EXPECT_TRUE(textcheck::textAt(img, kLineX, rowY(5 + c.shown), "boot_path == \"host:APPS/VELMORANT.ELF\""));
        EXPECT_TRUE(textcheck::textAt(img, kLineX, rowY(6 + c.shown), "VelmorantDir == \"host:APPS/\""));
    }
}

TEST(About, LinesAtTheirRowsAndAnyButtonLeaves)
{
    Console con;
    con.write("rom0/ROMVER", "0160JC20040614");
    con.hostCnf({"LK_Cross_E1 = MISC/PS2Browser"});
    // TRIANGLE is the About key by default; the first press leaves the
    // screen, the second CROSS starts its key.
    scenario::RunResult r = con.runFromHost("wait 300\npress TRIANGLE\nwait 300\nshot about.png\npress CROSS\nwait 300\n"
                                  "press CROSS\nwait 300\n");
    // A screen still open after the first CROSS would swallow the second one and leave no
    // handover.
    ASSERT_EQ(r.handovers.size(), 1u) << r.out;
    textcheck::Image img = textcheck::loadPng(con.shot("about.png"));
    ASSERT_GT(img.width, 0) << r.out;
    const int x = kLineX + 8 * 16;
    EXPECT_TRUE(textcheck::textAt(img, x, rowY(6), "Build features: SMB:0 ETH:0"));
    EXPECT_TRUE(textcheck::textAt(img, x, rowY(13), "Other contributors:"));
    EXPECT_TRUE(textcheck::textAt(img, x, rowY(18), "Official release site:"));
    EXPECT_TRUE(textcheck::textAt(img, x, rowY(20), "Mod Release site:"));
}

TEST(FontTable, PlacedInTheMiddleOfTheScreenAndMovedByTheFirstPress)
{
    struct Case {
        const char *romver;
        int y0;
    };
    // The strings differ only in the fifth character. The second grid starts 32 lower, half the 64
    // lines between a 448-line and a 512-line screen.
    const Case cases[] = {{"0160JC20040614", 34}, {"0160EC20040614", 66}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.romver);
        Console con;
        keyConsole(con, "MISC/ShowFont", c.romver);
        scenario::RunResult r = con.run(
            "wait 300\npress SQUARE\nwait 300\nshot a.png\npress CROSS\nwait 300\nshot b.png\nwait 50\n",
            {"host:VELMORANT.ELF"});
        // The grid is 17 columns of 13 pixels plus 3, so 224 wide, and (640 - 224) / 2 = 208.
        const int x0 = 208;
        int shift = 0;
        for (const char *shot : {"a.png", "b.png"}) {
            SCOPED_TRACE(shot);
            textcheck::Image img = textcheck::loadPng(con.shot(shot));
            ASSERT_GT(img.width, 0) << r.out;
            int y0 = c.y0 + shift;
            // The heading row and column, and a character inside the grid.
            EXPECT_TRUE(textcheck::textAt(img, x0 + 4, y0 + 5, "\\"));
            EXPECT_TRUE(textcheck::textAt(img, x0 + 4 + 13, y0 + 5, "0"));
            EXPECT_TRUE(textcheck::textAt(img, x0 + 4 + 13 * 16, y0 + 5, "F"));
            EXPECT_TRUE(textcheck::textAt(img, x0 + 4, y0 + 5 + 22 * 16, "F"));
            // Column 0 and row 0 hold the headings, so low digit 1 is column 2 and high digit 4 is
            // row 5: x 238, y 149 in the first case's a.png.
            EXPECT_TRUE(textcheck::textAt(img, x0 + 4 + 13 * 2, y0 + 5 + 22 * 5, "A"));  // 0x41
            // Only b.png, taken after CROSS, is expected one line lower; x does not move.
            shift = 1;
        }
    }
}

TEST(DiscStatus, FollowsTheTrayWhileTheMenuRuns)
{
    Console con;
    keyConsole(con, "MISC/PS2Disc", "0160JC20040614");
    road::fs::path staging = con.path("staging");
    con.write("staging/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    // This image has to be built before SYSTEM.CNF joins the staging folder. The game image is
    // made from the same folder afterwards, so it carries the VIDEO_TS file too and must still be
    // reported as a PS2 disc.
    ASSERT_TRUE(road::makeIso(staging, con.path("video.iso"), "0xFE"));
    road::markEsr(con.path("video.iso"));
    con.write("staging/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.02;1\r\n");
    ASSERT_TRUE(road::makeIso(staging, con.path("game.iso"), "0x14"));
    std::string script = "wait 300\nshot none.png\n"
                         "disc " + con.path("video.iso") + "\nwait 300\nshot marked.png\n"
                         "wait 300\nshot later.png\n"
                         "disc " + con.path("game.iso") + "\nwait 300\nshot game.png\n"
                         "disc none\nwait 300\nshot empty.png\nwait 50\n";
    // The script presses no button, so the status can change only through its disc lines.
    scenario::RunResult r = con.run(script, {"host:VELMORANT.ELF"});
    struct Shot {
        const char *file;
        const char *status;
    };
    // The status is built in the pass that saw the change, so the mark's
    // name stays until the disc changes.
    const Shot shots[] = {
        {"none.png", "No Disc !"},
        {"marked.png", "Stop Disc == ESR DVD (off)"},
        {"later.png", "Stop Disc == ESR DVD (off)"},
        {"game.png", "Stop Disc == PS2 DVD"},
        {"empty.png", "No Disc !"},
    };
    for (const auto &s : shots) {
        textcheck::Image img = textcheck::loadPng(con.shot(s.file));
        ASSERT_GT(img.width, 0) << s.file << r.out;
        EXPECT_TRUE(textcheck::textAt(img, 16, 32, s.status)) << s.file;
    }
}

}  // namespace
