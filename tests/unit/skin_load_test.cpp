// loadSkin end to end: JPEG files made by an outside encoder, read through
// the console's devices, resampled and left in VRAM at the planned places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cdvd/cdvd.h"
#include "ee/stream.h"
#include "hdd_fixture.h"
#include "jpeg_files.h"
#include "launcher/bitmap_scale.h"
#include "launcher/jpeg_layer.h"
#include "launcher/mount_table.h"
#include "screen_fixture.h"

using jpegfiles::encode;
using jpegfiles::encodeQuarters;
using jpegfiles::Rgb;

namespace {

// Gives each test a reset simulated GS, default settings and a note of the bitmap bytes in use,
// which TearDown checks again. Tests reach the code by two ways: viewer() runs the whole of
// loadSkin and leaves a texture in VRAM, while decode() uses the JPEG layer alone and returns
// plain RGB rows. Comparing the two separates decoding from resampling and placement.
class SkinLoad : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        sim::gs::reset();
        sim::gs::setWindowAllowed(false);
        resetStartupState();
        resetDraw();
        resetSkins();
        resetMountTable();
        initConfig();
        romTvMode = 1;
        initScreen();
        // Taken last, so bitmap memory that the set-up itself holds is not counted as a leak of
        // the test.
        live = bitmapBytesLive();
    }
    void TearDown() override
    {
        // Checked before the base class tears down, so nothing released there can hide a leak.
        EXPECT_EQ(bitmapBytesLive(), live) << "a load left bitmap memory behind";
        HddConsole::TearDown();
    }
    size_t live = 0;

    // The texel (x, y) of a 24-bit texture as VRAM holds it.
    static Rgb texel(const GSTEXTURE &t, int x, int y)
    {
        // Rows lie one after another without padding, and each 24-bit texel takes four bytes, of
        // which the fourth is ignored. At width 640 the texel (1, 2) starts (2 * 640 + 1) * 4 =
        // 5124 bytes into the texture.
        const uint8_t *p = sim::gs::vram() + t.Vram + (size_t(y) * size_t(t.Width) + size_t(x)) * 4;
        return Rgb{p[0], p[1], p[2]};
    }
    static void expectNear(Rgb got, Rgb want, int tolerance, const std::string &where)
    {
        EXPECT_NEAR(got.r, want.r, tolerance) << where;
        EXPECT_NEAR(got.g, want.g, tolerance) << where;
        EXPECT_NEAR(got.b, want.b, tolerance) << where;
    }
    // The quarters picture in texture t: each quarter's middle.
    static void expectQuarters(const GSTEXTURE &t, int tolerance = 8)
    {
        // Sampling in the middle of each quarter keeps clear of the borders, where scaling and
        // JPEG blocks blend colours. In a 640 x 512 texture the points are x 160 and 480, y 128
        // and 384.
        const int w = t.Width, h = t.Height;
        expectNear(texel(t, w / 4, h / 4), {220, 0, 0}, tolerance, "top left");
        expectNear(texel(t, 3 * w / 4, h / 4), {0, 200, 0}, tolerance, "top right");
        expectNear(texel(t, w / 4, 3 * h / 4), {0, 0, 210}, tolerance, "bottom left");
        expectNear(texel(t, 3 * w / 4, 3 * h / 4), {250, 250, 250}, tolerance, "bottom right");
    }
    // Decodes host:/name with the layer alone.
    std::vector<uint8_t> decode(const std::string &name, int &w, int &h)
    {
        // An empty result is the sign of failure. w and h keep the caller's values if the file or
        // its header cannot be opened, but are already set when only the pixel data fails, so
        // callers must look at the vector too.
        std::vector<uint8_t> px;
        FILE *f = ps2Fopen(("host:/" + name).c_str(), "r");
        if (!f)
            return px;
        jpgData *j = jpgOpenFILE(f, 1);
        if (j) {
            w = j->width, h = j->height;
            px.resize(size_t(w) * size_t(h) * 3);
            if (jpgReadImage(j, px.data()) != 0)
                px.clear();
        }
        jpgClose(j);
        std::fclose(f);
        return px;
    }
    void viewer(const std::string &name, int rotation = 0, int full = 0)
    {
        // Rotation and full-screen mode reach loadSkin as globals. Both are set on every call, so
        // the values of an earlier viewer() call do not carry over.
        picRotation = rotation;
        picFullScreen = full;
        loadSkin(SKIN_VIEWER_PICTURE, ("host:/" + name).c_str(), 0);
    }
};

TEST_F(SkinLoad, ColourGreyAndProgressivePicturesDecodeToTheirColours)
{
    struct Case {
        const char *options;
        bool grey;
    } cases[] = {{"", false}, {"-progressive", false}, {"-grayscale", true}, {"-sample 1x1", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        std::string jpg = encodeQuarters(64, 32, c.options);
        ASSERT_FALSE(jpg.empty());
        put("host/Q.JPG", jpg);
        int w = 0, h = 0;
        std::vector<uint8_t> px = decode("Q.JPG", w, h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 32);
        ASSERT_EQ(px.size(), size_t(64 * 32 * 3)) << "three bytes a pixel, greyscale too";
        // Indexes the decoded rows by the fixed width 64, which the assertion on w has already
        // confirmed.
        auto at = [&](int x, int y) {
            const uint8_t *p = &px[(size_t(y) * 64 + size_t(x)) * 3];
            return Rgb{p[0], p[1], p[2]};
        };
        // The quarters are 32 x 16 here, so these are the middles of the top left and bottom right
        // ones.
        Rgb tl = at(16, 8), br = at(48, 24);
        if (c.grey) {
            // cjpeg's grey of (220, 0, 0) and of white.
            EXPECT_EQ(tl.r, tl.g);
            EXPECT_EQ(tl.g, tl.b);
            // Red weighs 0.299 in JPEG luminance: 0.299 * 220 = 65.8. The light quarter has three
            // equal channels, so it keeps its 250.
            EXPECT_NEAR(tl.r, 66, 4);
            EXPECT_NEAR(br.r, 250, 4);
        } else {
            expectNear(tl, {220, 0, 0}, 6, "top left");
            expectNear(at(48, 8), {0, 200, 0}, 6, "top right");
            expectNear(at(16, 24), {0, 0, 210}, 6, "bottom left");
            expectNear(br, {250, 250, 250}, 6, "bottom right");
        }
    }
}

// The rightmost 1 to 3 columns are dropped; what is kept is the picture's
// own left part.
TEST_F(SkinLoad, OddWidthsLoseTheirLastColumns)
{
    // Column x is grey level 4x: the last kept column shows which it is.
    auto ramp = [](int x, int) { return Rgb{uint8_t(4 * x), uint8_t(4 * x), uint8_t(4 * x)}; };
    // The kept width is the width rounded down to a multiple of 4: 63 loses three columns, 64
    // none. The widest ramp ends at 4 * 63 = 252, so the grey level never wraps in its byte.
    struct Case {
        int width, kept;
    } cases[] = {{61, 60}, {62, 60}, {63, 60}, {64, 64}, {5, 4}};
    for (const Case &c : cases) {
        put("host/R.JPG", encode(c.width, 8, ramp));
        int w = 0, h = 0;
        std::vector<uint8_t> px = decode("R.JPG", w, h);
        EXPECT_EQ(w, c.kept) << c.width;
        ASSERT_EQ(px.size(), size_t(c.kept) * 8 * 3);
        // Looks at the first row only. For width 61 this is column 59 with grey 236; the tolerance
        // of 3 is less than the step of 4 between columns, so a neighbouring column's exact level
        // would not pass.
        EXPECT_NEAR(px[size_t(c.kept - 1) * 3], 4 * (c.kept - 1), 3) << c.width << ": the last kept column";
    }
    // Width 3 rounds down to 0 columns.
    put("host/N.JPG", encode(3, 8, ramp));
    int w = 0, h = 0;
    EXPECT_TRUE(decode("N.JPG", w, h).empty()) << "under 4 pixels wide nothing is left";
}

// Sizes of the texture and the picture fields, one row per picture.
TEST_F(SkinLoad, TextureSizesAspectAndRotation)
{
    // The expected aspect is width / height after any quarter turn, plus 2/21 in TV mode 1 or
    // minus 1/12 in mode 2. For 640 x 480 that is 4/3 + 2/21 = 1.42857 or 4/3 - 1/12 = 1.25. Turns
    // 1 and 3 swap the picture's sides. A square picture gets the upright texture, 512 x 640, and
    // not the wide one.
    struct Case {
        int w, h, tv, rotation, full;
        int texW, texH;
        float picW, picH, aspect;
    } cases[] = {
        {1024, 768, 1, 0, 0, 640, 512, 1024, 768, 4.0f / 3 + 2.0f / 21},
        {300, 200, 1, 0, 0, 640, 512, 300, 200, 1.5f + 2.0f / 21},
        {480, 480, 1, 0, 0, 512, 640, 480, 480, 1 + 2.0f / 21},
        {480, 480, 1, 0, 1, 696, 928, 480, 480, 1 + 2.0f / 21},
        {640, 480, 2, 0, 0, 640, 512, 640, 480, 1.25f},
        {640, 480, 1, 0, 0, 640, 512, 640, 480, 1.4285714f},
        {640, 480, 1, 1, 0, 512, 640, 480, 640, 0.75f + 2.0f / 21},
        {640, 480, 2, 3, 1, 696, 928, 480, 640, 0.75f - 1.0f / 12},
        {640, 480, 1, 2, 0, 640, 512, 640, 480, 1.4285714f},
        {200, 600, 1, 0, 1, 696, 928, 200, 600, 1.0f / 3 + 2.0f / 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " tv " + std::to_string(c.tv) +
                     " turn " + std::to_string(c.rotation) + " full " + std::to_string(c.full));
        // Set before the load, because the aspect is worked out there from the current mode.
        currentTvMode = c.tv;
        put("host/P.JPG", encodeQuarters(c.w, c.h));
        viewer("P.JPG", c.rotation, c.full);
        ASSERT_EQ(viewerPictureLoaded, 1);
        EXPECT_EQ(viewerPicture.Width, c.texW);
        EXPECT_EQ(viewerPicture.Height, c.texH);
        EXPECT_EQ(picTextureWidth, float(c.texW));
        EXPECT_EQ(picTextureHeight, float(c.texH));
        EXPECT_EQ(picWidth, c.picW);
        EXPECT_EQ(picHeight, c.picH);
        EXPECT_NEAR(picAspect, c.aspect, 1e-5);
        EXPECT_EQ(viewerPicture.PSM, GS_PSM_CT24);
        // The place depends on the size. At four bytes a texel 696 x 928 needs 0x276C00 bytes:
        // from 0x140000 it ends at 0x3B6C00, inside the 4 MiB of VRAM, but from 0x288000 it would
        // run past the end. The 640 x 512 texture needs 0x140000 and fits from 0x288000.
        EXPECT_EQ(viewerPicture.Vram, c.full ? 0x140000u : 0x288000u);
        // A half turn is expected to leave the bitmap as it is, so turn 2 shows the same quarters
        // as turn 0. Quarter turns do move the pixels and have their own test.
        if (c.rotation == 0 || c.rotation == 2)
            expectQuarters(viewerPicture);
    }
    currentTvMode = 1;
}

TEST_F(SkinLoad, QuarterTurnsTurnTheBitmap)
{
    // Turned on its side, this picture fills a 512 x 640 texture, so the quarter middles are at x
    // 128 and 384, y 160 and 480.
    put("host/P.JPG", encodeQuarters(640, 480));
    viewer("P.JPG", 1);
    ASSERT_EQ(viewerPictureLoaded, 1);
    // Clockwise: blue (bottom left) comes to the top left.
    expectNear(texel(viewerPicture, 128, 160), {0, 0, 210}, 8, "top left");
    expectNear(texel(viewerPicture, 384, 160), {220, 0, 0}, 8, "top right");
    expectNear(texel(viewerPicture, 128, 480), {250, 250, 250}, 8, "bottom left");
    // Turn 3 goes the other way: green comes from the top right to the top left, and blue from the
    // bottom left to the bottom right.
    viewer("P.JPG", 3);
    expectNear(texel(viewerPicture, 128, 160), {0, 200, 0}, 8, "top left");
    expectNear(texel(viewerPicture, 384, 480), {0, 0, 210}, 8, "bottom right");
}

// The picture is resampled while it decodes; the result is that of the two
// whole-bitmap passes, width then height.
TEST_F(SkinLoad, ViewerPictureEqualsTwoWholePasses)
{
    // Noise makes neighbouring pixels differ, so a sample taken one row or column off shows up.
    // The fixed seed keeps the pictures the same from run to run.
    std::mt19937 rng(3);
    auto noise = [&](int x, int y) {
        // The braces fix the order of the rng() calls from left to right; in a plain argument list
        // it would be unspecified.
        return Rgb{uint8_t(x * 7 + (rng() & 15)), uint8_t(y * 3 + (rng() & 31)), uint8_t(rng())};
    };
    // The sizes cover shrinking both ways (1000 x 700 to 640 x 512), growing both ways (300 x
    // 200), no scaling (640 x 512) and mixed scaling: 800 x 300 gets narrower and taller. The
    // viewer accepts that mix, unlike the background skin.
    struct Case {
        int w, h, full;
    } cases[] = {{1000, 700, 0}, {300, 200, 0}, {800, 300, 0}, {400, 900, 1}, {640, 512, 0}, {1200, 400, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        put("host/N.JPG", encode(c.w, c.h, noise));
        int w = 0, h = 0;
        std::vector<uint8_t> px = decode("N.JPG", w, h);
        ASSERT_FALSE(px.empty());
        viewer("N.JPG", 0, c.full);
        ASSERT_EQ(viewerPictureLoaded, 1);
        const int tw = viewerPicture.Width, th = viewerPicture.Height;
        uint8_t *wide = nullptr, *both = nullptr;
        // The first pass changes the width alone and keeps all h rows, the second changes the
        // height: 1000 x 700 becomes 640 x 700, then 640 x 512.
        ASSERT_EQ(scaleRgb(px.data(), w, h, &wide, tw, h), 1);
        ASSERT_EQ(scaleRgb(wide, tw, h, &both, tw, th), 1);
        int differing = 0;
        for (int y = 0; y < th; y++)
            for (int x = 0; x < tw; x++) {
                Rgb t = texel(viewerPicture, x, y);
                const uint8_t *b = both + (size_t(y) * size_t(tw) + size_t(x)) * 3;
                // Counts a pixel once if any channel differs. The match must be exact, and one
                // total is reported instead of a failure for each pixel.
                differing += t.r != b[0] || t.g != b[1] || t.b != b[2];
            }
        EXPECT_EQ(differing, 0);
        // scaleRgb leaves its results to the caller, and TearDown would count them as left behind.
        bitmapFree(wide);
        bitmapFree(both);
    }
}

TEST_F(SkinLoad, SkinsAndThumbnailsGoToTheirPlaces)
{
    // 800 x 600 shrinks and 320 x 224 grows to 640 x 448, each in the same direction on both axes,
    // so neither is refused for mixed scaling.
    put("host/S.JPG", encodeQuarters(800, 600));
    put("host/G.JPG", encodeQuarters(320, 224));
    std::strcpy(settings->SKIN_FILE, "host:/S.JPG");
    std::strcpy(settings->GUI_SKIN_FILE, "host:/G.JPG");
    // The table holds the addresses of the texture and its flag, so each row reads their state
    // after its own load. A 640 x 448 texture takes 0x118000 bytes: one at 0x140000 ends at
    // 0x258000, below the preview at 0x280000.
    struct Case {
        int kind, guiActive;
        const GSTEXTURE *tex;
        const int *flag;
        uint32_t vram;
    } cases[] = {
        {SKIN_BACKGROUND, 0, &backgroundSkin, &backgroundSkinLoaded, 0x140000},
        {SKIN_BACKGROUND, 1, &backgroundSkin, &backgroundSkinLoaded, 0x140000},
        {SKIN_PREVIEW, 1, &previewSkin, &previewSkinLoaded, 0x280000},
        {SKIN_GUI_PREVIEW, 0, &previewSkin, &previewSkinLoaded, 0x280000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " gui " + std::to_string(c.guiActive));
        guiSkinActive = c.guiActive;
        // With a null path the file name comes from the settings filled in above.
        loadSkin(c.kind, nullptr, 0);
        ASSERT_EQ(*c.flag, 1);
        EXPECT_EQ(c.tex->Vram, c.vram);
        EXPECT_EQ(c.tex->Width, 640);
        EXPECT_EQ(c.tex->Height, 448);
        EXPECT_EQ(c.tex->PSM, GS_PSM_CT24);
        EXPECT_EQ(c.tex->Filter, GS_FILTER_NEAREST);
        expectQuarters(*c.tex);
    }
    guiSkinActive = 0;

    // Thumbnails at the allocation pointer, 8 KiB apart.
    gsGlobal->CurrentPointer = 0x288000;
    // A thumbnail takes 64 * 32 * 4 = 0x2000 bytes, so the slots touch without overlapping; slot 2
    // starts at 0x28C000.
    for (int slot = 0; slot < 3; slot++) {
        loadSkin(SKIN_THUMBNAIL, "host:/S.JPG", slot);
        ASSERT_EQ(thumbnailLoaded, 1);
        EXPECT_EQ(thumbnails[slot].Vram, 0x288000u + 0x2000u * slot);
        EXPECT_EQ(thumbnails[slot].Width, 64);
        EXPECT_EQ(thumbnails[slot].Height, 32);
        expectQuarters(thumbnails[slot]);
    }
    // A picture too small for a thumbnail in one axis is refused.
    put("host/T.JPG", encodeQuarters(128, 16));
    // Going to 64 x 32, the width 128 would shrink while the height 16 would grow, which is the
    // mixed scaling that gets refused.
    loadSkin(SKIN_THUMBNAIL, "host:/T.JPG", 3);
    EXPECT_EQ(thumbnailLoaded, 0);
    EXPECT_EQ(backgroundSkinLoaded, 1) << "other kinds keep their texture";
}

TEST_F(SkinLoad, ThumbnailsStopAtTheEndOfVram)
{
    put("host/S.JPG", encodeQuarters(128, 64));
    // Leaves room for exactly one thumbnail: slot 0 ends at the last byte, and slot 1 would start
    // at GS_VRAM_SIZE itself.
    gsGlobal->CurrentPointer = GS_VRAM_SIZE - 0x2000;
    loadSkin(SKIN_THUMBNAIL, "host:/S.JPG", 0);
    EXPECT_EQ(thumbnailLoaded, 1) << "the last 8 KiB still hold one";
    // Copied after the first load, so the comparison also proves that the thumbnail in slot 0
    // stays intact.
    const std::vector<uint8_t> before(sim::gs::vram(), sim::gs::vram() + GS_VRAM_SIZE);
    loadSkin(SKIN_THUMBNAIL, "host:/S.JPG", 1);
    EXPECT_EQ(thumbnailLoaded, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), sim::gs::vram())) << "nothing written";
}

TEST_F(SkinLoad, MixedScalingIsRefusedAndAFailedLoadEmptiesItsKind)
{
    put("host/OK.JPG", encodeQuarters(640, 448));
    // For the 640 x 448 background 1000 has to shrink and 200 has to grow.
    put("host/WIDE.JPG", encodeQuarters(1000, 200));
    std::strcpy(settings->SKIN_FILE, "host:/OK.JPG");
    loadSkin(SKIN_BACKGROUND, nullptr, 0);
    ASSERT_EQ(backgroundSkinLoaded, 1);
    std::strcpy(settings->SKIN_FILE, "host:/WIDE.JPG");
    loadSkin(SKIN_BACKGROUND, nullptr, 0);
    EXPECT_EQ(backgroundSkinLoaded, 0) << "width shrinks while height grows";
    // Each round first loads a good picture, so the flag goes from 1 to 0 through the failing load
    // and is not just left over from the round before.
    for (const char *missing : {"", "host:/NONE.JPG", "host:/"}) {
        std::strcpy(settings->SKIN_FILE, "host:/OK.JPG");
        loadSkin(SKIN_BACKGROUND, nullptr, 0);
        std::strcpy(settings->SKIN_FILE, missing);
        loadSkin(SKIN_BACKGROUND, nullptr, 0);
        EXPECT_EQ(backgroundSkinLoaded, 0) << missing;
    }
    // A nonzero value is put in first, so the 0 can only come from the call.
    picWidth = 5;
    loadSkin(9, "host:/OK.JPG", 0);
    EXPECT_EQ(picWidth, 0) << "every call clears the picture size, any kind";
}

// After a disc read the drive stops, after an HDD read pfs slot 0 is free;
// both whether or not the picture loaded.
TEST_F(SkinLoad, DiscAndHddReadsEndWithTheDriveStoppedAndTheSlotFree)
{
    // Compared as a difference, since the count may not start at zero.
    int stops = sim::cdvdStopCount();
    loadSkin(SKIN_VIEWER_PICTURE, "cdfs:/MISSING.JPG", 0);
    EXPECT_EQ(sim::cdvdStopCount(), stops + 1);

    startHddDrivers();
    makeDisk(4096);
    makePartition("PICS");
    ASSERT_EQ(hddfiles::put("PICS/A.JPG", encodeQuarters(700, 500)), 0);
    loadSkin(SKIN_VIEWER_PICTURE, "hdd0:/PICS/A.JPG", 0);
    EXPECT_EQ(viewerPictureLoaded, 1) << "read through the partition's mount";
    EXPECT_STREQ(MountTable[0], "");
    // The partition is there and only the file is missing, so the slot must also be freed when
    // opening the file fails.
    loadSkin(SKIN_VIEWER_PICTURE, "hdd0:/PICS/NONE.JPG", 0);
    EXPECT_EQ(viewerPictureLoaded, 0);
    EXPECT_STREQ(MountTable[0], "");
}

TEST_F(SkinLoad, LargePhotoFitsTheConsole)
{
    // Smooth areas keep the encoding quick.
    auto bands = [](int x, int y) { return Rgb{uint8_t(x / 16), uint8_t(y / 12), uint8_t(x < 2000 ? 40 : 200)}; };
    // The colours stay within a byte: x / 16 and y / 12 both end just below 250.
    put("host/BIG.JPG", encode(4000, 3000, bands, "-quality 90"));
    // Reset after the encoding, so the peak belongs to the load alone.
    resetBitmapPeak();
    viewer("BIG.JPG");
    ASSERT_EQ(viewerPictureLoaded, 1);
    EXPECT_EQ(picWidth, 4000);
    EXPECT_EQ(picHeight, 3000);
    // Texel (100, 256) of 640 x 512 stands for source pixel (625, 1500): 625 / 16 = 39 and 1500 /
    // 12 = 125. Texel (600, 400) stands for (3750, 2343), which gives 234 and 195.
    expectNear(texel(viewerPicture, 100, 256), {39, 125, 40}, 4, "left");
    expectNear(texel(viewerPicture, 600, 400), {234, 195, 200}, 4, "right");
    // Never the decoded picture whole (36 MB): rows, the texture and tables.
    EXPECT_LT(bitmapBytesPeak(), size_t(2) << 20);
}

}  // namespace

namespace {

// Three bytes that belong to no marker, just before the frame header.
std::string strayBeforeFrame(std::string jpg)
{
    // The offset points at the height field, which follows the two marker bytes, two length bytes
    // and one precision byte. Five back is therefore the marker itself, and the stray bytes land
    // in front of it.
    size_t at = jpegfiles::frameSizeOffset(jpg);
    return at == std::string::npos ? "" : jpg.insert(at - 5, "\x01\x02\x03");
}

// Files the decoder must turn down without harm: nothing loaded, every
// bitmap released, no more memory taken than the picture's rows need.
TEST_F(SkinLoad, BadFilesFailCleanly)
{
    const std::string good = encodeQuarters(64, 32);
    const std::string progressive = encodeQuarters(64, 32, "-progressive");
    ASSERT_FALSE(good.empty());
    std::mt19937 rng(5);
    std::string noise(5000, '\0');
    for (char &c : noise)
        c = char(rng());
    // The good picture is 64 x 32, the thumbnail's own size, and grows on both axes for the other
    // kinds, so mixed scaling cannot be what turns a row down. Changed sizes touch the header
    // alone; the data still describes 64 x 32. A file that lacks only its two-byte end marker must
    // fail as well, while bytes after that marker do no harm. One expected flag serves all three
    // kinds.
    struct Case {
        const char *what;
        std::string bytes;
        int loads;
    } cases[] = {
        {"empty", "", 0},
        {"only the start marker", good.substr(0, 2), 0},
        {"cut in the header", good.substr(0, 100), 0},
        {"cut in the data", good.substr(0, good.size() / 2), 0},
        {"cut before the end marker", good.substr(0, good.size() - 2), 0},
        {"random bytes", noise, 0},
        {"random bytes after a start marker", "\xFF\xD8" + noise, 0},
        {"a 65535 x 65535 header", jpegfiles::withClaimedSize(good, 65535, 65535), 0},
        {"a 65535 x 65535 progressive header", jpegfiles::withClaimedSize(progressive, 65535, 65535), 0},
        {"a 65535 x 4 header", jpegfiles::withClaimedSize(good, 65535, 4), 0},
        {"a zero-height header", jpegfiles::withClaimedSize(good, 64, 0), 0},
        {"trailing garbage after the end marker", good + noise.substr(0, 700), 1},
        {"stray bytes before a marker", strayBeforeFrame(good), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("host/BAD.JPG", c.bytes);
        for (int full = 0; full < 2; full++) {
            // Reset for every load, so that the peak less the starting amount measures this one.
            // Three bytes a pixel for the claimed 65535 x 65535 would be about 12.9 GB against the
            // 3 MiB allowed.
            resetBitmapPeak();
            viewer("BAD.JPG", 0, full);
            EXPECT_EQ(viewerPictureLoaded, c.loads);
            EXPECT_EQ(bitmapBytesLive(), live);
            EXPECT_LT(bitmapBytesPeak() - live, size_t(3) << 20) << "rows and the texture, no more";
        }
        gsGlobal->CurrentPointer = 0x288000;
        loadSkin(SKIN_THUMBNAIL, "host:/BAD.JPG", 0);
        EXPECT_EQ(thumbnailLoaded, c.loads);
        std::strcpy(settings->SKIN_FILE, "host:/BAD.JPG");
        loadSkin(SKIN_BACKGROUND, nullptr, 0);
        EXPECT_EQ(backgroundSkinLoaded, c.loads);
    }
}

// Damaged copies of real files, through every kind.
TEST_F(SkinLoad, RandomDamageNeverHarms)
{
    const std::string originals[] = {encodeQuarters(96, 64), encodeQuarters(64, 48, "-progressive"),
                                     encodeQuarters(40, 30, "-grayscale")};
    // With the fixed seed the same program repeats the same damage, so the round number in a
    // failure is enough to find the file again.
    std::mt19937 rng(99);
    std::strcpy(settings->SKIN_FILE, "host:/F.JPG");
    for (int round = 0; round < 300; round++) {
        std::string bytes = originals[round % 3];
        int flips = 1 + int(rng() % 8);
        // Applies one to eight changes, each replacing a byte, erasing up to 16 or inserting up to
        // 8 copies of one. The position is drawn from the current size, because earlier changes
        // may have moved the end.
        for (int i = 0; i < flips; i++) {
            size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0: bytes[at] = char(rng()); break;
            case 1: bytes.erase(at, 1 + rng() % 16); break;
            default: bytes.insert(at, std::string(1 + rng() % 8, char(rng()))); break;
            }
            // An empty string would make the next position a remainder by zero, so the damage
            // stops here and the empty file is loaded.
            if (bytes.empty())
                break;
        }
        put("host/F.JPG", bytes);
        picRotation = int(rng() % 4);
        picFullScreen = int(rng() % 2);
        loadSkin(SKIN_VIEWER_PICTURE, "host:/F.JPG", 0);
        gsGlobal->CurrentPointer = 0x288000;
        loadSkin(SKIN_THUMBNAIL, "host:/F.JPG", int(rng() % THUMBNAIL_SLOTS));
        loadSkin(SKIN_BACKGROUND, nullptr, 0);
        // Whether a picture loaded is not checked, as some damage leaves a readable file. What
        // counts is that the three loads return and release their memory. The test stops at the
        // first bad round, since a leak would make every later round fail too.
        ASSERT_EQ(bitmapBytesLive(), live) << "round " << round;
    }
}

}  // namespace
