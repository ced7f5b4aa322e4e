// Whole runs of the file manager's R1 menu: a card save exported to a .psu
// archive on a USB unit and imported onto the other card, then a folder tree
// cut from the unit and pasted onto that card.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "press_script.h"

namespace {

std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 31 + (size_t)seed * 7) & 0xFF);
    return s;
}

TEST(FileOpsRun, ExportImportAndCutPasteThroughTheMenu)
{
    scenario::Console con;
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    const std::string a = pattern(100, 1), b = pattern(2048, 2), c = pattern(300 * 1024, 3);
    con.write("mc0/SAVE/A.DAT", a);
    con.write("mc0/SAVE/B.DAT", b);
    con.mkdir("mc1");
    con.write("mass0/TREE/X/Y/C.BIN", c);
    con.write("mass0/TREE/T.BIN", "t");

    // Root list: mc0: mc1: hdd0: cdfs: mass: MISC.
    const std::vector<std::string> steps = {
        "CIRCLE",                                    // the browser
        "CIRCLE", "DOWN", "R1", "CIRCLE",            // mc0:/SAVE: Copy
        "TRIANGLE", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",  // mass:/
        "R1", "DOWN", "DOWN", "CIRCLE",              // psuPaste: export
        "wait 1000",
        "DOWN", "DOWN", "R1", "CIRCLE",              // SAVE.psu: Copy
        "TRIANGLE", "UP", "UP", "UP", "CIRCLE",      // mc1:/
        "R1", "DOWN", "DOWN", "CIRCLE",              // psuPaste: import
        "wait 1000",
        "TRIANGLE", "DOWN", "DOWN", "DOWN", "CIRCLE",  // mass:/
        "DOWN", "R1", "DOWN", "CIRCLE",              // TREE: Cut
        "TRIANGLE", "UP", "UP", "UP", "CIRCLE",      // mc1:/
        "R1", "CIRCLE",                              // Paste
        "wait 2000",
        "SELECT",
    };
    scenario::RunResult r = con.run(scenario::pressScript(steps), {"host:/VELMORANT.ELF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    // 3 headers, then each file's header and data filled to 1024 bytes.
    EXPECT_EQ(con.read("mass0/SAVE.psu").size(), 512u * 3 + 512 + 1024 + 512 + 2048);
    EXPECT_TRUE(con.read("mc1/SAVE/A.DAT") == a);
    EXPECT_TRUE(con.read("mc1/SAVE/B.DAT") == b);
    EXPECT_TRUE(con.read("mc1/TREE/X/Y/C.BIN") == c);
    EXPECT_EQ(con.read("mc1/TREE/T.BIN"), "t");
    EXPECT_FALSE(con.exists("mass0/TREE"));
    EXPECT_TRUE(con.read("mc0/SAVE/B.DAT") == b);
}

// A file cut in mass:/A/ and pasted back through a
// PathPad slot that names the same folder as "mass0:/a/", with OK pressed at
// any question. The file stays, the paste says it failed, and the console's
// output names the folder.
TEST(FileOpsRun, CutPastedBackThroughAnotherSpellingOfItsFolderKeepsIt)
{
    scenario::Console con;
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\nPathPad[00] = mass0:/a/\r\n");
    const std::string f = pattern(70000, 4);
    con.write("mass0/A/F.BIN", f);
    con.write("mass0/A/D/G.BIN", "g");

    // Root list: mc0: mc1: hdd0: cdfs: mass: MISC. In mass:/A/: "..", D, F.BIN.
    const std::vector<std::string> steps = {
        "CIRCLE",                                     // the browser
        "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",     // mass:/
        "DOWN", "CIRCLE",                             // A/
        "DOWN", "DOWN", "R1", "DOWN", "CIRCLE",       // F.BIN: Cut
        "R2", "CIRCLE",                               // PathPad slot 00
        "R1", "CIRCLE",                               // Paste
        "CIRCLE",                                     // OK to any question
        "wait 1000",
        "SELECT",
    };
    scenario::RunResult r = con.run(scenario::pressScript(steps), {"host:/VELMORANT.ELF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(con.read("mass0/A/F.BIN") == f);
    EXPECT_EQ(con.read("mass0/A/D/G.BIN"), "g");
    EXPECT_NE(r.out.find("Paste failed: mass0:/a/: the target is the clipboard's own folder"), std::string::npos)
        << r.out;
}

// An archive whose folder header claims 0x80000000 entries, cut and
// psuPasted onto a card: no save is made and the archive stays.
TEST(FileOpsRun, CutOfAnArchiveThatLiesAboutItsCountKeepsTheArchive)
{
    scenario::Console con;
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    auto header = [](uint16_t attr, uint32_t size, const std::string &name) {
        std::string h(512, '\0');
        h[0] = (char)(attr & 0xFF);
        h[1] = (char)(attr >> 8);
        for (int i = 0; i < 4; i++)
            h[4 + i] = (char)(size >> (8 * i));
        h.replace(64, name.size(), name);
        return h;
    };
    const std::string psu = header(0x8427, 0x80000000u, "NEW") + header(0x8427, 0, ".") + header(0x8427, 0, "..");
    con.write("mass0/X.psu", psu);
    con.mkdir("mc0");

    const std::vector<std::string> steps = {
        "CIRCLE",                                     // the browser
        "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",     // mass:/
        "DOWN", "R1", "DOWN", "CIRCLE",               // X.psu: Cut
        "TRIANGLE", "UP", "UP", "UP", "UP", "CIRCLE", // mc0:/
        "R1", "DOWN", "DOWN", "CIRCLE",               // psuPaste: import
        "wait 1000",
        "SELECT",
    };
    scenario::RunResult r = con.run(scenario::pressScript(steps), {"host:/VELMORANT.ELF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(con.read("mass0/X.psu") == psu);
    EXPECT_FALSE(con.exists("mc0/NEW"));
    EXPECT_NE(r.out.find("Paste: import failed: mass:/X.psu"), std::string::npos) << r.out;
}

}  // namespace
