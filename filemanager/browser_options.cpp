// The display options: three show modes, four sort modes, and the title
// font loaded the first time titles are chosen.
#include "filemanager/browser_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "filemanager/file_browser.h"
#include "filemanager/title_font.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/text.h"

namespace {

// Counts bytes, not characters on screen; browserOptions budgets 8 pixels for each byte when it
// sizes the box.
int len(int text) { return (int)std::strlen(uiText(text)); }

// The last n + 1 of 80 dashes: underlines a heading and its colon.
const char *dashesUnder(int text)
{
    static const char dashes[] = "--------------------------------------------------------------------------------";
    // The result points into the tail of the static string, so nothing is copied: a 7-byte heading
    // gives n = 8 and a pointer to dashes + 72. The cap of 80 keeps the pointer from falling
    // before the array.
    int n = std::min(len(text) + 1, 80);
    return dashes + 80 - n;
}

void drawOptions(int x1, int y1, int x2, int y2)
{
    const uint64_t normal = guiColour(COL_NORMAL);
    drawPopupRect(guiColour(COL_BACKGR), x1, y1, x2, y2);
    drawFrameRect(x1, y1, x2, y2, guiColour(COL_FRAMES));
    // Zeroed so that rows 5 and 12, which are not filled, stay empty and are skipped as spacers
    // when printing.
    char lines[14][200] = {};
    std::snprintf(lines[0], 200, "   %s:", uiText(301));
    std::snprintf(lines[1], 200, "   %s", dashesUnder(301));
    // The literal is split because a hex escape takes in every hex digit after it; "\xff0" would
    // be read as one escape.
    std::snprintf(lines[2], 200, "\xff" "0 %s", uiText(302));
    std::snprintf(lines[3], 200, "\xff" "1 %s%s", uiText(302), uiText(304));
    std::snprintf(lines[4], 200, "\xff" "2 %s%s", uiText(303), uiText(304));
    std::snprintf(lines[6], 200, "   %s:", uiText(305));
    std::snprintf(lines[7], 200, "   %s", dashesUnder(305));
    std::snprintf(lines[8], 200, "\xff: %s", uiText(306));
    std::snprintf(lines[9], 200, "\xff; %s", uiText(302));
    std::snprintf(lines[10], 200, "\xff< %s", uiText(303));
    std::snprintf(lines[11], 200, "\xff= %s", uiText(307));
    std::snprintf(lines[13], 200, "\xff" "3 %s", uiText(308));
    for (int i = 0; i < 14; i++)
        if (lines[i][0])
            printText(lines[i], x1 + 16, y1 + 8 + 16 * i, normal, 1);
    const uint64_t select = guiColour(COL_SELECT);
    // Show modes 0 to 2 sit on rows 2 to 4 and sort modes 0 to 3 on rows 8 to 11; sort mode 1 puts
    // its cursor on row 9. Moving a row in drawOptions means changing these offsets too.
    drawGlyph(CURSOR_GLYPH, x1 + 4, y1 + 8 + 16 * (browserShowMode + 2), select);
    drawGlyph(CURSOR_GLYPH, x1 + 4, y1 + 8 + 16 * (browserSortMode + 8), select);
    drawBackgroundRect(guiColour(COL_BACKGR), 0, legendY - 1, screenWidth, legendY + 16);
}

}  // namespace

int browserOptions(void)
{
    const int startShow = browserShowMode, startSort = browserSortMode;
    // The widest row sets the width; the + 1 is the heading's colon.
    const int c = std::max({len(301) + 1, len(305) + 1, len(302) + len(304), len(303) + len(304), len(306),
                            len(307), len(308)});
    const int w = 8 * c + 56;
    const int x1 = screenWidth / 2 - w / 2, x2 = x1 + w;
    const int y1 = screenHeight / 2 - 120, y2 = screenHeight / 2 + 120;
    int redrawNow = 1, redrawPrev = 0;
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput()) {
            bool changed = true;
            // The whole button word is compared, so two buttons pressed together match no case and
            // change nothing.
            switch ((u32)padPressed) {
            case PAD_CIRCLE: browserShowMode = 0; break;
            case PAD_CROSS: browserShowMode = 1; break;
            case PAD_SQUARE:
                browserShowMode = 2;
                loadTitleFont();
                break;
            case PAD_RIGHT: browserSortMode = 0; break;
            case PAD_DOWN: browserSortMode = 1; break;
            case PAD_LEFT: browserSortMode = 2; break;
            case PAD_UP: browserSortMode = 3; break;
            // Compared with the values at the start, so a mode changed and then set back returns
            // 0.
            case PAD_TRIANGLE: return browserShowMode != startShow || browserSortMode != startSort;
            default: changed = false;
            }
            if (changed)
                redrawNow = 1;
        }
        if (redrawNow || redrawPrev)
            drawOptions(x1, y1, x2, y2);
        flipScreen();
        // Carries a redraw over to the next pass, so each change is drawn before two flips in a
        // row.
        redrawPrev = redrawNow;
        redrawNow = 0;
    }
}
