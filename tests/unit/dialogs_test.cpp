// The OK/CANCEL box, the message box and the on-screen keyboard, driven by an
// input script on the virtual clock and checked on the frames they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/run_state.h"
#include "ee/libkbd.h"
#include "input/input_sim.h"
#include "launcher/dialogs.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/screen_keyboard.h"
#include "scratch_dir.h"
#include "screen_fixture.h"
#include "text_check.h"

namespace {

using textcheck::loadPng;
using textcheck::textAt;

class DialogTest : public ScreenTest {
protected:
    std::string dir;

    void SetUp() override
    {
        ScreenTest::SetUp();
        dir = testsupport::makeScratchDir("veldlg");
        ASSERT_FALSE(dir.empty());
        lngSetDefaults();
        resetDialogs();
        swapKeys = 0;
        settings->USBKBD_USED = 1;
        sim::padPort(0) = sim::PadPortState{};
        sim::padPort(0).kind = sim::PAD_DUALSHOCK;
        sim::padPort(1) = sim::PadPortState{};
        sim::resetPadClient();
        resetInput();
        ASSERT_EQ(initPads(), 1);
        ASSERT_EQ(sim::startBuiltinModule(sim::kUsbKbdService, 0, nullptr, "image"), 0);
        ASSERT_EQ(PS2KbdInit(), 1);
    }
    void TearDown() override
    {
        sim::stopScript();
        sim::setEventPump(nullptr);
        // KEEP_SHOTS=1 leaves the frames behind for a look.
        if (std::getenv("KEEP_SHOTS") == nullptr) {
            testsupport::removeScratchDir(dir);
        } else {
            testsupport::keepScratchDir(dir);
            std::printf("shots in %s\n", dir.c_str());
        }
        ScreenTest::TearDown();
    }

    // Runs lines from console time 0; a long wait at the end keeps the run
    // alive after the widget returns.
    void script(const std::string &lines)
    {
        std::ofstream(dir + "/s.txt") << lines << "wait 600000\n";
        ASSERT_TRUE(startScriptFromZero(dir + "/s.txt", dir));
    }
    // Presses with a gap, so that the same button twice counts twice.
    static std::string presses(const std::vector<const char *> &buttons)
    {
        std::string s = "wait 50\n";
        for (const char *b : buttons)
            s += std::string("press ") + b + " 50\nwait 50\n";
        return s;
    }
    // Script lines, each given time for a pass per typed byte.
    static std::string lines(const std::vector<const char *> &ls)
    {
        std::string s = "wait 50\n";
        for (const char *l : ls)
            s += std::string(l) + "\nwait 200\n";
        return s;
    }
    textcheck::Image shot(const char *name) const { return loadPng(dir + "/" + name); }
};

// Passes when the 8 x 16 cell at (x, y) shows the choice marker (glyph 267)
// in colour and nothing else.
::testing::AssertionResult markerAt(const textcheck::Image &img, int x, int y, uint32_t colour)
{
    int kept = drawnThisFrame;
    auto want = sim::gs::renderApart(img.width, img.height, 0, [&] { drawGlyph(267, x, y, 0xFFFFFF); });
    drawnThisFrame = kept;
    int bad = 0, lit = 0;
    for (int yy = std::max(y - 1, 0); yy < std::min(y + 15, img.height); ++yy)
        for (int xx = std::max(x, 0); xx < std::min(x + 8, img.width); ++xx) {
            bool on = want.rgb(xx, yy) != 0;
            lit += on;
            bad += on != (img.rgb(xx, yy) == colour);
        }
    if (lit == 0 || bad != 0)
        return ::testing::AssertionFailure() << bad << " pixels differ from the marker at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// ---- confirmDialog ---------------------------------------------------------

TEST_F(DialogTest, ConfirmBoxFrameAndAnswerByPad)
{
    // "Delete this file?" is 136 pixels: box 152 wide from x 244, 48 high
    // from y 200; buttons on y 228 with an inset of 10.
    script("wait 100\nshot open.png\n" + presses({"RIGHT"}) + "shot cancel.png\n" + presses({"LEFT", "CIRCLE"}));
    EXPECT_EQ(confirmDialog("Delete this file?"), 1);
    auto open = shot("open.png");
    EXPECT_TRUE(textAt(open, 252, 208, "Delete this file?", {0, false, colourOf(COL_NORMAL)}));
    EXPECT_TRUE(textAt(open, 268, 228, "OK"));
    EXPECT_TRUE(textAt(open, 330, 228, "CANCEL"));
    // The marker one cell before the chosen word.
    EXPECT_TRUE(markerAt(open, 260, 228, colourOf(COL_NORMAL)));
    EXPECT_FALSE(markerAt(open, 321, 228, colourOf(COL_NORMAL)));
    auto cancel = shot("cancel.png");
    EXPECT_TRUE(markerAt(cancel, 321, 228, colourOf(COL_NORMAL)));
    EXPECT_FALSE(markerAt(cancel, 260, 228, colourOf(COL_NORMAL)));
    // The box is restored from the background once answered.
    EXPECT_FALSE(textcheck::textOnScreen(252, 208, "Delete"));
}

TEST_F(DialogTest, ConfirmAnswersByButtonsAndSwapKeys)
{
    struct Case {
        std::vector<const char *> buttons;
        int swap;
        int expected;
    };
    const Case cases[] = {
        {{"CIRCLE"}, 0, 1},
        {{"CROSS"}, 0, -1},
        {{"RIGHT", "CIRCLE"}, 0, -1},
        {{"RIGHT", "CROSS"}, 0, -1},
        {{"RIGHT", "LEFT", "LEFT", "CIRCLE"}, 0, 1},
        {{"SQUARE", "START", "TRIANGLE", "UP", "CIRCLE"}, 0, 1},
        {{"CROSS"}, 1, 1},
        {{"CIRCLE"}, 1, -1},
        {{"RIGHT", "CROSS"}, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        swapKeys = c.swap;
        script(presses(c.buttons));
        EXPECT_EQ(confirmDialog("Overwrite?"), c.expected);
    }
}

TEST_F(DialogTest, ConfirmAnsweredByUsbKeyboard)
{
    struct Case {
        const char *lines;
        int expected;
    };
    const Case cases[] = {
        {"wait 50\nkey ENTER\n", 1},
        {"wait 50\ntype m\n", -1},
        {"wait 50\nkey RIGHT\nwait 50\nkey ENTER\n", -1},
        {"wait 50\nkey RIGHT\nwait 50\ntype a\nwait 50\ntype k\n", 1},
        {"wait 50\nkey PAGEDOWN\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        script(c.lines);
        EXPECT_EQ(confirmDialog("Format?"), c.expected);
    }
}

TEST_F(DialogTest, ConfirmTextLongerThanItsBufferIsCut)
{
    // 20 lines of 29 'x' and a line end: only the first 511 characters
    // count, 17 whole lines and one 'x', so the box has 18 lines from y 64.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::string(29, 'x') + "\n";
    script("wait 100\nshot long.png\n" + presses({"CIRCLE"}));
    EXPECT_EQ(confirmDialog(text.c_str()), 1);
    auto img = shot("long.png");
    EXPECT_TRUE(textAt(img, 204, 72, std::string(29, 'x')));
    EXPECT_TRUE(textAt(img, 204, 344, "x "));
    EXPECT_TRUE(textAt(img, 244, 364, "OK"));
}

TEST_F(DialogTest, LanguageLoaderErrorWithALongPathFitsTheBox)
{
    std::string path = "host:/" + std::string(1010, 'L') + ".LNG";
    std::strcpy(settings->LANG_FILE, path.c_str());
    script("wait 100\nshot lng.png\n" + presses({"CROSS"}));
    loadLanguage();
    EXPECT_STREQ(langTable[55], "OK");
    // Five lines, the path cut so that the closing line still comes: the
    // box stands from y 168; its left edge depends on the widest line.
    auto img = shot("lng.png");
    int x = -1;
    for (int cx = 0; cx < 320 && x < 0; cx += 2)
        if (textAt(img, cx, 176, "LNG loading failed with error_id==-2"))
            x = cx;
    ASSERT_GE(x, 0);
    EXPECT_TRUE(textAt(img, x, 240, "Use either OK or CANCEL to continue (no diff)"));
}

TEST_F(DialogTest, UnpluggedPadLeavesTheDialogWaitingFrameByFrame)
{
    int vsyncs = 0;
    sim::setEventPump([&] { ++vsyncs; });
    script("wait 100\nport 1\npad none\nwait 3000\npad dualshock\nwait 100\n" + presses({"CIRCLE"}));
    EXPECT_EQ(confirmDialog("Continue transfer ?"), 1);
    EXPECT_GE(sim::nowMs(), 3200u);
    // Every pass ended with a flip: the window kept getting its frames.
    EXPECT_GE(vsyncs, 3200 * 60 / 1000 - 10);
}

// ---- messageBox --------------------------------------------------------------

TEST_F(DialogTest, MessageBoxGeometryAndText)
{
    struct Case {
        const char *text;
        int rect[4];
    };
    const Case cases[] = {
        {"ab", {264, 208, 112, 32}},
        {"a\nb\n", {264, 192, 112, 64}},
        {"Pasting file\nRemainSize: 123456789 bytes", {204, 200, 232, 48}},
    };
    messageBox(nullptr);  // before any box: repaints the empty rectangle
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        messageBox(c.text);
        EXPECT_EQ(messageBoxRect[0], c.rect[0]);
        EXPECT_EQ(messageBoxRect[1], c.rect[1]);
        EXPECT_EQ(messageBoxRect[2], c.rect[2]);
        EXPECT_EQ(messageBoxRect[3], c.rect[3]);
    }
    show();
    EXPECT_TRUE(textcheck::textOnScreen(212, 208, "Pasting file"));
    EXPECT_TRUE(textcheck::textOnScreen(212, 224, "RemainSize: 123456789 bytes"));
    messageBox(nullptr);
    show();
    EXPECT_FALSE(textcheck::textOnScreen(212, 208, "Pasting"));
}

// With no box drawn yet there is nothing to repaint: the frame stays as it is.
TEST_F(DialogTest, MessageBoxWithoutTextBeforeAnyBoxLeavesTheFrame)
{
    clearScreen(0x00336699);
    printText("corner", 0, 0, 0x00FFFFFF, 1);
    show();
    const textcheck::Image before = textcheck::currentFrame();
    messageBox(nullptr);
    show();
    const textcheck::Image after = textcheck::currentFrame();
    EXPECT_TRUE(after.px == before.px);
    for (int v : messageBoxRect)
        EXPECT_EQ(v, 0);
}

TEST_F(DialogTest, MessageBoxTextLongerThanItsBufferIsCut)
{
    std::string text;
    while (text.size() < 3000)
        text += "x\n";
    messageBox(text.c_str());
    // 2399 characters hold 1199 line ends: 1200 lines.
    EXPECT_EQ(messageBoxRect[3], 16 * 1200 + 16);
}

// ---- screenKeyboard ------------------------------------------------------------

TEST_F(DialogTest, KeyboardTypesANameWithThePad)
{
    char name[37] = "";
    // A, B; down a row: O; a blank; backspace it; START, confirm.
    script(presses({"CIRCLE", "RIGHT", "CIRCLE", "DOWN", "CIRCLE", "SQUARE"}) + "shot typed.png\n" +
           presses({"CROSS", "START", "CIRCLE"}));
    EXPECT_EQ(screenKeyboard(name, 36), 3);
    EXPECT_STREQ(name, "ABO");
    auto img = shot("typed.png");
    // Box at (180, 138): the text line, the first key row, OK and CANCEL.
    EXPECT_TRUE(textAt(img, 186, 142, "ABO "));
    EXPECT_TRUE(textAt(img, 195, 170, "A"));
    EXPECT_TRUE(textAt(img, 215, 170, "B"));
    EXPECT_TRUE(textAt(img, 195, 282, "OK"));
    EXPECT_TRUE(textAt(img, 393, 282, "CANCEL"));
    // The marker stands before 'O', cell 14, and no longer before 'A'.
    EXPECT_TRUE(markerAt(img, 207, 186, colourOf(COL_SELECT)));
    EXPECT_FALSE(markerAt(img, 187, 170, colourOf(COL_SELECT)));
    EXPECT_TRUE(textAt(img, 16, legendY,
                       "\xff" "0:Use \xff" "1:BackSpace \xff" "2:SPACE L1:Left R1:Right START:Enter \xff" "3:Exit"));
}

TEST_F(DialogTest, KeyboardCursorMovesOverTheGrid)
{
    struct Case {
        std::vector<const char *> moves;
        const char *typed;  // what the confirm button then types ("" when it left)
        int result;
    };
    const Case cases[] = {
        {{"LEFT"}, "A", 1},
        {{"UP"}, "A", 1},
        {{"RIGHT", "RIGHT"}, "C", 1},
        {{"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN"}, "!", 1},
        // Row ends run on into the next row and back.
        {{"DOWN", "LEFT"}, "M", 1},
        // Row 6, column 4 goes down to OK; column 5 to CANCEL.
        {{"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "DOWN"}, "", 0},
        {{"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "DOWN"}, "", -1},
        // UP from CANCEL is cell 88, UP from OK cell 78.
        {{"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "DOWN", "UP"},
         "*", 1},
        {{"START", "UP"}, "!", 1},
        // LEFT from OK is the last cell, the apostrophe; DOWN on OK stays.
        {{"START", "DOWN", "LEFT"}, "'", 1},
        {{"START", "RIGHT", "RIGHT"}, "", -1},
        {{"START", "RIGHT", "LEFT", "LEFT"}, "'", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        char name[37] = "";
        // The confirm button types the chosen character (or leaves on OK or
        // CANCEL); then START and confirm accept the text.
        std::string lines = presses(c.moves) + presses({"CIRCLE"});
        if (c.result == 1)
            lines += presses({"START", "CIRCLE"});
        script(lines);
        EXPECT_EQ(screenKeyboard(name, 36), c.result);
        EXPECT_STREQ(name, c.typed);
    }
}

TEST_F(DialogTest, KeyboardTypedOnTheUsbKeyboard)
{
    char name[37] = "readme.txt";
    // The caret opens before the extension.
    script(lines({"type _old", "key END", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE",
                  "key HOME", "key DELETE", "key LEFT", "key RIGHT", "type R", "shot usb.png", "key ENTER"}));
    EXPECT_EQ(screenKeyboard(name, 36), 10);
    EXPECT_STREQ(name, "eRadme_old");
    EXPECT_TRUE(textAt(shot("usb.png"), 186, 142, "eRadme_old"));
}

TEST_F(DialogTest, KeyboardCancelLeavesTheEditsInTheBuffer)
{
    struct Case {
        std::vector<const char *> lines;
        const char *left;
    };
    const Case cases[] = {
        {{"type abc", "key ESC"}, "NAMEabc"},
        {{"type xy", "press TRIANGLE"}, "NAMExy"},
        {{"key BACKSPACE", "press L1", "press CROSS", "press TRIANGLE"}, "NM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        char name[37] = "NAME";
        script(lines(c.lines));
        EXPECT_EQ(screenKeyboard(name, 36), -1);
        EXPECT_STREQ(name, c.left);
    }
}

TEST_F(DialogTest, KeyboardTextStopsAtTheSmallerLimit)
{
    struct Case {
        const char *start;
        int maximum;
        const char *lines;
        const char *expected;
    };
    const std::string thirty(30, 'n');
    const std::string forty(40, 'n');
    const std::string thirtyNine(39, 'n');
    const std::string tooLong(300, 'n');
    const std::string editMax(255, 'n');
    const Case cases[] = {
        // 33 characters fill the line whatever the caller allows.
        {thirty.c_str(), 72, "wait 50\ntype abcdef\n", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnabc"},
        {thirty.c_str(), 32, "wait 50\ntype abcdef\n", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnab"},
        // Longer on entry: shown and shortened, nothing inserted until below.
        {forty.c_str(), 36, "wait 50\ntype a\nwait 50\nkey BACKSPACE\ntype b\n", thirtyNine.c_str()},
        // Past the 255 characters the editing holds: cut there.
        {tooLong.c_str(), 36, "", editMax.c_str()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maximum);
        char name[301] = "";
        std::strcpy(name, c.start);
        script(std::string(c.lines) + "wait 50\nkey ENTER\n");
        EXPECT_EQ(screenKeyboard(name, c.maximum), (int)std::strlen(c.expected));
        EXPECT_STREQ(name, c.expected);
    }
}

// Runs of equal values: (value, length).
std::vector<std::pair<int, int>> runsOf(const std::vector<int> &v)
{
    std::vector<std::pair<int, int>> runs;
    for (int x : v)
        if (runs.empty() || runs.back().first != x)
            runs.push_back({x, 1});
        else
            runs.back().second++;
    return runs;
}

TEST_F(DialogTest, KeyboardCaretBlinksSixteenPassesAndRestartsAfterAnEdit)
{
    char name[37] = "AB";
    // Whether the caret bar stands at positions 2 and 1 (x 184 + 8p to
    // 186 + 8p), as each vsync sees the frame of the pass before.
    std::vector<int> at2, at1;
    int l1Vsync = -1;
    sim::setEventPump([&] {
        if (l1Vsync < 0 && (padPressed & PAD_L1))
            l1Vsync = (int)at1.size();
        at2.push_back(sim::gs::pixel(185 + 16, 148) == colourOf(COL_SELECT));
        at1.push_back(sim::gs::pixel(185 + 8, 148) == colourOf(COL_SELECT));
    });
    script("wait 650\npress L1\nwait 550\nkey ENTER\n");
    EXPECT_EQ(screenKeyboard(name, 36), 2);
    // Opened with the caret at 2: the first frame is empty, then 15 passes
    // hidden, 16 shown, hidden again until L1 takes the caret away.
    auto runs = runsOf(at2);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], std::make_pair(0, 16));
    EXPECT_EQ(runs[1], std::make_pair(1, 16));
    // At 1 the count starts afresh from L1: 15 passes hidden, then 16 shown
    // (without the restart it would light within a few passes).
    ASSERT_GT(l1Vsync, 32);
    runs = runsOf(at1);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_GE(runs[0].second, l1Vsync + 14);
    EXPECT_LE(runs[0].second, l1Vsync + 17);
    EXPECT_EQ(runs[1], std::make_pair(1, 16));
}

TEST_F(DialogTest, KeyboardSwappedButtonsTypeWithCross)
{
    swapKeys = 1;
    char name[37] = "";
    script(presses({"CROSS", "CROSS", "CIRCLE", "RIGHT", "CROSS", "START", "CROSS"}));
    EXPECT_EQ(screenKeyboard(name, 36), 2);
    EXPECT_STREQ(name, "AB");
}

}  // namespace
