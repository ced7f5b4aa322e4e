// The JPEG viewer under input scripts: a folder of pictures made by an
// outside encoder, every frame recorded as the console shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "filemanager/jpg_viewer.h"
#include "jpeg_files.h"
#include "launcher/bitmap_scale.h"
#include "launcher/skin.h"
#include "screen_fixture.h"
#include "text_check.h"

using jpegfiles::Rgb;

namespace {

// What one flipped frame showed.
struct Frame {
    uint64_t ms;
    uint32_t centre;  // the screen's middle pixel, 0x00BBGGRR
    std::string title;
    float zoom;
    int fade;
    int full;
    float panX;
    int textureWidth;
    int slideshow;
    int rotation;
    std::string legend;
};

const Rgb kRed{220, 20, 20}, kGreen{20, 200, 20}, kBlue{20, 20, 210};

struct JpgViewerRun : BrowserScreen {
    std::vector<Frame> frames;

    void SetUp() override
    {
        BrowserScreen::SetUp();
        resetSkins();
        resetJpgViewer();
        settings->JpgView_Trans = TRANSITION_OFF;
        settings->JpgView_Timer = 5;
        settings->JpgView_Full = 0;
        // ".." SUB/ A B BAD C: folders first, then files by name.
        solid("mass0/PICS/A.JPG", kRed);
        solid("mass0/PICS/B.JPG", kGreen);
        solid("mass0/PICS/C.JPG", kBlue);
        put("mass0/PICS/BAD.JPG", "not a picture");
        mkdirs("mass0/PICS/SUB");
        live = bitmapBytesLive();
    }
    void TearDown() override
    {
        EXPECT_EQ(bitmapBytesLive(), live);
        BrowserScreen::TearDown();
    }
    size_t live = 0;

    void solid(const std::string &rel, Rgb c, int w = 320, int h = 240)
    {
        put(rel, jpegfiles::encode(w, h, [c](int, int) { return c; }));
    }
    // Runs the viewer under the script lines (each followed by a pause of
    // pauseMs), recording every frame; the script then presses SELECT until
    // the viewer has gone.
    void view(const char *path, const std::vector<std::string> &lines, int pauseMs = 300)
    {
        std::string text = "wait 200\n";
        for (const std::string &l : lines)
            text += l + "\nwait " + std::to_string(pauseMs) + "\n";
        // SELECT leaves the list; should a case stop in the picture view,
        // TRIANGLE brings it back there.
        text += "press SELECT\nwait 300\n";
        for (int i = 0; i < 20; i++)
            text += "press SELECT\nwait 300\npress TRIANGLE\nwait 300\n";
        put("view.txt", text + "wait 600000\n");
        ASSERT_TRUE(startScriptFromZero(at("view.txt").string(), dir.string()));
        frames.clear();
        // The pump runs at the vsync, before the frame's queue is executed:
        // the frame buffer then holds the frame before.
        sim::setEventPump([this] {
            if (!frames.empty())
                frames.back().centre = sim::gs::pixel(screenWidth / 2, screenHeight / 2);
            frames.push_back(Frame{timerMs(), 0, viewerTitle, pictureZoom, pictureFade, picFullScreen, panX,
                                   viewerPicture.Width, slideshowOn, picRotation, viewerLegend});
            viewerTitle[0] = 0;
            viewerLegend[0] = 0;
        });
        jpgViewer(path);
        sim::setEventPump(nullptr);
        sim::stopScript();
    }
    // Each picture shown, by the name in its frames' titles, and the time of
    // its first frame.
    struct Shown {
        std::string name;
        uint64_t ms;
    };
    std::vector<Shown> showings() const
    {
        std::vector<Shown> out;
        bool inPicture = false;
        std::string current;
        for (const Frame &f : frames) {
            size_t at = f.title.find("Picture: ");
            if (at == std::string::npos) {
                if (!f.title.empty() || !f.full)
                    inPicture = false;
                continue;
            }
            std::string name = f.title.substr(at + 9, f.title.find(' ', at + 9) - at - 9);
            if (!inPicture || name != current)
                out.push_back(Shown{name, f.ms});
            inPicture = true;
            current = name;
        }
        return out;
    }
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        for (const Shown &s : showings())
            names.push_back(s.name);
        return names;
    }
    static bool near(uint32_t got, Rgb want, int tolerance = 10)
    {
        const int c[3] = {want.r, want.g, want.b};
        for (int i = 0; i < 3; i++)
            if (std::abs(int((got >> (8 * i)) & 0xFF) - c[i]) > tolerance)
                return false;
        return true;
    }
};

using Names = std::vector<std::string>;

TEST_F(JpgViewerRun, OpensAPathAtOnceAndStepsRoundTheFolder)
{
    // A, RIGHT B, RIGHT (BAD fails) C, RIGHT (past the end: "..", SUB fail) A,
    // LEFT (SUB fails, the step goes forward) A again.
    view("mass:/PICS/A.JPG", {"press RIGHT", "press RIGHT", "press RIGHT", "press LEFT", "press TRIANGLE"});
    EXPECT_EQ(shown(), (Names{"A.JPG", "B.JPG", "C.JPG", "A.JPG"}));
    bool sawRed = false, sawBlue = false;
    for (const Frame &f : frames)
        sawRed |= near(f.centre, kRed), sawBlue |= near(f.centre, kBlue);
    EXPECT_TRUE(sawRed && sawBlue) << "the pictures themselves reach the screen";
    // Back on the list, the cursor is on entry 0.
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 4, menuStartY, "..", {568, false, rgb(3)}));
}

TEST_F(JpgViewerRun, ListAndThumbnailModes)
{
    // Open the folder from the device list: mass: is the fifth root entry.
    std::vector<std::string> steps = {"press DOWN", "press DOWN", "press DOWN", "press DOWN", "press CIRCLE",
                                      "press DOWN", "press CIRCLE", "shot list.png", "press SQUARE",
                                      "shot thumbs.png", "press DOWN", "press DOWN", "press CIRCLE",
                                      "press TRIANGLE"};
    view(nullptr, steps);
    textcheck::Image list = textcheck::loadPng(at("list.png").string());
    ASSERT_GT(list.width, 0);
    EXPECT_TRUE(textcheck::textAt(list, 16, messageY, "Jpg Viewer Path: mass:/PICS/"));
    const char *rows[] = {"..", "SUB/", "A.JPG", "B.JPG", "BAD.JPG", "C.JPG"};
    for (int r = 0; r < 6; r++)
        EXPECT_TRUE(textcheck::textAt(list, menuStartX + 4, menuStartY + 16 * r, rows[r], {568})) << rows[r];

    textcheck::Image thumbs = textcheck::loadPng(at("thumbs.png").string());
    ASSERT_GT(thumbs.width, 0);
    const int x = menuStartX + 13, y0 = menuStartY + 15;
    // Row 2 is A: its thumbnail in the cell; rows 0 and 1 show the icon.
    EXPECT_TRUE(near(thumbs.rgb(x + 36, y0 + 2 * 86 + 27), kRed));
    EXPECT_TRUE(near(thumbs.rgb(x + 36, y0 + 3 * 86 + 27), kGreen));
    EXPECT_FALSE(near(thumbs.rgb(x + 36, y0 + 27), kRed));
    EXPECT_TRUE(textcheck::textAt(thumbs, x + 36 - 20, y0 + 3 * 86 + 58, "B.JPG"));
    // DOWN DOWN and CIRCLE on the thumbnails open A.
    EXPECT_EQ(shown(), (Names{"A.JPG"}));
}

TEST_F(JpgViewerRun, TransitionsTakeTheirFramesOnTheClock)
{
    struct Case {
        int transition;
        int inFrames;  // frames drawn before the steady picture
    } cases[] = {{TRANSITION_OFF, 1}, {TRANSITION_ZOOM, 100}, {TRANSITION_FADE, 100}, {TRANSITION_ZOOM_FADE, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transition);
        settings->JpgView_Trans = c.transition;
        view("mass:/PICS/A.JPG", {"wait 3000", "press TRIANGLE"});
        // Frames of the picture view carry its title.
        std::vector<Frame> pic;
        for (const Frame &f : frames)
            if (f.title.find("A.JPG") != std::string::npos)
                pic.push_back(f);
        ASSERT_GE(pic.size(), size_t(2 * c.inFrames + 1));
        const Frame &first = pic.front(), &steady = pic[size_t(c.inFrames)];
        EXPECT_EQ(steady.zoom, 1.0f);
        EXPECT_EQ(steady.fade, 100);
        EXPECT_TRUE(near(steady.centre, kRed));
        if (c.transition == TRANSITION_FADE || c.transition == TRANSITION_ZOOM_FADE) {
            EXPECT_EQ(first.fade, 1);
            // Fade 50 tints the picture to trunc(50 x 1.28) / 128 of itself.
            const Frame &half = pic[49];
            EXPECT_EQ(half.fade, 50);
            if (c.transition == TRANSITION_FADE) {
                EXPECT_TRUE(near(half.centre, {uint8_t(220 * 64 / 128), 10, 10}, 6));
            }
        }
        if (c.transition == TRANSITION_ZOOM || c.transition == TRANSITION_ZOOM_FADE) {
            EXPECT_NEAR(first.zoom, 2.98f, 1e-4);
            EXPECT_NEAR(pic[50].zoom, 1.98f, 1e-3);
        }
        // One vsync a frame: the incoming frames take their time on the clock.
        EXPECT_NEAR(double(steady.ms - first.ms), c.inFrames * 1000.0 / 60, 20.0);
        // The outgoing transition mirrors it: the last frames before the list.
        const Frame &last = pic.back();
        if (c.transition == TRANSITION_FADE) {
            EXPECT_EQ(last.fade, 0);
        }
        if (c.transition == TRANSITION_ZOOM) {
            EXPECT_NEAR(last.zoom, 3.0f, 1e-4);
        }
    }
}

TEST_F(JpgViewerRun, SlideshowTimerWalksThePicturesUntilTriangle)
{
    settings->JpgView_Timer = 2;
    // L1 then R1 R1 on the list: 3 seconds a picture.
    view("mass:/PICS/A.JPG", {"press TRIANGLE", "press L1", "press R1", "press R1", "press START", "wait 11000",
                              "press TRIANGLE"});
    // From entry 0 the walk passes "..", SUB and BAD silently, then wraps.
    std::vector<Shown> seen = showings();
    EXPECT_EQ(shown(), (Names{"A.JPG", "A.JPG", "B.JPG", "C.JPG", "A.JPG"}));
    ASSERT_GE(seen.size(), 5u);
    for (size_t i = 1; i + 1 < seen.size(); i++)
        EXPECT_NEAR(double(seen[i + 1].ms - seen[i].ms), 3000.0, 100.0) << i;
    EXPECT_EQ(settings->JpgView_Timer, 3) << "the timer is written back";
}

TEST_F(JpgViewerRun, LeftInTheSlideshowGoesBackAPicture)
{
    settings->JpgView_Timer = 2;
    // The slideshow from the list: A, then B after 2 s; LEFT on B shows A.
    view("mass:/PICS/A.JPG", {"press TRIANGLE", "press START", "wait 2500", "press LEFT", "wait 500",
                              "press TRIANGLE"});
    EXPECT_EQ(shown(), (Names{"A.JPG", "A.JPG", "B.JPG", "A.JPG"}));
}

TEST_F(JpgViewerRun, TimerAndTransitionStopAtTheirEnds)
{
    struct Case {
        const char *name;
        int timer, transition;
        std::vector<std::string> steps;
        int wantTimer, wantTransition;
    } cases[] = {
        {"R1 on the list stops at 300", 299, TRANSITION_OFF, {"press TRIANGLE", "press R1", "press R1"}, 300,
         TRANSITION_OFF},
        {"R1 in the picture stops at 3600", 3599, TRANSITION_OFF, {"press R1", "press R1", "press TRIANGLE"}, 3600,
         TRANSITION_OFF},
        {"L2 on the list from Off", 5, TRANSITION_OFF, {"press TRIANGLE", "press L2"}, 5, TRANSITION_ZOOM_FADE},
        {"L2 in the picture from Off", 5, TRANSITION_OFF, {"press L2", "press TRIANGLE"}, 5, TRANSITION_ZOOM_FADE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->JpgView_Timer = c.timer;
        settings->JpgView_Trans = c.transition;
        view("mass:/PICS/A.JPG", c.steps, 800);
        EXPECT_EQ(settings->JpgView_Timer, c.wantTimer);
        EXPECT_EQ(settings->JpgView_Trans, c.wantTransition);
    }
}

TEST_F(JpgViewerRun, TheTimerIsShownInMinutesFromSixtySecondsOn)
{
    struct Case {
        int timer;
        const char *shown;
    } cases[] = {{59, "Timer: 59 sec  "}, {60, "Timer: 1 m 0 sec  "}, {3600, "Timer: 60 m 0 sec  "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timer);
        settings->JpgView_Timer = c.timer;
        view("mass:/PICS/A.JPG", {"press TRIANGLE"});
        bool seen = false;
        for (const Frame &f : frames)
            seen |= f.legend.find(c.shown) != std::string::npos;
        EXPECT_TRUE(seen);
    }
}

// Thumbnails: ".." A B LONGNAME Z; rows of 86 pixels in NTSC (4 of them),
// of 82 in PAL (5). A name too wide for its cell is cut to 7 characters.
TEST_F(JpgViewerRun, ThumbnailRowsOfEachTvModeAndCutLabels)
{
    solid("mass0/T/A.JPG", kRed);
    solid("mass0/T/B.JPG", kGreen);
    solid("mass0/T/LONGNAME.JPG", kBlue);
    solid("mass0/T/Z.JPG", kRed);
    const Rgb colours[] = {{0, 0, 0}, kRed, kGreen, kBlue, kRed};
    struct Case {
        int tv, firstY, spacing, rows;
    } cases[] = {{1, 15, 86, 4}, {2, 11, 82, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tv == 2 ? "PAL" : "NTSC");
        settings->TV_mode = c.tv;
        updateScreenMode();
        view("mass:/T/A.JPG", {"press TRIANGLE", "press SQUARE", "shot thumbs.png"});
        textcheck::Image img = textcheck::loadPng(at("thumbs.png").string());
        ASSERT_GT(img.width, 0);
        const int x = menuStartX + 13, y0 = menuStartY + c.firstY;
        for (int r = 1; r < 5; r++) {
            const int y = y0 + c.spacing * r;
            EXPECT_EQ(near(img.rgb(x + 36, y + 27), colours[r]), r < c.rows) << r;
        }
        EXPECT_TRUE(textcheck::textAt(img, x + 36 - 20, y0 + c.spacing * 2 + 58, "B.JPG"));
        EXPECT_TRUE(textcheck::textAt(img, x - 4, y0 + c.spacing * 3 + 58, "LONGNAM..."));
    }
    settings->TV_mode = 1;
    updateScreenMode();
}

TEST_F(JpgViewerRun, ASlideshowWithoutPicturesEndsAtOnce)
{
    mkdirs("mass0/EMPTY/DEEP");
    view("mass:/EMPTY/X.JPG", {"press START", "press START"});
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(textcheck::textOnScreen(menuStartX + 4, menuStartY, "..", {568, false, rgb(3)}));
}

TEST_F(JpgViewerRun, FullScreenAndBackReloadsTheBackgroundSkin)
{
    put("mass0/SKIN.JPG", jpegfiles::encodeQuarters(640, 448));
    std::strcpy(settings->SKIN_FILE, "mass:/SKIN.JPG");
    loadSkin(SKIN_BACKGROUND, nullptr, 0);
    ASSERT_EQ(backgroundSkinLoaded, 1);
    view("mass:/PICS/B.JPG", {"press CIRCLE", "shot full.png", "press CIRCLE", "shot windowed.png", "press TRIANGLE"},
         1200);
    textcheck::Image full = textcheck::loadPng(at("full.png").string());
    textcheck::Image windowed = textcheck::loadPng(at("windowed.png").string());
    ASSERT_GT(full.width, 0);
    ASSERT_GT(windowed.width, 0);
    // Full screen: the picture fills the height, no chrome above it.
    EXPECT_TRUE(near(full.rgb(320, 5), kGreen));
    EXPECT_TRUE(near(full.rgb(320, 440), kGreen));
    // Windowed again: the skin behind the chrome, the picture in the frame.
    EXPECT_TRUE(near(windowed.rgb(4, 4), {220, 0, 0}, 12)) << "the skin's top-left quarter";
    EXPECT_TRUE(near(windowed.rgb(636, 444), {250, 250, 250}, 12)) << "the skin's bottom-right quarter";
    EXPECT_TRUE(near(windowed.rgb(320, 224), kGreen));
    EXPECT_TRUE(textcheck::textAt(windowed, 16, messageY, "Jpg Viewer  Picture: B.JPG  Size: 320*240 "));
    EXPECT_EQ(settings->JpgView_Full, 0);
}

TEST_F(JpgViewerRun, IconsAreWholeOnTheListAfterAFullScreenTrip)
{
    // The folder icons of the thumbnail screen, as they are without a trip
    // to full screen, then after full screen and windowed again.
    const std::vector<std::string> toThumbs = {"press TRIANGLE", "press SQUARE", "shot thumbs.png"};
    std::vector<std::string> trip = {"press CIRCLE", "press CIRCLE"};
    trip.insert(trip.end(), toThumbs.begin(), toThumbs.end());
    view("mass:/PICS/B.JPG", toThumbs, 800);
    textcheck::Image plain = textcheck::loadPng(at("thumbs.png").string());
    view("mass:/PICS/B.JPG", trip, 800);
    textcheck::Image after = textcheck::loadPng(at("thumbs.png").string());
    ASSERT_GT(plain.width, 0);
    ASSERT_GT(after.width, 0);
    const int x = menuStartX + 13, y0 = menuStartY + 15;
    int differing = 0;
    for (int row = 0; row < 2; row++)
        for (int y = y0 + 86 * row + 10; y < y0 + 86 * row + 45; y++)
            for (int px = x + 20; px < x + 52; px++)
                differing += plain.rgb(px, y) != after.rgb(px, y);
    EXPECT_EQ(differing, 0) << "the icons of \"..\" and SUB/";
}

TEST_F(JpgViewerRun, OptionsAreWrittenBackOnLeaving)
{
    // In the view: R1 twice (7 s), R2 from Off to Zoom, CIRCLE full screen.
    view("mass:/PICS/A.JPG", {"press R1", "press R1", "press R2", "press CIRCLE", "press TRIANGLE", "wait 2000", "press L2"}, 800);
    EXPECT_EQ(settings->JpgView_Timer, 7);
    EXPECT_EQ(settings->JpgView_Trans, TRANSITION_OFF) << "Zoom, then L2 on the list";
    EXPECT_EQ(settings->JpgView_Full, 1);
}

TEST_F(JpgViewerRun, SticksZoomAndPanUpToTheirLimitsAndStopTheSlideshow)
{
    view("mass:/PICS/A.JPG", {"press START", "stick 128 128 128 0", "wait 1500", "stick 128 128 128 128",
                              "stick 255 128 128 128", "wait 1500", "stick 128 128 128 128", "press TRIANGLE"});
    float zoom = 0, pan = 0;
    bool stopped = false, zoomed = false;
    for (const Frame &f : frames) {
        zoom = std::max(zoom, f.zoom == 3.0f ? 0 : f.zoom);
        pan = std::max(pan, f.panX);
        stopped |= zoom > 1.0f && !f.slideshow;
        zoomed |= f.zoom > 2.0f && near(f.centre, kRed);
    }
    // The limits are tested before a step: the last step ends just past them.
    EXPECT_GE(zoom, 2.75f);
    EXPECT_LT(zoom, 2.75f + 0.02f);
    EXPECT_GE(pan, 0.95f);
    EXPECT_LT(pan, 0.95f + 0.05f / 2.75f * 2);
    EXPECT_TRUE(stopped) << "a stick stops the slideshow";
    EXPECT_TRUE(zoomed) << "the zoomed picture is drawn";
}

TEST_F(JpgViewerRun, UpAndDownTurnThePictureAQuarter)
{
    view("mass:/PICS/A.JPG", {"press UP", "press UP", "press DOWN", "press DOWN", "press DOWN", "press TRIANGLE"},
         800);
    // A landscape 640 x 512 texture; turned a quarter, 512 x 640.
    std::vector<int> turns, widths;
    for (const Frame &f : frames)
        if (!f.title.empty() && (turns.empty() || turns.back() != f.rotation)) {
            turns.push_back(f.rotation);
            widths.push_back(f.textureWidth);
        }
    EXPECT_EQ(turns, (std::vector<int>{0, 1, 2, 1, 0, 3}));
    EXPECT_EQ(widths, (std::vector<int>{640, 512, 640, 512, 640, 512}));
    EXPECT_EQ(picRotation, 0) << "back to no turn for the next picture";
}

TEST_F(JpgViewerRun, LongNamesAreCutInTheList)
{
    const std::string name(96, 'N');
    put("mass0/LONG/" + name + ".JPG", "not a picture: none opens, the list stays");
    mkdirs("mass0/LONG/" + std::string(90, 'F'));
    view("mass:/LONG/X.JPG", {"shot long.png"});
    textcheck::Image img = textcheck::loadPng(at("long.png").string());
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, menuStartX + 4, menuStartY + 16, std::string(79, 'F') + "~/", {568}));
    EXPECT_TRUE(textcheck::textAt(img, menuStartX + 4, menuStartY + 32, std::string(80, 'N') + "~", {568}));
}

// ---- one frame of the picture view, drawn directly ---------------------------

struct PictureFrame : JpgViewerRun {
    void load(int rotation)
    {
        // A ramp across the width: red = column / 4 of a 1024-wide picture.
        put("mass0/RAMP.JPG", jpegfiles::encode(1024, 768, [](int x, int y) {
                return Rgb{uint8_t(x / 4), uint8_t(y < 384 ? 30 : 220), 0};
            }));
        std::strcpy(picturePath, "mass:/RAMP.JPG");
        picRotation = rotation;
        picFullScreen = 0;
        loadSkin(SKIN_VIEWER_PICTURE, picturePath, 0);
        ASSERT_EQ(viewerPictureLoaded, 1);
        pictureFade = 100;
    }
};

TEST_F(PictureFrame, ZoomShowsAWindowThatPanMoves)
{
    load(0);
    pictureZoom = 2.0f;
    panX = 0.95f;
    panY = 0;
    jpgDrawPicture();
    EXPECT_NEAR(viewUL / 640, 0.4875, 1e-5);
    EXPECT_NEAR(viewUR / 640, 0.9875, 1e-5);
    EXPECT_NEAR((viewVB - viewVT) / 512, 0.5, 1e-5) << "half of each axis";
    // The picture area spans the frame less the margins of its aspect; its
    // left edge shows column 0.4875 of the picture.
    const float W = float(screenWidth - 32), H = float(frameBottomY - frameTopY);
    const float mx = std::max(0.0f, (W - H * picAspect) / 2);
    const int left = int(16 + mx) + 1, right = int(16 + W - mx) - 2;
    EXPECT_NEAR(int(sim::gs::pixel(left, 200) & 0xFF), int(0.4875 * 1024 / 4), 4);
    EXPECT_NEAR(int(sim::gs::pixel(right, 200) & 0xFF), int(0.9875 * 1024 / 4), 4);

    pictureZoom = 1.0f;
    jpgDrawPicture();
    EXPECT_EQ(panX, 0) << "zoom 1 centres";
    EXPECT_EQ(viewUR, 640);
}

TEST_F(PictureFrame, HalfTurnDrawsTheWindowReversed)
{
    load(2);
    pictureZoom = 1.0f;
    jpgDrawPicture();
    // Upside down: the bright bottom half on top, the ramp running right to left.
    EXPECT_NEAR(int((sim::gs::pixel(320, 120) >> 8) & 0xFF), 220, 6);
    EXPECT_NEAR(int((sim::gs::pixel(320, 380) >> 8) & 0xFF), 30, 6);
    EXPECT_GT(sim::gs::pixel(100, 200) & 0xFF, sim::gs::pixel(540, 200) & 0xFF);
}

}  // namespace
