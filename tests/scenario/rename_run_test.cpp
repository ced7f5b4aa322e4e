// A whole run of the browser's Rename on a USB unit onto a name another file
// has in another case: "Rename Failed", and both files stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "press_script.h"
#include "text_check.h"

namespace {

TEST(RenameRun, OntoANameTakenInAnotherCaseFails)
{
    scenario::Console con;
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    con.write("mass0/A.BIN", "a");
    con.write("mass0/ab.bin", "taken");
    // Root list: mc0: mc1: hdd0: cdfs: mass:. On A.BIN the menu's fourth
    // entry is Rename; the keyboard starts with "A.BIN", caret before the
    // extension, and "B" is its second cell.
    const std::vector<std::string> steps = {
        "CIRCLE", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",  // mass:/
        "DOWN", "R1", "DOWN", "DOWN", "DOWN", "CIRCLE",      // A.BIN: Rename
        "RIGHT", "CIRCLE", "START", "CIRCLE",                // "AB.BIN", accepted
    };
    scenario::RunResult r = con.run(scenario::pressScript(steps, "wait 300\nshot rename.png\n"), {"host:/VELMORANT.ELF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    textcheck::Image img = textcheck::loadPng(con.shot("rename.png"));
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "Rename Failed"));
    EXPECT_EQ(con.read("mass0/A.BIN"), "a");
    EXPECT_EQ(con.read("mass0/ab.bin"), "taken");
    EXPECT_FALSE(con.exists("mass0/AB.BIN"));
}

}  // namespace
