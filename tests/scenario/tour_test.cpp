// The tour that scripts/run.sh plays where no display can show the window:
// a fresh starter console, its frames written out, a file copied.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "text_check.h"

namespace {

// Runs the tour script with the launcher binary and an output folder, then checks what it leaves
// behind: the copied file in the console folder, the text in its saved frames, and printed output
// naming the shots folder and each checked frame.
TEST(Tour, PlaysTheStarterConsoleAndSaysWhereItsFramesAre)
{
    scenario::Console con;
    const std::string out = con.path("tour");
    scenario::RunResult r = con.runCommand({std::string(VEL_SCRIPTS) + "/tour.sh", VELMORANT_BIN, out}, {}, 60);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(out + "/shots"), std::string::npos) << r.out;
    EXPECT_EQ(con.read("tour/console/mc0/README.TXT"), con.read("tour/console/mass0/README.TXT"));
    // Two missing files could also compare equal, so the copy must have content as well.
    EXPECT_FALSE(con.read("tour/console/mc0/README.TXT").empty());

    // The text at y 480 fits only a screen taller than 448 lines. README.TXT at y 88 is the third
    // list row, 56 + 2 * 16.
    struct Shot {
        const char *file;
        int x, y;
        const char *text;
        int space;
    } shots[] = {
        {"1-main-menu.png", 16, 480, "PUSH ANY BUTTON or D-PAD!", 0},
        {"2-browser.png", 16, 32, "Path: ", 0},
        {"3-usb-unit.png", 16, 32, "Path: mass:/", 0},
        {"6-copied.png", 16, 32, "Path: mc0:/", 0},
        {"6-copied.png", 31, 88, "README.TXT", 344},
    };
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.file);
        textcheck::Image img = textcheck::loadPng(out + "/shots/" + s.file);
        ASSERT_GT(img.width, 0);
        EXPECT_TRUE(textcheck::textAt(img, s.x, s.y, s.text, {s.space}));
        EXPECT_NE(r.out.find(s.file), std::string::npos) << r.out;
    }
}

}  // namespace
