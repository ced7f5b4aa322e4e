// A run whose CNF names a language file: the main menu shows the file's
// texts and the launch keys that named MISC commands under their new names.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "text_check.h"

namespace {

struct LanguageRun : ::testing::Test {
    scenario::Console con;
    void put(const std::string &rel, const std::string &data) { con.write("host/" + rel, data); }
    textcheck::Image run(const char *script = "wait 1500\nshot menu.png\n")
    {
        scenario::RunResult r = con.run(script, {"host:/VELMORANT.ELF"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return textcheck::loadPng(con.shotsDir() + "/menu.png");
    }
};

TEST_F(LanguageRun, MenuSpeaksTheLoadedLanguage)
{
    put("VELMORANT.CNF", "CNF_version = 3\r\n"
                         "LANG_FILE = host:/DE.LNG\r\n"
                         "LK_Square_E1 = MISC/TextEditor\r\n");
    put("DE.LNG", "// German, in part\r\n"
                  "lang(6, push, \"DRUECKE EINE TASTE\")\r\n"
                  "lang(14, misc, \"WERKZEUG\")\r\n"
                  "lang(16, browser, \"Dateien\")\r\n"
                  "lang(21, editor, \"Editor\")\r\n");
    textcheck::Image shot = run();
    ASSERT_GT(shot.width, 0);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 416, "DRUECKE EINE TASTE!"));
    // Circle, Square and Triangle rows, the path's last part shown.
    EXPECT_TRUE(textcheck::textAt(shot, 99, 56, "Dateien"));
    EXPECT_TRUE(textcheck::textAt(shot, 99, 72, "Editor"));
    EXPECT_TRUE(textcheck::textAt(shot, 99, 88, "About Vel"));
}

TEST_F(LanguageRun, BrokenLanguageFileKeepsEnglish)
{
    put("VELMORANT.CNF", "CNF_version = 3\r\nLANG_FILE = host:/BAD.LNG\r\n");
    put("BAD.LNG", "lang(6, push, \"SHOULD NOT SHOW\")\r\nlang(329, x, \"out of range\")\r\n");
    // The error dialog waits for an answer; CROSS gives it and starts
    // nothing in the menu.
    textcheck::Image shot = run("wait 500\npress CROSS\nwait 1000\nshot menu.png\n");
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(shot.width, 0);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 416, "PUSH ANY BUTTON or D-PAD!"));
    EXPECT_TRUE(textcheck::textAt(shot, 99, 56, "FileBrowser"));
}

}  // namespace
