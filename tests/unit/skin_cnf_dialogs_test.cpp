// The skin CNF actions: the browser picks the place, the dialog refuses,
// saves or loads, and reports on the message line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_fixture.h"
#include "ee/libkbd.h"
#include "input/input_sim.h"
#include "screen_fixture.h"

namespace {

struct SkinCnfDialogs : BrowserScreen {
    // Runs a dialog under an input script (pad presses and USB keys).
    void scripted(void (*dialog)(), const std::vector<std::string> &lines)
    {
        settings->USBKBD_USED = 1;
        ASSERT_EQ(sim::startBuiltinModule(sim::kUsbKbdService, 0, nullptr, "image"), 0);
        ASSERT_EQ(PS2KbdInit(), 1);
        std::string text = "wait 50\n";
        for (const std::string &l : lines)
            text += l + "\nwait 200\n";
        put("s.txt", text + "wait 600000\n");
        ASSERT_TRUE(startScriptFromZero(at("s.txt").string(), dir.string()));
        dialog();
        sim::stopScript();
    }
    void runDialog(void (*dialog)(), std::vector<u32> steps)
    {
        feeder = PadFeeder{std::move(steps)};
        sim::setEventPump([this] { feeder(); });
        dialog();
        sim::setEventPump(nullptr);
    }
};

// Root list: mc0: mc1: hdd0: cdfs: ...; DOWN 3 is the disc.
TEST_F(SkinCnfDialogs, SavingOnTheDiscIsRefused)
{
    runDialog(saveSkinCnfDialog, {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_START});
    EXPECT_STREQ(lastMessage, "Failed Saving File \"cdfs:/\".");
}

TEST_F(SkinCnfDialogs, SavesUnderTheNameTyped)
{
    mkdirs("mass0/SKINS");
    put("mass0/SKINS/OLD.CNF", "old");
    std::strcpy(lastBrowsedFolder, "mass:/SKINS/");
    settings->GUI_Col[0] = 0x00ABCDEF;
    // START on ".": the folder; the name starts empty.
    scripted(saveSkinCnfDialog, {"press START", "type MY.CNF", "key ENTER"});
    EXPECT_STREQ(lastMessage, "Saved \"mass:/SKINS/MY.CNF\".");
    EXPECT_NE(get("mass0/SKINS/MY.CNF").find("GUI_Col_1_ABGR = 00ABCDEF\r\n"), std::string::npos);

    // START on a file: its name is offered and taken as it is.
    scripted(saveSkinCnfDialog, {"press DOWN", "press DOWN", "press START", "key ENTER"});
    EXPECT_STREQ(lastMessage, "Saved \"mass:/SKINS/OLD.CNF\".");
    EXPECT_EQ(get("mass0/SKINS/OLD.CNF").rfind("GUI_Col_1_ABGR", 0), 0u);

    // A name cancelled on the keyboard saves nothing.
    scripted(saveSkinCnfDialog, {"press START", "type X.CNF", "key ESC"});
    EXPECT_STREQ(lastMessage, "Failed Saving File \"mass:/SKINS/\".");
    EXPECT_FALSE(std::filesystem::exists(at("mass0/SKINS/X.CNF")));
}

TEST_F(SkinCnfDialogs, LeavingTheBrowserSavesNothing)
{
    runDialog(saveSkinCnfDialog, {PAD_CROSS});
    EXPECT_STREQ(lastMessage, "Failed Saving File \"\".");
}

TEST_F(SkinCnfDialogs, LoadingAFullCnfTakesOnlyTheScreenKeys)
{
    put("mass0/SKINS/FULL.CNF",
        "CNF_version = 3\r\nGUI_Col_1_ABGR = 00112233\r\nMenu_Title = Not Taken\r\nTV_mode = 2\r\n"
        "LK_Circle_E1 = mass:/OTHER.ELF\r\nSKIN_FILE = mass:/SKINS/BG.JPG\r\n");
    std::strcpy(lastBrowsedFolder, "mass:/SKINS/");
    std::string circle = settings->launchKeyPath[1];
    runDialog(loadSkinCnfDialog, {PAD_DOWN, PAD_CIRCLE});
    EXPECT_STREQ(lastMessage, "Loaded Config \"mass:/SKINS/FULL.CNF\".");
    EXPECT_EQ(settings->GUI_Col[0] & 0xFFFFFFFF, 0x00112233u);
    EXPECT_EQ(settings->TV_mode, 2);
    EXPECT_STREQ(settings->SKIN_FILE, "mass:/SKINS/BG.JPG");
    EXPECT_STREQ(settings->Menu_Title, "");
    EXPECT_EQ(settings->launchKeyPath[1], circle);
}

TEST_F(SkinCnfDialogs, LoadWithNothingChosenFails)
{
    runDialog(loadSkinCnfDialog, {PAD_CROSS});
    EXPECT_STREQ(lastMessage, "Failed To Load \"\".");
}

}  // namespace
