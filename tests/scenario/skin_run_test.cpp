// Whole runs with pictures: the skinned main menu, the browser over the
// background skin, and a JPEG chosen in the browser opening the viewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "jpeg_files.h"
#include "road_console.h"
#include "text_check.h"

using jpegfiles::Rgb;

namespace {

// A skin of four quarters in colours of its own.
std::string skin(Rgb tl, Rgb tr, Rgb bl, Rgb br, int w = 640, int h = 448)
{
    return jpegfiles::encode(w, h, [=](int x, int y) {
        bool right = x >= w / 2, bottom = y >= h / 2;
        return bottom ? (right ? br : bl) : (right ? tr : tl);
    });
}

// Every pixel of the square (x, y)-(x + 8, y + 8) within 12 of colour c.
::testing::AssertionResult regionIs(const textcheck::Image &img, int x, int y, Rgb c)
{
    for (int j = y; j < y + 8; j++)
        for (int i = x; i < x + 8; i++) {
            uint32_t p = img.rgb(i, j);
            int got[3] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)}, want[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; k++)
                if (std::abs(got[k] - want[k]) > 12)
                    return ::testing::AssertionFailure()
                           << "pixel " << i << "," << j << " is " << std::hex << p << ", not the skin's colour";
        }
    return ::testing::AssertionSuccess();
}

const Rgb kGuiTL{200, 40, 40}, kGuiTR{40, 200, 40}, kGuiBL{40, 40, 200}, kGuiBR{200, 200, 40};
const Rgb kBgTL{30, 90, 120}, kBgTR{120, 30, 90}, kBgBL{90, 120, 30}, kBgBR{60, 60, 60};

struct SkinRun : ::testing::Test {
    road::Console con;
    void SetUp() override
    {
        con.write("rom0/ROMVER", "0160JC20040614");
        con.write("host/SKINS/GUI.JPG", skin(kGuiTL, kGuiTR, kGuiBL, kGuiBR));
        con.write("host/SKINS/BG.JPG", skin(kBgTL, kBgTR, kBgBL, kBgBR, 800, 560));
    }
    textcheck::Image shot(const char *name) const { return textcheck::loadPng(con.shot(name)); }
};

TEST_F(SkinRun, SkinnedMenuThenTheBrowserOverTheBackgroundSkin)
{
    con.hostCnf({"GUI_SKIN_FILE = host:/SKINS/GUI.JPG", "SKIN_FILE = host:/SKINS/BG.JPG",
                 "LK_Cross_E1 = MISC/PS2PowerOff"});
    scenario::RunResult r = con.runFromHost("wait 1500\nshot menu.png\npress CIRCLE\nwait 800\nshot browser.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    textcheck::Image menu = shot("menu.png"), browser = shot("browser.png");
    ASSERT_EQ(menu.height, 448);
    ASSERT_EQ(browser.height, 448);
    // The menu: the GUI skin in each corner, the launch list over it.
    EXPECT_TRUE(regionIs(menu, 2, 2, kGuiTL));
    EXPECT_TRUE(regionIs(menu, 630, 2, kGuiTR));
    EXPECT_TRUE(regionIs(menu, 2, 436, kGuiBL));
    EXPECT_TRUE(regionIs(menu, 630, 436, kGuiBR));
    EXPECT_TRUE(textcheck::textAt(menu, 109, 100, "FileBrowser")) << "the launch list over the skin";
    // The browser: the GUI skin off, the background skin (800 x 560 scaled
    // to the screen) behind the list.
    EXPECT_TRUE(regionIs(browser, 2, 2, kBgTL));
    EXPECT_TRUE(regionIs(browser, 630, 2, kBgTR));
    EXPECT_TRUE(regionIs(browser, 2, 436, kBgBL));
    EXPECT_TRUE(regionIs(browser, 630, 436, kBgBR));
    EXPECT_TRUE(textcheck::textAt(browser, 31, 56, "mc0:/", {344}));
}

TEST_F(SkinRun, AJpegChosenInTheBrowserOpensTheViewer)
{
    con.hostCnf({"SKIN_FILE = host:/SKINS/BG.JPG", "JpgView_Trans = 1"});
    con.write("mass0/PICS/A.JPG", jpegfiles::encode(640, 480, [](int, int) { return Rgb{230, 120, 10}; }));
    // Root list: mc0: mc1: hdd0: cdfs: mass: MISC; in mass:/ PICS, in it "..", A.JPG.
    scenario::RunResult r = con.runFromHost(
        "wait 1500\npress CIRCLE\nwait 300\npress DOWN\nwait 150\npress DOWN\nwait 150\npress DOWN\nwait 150\n"
        "press DOWN\nwait 150\npress CIRCLE\nwait 300\npress DOWN\nwait 150\npress CIRCLE\nwait 300\n"
        "press DOWN\nwait 150\npress CIRCLE\nwait 1500\nshot view.png\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    textcheck::Image view = shot("view.png");
    ASSERT_EQ(view.height, 448);
    EXPECT_TRUE(textcheck::textAt(view, 16, 32, "Jpg Viewer  Picture: A.JPG  Size: 640*480 "));
    EXPECT_TRUE(regionIs(view, 316, 220, {230, 120, 10})) << "the picture in the frame";
    EXPECT_TRUE(regionIs(view, 2, 2, kBgTL)) << "the background skin around it";
}

}  // namespace
