// The screen settings screen (colours, TV mode, offsets, defaults) and the
// skin settings screen (paths kept only by their Apply rows).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "config_screen_fixture.h"
#include "jpeg_files.h"
#include "launcher/cnf.h"
#include "launcher/screen_settings.h"
#include "launcher/skin.h"

namespace {

// y of cursors 24 to 34, from menuStartY.
const int kRowY[] = {112, 136, 152, 176, 192, 208, 232, 256, 272, 296, 312};

// Drives the screen settings screen with scripted pad presses and checks both the stored settings
// and the drawn frame. Cursors 0 to 23 are the colour components, 24 to 34 the rows below them.
class ScreenSettings : public ConfigScreenTest {
protected:
    // Each run opens the screen afresh at cursor 0, so a key list is always counted from colour
    // 1's red. The settings are not reset between runs of one test, and several tests build on
    // that.
    size_t run(std::vector<u32> steps) { return runScreen(screenSettingsScreen, std::move(steps)); }
    // The cursor position the frame shows: 0 to 34, or negative.
    static int shownCursor()
    {
        // The rows below the table are tried first. Index 0 of kRowY is cursor 24, so ink beside
        // the row at 192, index 4, reads as cursor 28.
        std::vector<int> ys;
        for (int y : kRowY)
            ys.push_back(menuStartY + y);
        int row = inkedRow(menuStartX, ys);
        if (row >= 0)
            return 24 + row;
        // In the table, c is the colour and k the component (red, green, blue from the top). Ink
        // beside colour 4's blue gives 3 * 3 + 2 = 11.
        for (int c = 0; c < 8; c++) {
            int k = inkedRow(colourCentreX(c) - 32, {menuStartY + 32, menuStartY + 48, menuStartY + 64});
            if (k >= 0)
                return 3 * c + k;
        }
        // Matches no real cursor, so a frame without a visible cursor fails the comparison instead
        // of passing as position 0.
        return -1;
    }
    static std::vector<u32> times(u32 key, int n) { return std::vector<u32>(size_t(n), key); }
};

TEST_F(ScreenSettings, ColourCentresLie68ApartOnTheWideScreen)
{
    // The spacing of 68 holds for this width only, so another width has to stop the test here.
    ASSERT_EQ(screenWidth, 640);
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(colourCentreX(c), menuStartX + 68 * (c + 1));
}

TEST_F(ScreenSettings, CursorMovesAsTheKeysSay)
{
    // The expected values pin down the jumps. DOWN from any of colour 1's components ends at 24
    // after blue, RIGHT steps a whole colour (3 cursors), and below the table LEFT and RIGHT go
    // between the groups that start at 24, 25, 27, 30, 31 and 33.
    struct Case {
        const char *name;
        std::vector<u32> keys;
        int cursor;
    } cases[] = {
        {"start", {}, 0},
        {"UP wraps", {PAD_UP}, 34},
        {"DOWN wraps", {PAD_UP, PAD_DOWN}, 0},
        {"blue row DOWN to TV mode", {PAD_DOWN, PAD_DOWN, PAD_DOWN}, 24},
        {"TV mode UP to colour 1 blue", {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_UP}, 2},
        {"RIGHT along the colours", cat({times(PAD_RIGHT, 7)}), 21},
        {"RIGHT from colour 8", cat({times(PAD_RIGHT, 8)}), 24},
        {"LEFT on colour 1 stays", {PAD_DOWN, PAD_LEFT}, 1},
        {"LEFT from TV mode", {PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP,
                               PAD_UP, PAD_LEFT}, 21},
        {"TV mode RIGHT, RIGHT", {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_RIGHT, PAD_RIGHT}, 27},
        {"offset Y LEFT", {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_LEFT}, 24},
        {"skin rows RIGHT to the title", {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}, 30},
        {"title LEFT", {PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_LEFT}, 27},
        {"title RIGHT", {PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_RIGHT}, 31},
        {"frame LEFT", {PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_LEFT}, 30},
        {"defaults LEFT", {PAD_UP, PAD_LEFT}, 31},
        {"defaults RIGHT", {PAD_UP, PAD_RIGHT}, 33},
        {"pop-ups RIGHT", {PAD_UP, PAD_UP, PAD_UP, PAD_RIGHT}, 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The frame left by this run is what shownCursor reads next, so nothing may draw between
        // the two.
        run(c.keys);
        EXPECT_EQ(shownCursor(), c.cursor);
    }
}

TEST_F(ScreenSettings, ComponentsStopAtTheByteAndDropTheAlpha)
{
    // Red is the low byte and blue the third, so this is black with a stray top byte, and the next
    // one is full white.
    settings->GUI_Col[0] = 0xFF000000;   // alpha from a CNF
    settings->GUI_Col[3] = 0x00FFFFFF;
    // On colour 1's red, CROSS at 0 must not wrap to FF, then CIRCLE makes it 01. Three RIGHTs
    // reach colour 4's red, where CIRCLE at FF must not wrap to 00. Two DOWNs reach its blue,
    // which CROSS lowers to FE.
    run({PAD_CROSS, PAD_CIRCLE, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT, PAD_CIRCLE, PAD_DOWN, PAD_DOWN, PAD_CROSS});
    EXPECT_EQ(settings->GUI_Col[0], 0x000001u);
    EXPECT_EQ(settings->GUI_Col[3], 0xFEFFFFu);
    // The table shows the components; colour 4's blue now FE.
    EXPECT_TRUE(textcheck::textOnScreen(colourCentreX(3) - 8, menuStartY + 64, "FE"));
    EXPECT_TRUE(textcheck::textOnScreen(colourCentreX(0) - 8, menuStartY + 32, "01"));
}

TEST_F(ScreenSettings, TvModeCyclesThroughFiveAndReadsOddValuesAsAuto)
{
    const std::vector<u32> toTv = {PAD_DOWN, PAD_DOWN, PAD_DOWN};
    settings->TV_mode = 1;
    // Five steps from 1 pass 2, 3, 4 and 0 and come back to 1.
    run(cat({toTv, times(PAD_CIRCLE, 5)}));
    EXPECT_EQ(settings->TV_mode, 1);
    settings->TV_mode = 7;
    run(toTv);
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 16, menuStartY + 112, "TV mode: AUTO"));
    // The look before this left the 7 in place: the step gives (7 + 1) % 5 = 3, whereas a value
    // already turned into 0 would give 1.
    run(cat({toTv, {PAD_CIRCLE}}));
    EXPECT_EQ(settings->TV_mode, 3);
    // Carries on from the 3 just stored. Moving off the row and back must not change it, so one
    // step gives 4.
    run(cat({toTv, {PAD_UP, PAD_DOWN, PAD_CIRCLE}}));
    EXPECT_EQ(settings->TV_mode, 4);
    // From 4 the steps give 0, 1 and 2, and mode 2 is the one with 512 lines.
    run(cat({toTv, {PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE}}));
    EXPECT_EQ(settings->TV_mode, 2);
    EXPECT_EQ(screenHeight, 512);
    // The extremes a CNF can hold.
    for (int32_t odd : {INT32_MAX, INT32_MIN, -1}) {
        settings->TV_mode = odd;
        run(cat({toTv, {PAD_CIRCLE}}));
        // The expected value is worked out in 64 bits because INT32_MAX + 1 overflows an int:
        // 2147483648 % 5 = 3. A negative setting must step to 0 and not to a negative remainder.
        EXPECT_EQ(settings->TV_mode, odd == INT32_MAX ? int32_t((int64_t(INT32_MAX) + 1) % 5) : 0) << odd;
    }
}

TEST_F(ScreenSettings, OffsetsStopAtTheDisplayStart)
{
    // Taken before any run, so the last check can tell that moving the offset leaves the display
    // start itself alone.
    const int sx = gsGlobal->StartX, sy = gsGlobal->StartY;
    // With a start of 0 the range from -start to +start would shrink to one value and the limits
    // would prove nothing.
    ASSERT_GT(sx, 0);
    ASSERT_GT(sy, 0);
    settings->Screen_Offset_X = sx - 1;
    // Four DOWNs reach cursor 25, the X offset. The first CIRCLE gets to the limit and the other
    // two must do nothing.
    run({PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE});
    EXPECT_EQ(settings->Screen_Offset_X, sx);
    settings->Screen_Offset_X = -sx + 2;
    run({PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CROSS, PAD_CROSS, PAD_CROSS});
    EXPECT_EQ(settings->Screen_Offset_X, -sx);
    settings->Screen_Offset_Y = -sy;
    // Five DOWNs reach the Y offset at 26. CROSS at the lower limit is ignored, so the CIRCLE
    // after it counts from -sy and not from -sy - 1.
    run({PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CROSS, PAD_CIRCLE});
    EXPECT_EQ(settings->Screen_Offset_Y, -sy + 1);
    EXPECT_EQ(gsGlobal->StartY, sy);
}

TEST_F(ScreenSettings, DefaultScreenSettingsKeepTheTitle)
{
    Settings &s = *settings;
    // Every colour gets a value that is no default. Its red is 0x56, so a red step made on stale
    // table values would show up as 0x57.
    for (auto &c : s.GUI_Col)
        c = 0x123456;
    std::strcpy(s.SKIN_FILE, "mass:/A.JPG");
    std::strcpy(s.GUI_SKIN_FILE, "mass:/B.JPG");
    std::strcpy(s.Menu_Title, "Keep me");
    s.TV_mode = 2;
    s.Show_Menu = s.Menu_Frame = 0;
    s.Popup_Opaque = 1;
    s.SKIN_Brightness = 90;
    s.Screen_Offset_X = 3;
    // Defaults, then a red step on colour 1: the table was read again.
    run({PAD_UP, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE});
    // The first entry is the default 0 plus the one red step; the other seven are plain defaults.
    const uint64_t want[8] = {0x000001, 0xA0A0A0, 0x0C0CEC, 0xFFFFFF, 0x00FFFF, 0x00FF00, 0x404040, 0x808080};
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(s.GUI_Col[c], want[c]) << c;
    EXPECT_STREQ(s.SKIN_FILE, "");
    EXPECT_STREQ(s.GUI_SKIN_FILE, "");
    EXPECT_STREQ(s.Menu_Title, "Keep me");
    EXPECT_EQ(s.TV_mode, 0);
    EXPECT_EQ(s.Show_Menu, 1);
    EXPECT_EQ(s.Menu_Frame, 1);
    EXPECT_EQ(s.Popup_Opaque, 0);
    EXPECT_EQ(s.SKIN_Brightness, 50);
    EXPECT_EQ(s.Screen_Offset_X, 0);
    EXPECT_EQ(screenHeight, 448);
}

TEST_F(ScreenSettings, TogglesAndTheTitle)
{
    std::strcpy(settings->Menu_Title, "Old");
    // Neither 0 nor 1, to show that the toggle turns any set value into 0 and does not just
    // subtract from 1.
    settings->Menu_Frame = 9;
    // Title cleared; frame 9 to 0; pop-ups 0 to 1.
    run({PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_UP, PAD_CROSS, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE});
    EXPECT_STREQ(settings->Menu_Title, "");
    EXPECT_EQ(settings->Menu_Frame, 0);
    EXPECT_EQ(settings->Popup_Opaque, 1);
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 16, menuStartY + 232, "Menu Title: NULL"));
}

TEST_F(ScreenSettings, LoadedSkinCnfColoursAreTheOnesEdited)
{
    put("mass0/SKINS/S.CNF", "CNF_version = 3\r\nGUI_Col_1_ABGR = 00102030\r\n");
    std::strcpy(lastBrowsedFolder, "mass:/SKINS/");
    // Load Skin CNF (cursor 28): the browser lists "..", S.CNF. Then colour
    // 1's red rises from the loaded 0x30.
    run({PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_RIGHT, PAD_RIGHT, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_LEFT,
         PAD_UP, PAD_UP, PAD_UP, PAD_CIRCLE});
    // Only the low byte, red, goes up; blue 10 and green 20 stay as the file gave them.
    EXPECT_EQ(settings->GUI_Col[0], 0x102031u);
}

TEST_F(ScreenSettings, RandomSkinCnfValuesAreShownAndEditedWithoutHarm)
{
    // The fixed seed gives the same files on every run, so a failing round can be repeated.
    std::mt19937 rng(133);
    const char *keys[] = {"GUI_Col_1_ABGR", "GUI_Col_4_ABGR", "TV_mode", "Screen_Offset_X", "Screen_Offset_Y",
                          "SKIN_FILE", "GUI_SKIN_FILE", "Menu_Frame", "Popup_Opaque", "SKIN_Brightness"};
    for (int round = 0; round < 40; round++) {
        std::string text = "CNF_version = 3\r\n";
        // A file holds 0 to 9 settings, and the same key may come up more than once.
        for (int n = int(rng() % 10); n > 0; n--) {
            text += keys[rng() % (sizeof keys / sizeof *keys)];
            text += " = ";
            // A value has 0 to 39 characters, so empty ones occur too. The modulus 21 equals the
            // number of characters in the string below and has to change with it, or the
            // terminator gets picked.
            for (int k = int(rng() % 40); k > 0; k--)
                text += "0123456789ABCDEF-x/:\xff"[rng() % 21];
            text += "\r\n";
        }
        put("mass0/R.CNF", text);
        ASSERT_EQ(loadSkinCnf("mass:/R.CNF"), 0);
        // A look at the table and one edit of each kind of row.
        run({PAD_CIRCLE, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CROSS, PAD_DOWN, PAD_CIRCLE});
        // One edit must be enough to bring a wild loaded value back into range, whichever way the
        // key stepped it.
        EXPECT_LE(settings->GUI_Col[0], 0xFFFFFFu);
        EXPECT_GE(settings->TV_mode, 0);
        EXPECT_LE(settings->TV_mode, 4);
        EXPECT_LE(std::abs(settings->Screen_Offset_X), gsGlobal->StartX);
        EXPECT_LE(std::abs(settings->Screen_Offset_Y), gsGlobal->StartY);
    }
}

// Drives the skin settings screen in the same way. Its file A.JPG is plain text at first, so it
// can be chosen by name but gives no preview until a test writes a real picture over it.
class SkinSettings : public ConfigScreenTest {
protected:
    size_t run(std::vector<u32> steps) { return runScreen(skinSettingsScreen, std::move(steps)); }
    void SetUp() override
    {
        ConfigScreenTest::SetUp();
        put("mass0/SKINS/A.JPG", "picture");
        // The browser opens in this folder, where one DOWN goes from the top entry to A.JPG.
        std::strcpy(lastBrowsedFolder, "mass:/SKINS/");
    }
    static int shownRow()
    {
        std::vector<int> ys;
        for (int r = 1; r <= 7; r++)
            ys.push_back(menuStartY + 16 * r);
        // Turns the index into a row number from 1 to 7; a frame with no cursor gives 0 or less,
        // which no case expects.
        return inkedRow(menuStartX, ys) + 1;
    }
};

TEST_F(SkinSettings, RowsWrapAndJump)
{
    struct Case {
        std::vector<u32> keys;
        int row;
    } cases[] = {
        {{}, 1}, {{PAD_UP}, 7}, {{PAD_UP, PAD_DOWN}, 1}, {{PAD_LEFT}, 7},
        {{PAD_LEFT, PAD_RIGHT}, 1}, {{PAD_DOWN, PAD_DOWN, PAD_RIGHT}, 7}, {{PAD_DOWN, PAD_DOWN, PAD_LEFT}, 1},
    };
    for (const Case &c : cases) {
        run(c.keys);
        EXPECT_EQ(shownRow(), c.row);
    }
    EXPECT_EQ(run({PAD_UP, PAD_CIRCLE}), 1u);
}

TEST_F(SkinSettings, OnlyTheApplyRowsKeepANewPath)
{
    // Chosen, not applied: back as it was on leaving.
    run({PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE});
    EXPECT_STREQ(settings->SKIN_FILE, "");
    // Chosen and applied, with the brightness (no picture: it cannot move).
    settings->SKIN_Brightness = 40;
    // The first three presses choose the file, then two DOWNs reach the brightness on row 3, and
    // UP goes back to Apply on row 2.
    run({PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_UP, PAD_CIRCLE});
    EXPECT_STREQ(settings->SKIN_FILE, "mass:/SKINS/A.JPG");
    EXPECT_EQ(settings->SKIN_Brightness, 40);
    EXPECT_EQ(guiSkinActive, 0);
    // Cleared without Apply: kept.
    run({PAD_CROSS});
    EXPECT_STREQ(settings->SKIN_FILE, "mass:/SKINS/A.JPG");
    // The GUI skin: chosen and applied.
    run({PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE});
    // Row 4 chooses the GUI skin and row 5 applies it, separately from the background skin set
    // above.
    EXPECT_STREQ(settings->GUI_SKIN_FILE, "mass:/SKINS/A.JPG");
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 16, menuStartY + 64, "GUI Skin Path: mass:/SKINS/A.JPG"));
    EXPECT_TRUE(textcheck::textOnScreen(screenWidth / 4, screenHeight / 4 + 62, "GUI Skin Preview"));
    // Show Menu flips.
    run({PAD_UP, PAD_UP, PAD_CIRCLE});
    EXPECT_EQ(settings->Show_Menu, 0);
}

TEST_F(SkinSettings, PreviewShowsThePictureAndBrightnessKeepsItsBounds)
{
    std::string jpg = jpegfiles::encodeQuarters(640, 448);
    // An empty picture would make every preview check below fail for the wrong reason.
    ASSERT_FALSE(jpg.empty());
    put("mass0/SKINS/A.JPG", jpg);
    std::strcpy(settings->SKIN_FILE, "mass:/SKINS/A.JPG");
    settings->SKIN_Brightness = 99;
    // Brightness 99: up twice stops at 100; leaving drops it.
    run({PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE});
    EXPECT_EQ(previewSkinLoaded, 1);
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 16, menuStartY + 48, "Brightness: 100"));
    EXPECT_EQ(settings->SKIN_Brightness, 99);
    // The picture fills the preview area: its red quarter at the area's
    // top left, its white one at the bottom right.
    textcheck::Image img = textcheck::currentFrame();
    // At 640 by 448 the area runs from (160, 172) to (480, 396).
    const int x1 = screenWidth / 4, y1 = screenHeight / 4 + 60, x2 = 3 * screenWidth / 4, y2 = 3 * screenHeight / 4 + 60;
    // The low byte is red and the next green. The limits are wide because JPEG does not keep exact
    // colours.
    EXPECT_GT(img.rgb(x1 + 4, y1 + 30) & 0xFF, 0x80u);
    EXPECT_LT((img.rgb(x1 + 4, y1 + 30) >> 8) & 0xFF, 0x40u);
    EXPECT_GT((img.rgb(x2 - 4, y2 - 4) >> 16) & 0xFF, 0x80u);
    // 20 pixels left of the area must stay black, so the picture is not drawn past its edge.
    EXPECT_EQ(img.rgb(x1 - 20, y1 + 30), 0u);

    // Down from 1 stops at 0; Apply New Skin keeps it.
    settings->SKIN_Brightness = 1;
    // The second CROSS meets the limit at 0. UP then moves from the brightness to Apply, which
    // stores the value and loads the background.
    run({PAD_DOWN, PAD_DOWN, PAD_CROSS, PAD_CROSS, PAD_UP, PAD_CIRCLE});
    EXPECT_EQ(settings->SKIN_Brightness, 0);
    EXPECT_EQ(backgroundSkinLoaded, 1);

    // Without a picture the value moves neither way.
    settings->SKIN_FILE[0] = '\0';
    for (u32 press : {PAD_CIRCLE, PAD_CROSS}) {
        SCOPED_TRACE(press == PAD_CIRCLE ? "up" : "down");
        settings->SKIN_Brightness = 50;
        // Apply is pressed as well, so a change made only in the screen's own copy would reach the
        // setting and be caught.
        run({PAD_DOWN, PAD_DOWN, press, PAD_UP, PAD_CIRCLE});
        EXPECT_EQ(previewSkinLoaded, 0);
        EXPECT_EQ(settings->SKIN_Brightness, 50);
    }
}

}  // namespace
