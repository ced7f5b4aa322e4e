// The editor screen's frame: the panel's labels lit by the editing state,
// the RET label by the RETURN mode, the marks of line ends and tabs.
#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"
#include "text_check.h"

namespace {

using textcheck::TextOptions;
using textcheck::textOnScreen;

using EditorScreen = EditorTest;

void redraw()
{
    // editorRedraw fills gsKit's draw queue; the frame holds the result after the queue has been
    // executed.
    editorRedraw();
    gsKit_queue_exec(gsGlobal);
}

// The mask keeps the low 24 bits, so the colour compares without its alpha byte.
uint32_t colourNumber(int n) { return uint32_t(guiColourNumber(n)) & 0xFFFFFF; }

TEST_F(EditorScreen, PanelLabelsFollowTheEditingState)
{
    load("abcdef", 1, 0);
    // The panel is opened by hand here, so the rows it covers are taken off the text as well. The
    // check of 16 rows at the end relies on this.
    editorView.keyboardOpen = 1;
    editorView.textRows -= EDITOR_KEYBOARD_ROWS;
    const int kx = (screenWidth - 350) / 2, ky = menuEndY - 98;
    // Rows are 18 pixels apart: MARK, row 0, stands at ky + 12 and COPY, row 1, at ky + 30. The
    // RET label shares the height of row 1.
    auto label = [&](const char *text, int row, int n) {
        return textOnScreen(kx - 114, ky + 12 + 18 * row, text, TextOptions{kx - 88, false, colourNumber(n)});
    };
    auto ret = [&](const char *text) {
        return textOnScreen(kx + 398, ky + 12 + 18, text, TextOptions{screenWidth - kx - 422});
    };
    redraw();
    EXPECT_TRUE(label("MARK", 0, 4));
    EXPECT_TRUE(label("COPY", 1, 4));
    EXPECT_TRUE(ret("RET CR/LF"));
    editorOperation(EDIT_MARK);
    redraw();
    EXPECT_TRUE(label("MARK", 0, 3));
    // The mark was set at 0, so the copy runs from there to the cursor at 3. Copying ends the
    // marking: MARK goes back to colour 4 while COPY takes colour 3.
    editorView.cursor = 3;
    editorOperation(EDIT_COPY);
    editorOperation(EDIT_RET);
    redraw();
    EXPECT_TRUE(label("MARK", 0, 4));
    EXPECT_TRUE(label("COPY", 1, 3));
    EXPECT_TRUE(ret("RET CR"));
    editorOperation(EDIT_MARK);
    editorOperation(EDIT_RET);
    redraw();
    EXPECT_TRUE(label("COPY", 1, 4)) << "the next MARK empties the clipboard";
    EXPECT_TRUE(ret("RET LF"));
    // With the panel open the text has 16 rows.
    EXPECT_EQ(editorView.textRows, 16);
}

TEST_F(EditorScreen, TitleAndTextWithItsMarks)
{
    // Six bytes, so cursor 6 stands behind the "c". Each cell is 8 pixels wide: tab at 8, "b" at
    // 16, CR at 24, LF at 32, and "c" opens the next row 16 pixels down.
    load("a\tb\r\nc", 1, 6);
    std::strcpy(editorPath[0], "mc0:/X.TXT");
    redraw();
    EXPECT_TRUE(textOnScreen(16, 32, "PS2 TEXT EDITOR : mc0:/X.TXT"));
    EXPECT_TRUE(textOnScreen(menuStartX, menuStartY, "a", TextOptions{0, false, 0}));
    EXPECT_TRUE(textOnScreen(menuStartX + 16, menuStartY, "b", TextOptions{0, false, 0}));
    // Tab, CR and LF are drawn as their marks in their colours.
    auto glyph = [](int g, int x, int y, uint32_t colour) {
        // The glyph is drawn alone in white to learn which pixels it lights. Those pixels must
        // have the wanted colour in the real frame; pixels around them are not compared.
        textcheck::Image want = sim::gs::renderApart(screenWidth, screenHeight, 0, [&] { drawGlyph(g, x, y, 0xFFFFFF); });
        textcheck::Image have = textcheck::currentFrame();
        int lit = 0, wrong = 0;
        for (int yy = y - 1; yy < y + 15; yy++)
            for (int xx = x; xx < x + 8; xx++) {
                bool on = want.rgb(xx, yy) != 0;
                lit += on;
                wrong += on && have.rgb(xx, yy) != colour;
            }
        // Asking for at least one lit pixel keeps a blank glyph from passing.
        return lit > 0 && wrong == 0;
    };
    EXPECT_TRUE(glyph(271, menuStartX + 8, menuStartY, 0xA00000));
    EXPECT_TRUE(glyph(270, menuStartX + 24, menuStartY, 0x0050A0));
    EXPECT_TRUE(glyph(269, menuStartX + 32, menuStartY, 0x0050A0));
    EXPECT_TRUE(glyph(274, menuStartX + 8, menuStartY + 16, 0xA0A000));
    // A new window's title; a free one's.
    editorWindows[0].isNew = 1;
    redraw();
    EXPECT_TRUE(textOnScreen(16, 32, "PS2 TEXT EDITOR : File Not Yet Saved"));
    editorReleaseAll();
    redraw();
    EXPECT_TRUE(textOnScreen(16, 32, "PS2 TEXT EDITOR"));
    // The separator must be gone too, so a title that still carried a suffix does not pass.
    EXPECT_FALSE(textOnScreen(16, 32, "PS2 TEXT EDITOR : "));
}

}  // namespace
