// The simulated GS: what the queue puts in the frame buffer and VRAM.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "ee/dmaKit.h"
#include "ee/gsKit.h"
#include "gs/gs_sim.h"

namespace {

struct GsTest : ::testing::Test {
    GSGLOBAL *g = nullptr;
    void SetUp() override
    {
        sim::gs::reset();
        sim::gs::setWindowAllowed(false);
        g = gsKit_init_global_custom(0x100000, 0x40000);
        // Both settings must be made before gsKit_init_screen, which lays out VRAM from them. With
        // one frame and no Z buffer, the frame takes 640 * 448 * 4 = 0x118000 bytes from address
        // 0, and the addresses used for textures below lie beyond it.
        g->DoubleBuffering = GS_SETTING_OFF;
        g->ZBuffering = GS_SETTING_OFF;
        gsKit_init_screen(g);
        // In one-shot mode the queue is emptied once it has run, so each test can queue and run
        // several rounds without drawing the old ones again.
        gsKit_mode_switch(g, GS_ONESHOT);
    }
    // Pixels of colour c in the rectangle [x0, x1) x [y0, y1) of the frame.
    int count(uint32_t c, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 448)
    {
        // Colours are compared as 0xBBGGRR, with red in the lowest byte: GS_SETREG_RGBA(255, 0, 0,
        // 0x80) reads back as 0x0000FF.
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += sim::gs::pixel(x, y) == c;
        return n;
    }
};

TEST_F(GsTest, SpritesCoverTheirCornersHalfOpenAndLandInQueueOrder)
{
    gsKit_prim_sprite(g, 10, 20, 13, 22, 1, GS_SETREG_RGBA(255, 0, 0, 0x80));
    EXPECT_EQ(sim::gs::pixel(10, 20), 0u) << "nothing reaches the frame before the queue runs";
    gsKit_queue_exec(g);
    // Columns 10 to 12 and rows 20 to 21 make 3 * 2 = 6 pixels. The same count over the whole
    // frame and over the rectangle shows that nothing spilled outside.
    EXPECT_EQ(count(0x0000FF), 6);
    EXPECT_EQ(count(0x0000FF, 10, 20, 13, 22), 6);
    EXPECT_EQ(sim::gs::queuedPrimitives(), 0u) << "the one-shot queue empties";

    // Depth does not matter: the later sprite wins.
    gsKit_prim_sprite(g, 0, 0, 4, 4, 1, GS_SETREG_RGBA(0, 255, 0, 0x80));
    gsKit_prim_sprite(g, 2, 2, 6, 6, 0, GS_SETREG_RGBA(0, 0, 255, 0x80));
    // Only columns 630 to 639 and rows 440 to 447 are inside the frame, 80 pixels. The next sprite
    // starts left of the frame and keeps just column 0 of one row.
    gsKit_prim_sprite(g, 630, 440, 700, 500, 0, GS_SETREG_RGBA(1, 2, 3, 0x80));  // clipped
    gsKit_prim_sprite(g, -5, 100, 1, 101, 0, GS_SETREG_RGBA(9, 9, 9, 0x80));
    gsKit_queue_exec(g);
    EXPECT_EQ(sim::gs::pixel(3, 3), 0xFF0000u);
    EXPECT_EQ(sim::gs::pixel(1, 1), 0x00FF00u);
    EXPECT_EQ(count(0x030201), 10 * 8);
    EXPECT_EQ(count(0x090909), 1);
}

TEST_F(GsTest, ClearLinesAndQuads)
{
    gsKit_clear(g, GS_SETREG_RGBA(7, 7, 7, 0));
    // Lines include both end points, unlike sprites: x from 5 to 15 is 11 pixels, and y from 0 to
    // 9 is 10.
    gsKit_prim_line_3d(g, 5, 5, 1, 15, 5, 1, GS_SETREG_RGBA(255, 255, 255, 0x80));
    gsKit_prim_line_3d(g, 20, 0, 1, 20, 9, 1, GS_SETREG_RGBA(255, 255, 255, 0x80));
    // The corners go top left, top right, bottom left, bottom right. The far edges are left out,
    // which gives 10 * 10 pixels.
    gsKit_prim_quad(g, 100, 100, 110, 100, 100, 110, 110, 110, 0, GS_SETREG_RGBA(0, 9, 0, 0x80));
    gsKit_queue_exec(g);
    EXPECT_EQ(count(0x000900, 100, 100, 110, 110), 100) << "a quad covers its square";
    EXPECT_EQ(count(0x000900), 100);
    EXPECT_EQ(count(0x070707), 640 * 448 - 11 - 10 - 100);
    EXPECT_EQ(count(0xFFFFFF, 5, 5, 16, 6), 11);
    EXPECT_EQ(count(0xFFFFFF, 20, 0, 21, 10), 10);
}

TEST_F(GsTest, TexturedSpritesMapTexelsAndModulateByTheColour)
{
    // 4 x 2 texture, 24-bit: texel (u, v) = (10u, 100v, 7).
    uint8_t pixels[4 * 2 * 3];
    for (int v = 0; v < 2; v++)
        for (int u = 0; u < 4; u++) {
            // Texels are packed three bytes each, row after row. Texel (1, 1) is (20, 150, 7),
            // which is 0x079614 when read back from the frame.
            uint8_t *p = pixels + 3 * (v * 4 + u);
            p[0] = uint8_t(10 * u + 10);
            p[1] = uint8_t(100 * v + 50);
            p[2] = 7;
        }
    GSTEXTURE tex{};
    tex.Width = 4;
    tex.Height = 2;
    tex.PSM = GS_PSM_CT24;
    tex.Filter = GS_FILTER_NEAREST;
    tex.Mem = pixels;
    // The allocator hands out the current pointer, so setting it by hand fixes the texture's
    // address for the check below.
    g->CurrentPointer = 0x140000;
    tex.Vram = gsKit_vram_alloc(g, gsKit_texture_size(4, 2, GS_PSM_CT24), GSKIT_ALLOC_USERBUFFER);
    ASSERT_EQ(tex.Vram, 0x140000u);
    gsKit_texture_upload(g, &tex);

    // A channel of 0x80 leaves the texel as it is and 0x40 halves it, rounding down: the blue 7
    // becomes 3.
    const u64 neutral = 0x80808080;
    // One texel a pixel; then the same mirrored; then doubled and dimmed.
    gsKit_prim_sprite_texture_3d(g, &tex, 0, 0, 0, 0, 0, 4, 2, 0, 4, 2, neutral);
    // The texture corners are swapped, so u runs from 4 to 0 and v from 2 to 0. Texel (u, v) then
    // lands at (13 - u, 1 - v).
    gsKit_prim_sprite_texture_3d(g, &tex, 10, 0, 0, 4, 2, 14, 2, 0, 0, 0, neutral);
    gsKit_prim_sprite_texture_3d(g, &tex, 20, 0, 0, 0, 0, 28, 4, 0, 4, 2, 0x80404040);
    gsKit_queue_exec(g);
    for (int v = 0; v < 2; v++)
        for (int u = 0; u < 4; u++) {
            uint32_t want = uint32_t(10 * u + 10) | uint32_t(100 * v + 50) << 8 | 7u << 16;
            EXPECT_EQ(sim::gs::pixel(u, v), want) << u << "," << v;
            EXPECT_EQ(sim::gs::pixel(13 - u, 1 - v), want) << "mirrored " << u << "," << v;
            uint32_t half = uint32_t((10 * u + 10) / 2) | uint32_t((100 * v + 50) / 2) << 8 | 3u << 16;
            // Each texel covers a 2 x 2 block here; the lower right pixel of each block is read.
            EXPECT_EQ(sim::gs::pixel(20 + 2 * u + 1, 2 * v + 1), half) << "dimmed " << u << "," << v;
        }
}

TEST_F(GsTest, LinearFilteringBlendsNeighbouringTexelsAndNearestDoesNot)
{
    uint8_t pixels[2 * 3] = {0, 0, 0, 200, 200, 200};
    GSTEXTURE tex{};
    tex.Width = 2;
    tex.Height = 1;
    tex.PSM = GS_PSM_CT24;
    tex.Mem = pixels;
    tex.Vram = 0x200000;
    gsKit_texture_upload(g, &tex);
    tex.Filter = GS_FILTER_NEAREST;
    gsKit_prim_sprite_texture_3d(g, &tex, 0, 0, 0, 0, 0, 8, 1, 0, 2, 1, 0x80808080);
    // The first sprite is still waiting in the queue, so each primitive must keep the filter that
    // was set when it was queued.
    tex.Filter = GS_FILTER_LINEAR;
    gsKit_prim_sprite_texture_3d(g, &tex, 0, 1, 0, 0, 0, 8, 2, 0, 2, 1, 0x80808080);
    gsKit_queue_exec(g);
    int between = 0;
    for (int x = 0; x < 8; x++) {
        uint32_t n = sim::gs::pixel(x, 0) & 0xFF, l = sim::gs::pixel(x, 1) & 0xFF;
        EXPECT_TRUE(n == 0 || n == 200) << x;
        // Counts blended values only. Two texels are stretched over eight pixels, so at least four
        // should fall strictly between 0 and 200.
        between += l > 0 && l < 200;
        if (x > 0) {
            EXPECT_GE(l, sim::gs::pixel(x - 1, 1) & 0xFF) << "a ramp from dark to light";
        }
    }
    EXPECT_GE(between, 4);
}

TEST_F(GsTest, AlphaBlendingOnlyWhenSwitchedOn)
{
    // 32-bit texels: opaque red, half-covering green, clear blue.
    uint8_t pixels[3 * 4] = {255, 0, 0, 0x80, 0, 255, 0, 0x40, 0, 0, 255, 0};
    GSTEXTURE tex{};
    tex.Width = 3;
    tex.Height = 1;
    tex.PSM = GS_PSM_CT32;
    tex.Mem = pixels;
    tex.Vram = 0x280000;
    gsKit_texture_upload(g, &tex);
    gsKit_clear(g, GS_SETREG_RGBA(0, 0, 200, 0x80));
    gsKit_set_primalpha(g, GS_BLEND_BACK2FRONT, 0);
    gsKit_prim_sprite_texture_3d(g, &tex, 0, 0, 0, 0, 0, 3, 1, 0, 3, 1, 0x80808080);
    // Blending is switched between queued sprites and must apply from this point in the queue on,
    // not to the sprite before it.
    gsKit_set_primalpha(g, GS_BLEND_BACK2FRONT, 1);
    // With no alpha test, blending alone decides what the clear texel does: with alpha 0 all of
    // the background's blue 200 (0xC8) remains.
    gsKit_set_test(g, GS_ATEST_OFF);
    gsKit_prim_sprite_texture_3d(g, &tex, 0, 1, 0, 0, 0, 3, 2, 0, 3, 1, 0x80808080);
    gsKit_set_primalpha(g, GS_BLEND_BACK2FRONT, 0);
    gsKit_queue_exec(g);
    EXPECT_EQ(sim::gs::pixel(1, 0), 0x00FF00u) << "no blending: the texel replaces";
    EXPECT_EQ(sim::gs::pixel(2, 0), 0xFF0000u);
    EXPECT_EQ(sim::gs::pixel(0, 1), 0x0000FFu);
    // Alpha 0x40 is half of 0x80, so green is 255 * 64 / 128 = 127 (0x7F) and the blue behind it
    // 200 * 64 / 128 = 100 (0x64).
    EXPECT_EQ(sim::gs::pixel(1, 1), 0x647F00u) << "half green over blue 200";
    EXPECT_EQ(sim::gs::pixel(2, 1), 0xC80000u) << "a clear texel leaves the background";
}

TEST_F(GsTest, VramIsOneSharedStoreHandedOutFromThePointer)
{
    EXPECT_EQ(g->ScreenBuffer[0], 0u);
    EXPECT_EQ(g->CurrentPointer, 640u * 448u * 4u) << "one frame buffer, no Z buffer";
    // A 24-bit texel still takes four bytes in VRAM: 64 * 32 * 4 = 8192.
    EXPECT_EQ(gsKit_texture_size(64, 32, GS_PSM_CT24), 8192u);
    EXPECT_EQ(gsKit_texture_size(640, 512, GS_PSM_CT24), 0x140000u);

    // The first request ends exactly at 0x400000, the end of the 4 MiB, and fits. After that even
    // 0x100 bytes must be refused.
    g->CurrentPointer = 0x3FF000;
    EXPECT_EQ(gsKit_vram_alloc(g, 0x1000, GSKIT_ALLOC_USERBUFFER), 0x3FF000u);
    EXPECT_EQ(gsKit_vram_alloc(g, 0x100, GSKIT_ALLOC_USERBUFFER), GSKIT_ALLOC_ERROR);

    // Two textures at one address: the second upload replaces the first.
    std::vector<uint8_t> a(16 * 16 * 4, 0x11), b(16 * 16 * 4, 0x22);
    GSTEXTURE ta{}, tb{};
    ta.Width = tb.Width = 16;
    ta.Height = tb.Height = 16;
    ta.PSM = tb.PSM = GS_PSM_CT32;
    ta.Mem = a.data();
    tb.Mem = b.data();
    ta.Vram = tb.Vram = 0x280000;
    gsKit_texture_upload(g, &ta);
    gsKit_texture_upload(g, &tb);
    EXPECT_EQ(sim::gs::vram()[0x280000], 0x22);

    // A texture running past the end of VRAM is cut, not written beyond it.
    std::vector<uint8_t> big(640 * 512 * 3, 0x33);
    GSTEXTURE tc{};
    tc.Width = 640;
    tc.Height = 512;
    tc.PSM = GS_PSM_CT24;
    tc.Mem = big.data();
    // Only 0x10000 bytes are left from here, while the texture needs 0x140000.
    tc.Vram = 0x3F0000;
    gsKit_texture_upload(g, &tc);
    // The last byte of VRAM is the fourth of its word, for which a 24-bit texture has no data. The
    // one before it is the last texel's blue.
    EXPECT_EQ(sim::gs::vram()[GS_VRAM_SIZE - 2], 0x33);
    // Drawing the whole texture also asks for texels beyond the end of VRAM. No pixel is checked;
    // the queue just has to get through it.
    gsKit_prim_sprite_texture_3d(g, &tc, 0, 0, 0, 0, 0, 640, 448, 0, 640, 512, 0x80808080);
    gsKit_queue_exec(g);
}

TEST_F(GsTest, ModesSetFrameSizeDisplayStartAndDmaAnswers)
{
    struct Case {
        s16 mode;
        int height;
    } cases[] = {{GS_MODE_NTSC, 448}, {GS_MODE_PAL, 512}, {GS_MODE_VGA_640_60, 448},
                 {GS_MODE_DTV_480P, 448}};
    for (const Case &c : cases) {
        g->Mode = c.mode;
        g->Height = c.height;
        // Run again after every change, since the new mode and height take effect here; the frame
        // read back below must have the new height.
        gsKit_init_screen(g);
        EXPECT_GT(g->StartX, 0) << c.mode;
        EXPECT_GT(g->StartY, 0) << c.mode;
        gsKit_clear(g, GS_SETREG_RGBA(1, 1, 1, 0));
        gsKit_queue_exec(g);
        sim::gs::Image f = sim::gs::frame();
        EXPECT_EQ(f.width, 640);
        EXPECT_EQ(f.height, c.height);
    }
    EXPECT_EQ(dmaKit_init(0, 0, 0, 0, 0, DMA_FLAG_GIF), 0);
    EXPECT_EQ(dmaKit_chan_init(DMA_CHANNEL_GIF), 0);
}

TEST_F(GsTest, RenderApartLeavesFrameAndQueueAlone)
{
    gsKit_prim_sprite(g, 0, 0, 1, 1, 0, GS_SETREG_RGBA(5, 5, 5, 0));
    // One sprite is already waiting in the main queue. The picture must contain only what the
    // callback draws, on its own background colour.
    sim::gs::Image apart = sim::gs::renderApart(8, 8, 0x010101, [&] {
        gsKit_prim_sprite(g, 2, 2, 4, 4, 0, GS_SETREG_RGBA(255, 255, 255, 0));
    });
    EXPECT_EQ(apart.rgb(3, 3), 0xFFFFFFu);
    EXPECT_EQ(apart.rgb(0, 0), 0x010101u);
    EXPECT_EQ(sim::gs::pixel(3, 3), 0u);
    // The earlier sprite is still queued, neither drawn nor lost, and the callback's sprite was
    // not added to it.
    EXPECT_EQ(sim::gs::queuedPrimitives(), 1u);
}

TEST_F(GsTest, PngShotsKeepEveryPixel)
{
    sim::gs::Image img;
    img.width = 5;
    img.height = 3;
    // The channels change at different rates, so swapped channels or misplaced pixels are noticed.
    // Pixel 14 has red 238, green 241 and blue 42.
    for (int i = 0; i < 15; i++)
        img.px.push_back(uint32_t(i * 17) | uint32_t(255 - i) << 8 | uint32_t(i * 3) << 16);
    std::string path = (std::filesystem::temp_directory_path() /
                        ("gs_shot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                         ".png")).string();
    ASSERT_TRUE(sim::gs::writePng(img, path));
    sim::gs::Image back;
    ASSERT_TRUE(sim::gs::readPng(path, back));
    std::filesystem::remove(path);
    ASSERT_EQ(back.width, 5);
    ASSERT_EQ(back.height, 3);
    // Only the low 24 bits hold colour, so whatever the reader leaves in the top byte is masked
    // off.
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(back.px[size_t(i)] & 0xFFFFFF, img.px[size_t(i)]) << i;
    EXPECT_FALSE(sim::gs::readPng(path + ".missing", back));
}

}  // namespace
