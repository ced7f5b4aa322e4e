// The skin CNF actions: the browser picks the place, the dialog refuses,
// saves or loads, and reports on the message line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_fixture.h"

namespace {

struct SkinCnfDialogs : BrowserScreen {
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
