/*
 * Draws the launcher's full-screen information pages and returns to the caller when a button is
 * pressed. Text goes out line by line through two printers, each with its own row counter, so a
 * page can give a row outright or carry on from the last one. The About and debug pages share one
 * loop that takes a drawing function, while the font table runs a loop of its own because its
 * first press does something else than leave. Both loops end by putting the skin back. Colours and
 * positions come from the shared settings and menu origin, so settings must be loaded before a
 * page is shown.
 */
#include "launcher/info_screens.h"

#include <cstdio>
#include <cstring>

#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/skin.h"
#include "launcher/text.h"
#include "launcher/input.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

int32_t infoRow = 0;
int32_t infoRowAt = 0;

int32_t printInfoLine(int32_t row, const char *text)
{
    // A negative row keeps the counter. After a call with row 4 the counter is 5, so a following
    // call with -1 prints on row 5, at 80 pixels below menuStartY.
    if (row >= 0)
        infoRow = row;
    printText(text, menuStartX + 4, menuStartY + 16 * infoRow, settings->GUI_Col[COL_NORMAL], 1, 0);
    return ++infoRow;
}

int32_t printInfoLineAt(int32_t row, int32_t column, const char *text)
{
    if (row >= 0)
        infoRowAt = row;
    // Columns are 8 pixels wide, so column 16 starts 132 pixels right of menuStartX.
    printText(text, menuStartX + 4 + 8 * column, menuStartY + 16 * infoRowAt, settings->GUI_Col[COL_NORMAL], 1, 0);
    return ++infoRowAt;
}

const char *buildDateText()
{
    // __DATE__ is "Mmm dd yyyy"; the weekday is worked out from it.
    static char text[40];
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char *date = __DATE__;
    // The position in the run of three-letter names gives the month: "Mar" is found at 6, and 6 /
    // 3 + 1 is 3.
    int month = (int)((std::strstr(months, std::string(date, 3).c_str()) - months) / 3) + 1;
    // __DATE__ pads a one-digit day with a space, which atoi skips.
    int day = std::atoi(date + 4);
    int year = std::atoi(date + 7);
    // January and February count as part of the year before, so that a leap day falls at the end
    // of the counted year.
    int y = month < 3 ? year - 1 : year;
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 is 5, a Friday.
    // The offsets hold the shift of each month's first day and belong to this year rule.
    int weekday = (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7;
    std::snprintf(text, sizeof text, "%s %.3s %2d %s %d", days[weekday], date, day, __TIME__, year);
    return text;
}

namespace {

// Shared exit of both screen loops. With no skin file set it changes nothing.
void leaveInfoScreen()
{
    if (settings->GUI_SKIN_FILE[0]) {
        guiSkinActive = 1;
        loadSkin(0, nullptr, 0);
    }
}

void drawAboutLines()
{
    char line[128];
    std::snprintf(line, sizeof line, "About Velmorant %s  %s", "v1.0", buildDateText());
    const int col = 16;
    printInfoLineAt(3, col, line);
    printInfoLineAt(4, col, "Source revision: velmorant 1.0 (base: velmorant core 1.0)");
    printInfoLineAt(5, col, "Built by the Velmorant developers");
    printInfoLineAt(6, col, "Build features: SMB:0 ETH:0");
    printInfoLineAt(7, col, "Maintained by the Velmorant maintainers");
    printInfoLineAt(8, col, "  ");
    printInfoLineAt(9, col, "Based on the work of:");
    printInfoLineAt(10, col, "the Velmorant core team");
    printInfoLineAt(11, col, "the Velmorant launcher team");
    printInfoLineAt(12, col, " ");
    printInfoLineAt(13, col, "Other contributors:");
    printInfoLineAt(14, col, "the Velmorant testers");
    printInfoLineAt(15, col, "the Velmorant translators");
    printInfoLineAt(16, col, "the Velmorant skin artists");
    printInfoLineAt(17, col, " ");
    printInfoLineAt(18, col, "Official release site:");
    printInfoLineAt(19, col, "https://velmorant.example/");
    printInfoLineAt(20, col, "Mod Release site:");
    printInfoLineAt(21, col, "https://velmorant.example/mods/");
    printInfoLineAt(22, col, "Velmorant: program launcher and file manager");
}

void drawDebugLines()
{
    char line[1100];
    printInfoLine(0, "Debug Info Screen:");
    std::snprintf(line, sizeof line, "rom0:ROMVER == \"%s\"", romVersion);
    printInfoLine(2, line);
    std::snprintf(line, sizeof line, "argc == %d", savedArgc);
    printInfoLine(4, line);
    // Row 4 left the counter at 5, so the arguments take rows 5 to 12 at most and the two paths
    // follow directly, however many arguments there were.
    for (int i = 0; i < savedArgc && i < 8; i++) {
        std::snprintf(line, sizeof line, "argv[%d] == \"%s\"", i, savedArgv[i] ? savedArgv[i] : "");
        printInfoLine(-1, line);
    }
    std::snprintf(line, sizeof line, "boot_path == \"%s\"", boot_path);
    printInfoLine(-1, line);
    std::snprintf(line, sizeof line, "VelmorantDir == \"%s\"", VelmorantDir);
    printInfoLine(-1, line);
}

void stillScreen(void (*drawLines)())
{
    for (int pass = 0;; pass++) {
        // Also returns when a port is empty, so the loop keeps turning with no pad connected and
        // the keyboard can still end the screen.
        awaitAnyPad();
        if (pollInput() && padPressed)
            break;
        // The page is drawn in the first two passes with a flip after each, so two alternating
        // buffers both get it. Later passes only flip and poll.
        if (pass < 2) {
            clearScreen(settings->GUI_Col[COL_BACKGR]);
            drawLines();
        }
        flipScreen();
    }
    leaveInfoScreen();
}

void drawFontTable(int x0, int y0)
{
    const uint64_t back = settings->GUI_Col[COL_BACKGR];
    const uint64_t bars = settings->GUI_Col[COL_FRAMES];
    const uint64_t ink = settings->GUI_Col[COL_NORMAL];
    drawOpaqueRect(back, x0, y0, x0 + 223, y0 + 376);
    // There are 18 bars for 17 cells, one closing the last cell: the last one starts at 13 * 17 =
    // 221 and ends at the table's edge, 223. The horizontal bars do the same with 22 * 17 = 374
    // and 376.
    for (int k = 0; k <= 17; k++)
        drawOpaqueRect(bars, x0 + 13 * k, y0, x0 + 13 * k + 2, y0 + 376);
    for (int r = 0; r <= 17; r++)
        drawOpaqueRect(bars, x0, y0 + 22 * r, x0 + 223, y0 + 22 * r + 2);
    static const char digits[] = "0123456789ABCDEF";
    for (int r = 0; r < 17; r++) {
        for (int c = 0; c < 17; c++) {
            int glyph;
            // Row 0 and column 0 carry the hexadecimal digits, with a backslash in the corner.
            // Elsewhere the row gives the high digit and the column the low one: r = 5, c = 2 is
            // 16 * 4 + 1 = 65, the letter A.
            if (r == 0 && c == 0)
                glyph = '\\';
            else if (r == 0)
                glyph = digits[c - 1];
            else if (c == 0)
                glyph = digits[r - 1];
            else
                glyph = 16 * (r - 1) + (c - 1);
            drawGlyph(glyph, x0 + 4 + 13 * c, y0 + 5 + 22 * r, ink);
        }
    }
}

}  // namespace

void showAboutScreen() { stillScreen(drawAboutLines); }

void showDebugScreen() { stillScreen(drawDebugLines); }

void showFontTable()
{
    // Centred, then rounded down to an even coordinate: a height of 512 gives 67, which becomes
    // 66.
    int x0 = ((screenWidth - 224) / 2) & ~1;
    int y0 = ((screenHeight - 377) / 2) & ~1;
    int drawsLeft = 2;
    int presses = 0;
    for (;;) {
        if (drawsLeft > 0) {
            drawFontTable(x0, y0);
            drawsLeft--;
        }
        flipScreen();
        awaitAnyPad();
        if (pollInput() && padPressed) {
            // The first press moves the table down one pixel and has it drawn for two more frames;
            // the second press leaves.
            if (++presses == 2)
                break;
            y0++;
            drawsLeft = 2;
        }
    }
    leaveInfoScreen();
}
