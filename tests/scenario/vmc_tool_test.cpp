// A blank virtual card from the card tool, mounted in the browser and
// written to: the image the tool makes is one the system takes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "text_check.h"

namespace {

TEST(VmcTool, ABlankCardMountsAndTakesAFile)
{
    scenario::Console con;
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    con.write("mass0/README.TXT", "a file for the card\r\n");
    for (bool ecc : {false, true}) {
        SCOPED_TRACE(ecc ? "with spare areas" : "pages only");
        std::vector<std::string> argv = {VELMORANT_VMC_BIN, con.dir(), "mass0/CARD.BIN", "--force"};
        if (ecc) argv.push_back("--ecc");
        scenario::RunResult made = con.runCommand(argv, {}, 30);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(con.read("mass0/CARD.BIN").size(), ecc ? 8650752u : 8388608u);

        // mass:/ lists "..", CARD.BIN, README.TXT; a mount opens the card.
        const std::vector<std::string> steps = {
            "CIRCLE", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",  // the browser, mass:/
            "DOWN", "DOWN", "R1", "CIRCLE", "wait 500",          // README.TXT: Copy
            "UP", "R1", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",  // CARD.BIN: Mount vmc0:
            "wait 1000", "R1", "CIRCLE", "wait 1000", "shot card.png",  // Paste
        };
        std::ostringstream script;
        script << "wait 1500\n";
        for (const std::string &s : steps)
            script << (s.rfind("wait ", 0) == 0 || s.rfind("shot ", 0) == 0 ? s : "press " + s + "\nwait 150") << "\n";
        scenario::RunResult r = con.run(script.str(), {"host:/VELMORANT.ELF"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        textcheck::Image img = textcheck::loadPng(con.shot("card.png"));
        ASSERT_GT(img.width, 0);
        EXPECT_TRUE(textcheck::textAt(img, 16, 32, "Path: vmc0:/"));
        EXPECT_TRUE(textcheck::textAt(img, 31, 72, "README.TXT", {344}));
    }
    // A file that is there is kept without --force.
    scenario::RunResult again = con.runCommand({VELMORANT_VMC_BIN, con.dir(), "mass0/README.TXT"}, {}, 30);
    EXPECT_NE(again.exitCode, 0);
    EXPECT_EQ(con.read("mass0/README.TXT"), "a file for the card\r\n");
}

}  // namespace
