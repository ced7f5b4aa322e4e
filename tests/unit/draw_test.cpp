// The drawing layer: modes and geometry, chrome, rectangles, message line,
// skins, tint, flip flags and the icon texture.
#include <cstring>
#include <string>

#include "resources/icons.h"
#include "screen_fixture.h"
#include "text_check.h"

using textcheck::textOnScreen;
using textcheck::TextOptions;

namespace {

struct DrawTest : ScreenTest {};

// A nonzero TV_mode wins over romTvMode, as the rows {1, 2} and {2, 1} show. With 0 the ROM value
// decides, and currentTvMode ends as the resolved 1 or 2. The value 7 gets the NTSC geometry but
// stays in currentTvMode as it is.
TEST_F(DrawTest, TvModeChoosesVideoModeAndGeometry)
{
    struct Case {
        int tvMode, romTv;
        s16 gsMode;
        int height, endY, interlace, field, current;
    } cases[] = {
        {0, 1, GS_MODE_NTSC, 448, 408, GS_INTERLACED, GS_FIELD, 1},
        {0, 2, GS_MODE_PAL, 512, 472, GS_INTERLACED, GS_FIELD, 2},
        {1, 2, GS_MODE_NTSC, 448, 408, GS_INTERLACED, GS_FIELD, 1},
        {2, 1, GS_MODE_PAL, 512, 472, GS_INTERLACED, GS_FIELD, 2},
        {3, 1, GS_MODE_VGA_640_60, 448, 408, GS_NONINTERLACED, GS_FRAME, 3},
        {4, 1, GS_MODE_DTV_480P, 448, 408, GS_NONINTERLACED, GS_FRAME, 4},
        {7, 1, GS_MODE_NTSC, 448, 408, GS_INTERLACED, GS_FIELD, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("TV_mode " + std::to_string(c.tvMode) + " rom " + std::to_string(c.romTv));
        // Without these resets a field that initScreen failed to set could pass on the value left
        // by the row before.
        resetDraw();
        sim::gs::reset();
        romTvMode = c.romTv;
        settings->TV_mode = c.tvMode;
        initScreen();
        EXPECT_EQ(gsGlobal->Mode, c.gsMode);
        EXPECT_EQ(currentTvMode, c.current);
        EXPECT_EQ(screenWidth, 640);
        EXPECT_EQ(screenHeight, c.height);
        // The layout hangs on the bottom edge: menuEndY is the height less 40. For 448 lines that
        // gives 408, then 411 for frameBottomY and 416 for legendY; for 512 lines it gives 472,
        // 475 and 480.
        EXPECT_EQ(menuEndY, c.endY);
        EXPECT_EQ(frameBottomY, c.endY + 3);
        EXPECT_EQ(legendY, c.endY + 8);
        EXPECT_EQ(gsGlobal->Width, 640);
        EXPECT_EQ(gsGlobal->Height, c.height);
        EXPECT_EQ(gsGlobal->Interlace, c.interlace);
        EXPECT_EQ(gsGlobal->Field, c.field);
        EXPECT_EQ(gsGlobal->DoubleBuffering, GS_SETTING_OFF);
        EXPECT_EQ(gsGlobal->ZBuffering, GS_SETTING_OFF);
        EXPECT_EQ(gsGlobal->PrimAAEnable, GS_SETTING_ON);
        EXPECT_EQ(gsGlobal->ActiveQueue, GS_ONESHOT);
        EXPECT_EQ(sim::gs::frame().height, c.height);
    }
}

TEST_F(DrawTest, UpdateScreenModeReinitialisesOnlyWhenTheModeChanges)
{
    // gsKit_init_screen puts the allocation pointer back behind the frame.
    const u32 marker = 0x333000;
    // The marker is the probe for a new initialisation: if it survives updateScreenMode, none took
    // place.
    gsGlobal->CurrentPointer = marker;
    settings->TV_mode = 1;
    updateScreenMode();
    EXPECT_EQ(gsGlobal->CurrentPointer, marker) << "AUTO on NTSC and NTSC are the same mode";

    settings->TV_mode = 3;
    updateScreenMode();
    EXPECT_NE(gsGlobal->CurrentPointer, marker);
    EXPECT_EQ(gsGlobal->Mode, GS_MODE_VGA_640_60);
    EXPECT_EQ(screenHeight, 448);
    EXPECT_EQ(currentTvMode, 3);

    // The mode change above overwrote the marker, so it is planted again before the offset alone
    // is changed.
    gsGlobal->CurrentPointer = marker;
    settings->Screen_Offset_X = 3;
    updateScreenMode();
    EXPECT_EQ(gsGlobal->CurrentPointer, marker);
    EXPECT_EQ(gsGlobal->OffsetX, 3) << "offsets are applied again";

    settings->TV_mode = 2;
    updateScreenMode();
    EXPECT_EQ(screenHeight, 512);
    EXPECT_EQ(legendY, 480);
    EXPECT_EQ(sim::gs::frame().height, 512);
}

TEST_F(DrawTest, OffsetsAreClampedToTheDisplayStartAndStoredBack)
{
    const int sx = gsGlobal->StartX, sy = gsGlobal->StartY;
    ASSERT_GT(sx, 0);
    ASSERT_GT(sy, 0);
    // The rows are zero, the exact limits, one step past them and far outside. On X the limits are
    // -sx and sx, so sx + 1 comes back as sx and -1000 as -sx.
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {{0, 0, 0, 0}, {sx, -sy, sx, -sy}, {sx + 1, -sy - 1, sx, -sy}, {-1000, 1000, -sx, sy}};
    for (const Case &c : cases) {
        settings->Screen_Offset_X = c.x;
        settings->Screen_Offset_Y = c.y;
        updateScreenMode();
        EXPECT_EQ(settings->Screen_Offset_X, c.wantX);
        EXPECT_EQ(settings->Screen_Offset_Y, c.wantY);
        EXPECT_EQ(gsGlobal->OffsetX, c.wantX);
        EXPECT_EQ(gsGlobal->OffsetY, c.wantY);
    }
}

TEST_F(DrawTest, SkinBrightnessGivesTheTint)
{
    struct Case {
        int brightness;
        uint32_t grey;
    } cases[] = {{0, 32}, {50, 128}, {100, 224}, {25, 80}, {75, 176}, {-50, 16}, {200, 240}};
    for (const Case &c : cases) {
        setSkinBrightness(c.brightness);
        EXPECT_EQ(skinTint, 0x80000000u | c.grey | c.grey << 8 | c.grey << 16) << c.brightness;
    }
}

TEST_F(DrawTest, FrameRectLinesAreTwoPixelsInsideTheRectangle)
{
    // The flag is cleared first to show that drawFrameRect sets it; a plain drawOpaqueRect does
    // not, as the flip test below checks.
    drawnThisFrame = 0;
    drawFrameRect(100, 100, 120, 110, 0x00123456);
    EXPECT_EQ(drawnThisFrame, 1);
    show();
    // The scan starts two pixels outside the rectangle, so lines drawn outwards are caught too.
    // The right and bottom bounds are exclusive: x 119 belongs to the right line and 120 is
    // already outside.
    for (int y = 98; y < 113; y++)
        for (int x = 98; x < 123; x++) {
            bool inside = x >= 100 && x < 120 && y >= 100 && y < 110;
            bool border = x < 102 || x >= 118 || y < 102 || y >= 108;
            EXPECT_EQ(sim::gs::pixel(x, y) == 0x123456u, inside && border) << x << "," << y;
        }
}

TEST_F(DrawTest, ScreenFrameDrawsTitleVersionMessageFrameAndLegend)
{
    std::strcpy(settings->Menu_Title, "My Title");
    clearScreen(settings->GUI_Col[COL_BACKGR]);
    // The literals are split after \xff because a hex escape takes in all the hex digits that
    // follow it, so \xff0 would be read as one number.
    int end = drawScreenFrame("Hello", "\xff" "0:OK \xff" "1:Back");
    show();
    EXPECT_TRUE(textOnScreen(16, titleY, "My Title", TextOptions{0, false, colourOf(COL_NORMAL)}));
    const std::string version = " \xff" "4 Velmorant v1.0 \xff" "4";
    // The version is right-aligned with a 16 pixel margin and 8 pixels for each byte: its 21 bytes
    // take 168 pixels, so it starts at 640 - 168 - 16 = 456.
    EXPECT_TRUE(textOnScreen(640 - 8 * int(version.size()) - 16, titleY, version,
                             TextOptions{0, false, colourOf(COL_FRAMES)}));
    EXPECT_TRUE(textOnScreen(16, messageY, "Hello", TextOptions{0, false, colourOf(COL_SELECT)}));
    EXPECT_TRUE(textOnScreen(16, legendY, "\xff" "0:OK \xff" "1:Back",
                             TextOptions{0, false, colourOf(COL_SELECT)}));
    // The return value is the x position behind the legend. It starts at 16, a \xff code takes 16
    // pixels and a plain character 8: 16 + 16 + 32 + 16 + 40 = 120.
    EXPECT_EQ(end, 16 + 16 + 4 * 8 + 16 + 5 * 8);
    EXPECT_STREQ(lastMessage, "Hello");
    EXPECT_EQ(sim::gs::pixel(16, frameTopY), colourOf(COL_FRAMES));
    EXPECT_EQ(sim::gs::pixel(623, frameBottomY - 1), colourOf(COL_FRAMES));
    EXPECT_EQ(sim::gs::pixel(300, frameTopY + 2), colourOf(COL_BACKGR));

    settings->Menu_Frame = 0;
    clearScreen(settings->GUI_Col[COL_BACKGR]);
    drawScreenFrame("", "");
    show();
    EXPECT_EQ(sim::gs::pixel(16, frameTopY), colourOf(COL_BACKGR));
}

TEST_F(DrawTest, MessageLineShowsAllButRepaintsOnlyEightyCharacters)
{
    // From x 16, a hundred characters end at 616 with pitch 6 but would end at 716, off the
    // screen, with pitch 7. The 80 characters kept in lastMessage end at 576 with pitch 7, so the
    // redraw can use the wider one.
    std::string text;
    for (int i = 0; i < 100; i++)
        text += char('A' + i % 26);
    clearScreen(settings->GUI_Col[COL_BACKGR]);
    showMessage(text.c_str());
    const TextOptions select{0, false, colourOf(COL_SELECT)};
    EXPECT_TRUE(textOnScreen(16, messageY, text, select)) << "shown whole, pitch 6";
    EXPECT_EQ(std::string(lastMessage), text.substr(0, 80));

    drawOpaqueRect(0x00FFFFFF, 0, 0, 640, 448);  // a pop-up covered it
    redrawMessage();
    EXPECT_TRUE(textOnScreen(16, messageY, text.substr(0, 80), select)) << "pitch 7";
    // Column 5 lies left of the text, which starts at 16, so it shows the band and not a glyph.
    EXPECT_EQ(sim::gs::pixel(5, messageY + 5), colourOf(COL_BACKGR)) << "the band repainted";
    EXPECT_EQ(sim::gs::pixel(5, messageY - 2), 0xFFFFFFu) << "the band starts at messageY - 1";
    EXPECT_EQ(sim::gs::pixel(5, frameTopY), 0xFFFFFFu) << "and ends before frameTopY";
}

// A background skin of 640 x 448 whose texel (x, y) is (x & 0xFF, y & 0xFF, 0x60).
struct SkinTest : DrawTest {
    // backgroundSkin.Mem points into this vector, so it must not be resized once SetUp has taken
    // the pointer.
    std::vector<uint8_t> pixels;
    void SetUp() override
    {
        DrawTest::SetUp();
        pixels.resize(640 * 448 * 3);
        for (int y = 0; y < 448; y++)
            for (int x = 0; x < 640; x++) {
                uint8_t *p = &pixels[size_t(3 * (y * 640 + x))];
                // The cast keeps the low byte, so the red ramp starts again at column 256: x 300
                // gives 44.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 0x60;
            }
        backgroundSkin.Width = 640;
        backgroundSkin.Height = 448;
        backgroundSkin.PSM = GS_PSM_CT24;
        // Nearest filtering takes each pixel from one texel; linear filtering could blend
        // neighbours and upset the exact comparisons.
        backgroundSkin.Filter = GS_FILTER_NEAREST;
        backgroundSkin.Mem = pixels.data();
        backgroundSkin.Vram = VRAM_BACKGROUND_SKIN;
        gsKit_texture_upload(gsGlobal, &backgroundSkin);
        backgroundSkinLoaded = 1;
    }
    // The expected pixel is texel * grey / 128, rounded down, so grey 128 leaves the texel
    // unchanged. At (105, 107) with grey 32 the channels become 26, 26 and 24.
    static uint32_t skinAt(int x, int y, int grey = 128)
    {
        auto ch = [&](int v) { return uint32_t((v * grey) >> 7); };
        return ch(x & 0xFF) | ch(y & 0xFF) << 8 | ch(0x60) << 16;
    }
};

TEST_F(SkinTest, ClearScreenAndBackgroundRectsShowTheSkinInPlace)
{
    // The white passed here must not show: with a skin loaded the picture takes the place of the
    // colour.
    clearScreen(0x00FFFFFF);
    show();
    for (auto [x, y] : {std::pair{0, 0}, {639, 447}, {300, 200}})
        EXPECT_EQ(sim::gs::pixel(x, y), skinAt(x, y)) << x << "," << y;

    // Brightness 0 gives grey 32, a quarter of neutral. Column 110 is outside the exclusive right
    // edge and keeps the untinted picture from clearScreen.
    settings->SKIN_Brightness = 0;
    drawBackgroundRect(0x00FFFFFF, 100, 100, 110, 110);
    show();
    EXPECT_EQ(sim::gs::pixel(105, 107), skinAt(105, 107, 32)) << "tinted, lined up with the skin";
    EXPECT_EQ(sim::gs::pixel(110, 107), skinAt(110, 107));
    EXPECT_EQ(skinTint, 0x80808080u) << "back to neutral";
}

TEST_F(SkinTest, OpaquePopupsUseTheColourWhileTheMessageBandKeepsTheSkin)
{
    settings->Popup_Opaque = 1;
    // Both drawPopupRect calls pass the same colour, so Popup_Opaque alone decides between colour
    // and skin.
    drawPopupRect(0x00ABCDEF, 200, 200, 300, 300);
    showMessage("Hi");
    EXPECT_EQ(sim::gs::pixel(250, 250), 0xABCDEFu);
    EXPECT_EQ(sim::gs::pixel(600, 40), skinAt(600, 40));

    settings->Popup_Opaque = 0;
    drawPopupRect(0x00ABCDEF, 200, 200, 300, 300);
    drawOpaqueRect(0x00FEDCBA, 0, 0, 10, 10);
    show();
    EXPECT_EQ(sim::gs::pixel(250, 250), skinAt(250, 250));
    EXPECT_EQ(sim::gs::pixel(5, 5), 0xFEDCBAu) << "opaque rectangles ignore the skin";
}

TEST_F(DrawTest, FlipMovesTheDrawnFlagAndSendsTheQueue)
{
    drawGlyph('A', 10, 10, 0x00FFFFFF);
    EXPECT_EQ(drawnThisFrame, 1);
    flipScreen();
    EXPECT_EQ(drawnLastFrame, 1);
    EXPECT_EQ(drawnThisFrame, 0);
    EXPECT_EQ(sim::gs::queuedPrimitives(), 0u);
    // The second flip acts on what the first one recorded: the glyph left drawnLastFrame at 1, so
    // it waits. It then stores 0 for the frame that held just a rectangle.
    uint64_t first = lastFlipTime;
    drawOpaqueRect(0x00FFFFFF, 0, 0, 5, 5);
    flipScreen();
    EXPECT_GE(lastFlipTime, first + 5) << "a frame after text waits 5 ms";
    EXPECT_EQ(drawnLastFrame, 0) << "a rectangle alone draws no text";
    EXPECT_EQ(sim::gs::pixel(2, 2), 0xFFFFFFu);
}

TEST_F(DrawTest, IconTextureSitsAtItsVramAddress)
{
    loadIconTextures();
    EXPECT_EQ(iconTextures.Vram, VRAM_ICONS);
    EXPECT_EQ(iconTextures.Width, 16);
    EXPECT_EQ(iconTextures.PSM, GS_PSM_CT32);
    EXPECT_EQ(iconTextures.Filter, GS_FILTER_LINEAR);
    // The icon takes 16 * 16 texels of 4 bytes, 1024 in all. The allocation pointer has to stand
    // behind it, or a later allocation could overwrite it.
    EXPECT_EQ(gsGlobal->CurrentPointer, VRAM_ICONS + 1024);
    EXPECT_EQ(std::memcmp(sim::gs::vram() + VRAM_ICONS, builtinIcon, 1024), 0);
    int opaque = 0, clear = 0;
    // Byte 3 of a texel is its alpha, where 0x80 means fully opaque on the GS. The two counts must
    // add up to 256, so a half-transparent texel fails the test.
    for (int i = 0; i < 256; i++) {
        opaque += builtinIcon[4 * i + 3] == 0x80;
        clear += builtinIcon[4 * i + 3] == 0;
    }
    EXPECT_EQ(opaque + clear, 256);
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 10);
}

}  // namespace
