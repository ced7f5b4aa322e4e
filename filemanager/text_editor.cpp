// The text editor screen: its pass loop, the R1 menu, the windows list and
// the drawing of the text.
#include "filemanager/text_editor.h"

#include <cstdio>
#include <cstring>

#include "launcher/dialogs.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"

namespace {

// Colours of the text area (red in the low byte).
constexpr uint64_t kTextBackground = 0xA0A0A0;
constexpr uint64_t kTextInk = 0;
constexpr uint64_t kMarkBehind = 0xA02800;
constexpr uint64_t kLineEndMark = 0x0050A0;
constexpr uint64_t kTabMark = 0xA00000;
constexpr uint64_t kEndMark = 0xA0A000;
constexpr uint64_t kCursorInsert = 0x00A000;
constexpr uint64_t kCursorOverwrite = 0x0000A0;

// These numbers lie above 255, so they cannot coincide with a text byte, which drawText passes to
// drawGlyph as its own glyph number.
enum { GLYPH_LF = 269, GLYPH_CR = 270, GLYPH_TAB = 271, GLYPH_CURSOR = 272, GLYPH_END = 274 };

// What a pad, menu or USB keyboard step asks for; settle carries it out.
enum { WANT_NOTHING = 0, WANT_MENU, WANT_EXIT };

int windowsCounted()
{
    // Counted afresh from the window table, so callers do not depend on windowsInUse being up to
    // date.
    int n = 0;
    for (const EditorWindow &w : editorWindows)
        n += w.inUse != 0;
    return n;
}

int lowestFree()
{
    // Gives -1 when every window is taken, so callers compare the count with EDITOR_WINDOW_COUNT
    // before using the result as an index.
    for (int i = 0; i < EDITOR_WINDOW_COUNT; i++)
        if (!editorWindows[i].inUse)
            return i;
    return -1;
}

// After a Close or a failed New or Open: the highest window in use becomes
// current.
void reselect(bool closed)
{
    EditorView &v = editorView;
    int before = v.currentWindow;
    // With windows 0, 2 and 5 in use, closing 2 selects 5 and closing 5 selects 2. If none is in
    // use, currentWindow stays where it was.
    for (int i = EDITOR_WINDOW_COUNT - 1; i >= 0; i--) {
        if (editorWindows[i].inUse) {
            v.currentWindow = i;
            break;
        }
    }
    // A close resets the view even when the index stays the same, because the old cursor and top
    // line belonged to the closed text.
    if (closed || v.currentWindow != before)
        editorResetView();
    v.windowsInUse = windowsCounted();
}

// The exit question; true when the editor is to end (every window closed).
bool exitEditor()
{
    showMessage(uiText(258));
    bool unsaved = false;
    for (const EditorWindow &w : editorWindows)
        unsaved |= w.isSaved == 0;
    // One question covers the unsaved windows together, and it is skipped when there are none.
    // Nothing has been closed yet, so a refusal leaves the editor as it was.
    if (unsaved && confirmDialog(uiText(259)) != 1)
        return false;
    for (int i = 0; i < EDITOR_WINDOW_COUNT; i++)
        if (editorWindows[i].inUse)
            editorCloseWindow(i);
    EditorView &v = editorView;
    // Drops the mark and clipboard flags, so they do not refer to text that editorReleaseAll is
    // about to give up.
    v.markActive = v.clipCopied = v.clipCut = v.markStart = v.markEnd = 0;
    editorReleaseAll();
    return true;
}

// The R1 menu and what its choice does; WANT_EXIT for Exit.
int menuAction()
{
    EditorView &v = editorView;
    // A reference, so assigning cw switches the current window at once. New and Open therefore
    // move to the free slot before they are tried, and reselect(false) moves away again if they
    // fail.
    int &cw = v.currentWindow;
    switch (editorMenuPopup()) {
    case 0:
        // With every window taken, New changes nothing, and lowestFree is not called when it would
        // return -1.
        if (windowsCounted() < EDITOR_WINDOW_COUNT) {
            cw = lowestFree();
            if (!editorNewWindow(cw))
                reselect(false);
        }
        v.windowsInUse = windowsCounted();
        break;
    case 1:
        showMessage(uiText(260));
        if (windowsCounted() < EDITOR_WINDOW_COUNT) {
            cw = lowestFree();
            if (!editorOpenDialog(cw))
                reselect(false);
        }
        v.windowsInUse = windowsCounted();
        break;
    case 2:
        // Only an unsaved window asks first. reselect(true) must follow the close, as it looks for
        // the windows still in use.
        if (editorWindows[cw].isSaved == 1 || confirmDialog(uiText(261)) == 1) {
            editorCloseWindow(cw);
            reselect(true);
        }
        break;
    case 3: editorSaveFile(cw); break;
    case 4: editorSaveAs(cw); break;
    case 5:
        // The list also offers free windows. Choosing one makes it current, and the editor then
        // shows no text.
        if (int w = editorWindowsPopup(); w >= 0) {
            cw = w;
            editorResetView();
        }
        break;
    case 6: return WANT_EXIT;
    default: break;
    }
    return WANT_NOTHING;
}

// Menu and exit requests until none is left; true when the editor ended.
bool settle(int want)
{
    // Exit in the menu turns a menu request into an exit request, which the next turn handles. A
    // refused exit ends the loop, and editing goes on.
    while (want != WANT_NOTHING) {
        if (want == WANT_MENU) {
            want = menuAction();
        } else {
            if (exitEditor())
                return true;
            want = WANT_NOTHING;
        }
    }
    return false;
}

// The pad in the pass: moves, the panel, and TRIANGLE or R1.
int padAction()
{
    EditorView &v = editorView;
    const int p = padPressed;
    const bool inUse = editorWindows[v.currentWindow].inUse != 0;
    // While the on-screen keyboard is open it takes the pad's moves, so the text operations below
    // are skipped.
    if (v.keyboardOpen == 1) {
        editorKeyboardAction();
    } else if (inUse && (p & PAD_UP)) {
        editorOperation(EDIT_LINE_UP);
    } else if (inUse && (p & PAD_DOWN)) {
        editorOperation(EDIT_LINE_DOWN);
    } else if (inUse && (p & PAD_LEFT)) {
        editorOperation(EDIT_LEFT);
    } else if (inUse && (p & PAD_RIGHT)) {
        editorOperation(EDIT_RIGHT);
    } else if (inUse && (p & PAD_L2)) {
        editorOperation(EDIT_PAGE_UP);
    } else if (inUse && (p & PAD_R2)) {
        editorOperation(EDIT_PAGE_DOWN);
    } else if (inUse && (p & PAD_SELECT)) {
        v.keyboardCell = 2;
        v.keyboardOpen = 1;
        // The panel covers the lower part of the text area, so fewer rows are left for text.
        v.textRows -= EDITOR_KEYBOARD_ROWS;
    }
    // Tested apart from the chain above, so exit and menu work with the keyboard open or with no
    // window in use. TRIANGLE wins when both are pressed.
    if (p & PAD_TRIANGLE)
        return WANT_EXIT;
    if (p & PAD_R1)
        return WANT_MENU;
    return WANT_NOTHING;
}

void drawText()
{
    const EditorView &v = editorView;
    const int w = v.currentWindow;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(editorText[w]);
    const int end = editorTextEnd(w);
    // The mark may run either way from its start. With markStart 12 and the cursor at 5, offsets 5
    // to 11 are lit; the upper end is excluded.
    const int markLow = v.markStart < v.cursor ? v.markStart : v.cursor;
    const int markHigh = v.markStart < v.cursor ? v.cursor : v.markStart;
    // Bit 4 of the pass counter shows the cursor for 16 passes and hides it for the next 16.
    const bool cursorShown = (v.blinkCounter & 16) != 0;
    const uint64_t cursorColour = v.insertMode == 1 ? kCursorInsert : kCursorOverwrite;
    // p runs on through the lines without being set again, so topLineStart must be the offset of
    // topLine and each line length must cover its line end characters.
    int p = v.topLineStart;
    for (int r = 0; r < v.textRows && p >= 0; r++) {
        int line = v.topLine + r;
        if (line >= v.lineCount)
            return;
        int length = editorLineLength(line);
        int y = menuStartY + 16 * r;
        for (int k = 0; k < length; k++, p++) {
            int x = menuStartX + 8 * k;
            bool lit = v.markActive == 1 && p >= markLow && p < markHigh;
            // The mark's rectangle goes first, then the cursor, then the character, so that
            // neither hides the glyph.
            if (lit)
                drawOpaqueRect(kMarkBehind, x, y - 1, x + 8, y + 15);
            // Shifted half a cell left, so the cursor stands between two characters.
            if (p == v.cursor && cursorShown)
                drawGlyph(GLYPH_CURSOR, x - 4, y, cursorColour);
            // Tested after the cursor is drawn, so a cursor at the very end of the text still
            // shows. The byte at end is not drawn as text.
            if (p >= end) {
                drawGlyph(GLYPH_END, x, y, kEndMark);
                return;
            }
            switch (t[p]) {
            case '\n': drawGlyph(GLYPH_LF, x, y, kLineEndMark); break;
            case '\r': drawGlyph(GLYPH_CR, x, y, kLineEndMark); break;
            case '\t': drawGlyph(GLYPH_TAB, x, y, kTabMark); break;
            default: drawGlyph(t[p], x, y, lit ? kTextBackground : kTextInk); break;
            }
        }
    }
}

void drawScrollBar()
{
    const EditorView &v = editorView;
    // There is no bar when the text fits. This also keeps a line count of 0 away from the
    // divisions below.
    if (v.lineCount <= v.textRows)
        return;
    const int W = screenWidth;
    const bool open = v.keyboardOpen == 1;
    const int T = open ? menuEndY - menuStartY - 84 : menuEndY - menuStartY + 8;
    // a and b are the pixel offsets of the first and last visible lines. With T 320, 200 lines,
    // topLine 50 and 25 rows, they are 80 and 120. The double cast keeps the ratio from being cut
    // to 0 by integer division.
    const int a = int(T * (double(v.topLine) / v.lineCount));
    const int b = int(T * (double(v.topLine + v.textRows) / v.lineCount));
    drawFrameRect(W - 40, frameTopY, W - 16, open ? menuEndY - 92 : frameBottomY, guiColourNumber(2));
    drawOpaqueRect(guiColourNumber(2), W - 34, menuStartY - 2 + a, W - 22, menuStartY - (open ? 10 : 6) + b);
}

void buildLegend(char *out, size_t size)
{
    const EditorView &v = editorView;
    const bool inUse = editorWindows[v.currentWindow].inUse != 0;
    const bool usb = settings->USBKBD_USED != 0;
    // Tested first, so the panel's keys are listed even when a USB keyboard is in use.
    if (v.keyboardOpen == 1) {
        std::snprintf(out, size,
                      swapKeys == 1 ? "R1:%s \xff" "3:%s \xff" "1:%s \xff" "0:%s L2:%s R2:%s Sel:%s"
                                    : "R1:%s \xff" "3:%s \xff" "0:%s \xff" "1:%s L2:%s R2:%s Sel:%s",
                      uiText(75), uiText(77), uiText(82), uiText(83), uiText(67), uiText(68), uiText(92));
    } else if (usb && inUse) {
        // Picks the label of the current line end mode: 86 for CR, 87 for LF and 85 for any other
        // value.
        int ret = v.returnMode == LINE_END_CR ? 86 : v.returnMode == LINE_END_LF ? 87 : 85;
        std::snprintf(out, size, "F1/R1:%s Esc/\xff" "3:%s Ctrl+ b:%s: %s x:%s c:%s v:%s r:%s %s:%s",
                      uiText(75), uiText(77), uiText(84), uiText(v.markActive == 1 ? 89 : 90), uiText(141),
                      uiText(140), uiText(142), uiText(ret), uiText(88), uiText(v.insertMode == 1 ? 89 : 90));
    } else if (usb) {
        std::snprintf(out, size, "F1/R1:%s Esc/\xff" "3:%s", uiText(75), uiText(77));
    } else if (inUse) {
        std::snprintf(out, size, "R1:%s \xff" "3:%s Select:%s", uiText(75), uiText(77), uiText(91));
    } else {
        std::snprintf(out, size, "R1:%s \xff" "3:%s", uiText(75), uiText(77));
    }
}

void popupLegend()
{
    char legend[256];
    std::snprintf(legend, sizeof legend,
                  swapKeys == 1 ? "\xff" "1:%s \xff" "0:%s \xff" "3:%s" : "\xff" "0:%s \xff" "1:%s \xff" "3:%s",
                  uiText(55), uiText(57), uiText(62));
    // Clears the strip first, since the editor's own legend was drawn there and may be longer.
    drawBackgroundRect(guiColourNumber(1), 0, legendY - 1, screenWidth, legendY + 16);
    printText(legend, 16, legendY, guiColourNumber(3), 1);
}

}  // namespace

void editorRedraw()
{
    EditorView &v = editorView;
    const int w = v.currentWindow;
    // Text is drawn only with both a window in use and a buffer. The title further down looks at
    // inUse alone.
    const bool inUse = editorWindows[w].inUse != 0 && editorText[w] != nullptr;
    clearScreen(guiColourNumber(1));
    if (inUse) {
        drawOpaqueRect(kTextBackground, 16, frameTopY, screenWidth - 16, frameBottomY);
        if (v.keyboardOpen == 1)
            editorDrawKeyboard();
        // drawText and drawScrollBar read the view's top line and line count as they stand after
        // this call, so it has to stay ahead of them.
        editorLayout();
        drawText();
        drawScrollBar();
    }
    // Leaves 128 bytes beyond a full path for the label and separator.
    char title[EDITOR_PATH_SIZE + 128];
    if (!editorWindows[w].inUse)
        std::snprintf(title, sizeof title, "%s", uiText(279));
    else
        std::snprintf(title, sizeof title, "%s : %s", uiText(279),
                      editorWindows[w].isNew == 1 ? uiText(252) : editorPath[w]);
    char legend[512];
    buildLegend(legend, sizeof legend);
    drawScreenFrame(title, legend);
}

int editorMenuPopup()
{
    // The order is the contract with menuAction: the index returned here is its case number.
    static const int kTexts[7] = {240, 241, 242, 243, 244, 245, 77};
    const EditorWindow &cw = editorWindows[editorView.currentWindow];
    bool enabled[7];
    int longest = 0;
    for (int j = 0; j < 7; j++) {
        int n = int(std::strlen(uiText(kTexts[j])));
        longest = n > longest ? n : longest;
        enabled[j] = true;
    }
    // Close, Save and Save As need the current window in use. Save is also off for a new window,
    // and the windows list needs at least one window open.
    enabled[2] = enabled[3] = enabled[4] = cw.inUse != 0;
    enabled[3] = enabled[3] && cw.isNew != 1;
    enabled[5] = windowsCounted() > 0;
    // The box grows leftwards from a fixed right edge. With a longest text of 10 and a screen 640
    // wide, x2 is 605 and x1 is 605 - 88 - 24 = 493.
    const int x2 = screenWidth - 35, x1 = x2 - 8 * (longest + 1) - 24;
    int s = 0;
    int drawPasses = 2;
    for (;;) {
        awaitPadStable(0, 0);
        bool moved = false;
        if (pollInput() != 0) {
            const int p = padPressed;
            if (p & PAD_UP) {
                // Adding 6 modulo 7 steps up by one without going negative, so 0 leads to 6.
                // Disabled entries are skipped: with no window open, DOWN from 1 lands on 6.
                // Entries 0, 1 and 6 stay enabled, so the search ends.
                do
                    s = (s + 6) % 7;
                while (!enabled[s]);
                moved = true;
            } else if (p & PAD_DOWN) {
                do
                    s = (s + 1) % 7;
                while (!enabled[s]);
                moved = true;
            } else if ((p & PAD_TRIANGLE) || (p & cancelButton())) {
                return -1;
            } else if (p & confirmButton()) {
                return s;
            }
        }
        if (moved)
            drawPasses = 2;
        // The box is drawn on two passes after opening or moving, so two successive flips carry
        // the same picture.
        if (drawPasses > 0) {
            drawPasses--;
            drawPopupRect(guiColourNumber(1), x1, 64, x2, 192);
            drawFrameRect(x1, 64, x2, 192, guiColourNumber(2));
            for (int j = 0; j < 7; j++)
                printText(uiText(kTexts[j]), x1 + 16, 72 + 16 * j, enabled[j] ? guiColourNumber(4) : guiColourNumber(2), 1);
            drawGlyph(CURSOR_GLYPH, x1 + 8, 72 + 16 * s, guiColourNumber(4));
            popupLegend();
        }
        flipScreen();
    }
}

int editorWindowsPopup()
{
    const int W = screenWidth;
    // The list opens on the current window, whether or not it is in use.
    int s = editorView.currentWindow;
    int drawPasses = 2;
    for (;;) {
        awaitPadStable(0, 0);
        bool moved = false;
        if (pollInput() != 0) {
            const int p = padPressed;
            if (p & PAD_UP) {
                // The wrap is written as 9 while the drawing loop uses EDITOR_WINDOW_COUNT, so a
                // different number of windows needs a change here too. Ten rows end at 208 + 160 =
                // 368, inside the box's lower edge of 379.
                s = s == 0 ? 9 : s - 1;
                moved = true;
            } else if (p & PAD_DOWN) {
                s = s == 9 ? 0 : s + 1;
                moved = true;
            } else if ((p & PAD_TRIANGLE) || (p & cancelButton())) {
                return -1;
            } else if (p & confirmButton()) {
                return s;
            }
        }
        if (moved)
            drawPasses = 2;
        if (drawPasses > 0) {
            drawPasses--;
            drawPopupRect(guiColourNumber(1), W - 350, 200, W - 35, 379);
            drawFrameRect(W - 350, 200, W - 35, 379, guiColourNumber(2));
            for (int i = 0; i < EDITOR_WINDOW_COUNT; i++) {
                const EditorWindow &w = editorWindows[i];
                // A free window and a new one get fixed texts; only a window opened from or saved
                // to a file shows its path.
                const char *label = !w.inUse ? uiText(246) : w.isNew == 1 ? uiText(247) : editorPath[i];
                printText(label, W - 334, 208 + 16 * i, i == s ? guiColourNumber(3) : guiColourNumber(4), 1);
            }
            drawGlyph(CURSOR_GLYPH, W - 342, 208 + 16 * s, guiColourNumber(4));
            popupLegend();
        }
        flipScreen();
    }
}

void textEditor(const char *path)
{
    EditorView &v = editorView;
    // Starts from empty windows before the view is set up, so nothing remains from an earlier
    // session.
    editorReleaseAll();
    v.currentWindow = 0;
    v.windowsInUse = 0;
    v.markActive = v.clipCopied = v.clipCut = v.markStart = v.markEnd = 0;
    editorResetView();
    v.blinkCounter = 0;
    int autoMenu = 0;
    if (path) {
        // The path is copied into window 0's own slot, and the open works from that copy.
        std::snprintf(editorPath[0], EDITOR_PATH_SIZE, "%s", path);
        if (editorOpenFile(0, editorPath[0]))
            v.windowsInUse = 1;
        else
            reselect(false);
    }
    for (;;) {
        awaitPadStable(0, 0);
        // The pad step runs once per pass, outside the inner loop, so a press is not handled a
        // second time after a menu closes.
        int want = pollPads() != 0 ? padAction() : WANT_NOTHING;
        if (settle(want))
            return;
        // Steps after the pad, again after every menu or refused exit.
        for (;;) {
            want = WANT_NOTHING;
            // The count moves only while no window is open. The menu appears on the fourth step;
            // if it is left without opening anything, the inner loop counts 1 at once, so it
            // returns on the third pass after that.
            if (windowsCounted() == 0 && ++autoMenu >= 4) {
                autoMenu = 0;
                want = WANT_MENU;
            }
            // The USB keyboard is read only when the automatic menu is not due. Its result 2 asks
            // for the menu and 3 for the exit; other results ask for nothing.
            if (want == WANT_NOTHING && settings->USBKBD_USED != 0) {
                int r = editorUsbKeyboard();
                want = r == 2 ? WANT_MENU : r == 3 ? WANT_EXIT : WANT_NOTHING;
            }
            if (want == WANT_NOTHING)
                break;
            if (settle(want))
                return;
        }
        // Reached once per pass, after the requests are settled, so the blink rate follows the
        // number of frames drawn.
        v.blinkCounter++;
        editorRedraw();
        flipScreen();
    }
}
