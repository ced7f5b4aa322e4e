// Whole runs of the text editor: a file chosen in the browser, edited with
// the pad's panel and with the USB keyboard, saved and checked on the card;
// ten windows and the windows list; the exit question; the screen's title,
// legend, scroll bar and cursor blink in the frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "launcher/settings.h"
#include "road_console.h"
#include "text_check.h"

namespace {

using textcheck::textAt;
using textcheck::TextOptions;

// Script lines, built step by step.
struct Script {
    std::string text = "wait 1500\n";
    Script &press(const std::string &b, int times = 1)
    {
        for (int i = 0; i < times; i++)
            text += "press " + b + "\nwait 150\n";
        return *this;
    }
    Script &wait(int ms)
    {
        text += "wait " + std::to_string(ms) + "\n";
        return *this;
    }
    Script &type(const std::string &t)
    {
        text += "type " + t + "\nwait " + std::to_string(50 * (t.size() + 2)) + "\n";
        return *this;
    }
    Script &key(const std::string &k, int times = 1)
    {
        for (int i = 0; i < times; i++)
            text += "key " + k + "\nwait 100\n";
        return *this;
    }
    Script &shot(const std::string &name)
    {
        text += "shot " + name + "\n";
        return *this;
    }
    // A window operation's message and its pause.
    Script &pause() { return wait(1700); }
};

struct EditorRun : ::testing::Test {
    scenario::Console con;
    void SetUp() override
    {
        con.mkdir("mc0");
        con.mkdir("mass0");
        cnf("");
    }
    void cnf(const std::string &extra) const
    {
        con.write("host/VELMORANT.CNF", "CNF_version = 3\r\nLK_Square_E1 = MISC/TextEditor\r\n" + extra);
    }
    void run(const Script &s) const
    {
        scenario::RunResult r = con.run(s.text, {"host:/VELMORANT.ELF"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(r.handovers.empty()) << r.out;
    }
    textcheck::Image shot(const std::string &name) const { return textcheck::loadPng(con.shot(name)); }
};

// Pixels of one colour inside a rectangle.
int pixelsOf(const textcheck::Image &img, uint32_t colour, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (int y = y1; y < y2 && y < img.height; y++)
        for (int x = x1; x < x2 && x < img.width; x++)
            n += img.rgb(x, y) == colour;
    return n;
}

uint32_t guiColour(int n)
{
    initConfig();
    return uint32_t(settings->GUI_Col[n - 1]) & 0xFFFFFF;
}

constexpr uint32_t kCursorGreen = 0x00A000;
// The browser's root list: mc0: mc1: hdd0: cdfs: mass: MISC.
const std::string kTitle = "PS2 TEXT EDITOR";

TEST_F(EditorRun, TextFileFromTheBrowserEditedWithThePanelAndSaved)
{
    con.write("mass0/README.TXT", "ab\r\ncd\r\n");
    Script s;
    s.press("CIRCLE").press("DOWN", 4).press("CIRCLE").press("DOWN").press("CIRCLE").pause().shot("opened.png");
    // The panel opens on the digit 0.
    s.press("SELECT").press("CIRCLE");
    // LEFT from MARK wraps to RETURN; DOWN from RETURN goes to INSERT and
    // UP from INSERT back to RETURN.
    s.press("LEFT", 3).press("DOWN").press("UP").press("CIRCLE");
    // RIGHT from RETURN wraps to MARK; UP from MARK goes to HOME, DOWN back.
    s.press("RIGHT").press("UP").press("DOWN");
    // UP from a letter of the top row goes to MARK; from $ DOWN to RETURN.
    s.press("RIGHT", 6).press("UP").press("DOWN", 4).press("RIGHT", 12).press("CIRCLE").press("DOWN").press("CIRCLE");
    s.shot("panel.png");
    // The cancel button is Backspace: it takes the CR LF pair just put in.
    s.press("CROSS").press("SELECT");
    s.press("R1").press("DOWN", 3).press("CIRCLE").wait(300).shot("saved.png").pause();
    s.press("TRIANGLE").pause().wait(500).shot("left.png");
    run(s);

    EXPECT_EQ(con.read("mass0/README.TXT"), "0\r\n$ab\r\ncd\r\n");
    auto opened = shot("opened.png");
    EXPECT_TRUE(textAt(opened, 16, 32, kTitle + " : mass:/README.TXT"));
    EXPECT_TRUE(textAt(opened, 27, 72, "cd"));
    auto panel = shot("panel.png");
    // The marker stands one cell left of the RETURN label.
    const int kx = (640 - 350) / 2, ky = 408 - 98;
    EXPECT_TRUE(textAt(panel, kx + 398, ky + 12 + 18 * 4, "RETURN", TextOptions{640 - kx - 422}));
    EXPECT_GT(pixelsOf(panel, guiColour(3), kx + 390, ky + 12 + 18 * 4 - 1, kx + 398, ky + 12 + 18 * 4 + 15), 0);
    EXPECT_TRUE(textAt(panel, 16, 416, "R1:Menu \xff" "3:Exit \xff" "0:Sel \xff" "1:BackSpace L2:Left R2:Right Sel:Close KB"));
    EXPECT_TRUE(textAt(shot("saved.png"), 16, 32, "File Saved"));
    EXPECT_FALSE(textAt(shot("left.png"), 16, 32, kTitle + " : mass:/README.TXT")) << "the editor was left";
}

TEST_F(EditorRun, UsbKeyboardEditsAndSaveAsToACard)
{
    Script s;
    s.press("SQUARE").wait(300).shot("empty.png").press("CIRCLE").pause();
    s.type("Hello").key("ENTER").type("World");
    // Ctrl+B marks, five LEFTs take "World", Ctrl+X cuts it; UP goes to 0
    // and Ctrl+V puts it there.
    s.type("\x02").key("LEFT", 5).type("\x18").key("UP").type("\x16");
    // Ctrl+R twice: RETURN puts LF. Insert switches to overwrite.
    s.type("\x12\x12").key("ENTER").key("INSERT").type("w").shot("typed.png");
    // F1 opens the menu: New, Open, Close, (Save), Save As.
    s.key("F1").press("DOWN", 3).press("CIRCLE");
    // The folder browser: mc0:/ and START; then the name keyboard.
    s.wait(300).press("CIRCLE").wait(300).press("START").wait(300).type("NOTE.TXT").key("ENTER").pause();
    s.shot("saved.png").key("ESC").pause();
    run(s);

    EXPECT_EQ(con.read("mc0/NOTE.TXT"), "World\nwello\r\n");
    auto empty = shot("empty.png");
    EXPECT_TRUE(textAt(empty, 16, 32, kTitle));
    auto typed = shot("typed.png");
    EXPECT_TRUE(textAt(typed, 16, 32, kTitle + " : File Not Yet Saved"));
    EXPECT_TRUE(textAt(typed, 16, 416, "F1/R1:Menu Esc/\xff" "3:Exit Ctrl+ b:Mark: Off x:Cut c:Copy v:Paste r:Lf Ins:Off"));
    EXPECT_TRUE(textAt(shot("saved.png"), 16, 32, kTitle + " : mc0:/NOTE.TXT"));
}

// A type line is typed whole before the next line runs, however soon.
TEST_F(EditorRun, ATypeLineIsWholeBeforeTheNextLine)
{
    Script s;
    s.press("SQUARE").wait(300).press("CIRCLE").pause();
    s.text += "type Hello World\nshot typed.png\n";
    run(s);
    EXPECT_TRUE(textAt(shot("typed.png"), 27, 56, "Hello World"));
}

TEST_F(EditorRun, SaveAsToTheDiscIsRefused)
{
    con.write("tree/A.TXT", "disc");
    ASSERT_TRUE(road::makeIso(con.path("tree"), con.path("disc.iso"), "0x14"));
    Script s;
    s.press("SQUARE").wait(300).press("CIRCLE").pause().type("x");
    s.press("R1").press("DOWN", 3).press("CIRCLE");
    s.wait(300).press("DOWN", 3).press("CIRCLE").wait(500).press("START").wait(300).shot("refused.png").pause();
    s.key("ESC").wait(300).press("CIRCLE").pause().pause();
    run(s);
    auto refused = shot("refused.png");
    EXPECT_TRUE(textAt(refused, 16, 32, "Failed Saving File"));
    EXPECT_FALSE(textAt(refused, 16, 32, "Enter File Name."));
}

// Ten windows, then closing all but 1, 3 and 7; closing 3 makes 7 current
// with its own RET mode; TRIANGLE asks once for the two unsaved windows.
TEST_F(EditorRun, TenWindowsTheListAndTheExitQuestion)
{
    Script s;
    s.press("SQUARE").wait(300).press("CIRCLE").pause();
    for (int i = 1; i < 10; i++)
        s.press("R1").press("CIRCLE").pause();
    s.press("R1").press("CIRCLE").wait(300).shot("eleventh.png").pause();
    s.press("R1").press("DOWN", 4).press("CIRCLE").wait(300).shot("ten.png").press("CROSS");
    auto close = [&](const char *shotName = nullptr) {
        s.press("R1").press("DOWN", 2).press("CIRCLE").wait(200);
        if (shotName) s.shot(shotName);
        s.press("CIRCLE").pause();
    };
    // Window 9 is current: close 9 and 8, then 0, 2, 4, 5, 6 through the list.
    close("close-question.png");
    close();
    for (int w : {0, 2, 4, 5, 6}) {
        s.press("R1").press("DOWN", 4).press("CIRCLE").press("UP", 7 - w).press("CIRCLE");
        close();
    }
    // Window 3, its RET mode stepped to CR, closed.
    s.press("R1").press("DOWN", 4).press("CIRCLE").press("UP", 4).press("CIRCLE").type("\x12").shot("three.png");
    close();
    s.shot("seven.png").press("R1").press("DOWN", 4).press("CIRCLE").wait(300).shot("list.png").press("CROSS");
    s.press("TRIANGLE").wait(300).shot("question.png").press("CIRCLE").wait(300).shot("closing.png");
    s.pause().pause().wait(500).shot("menu.png");
    run(s);

    const int W = 640;
    auto ten = shot("ten.png");
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(textAt(ten, W - 334, 208 + 16 * i, "Window Not Yet Saved")) << i;
    EXPECT_GT(pixelsOf(ten, guiColour(4), W - 342, 208 + 16 * 9 - 1, W - 334, 208 + 16 * 9 + 15), 0)
        << "the list starts on the current window";
    EXPECT_FALSE(textAt(shot("eleventh.png"), 16, 32, "File Created"));

    EXPECT_TRUE(textAt(shot("three.png"), 16, 416, "F1/R1:Menu Esc/\xff" "3:Exit Ctrl+ b:Mark: Off x:Cut c:Copy v:Paste r:Cr Ins:On"));
    EXPECT_TRUE(textAt(shot("seven.png"), 16, 416, "F1/R1:Menu Esc/\xff" "3:Exit Ctrl+ b:Mark: Off x:Cut c:Copy v:Paste r:Cr/Lf Ins:On"));
    auto list = shot("list.png");
    for (int i = 0; i < 10; i++) {
        bool used = i == 1 || i == 7;
        EXPECT_TRUE(textAt(list, W - 334, 208 + 16 * i, used ? "Window Not Yet Saved" : "Free Window")) << i;
    }
    EXPECT_GT(pixelsOf(list, guiColour(4), W - 342, 208 + 16 * 7 - 1, W - 334, 208 + 16 * 7 + 15), 0);
    EXPECT_EQ(pixelsOf(list, guiColour(4), W - 342, 208 + 16 * 3 - 1, W - 334, 208 + 16 * 3 + 15), 0);

    // The questions' boxes, centred: 22 and 21 characters wide, one line.
    EXPECT_TRUE(textAt(shot("close-question.png"), (640 - 192) / 2 + 8, (448 - 48) / 2 + 8, "Close Without Saving ?"));
    EXPECT_TRUE(textAt(shot("question.png"), (640 - 184) / 2 + 8, (448 - 48) / 2 + 8, "Exit Without Saving ?"));
    EXPECT_TRUE(textAt(shot("closing.png"), 16, 32, "File Not Yet Saved Closed"));
    EXPECT_TRUE(textAt(shot("menu.png"), 16, 416, "PUSH ANY BUTTON or D-PAD!"));
}

TEST_F(EditorRun, MenuLegendAndConfirmWithSwappedKeys)
{
    cnf("GUI_Swap_Keys = 1\r\nUSBKBD_USED = 0\r\n");
    Script s;
    s.press("SQUARE").wait(300).shot("menu.png").press("CROSS").wait(200).shot("created.png").pause();
    s.wait(200).shot("new.png").press("TRIANGLE").wait(300).press("CROSS").pause();
    run(s);
    auto menu = shot("menu.png");
    EXPECT_TRUE(textAt(menu, 16, 416, "\xff" "1:OK \xff" "0:Cancel \xff" "3:Back", TextOptions{0, false, guiColour(3)}));
    // The box on the right: New, Open and Exit enabled, the rest greyed.
    const int x2 = 640 - 35, x1 = x2 - 8 * (7 + 1) - 24;
    EXPECT_TRUE(textAt(menu, x1 + 16, 72, "New", TextOptions{0, false, guiColour(4)}));
    EXPECT_TRUE(textAt(menu, x1 + 16, 88 + 16, "Close", TextOptions{0, false, guiColour(2)}));
    EXPECT_TRUE(textAt(menu, x1 + 16, 72 + 16 * 6, "Exit", TextOptions{0, false, guiColour(4)}));
    EXPECT_TRUE(textAt(shot("created.png"), 16, 32, "File Created"));
    EXPECT_TRUE(textAt(shot("new.png"), 16, 416, "R1:Menu \xff" "3:Exit Select:Open KeyBoard"));
}

// 23 display lines on 22 rows: the scroll bar, its thumb following the view;
// after the last key the cursor is hidden, shown, hidden on 16-pass phases.
TEST_F(EditorRun, ScrollBarAndCursorBlink)
{
    // The frame colour apart from the text area's grey.
    cnf("GUI_Col_2_ABGR = 00408000\r\n");
    Script s;
    s.press("SQUARE").wait(300).press("CIRCLE").pause();
    s.key("ENTER", 22).wait(300).shot("bottom.png");
    s.key("PAGEUP").wait(800).shot("top.png");
    s.type("z").wait(20).shot("blink0.png").wait(210).shot("blink1.png").wait(265).shot("blink2.png");
    run(s);

    const uint32_t frames = 0x408000;
    const int W = 640;
    auto bottom = shot("bottom.png"), top = shot("top.png");
    EXPECT_GT(pixelsOf(bottom, frames, W - 40, 50, W - 38, 411), 300) << "the bar's frame";
    // Thumb: 360 * 1/23 = 15 below its top when line 1 is the first shown.
    EXPECT_EQ(pixelsOf(bottom, frames, W - 30, 54, W - 26, 68), 0);
    EXPECT_GT(pixelsOf(bottom, frames, W - 30, 70, W - 26, 80), 0);
    EXPECT_GT(pixelsOf(top, frames, W - 30, 54, W - 26, 68), 0);
    // The text area below the frame top, where the cursor is drawn.
    auto cursor = [&](const char *name) { return pixelsOf(shot(name), kCursorGreen, 16, 50, W - 40, 411); };
    EXPECT_EQ(cursor("blink0.png"), 0);
    EXPECT_GT(cursor("blink1.png"), 0);
    EXPECT_EQ(cursor("blink2.png"), 0);
}

// Save As offers the window's file name: left in the browser it keeps the
// path; START in the folder and Enter save under the same name.
TEST_F(EditorRun, SaveAsOffersTheFileName)
{
    con.write("mass0/A/B.TXT", "bee");
    Script s;
    s.press("CIRCLE").press("DOWN", 4).press("CIRCLE").press("DOWN").press("CIRCLE").press("DOWN").press("CIRCLE");
    s.pause().type("x");
    s.press("R1").press("DOWN", 4).press("CIRCLE").wait(300).press("CROSS").wait(300).shot("cancel.png").pause();
    s.shot("kept.png");
    s.press("R1").press("DOWN", 4).press("CIRCLE").wait(300).press("START").wait(300).key("ENTER").wait(300);
    s.shot("saved.png").pause();
    run(s);
    EXPECT_TRUE(textAt(shot("cancel.png"), 16, 32, "Failed Saving File"));
    EXPECT_TRUE(textAt(shot("kept.png"), 16, 32, kTitle + " : mass:/A/B.TXT"));
    EXPECT_TRUE(textAt(shot("saved.png"), 16, 32, "File Saved"));
    EXPECT_EQ(con.read("mass0/A/B.TXT"), "xbee");
}

// An empty file cannot be opened: the message, the pause, then the screen
// of no window whose menu opens by itself.
TEST_F(EditorRun, FileThatCannotBeOpened)
{
    con.write("mass0/EMPTY.TXT", "");
    Script s;
    s.press("CIRCLE").press("DOWN", 4).press("CIRCLE").press("DOWN").press("CIRCLE").wait(300).shot("failed.png");
    s.pause().shot("menu.png");
    run(s);
    EXPECT_TRUE(textAt(shot("failed.png"), 16, 32, "Failed Opening File"));
    auto menu = shot("menu.png");
    EXPECT_TRUE(textAt(menu, 16, 32, kTitle));
    EXPECT_TRUE(textAt(menu, 16, 416, "\xff" "0:OK \xff" "1:Cancel \xff" "3:Back"));
}

// Save As into a folder 1011 characters deep: a name that makes the path
// longer than 1024 characters is refused, a shorter one is saved.
TEST_F(EditorRun, SaveAsPathLongerThan1024IsRefused)
{
    std::string deep = "mass0";
    for (int level = 0; level < 5; level++)
        deep += "/" + std::string(200, char('K' + level));
    con.write(deep + "/KEEP", "");
    struct Case {
        std::string name;
        bool saved;
    };
    const Case cases[] = {{"ABCDEFGHIJKLMNOP.TXT", false}, {"ABCDEFGH.TXT", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.press("SQUARE").wait(300).press("CIRCLE").pause().type("deep");
        s.press("R1").press("DOWN", 3).press("CIRCLE").wait(300).press("DOWN", 4).press("CIRCLE");
        for (int level = 0; level < 5; level++)
            s.press("DOWN").press("CIRCLE");
        s.press("START").wait(300).type(c.name).key("ENTER").wait(300).shot("result.png").pause();
        run(s);
        EXPECT_TRUE(textAt(shot("result.png"), 16, 32, c.saved ? "File Saved" : "Failed Saving File"));
        EXPECT_EQ(con.exists(deep + "/" + c.name), c.saved);
    }
}

}  // namespace
