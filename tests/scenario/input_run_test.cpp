// Whole runs: the start-up's language error dialog answered from the pad,
// and a pad pulled out while the dialog waits.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "text_check.h"

namespace {

struct DialogRun : ::testing::Test {
    scenario::Console con;
    void SetUp() override
    {
        // A language file that is not there: start-up shows the loader's
        // error and waits for OK or CANCEL.
        con.write("host/VELMORANT.CNF", "CNF_version = 3\r\nLANG_FILE = host:/MISSING.LNG\r\n");
    }
    void run(const std::string &script)
    {
        scenario::RunResult r = con.run(script, {"host:/VELMORANT.ELF"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    textcheck::Image shot(const char *name) { return textcheck::loadPng(con.shot(name)); }
};

// The box of five lines, 48 characters at the widest: from (120, 168) to
// (520, 280), buttons on y 260 with an inset of 72.
void expectErrorBox(const textcheck::Image &img)
{
    EXPECT_TRUE(textcheck::textAt(img, 128, 176, "LNG loading failed with error_id==-2 and test==0"));
    EXPECT_TRUE(textcheck::textAt(img, 128, 192, "The latest string index (possibly invalid) was 0"));
    EXPECT_TRUE(textcheck::textAt(img, 128, 208, "This was a failure to open the file:"));
    EXPECT_TRUE(textcheck::textAt(img, 128, 240, "Use either OK or CANCEL to continue (no diff)"));
    EXPECT_TRUE(textcheck::textAt(img, 206, 260, "OK"));
    EXPECT_TRUE(textcheck::textAt(img, 392, 260, "CANCEL"));
}

TEST_F(DialogRun, LanguageErrorAnsweredWithThePad)
{
    run("wait 600\nshot dialog.png\npress RIGHT\nwait 100\npress LEFT\nwait 100\npress CIRCLE\n"
        "wait 1000\nshot menu.png\n");
    auto dialog = shot("dialog.png");
    ASSERT_GT(dialog.width, 0);
    expectErrorBox(dialog);
    auto menu = shot("menu.png");
    ASSERT_GT(menu.width, 0);
    EXPECT_FALSE(textcheck::textAt(menu, 128, 176, "LNG loading failed"));
    EXPECT_TRUE(textcheck::textAt(menu, 16, 416, "PUSH ANY BUTTON or D-PAD!"));
}

TEST_F(DialogRun, LanguageErrorAnsweredWithTheUsbKeyboard)
{
    // The keyboard is on by default: start-up loads its driver and starts it
    // before the language. Right arrow chooses CANCEL, 'a' (LEFT) OK again.
    run("wait 600\nkey RIGHT\nwait 200\ntype a\nwait 200\nshot dialog.png\nkey ENTER\nwait 1000\n"
        "shot menu.png\n");
    expectErrorBox(shot("dialog.png"));
    auto menu = shot("menu.png");
    ASSERT_GT(menu.width, 0);
    EXPECT_FALSE(textcheck::textAt(menu, 128, 176, "LNG loading failed"));
    EXPECT_TRUE(textcheck::textAt(menu, 16, 416, "PUSH ANY BUTTON or D-PAD!"));
}

TEST_F(DialogRun, KeyboardSwitchedOffIsNotRead)
{
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\nLANG_FILE = host:/MISSING.LNG\r\nUSBKBD_USED = 0\r\n");
    run("wait 600\nkey ENTER\nwait 200\ntype k\nwait 1000\nshot waiting.png\n");
    expectErrorBox(shot("waiting.png"));
}

// A keyboard map file loaded at start-up: the key 'k' (CIRCLE, the file
// browser) types 'i' (TRIANGLE, the About screen) under it. A file one byte
// short is ignored.
TEST_F(DialogRun, KeyboardMapFileAppliesOnlyWhenWhole)
{
    for (size_t size : {size_t(1536), size_t(1535)}) {
        SCOPED_TRACE(size);
        std::string map(1536, '\0');
        map[0x0E] = 'i';  // usage id of the key marked K
        map.resize(size);
        con.write("host/KBD.MAP", map);
        con.write("host/VELMORANT.CNF", "CNF_version = 3\r\nKBDMAP_FILE = host:/KBD.MAP\r\n");
        run("wait 1000\ntype k\nwait 1000\nshot after.png\n");
        auto img = shot("after.png");
        ASSERT_GT(img.width, 0);
        EXPECT_FALSE(textcheck::textAt(img, 16, 416, "PUSH ANY BUTTON or D-PAD!")) << "the menu was left";
        EXPECT_EQ(bool(textcheck::textAt(img, 16, 32, "Path:")), size != 1536) << "the file browser";
    }
}

TEST_F(DialogRun, PadPulledOutLeavesTheDialogWaiting)
{
    run("wait 600\nport 1\npad none\nwait 3000\nshot waiting.png\npress CIRCLE\nwait 300\n"
        "shot still.png\npad dualshock\nwait 300\npress CIRCLE\nwait 1000\nshot menu.png\n");
    // Unplugged, the press goes nowhere: the dialog still waits.
    expectErrorBox(shot("waiting.png"));
    expectErrorBox(shot("still.png"));
    auto menu = shot("menu.png");
    ASSERT_GT(menu.width, 0);
    EXPECT_TRUE(textcheck::textAt(menu, 16, 416, "PUSH ANY BUTTON or D-PAD!"));
}

}  // namespace
