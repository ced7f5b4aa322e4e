/*
 * Draws two kinds of centred text box, both sized by splitLines, which cuts the text into lines
 * and measures the widest. confirmDialog keeps control in its own input loop until a button
 * answers, then paints its box away. messageBox draws once and returns without flipping, leaving
 * its rectangle in messageBoxRect so that a later call with no text can erase the same area. Both
 * rely on the drawing layer's current screen size and GUI colours.
 */
#include "launcher/dialogs.h"

#include <cstring>

#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/text.h"

int messageBoxRect[4] = {0, 0, 0, 0};

void resetDialogs() { std::memset(messageBoxRect, 0, sizeof messageBoxRect); }

namespace {

constexpr int kMinTextWidth = 96;

// Copies text into buf (cut to fit, so a long text never overruns the box's
// buffer), splits it at '\n' and measures the widest line. Returns the
// number of lines; line i starts at lines[i].
template <size_t N>
int splitLines(const char *text, char (&buf)[N], const char *(&lines)[N], int &width)
{
    size_t n = 0;
    while (n < N - 1 && text[n] != '\0') {
        buf[n] = text[n];
        ++n;
    }
    buf[n] = '\0';
    // buf holds at most N - 1 characters, so even a text made only of '\n' gives N lines, which is
    // just what lines has room for.
    int count = 0;
    lines[count++] = buf;
    for (size_t i = 0; i < n; ++i)
        if (buf[i] == '\n') {
            buf[i] = '\0';
            lines[count++] = buf + i + 1;
        }
    width = 0;
    for (int i = 0; i < count; ++i) {
        int w = printText(lines[i], 0, 0, guiColour(COL_NORMAL), 0);
        if (w > width)
            width = w;
    }
    // The minimum keeps the button spacing g in confirmDialog from going negative.
    if (width < kMinTextWidth)
        width = kMinTextWidth;
    return count;
}

}  // namespace

int confirmDialog(const char *text)
{
    // Static storage is shared between calls, so a second dialog started before the first ends
    // would replace its text.
    static char buf[CONFIRM_TEXT_MAX + 1];
    static const char *lines[CONFIRM_TEXT_MAX + 1];
    int w = 0;
    int count = splitLines(text != nullptr ? text : "", buf, lines, w);

    // Each line takes 16 pixels, with 8 of padding at the sides and 32 extra in height for the
    // padding and the button row. On a 640 x 448 screen one line of width 96 gives x 264 to 376, y
    // 200 to 248 and buttonY 228.
    const int x1 = (screenWidth - (w + 16)) / 2;
    const int x2 = x1 + w + 16;
    const int y1 = (screenHeight - (16 * count + 32)) / 2;
    const int y2 = y1 + 16 * count + 32;
    const int buttonY = y1 + 16 * count + 12;
    const int g = (w - kMinTextWidth) / 4;
    // The label is taken as 8 pixels per character to right-align it; printText's own measure is
    // not used.
    const int cancelLen = (int)std::strlen(langTable[56]);
    const int okX = x1 + 14 + g;
    const int cancelX = x2 - g - 8 * cancelLen - 8;

    bool okChosen = true;
    // A change is painted in two successive passes, first through changedNow and then through
    // changedBefore. After that only the message line is redrawn until the next change.
    bool changedNow = true, changedBefore = false;
    int result;
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput() != 0) {
            // The direction keys are tested first, so LEFT or RIGHT arriving in the same poll as
            // the confirm button moves the marker and does not answer.
            if (padPressed & PAD_LEFT) {
                okChosen = true;
                changedNow = true;
            } else if (padPressed & PAD_RIGHT) {
                okChosen = false;
                changedNow = true;
            } else if (padPressed & cancelButton()) {
                result = -1;
                break;
            } else if (padPressed & confirmButton()) {
                result = okChosen ? 1 : -1;
                break;
            }
        }
        if (changedNow || changedBefore) {
            drawPopupRect(guiColour(COL_BACKGR), x1, y1, x2, y2);
            drawFrameRect(x1, y1, x2, y2, guiColour(COL_FRAMES));
            for (int i = 0; i < count; ++i)
                printText(lines[i], x1 + 8, y1 + 8 + 16 * i, guiColour(COL_NORMAL), 1);
            printText(langTable[55], okX, buttonY, guiColour(COL_NORMAL), 1);
            printText(langTable[56], cancelX, buttonY, guiColour(COL_NORMAL), 1);
            int markerX = okChosen ? x1 + 6 + g : x2 - g - 8 * cancelLen - 17;
            drawGlyph(CURSOR_GLYPH, markerX, buttonY, guiColour(COL_NORMAL));
        }
        changedBefore = changedNow;
        changedNow = false;
        // This also flips the screen, so it ends the frame of each pass, including those in which
        // the box was not repainted.
        redrawMessage();
    }
    // The erase is repeated over two frames, as the drawing was, and reaches one pixel beyond the
    // right and bottom edges.
    for (int i = 0; i < 2; ++i) {
        drawBackgroundRect(guiColour(COL_BACKGR), x1, y1, x2 + 1, y2 + 1);
        flipScreen();
    }
    return result;
}

void messageBox(const char *text)
{
    int *r = messageBoxRect;
    if (text == nullptr) {
        // The rectangle is kept after erasing, so a repeated call repaints the same area; before
        // the first box it is empty.
        drawBackgroundRect(guiColour(COL_BACKGR), r[0], r[1], r[0] + r[2], r[1] + r[3]);
        return;
    }
    static char buf[MESSAGE_TEXT_MAX + 1];
    static const char *lines[MESSAGE_TEXT_MAX + 1];
    int w = 0;
    int count = splitLines(text, buf, lines, w);
    // The size must be stored first because the position is worked out from it. Two lines of width
    // 100 on a 640 x 448 screen give 116 x 48 at (262, 200).
    r[2] = w + 16;
    r[3] = 16 * count + 16;
    r[0] = (screenWidth - r[2]) / 2;
    r[1] = (screenHeight - r[3]) / 2;
    drawPopupRect(guiColour(COL_BACKGR), r[0], r[1], r[0] + r[2], r[1] + r[3]);
    drawFrameRect(r[0], r[1], r[0] + r[2], r[1] + r[3], guiColour(COL_FRAMES));
    for (int i = 0; i < count; ++i)
        printText(lines[i], r[0] + 8, r[1] + 8 + 16 * i, guiColour(COL_NORMAL), 1);
}
