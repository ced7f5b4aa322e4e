// The PathPad: stored folders the CNF saves and loads, and the pop-up that
// uses and sets them.
#include "filemanager/path_pad.h"

#include <cstdio>
#include <cstring>

#include "launcher/draw.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/paths.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"

// Each slot holds 1024 characters and a NUL. The array starts zeroed, so slots are empty strings
// until they are set.
char pathPadPaths[3][10][1025];

namespace {

constexpr int BOX_W = 560, BOX_H = 176;

void drawPathPad(int x1, int y1, int page, int row)
{
    drawBackgroundRect(guiColour(COL_BACKGR), 0, messageY - 1, screenWidth, frameTopY);
    drawPopupRect(guiColour(COL_BACKGR), x1, y1, x1 + BOX_W, y1 + BOX_H);
    drawFrameRect(x1, y1, x1 + BOX_W, y1 + BOX_H, guiColour(COL_FRAMES));
    for (int r = 0; r < 10; r++) {
        // The "%02d=" prefix, 64 path characters and the NUL need 68 bytes. Longer paths are cut
        // on screen only; the slot keeps its full text. Page 2, row 7 is shown as "27=".
        char text[80];
        std::snprintf(text, sizeof text, "%02d=%.64s", page * 10 + r, pathPadPaths[page][r]);
        printText(text, x1 + 8, y1 + 8 + 16 * r, guiColour(r == row ? COL_SELECT : COL_NORMAL), 1);
    }
    drawBackgroundRect(guiColour(COL_BACKGR), 0, legendY - 1, screenWidth, legendY + 16);
    char legend[256];
    int n = std::snprintf(legend, sizeof legend, swapKeys ? "\xff" "1:%s " : "\xff" "0:%s ", uiText(63));
    // A locked pad drops the clear and set prompts, matching the two branches that pathPadScreen
    // ignores while locked. n carries the write position from one piece to the next.
    if (!settings->PathPad_Lock)
        n += std::snprintf(legend + n, sizeof legend - n, swapKeys ? "\xff" "0:%s \xff" "2:%s " : "\xff" "1:%s \xff" "2:%s ",
                           uiText(52), uiText(64));
    std::snprintf(legend + n, sizeof legend - n, "\xff" "3:%s L1/R1:%s", uiText(62), uiText(65));
    printText(legend, 16, legendY, guiColour(COL_SELECT), 1);
}

}  // namespace

const char *pathPadScreen(const char *folder)
{
    const int x1 = (screenWidth - BOX_W) / 2, y1 = (screenHeight - BOX_H) / 2;
    int page = 0, row = 0;
    int redrawNow = 1, redrawPrev = 0;
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput()) {
            const u32 pressed = (u32)padPressed;
            const bool locked = settings->PathPad_Lock != 0;
            // Taken before the keys are handled, so it is the slot highlighted when the key was
            // pressed. The keys form one chain, so a press does one thing only.
            char *slot = pathPadPaths[page][row];
            if (pressed)
                redrawNow = 1;
            if (pressed & PAD_UP) {
                row = row == 0 ? 9 : row - 1;
            } else if (pressed & PAD_DOWN) {
                row = row == 9 ? 0 : row + 1;
            } else if (pressed & PAD_LEFT) {
                // Moves half a page and stops at the ends: LEFT takes 7 to 2 and 3 to 0, RIGHT
                // takes 2 to 7 and 6 to 9. UP and DOWN wrap instead.
                row = row < 5 ? 0 : row - 5;
            } else if (pressed & PAD_RIGHT) {
                row = row > 4 ? 9 : row + 5;
            } else if (pressed & PAD_L1) {
                // The row is kept when the page changes, and the pages wrap round.
                page = page == 0 ? 2 : page - 1;
            } else if (pressed & PAD_R1) {
                page = page == 2 ? 0 : page + 1;
            } else if (pressed & PAD_TRIANGLE) {
                // TRIANGLE is the only way out without a choice, because the cancel button clears
                // a slot here.
                return nullptr;
            } else if ((pressed & (u32)cancelButton()) && !locked) {
                slot[0] = 0;
            } else if (pressed & (u32)confirmButton()) {
                // This points into pathPadPaths itself, so a later clear or store changes the text
                // behind it.
                return slot;
            } else if ((pressed & PAD_SQUARE) && !locked) {
                // A null folder stores an empty string, which has the same effect as clearing the
                // slot.
                copyPath(slot, 1025, folder ? folder : "");
            }
        }
        // Draws on the pass of a key press and on the one after it, so two successive flips show
        // the new state.
        if (redrawNow || redrawPrev)
            drawPathPad(x1, y1, page, row);
        flipScreen();
        redrawPrev = redrawNow;
        redrawNow = 0;
    }
}
