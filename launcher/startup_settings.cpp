// The startup settings screen. Every change goes into the record at once;
// the language and the font are applied as soon as they change, the rest at
// the next start, CNF load or, for the pad mapping, when the button settings
// screen is left with OK.
#include "launcher/startup_settings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filemanager/file_browser.h"
#include "launcher/cnf_commands.h"
#include "launcher/config_screens.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/screen_loop.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"

namespace {

// Runs a 15-row menu that edits the live settings record in place. Each pass hands the pressed
// buttons to act, which moves the cursor or changes the field behind the current row, while draw
// rebuilds the whole screen from the record. The only state outside the record is the cursor row,
// owned by startupSettingsScreen and shared by both. Rows count from 1, and rowPath decides which
// of them are path rows for editing and display alike.
constexpr int kRows = 15;
enum Row {
    ROW_PAGES = 1, ROW_SWAP, ROW_USBD, ROW_INIT_DELAY, ROW_TIMEOUT, ROW_KBD_USED, ROW_KBD_IRX, ROW_KBD_MAP,
    ROW_CNF_PATH, ROW_MASS_IRX, ROW_LANG, ROW_FONT, ROW_ESR, ROW_OSDSYS, ROW_RETURN
};

// The path a row edits, or nullptr for the other rows.
char *rowPath(int row)
{
    // The pointers returned lead into the live record, so writing through one changes the setting
    // directly, and none may be kept once initConfig has replaced the record. Each of these
    // buffers holds 1025 bytes.
    Settings &s = *settings;
    switch (row) {
    case ROW_USBD: return s.USBD_FILE;
    case ROW_KBD_IRX: return s.USBKBD_FILE;
    case ROW_KBD_MAP: return s.KBDMAP_FILE;
    case ROW_CNF_PATH: return s.CNF_Path;
    case ROW_MASS_IRX: return s.USBMASS_FILE;
    case ROW_LANG: return s.LANG_FILE;
    case ROW_FONT: return s.FONT_FILE;
    case ROW_ESR: return s.launchKeyPath[LK_ESR];
    case ROW_OSDSYS: return s.launchKeyPath[LK_OSDSYS];
    default: return nullptr;
    }
}

BrowseMode rowBrowseMode(int row)
{
    switch (row) {
    case ROW_USBD: return BROWSE_USBD_IRX;
    case ROW_KBD_IRX: return BROWSE_USBKBD_IRX;
    case ROW_KBD_MAP: return BROWSE_KBD;
    case ROW_CNF_PATH: return BROWSE_CNF;
    case ROW_MASS_IRX: return BROWSE_USBMASS_IRX;
    case ROW_LANG: return BROWSE_LNG;
    case ROW_FONT: return BROWSE_FNT;
    case ROW_ESR: return BROWSE_ELF;
    default: return BROWSE_ANY;
    }
}

// Meaningful for the ESR and OSDSYS rows only; any other row would also yield LK_OSDSYS, so
// callers test the row first.
int launchKeyOfRow(int row) { return row == ROW_ESR ? LK_ESR : LK_OSDSYS; }

void lower(int32_t &value, int floor)
{
    if (value > floor)
        value--;
}

// No upper bound but the type's own.
void raise(int32_t &value)
{
    if (value < INT32_MAX)
        value++;
}

// Handles one action per call, the first match in the order of the tests, so a direction wins over
// a button pressed with it. Returns false to leave the screen; there is nothing to save, as
// changes are already in the record.
bool act(int &row, u32 pressed)
{
    Settings &s = *settings;
    const u32 confirm = u32(confirmButton()), cancel = u32(cancelButton());
    if (pressed & PAD_UP) {
        row = row == 1 ? kRows : row - 1;
    } else if (pressed & PAD_DOWN) {
        row = row == kRows ? 1 : row + 1;
    } else if (pressed & (PAD_LEFT | PAD_RIGHT)) {
        // Jumps between the ends of the menu: the last row goes to row 1, any other row straight
        // to the last.
        row = row == kRows ? 1 : kRows;
    } else if (pressed & cancel) {
        if (row == ROW_PAGES)
            lower(s.Menu_Pages, 1);
        else if (row == ROW_INIT_DELAY)
            lower(s.Init_Delay, 0);
        else if (row == ROW_TIMEOUT)
            lower(s.LK_auto_Timer, 0);
        else if (char *path = rowPath(row)) {
            // Emptied before the reload below, since loadLanguage takes no path argument. The two
            // launch-key rows also clear their set flag, so that flag and path agree.
            path[0] = '\0';
            if (row == ROW_LANG)
                loadLanguage();
            else if (row == ROW_FONT)
                loadFont("");
            else if (row == ROW_ESR || row == ROW_OSDSYS)
                s.launchKeySet[launchKeyOfRow(row)] = 0;
        }
    } else if (pressed & confirm) {
        if (row == ROW_PAGES) {
            raise(s.Menu_Pages);
        } else if (row == ROW_SWAP) {
            s.GUI_Swap_Keys = s.GUI_Swap_Keys == 0 ? 1 : 0;
        } else if (row == ROW_INIT_DELAY) {
            raise(s.Init_Delay);
        } else if (row == ROW_TIMEOUT) {
            raise(s.LK_auto_Timer);
        } else if (row == ROW_KBD_USED) {
            s.USBKBD_USED = s.USBKBD_USED == 0 ? 1 : 0;
        } else if (row == ROW_RETURN) {
            return false;
        } else if (char *path = rowPath(row)) {
            // The browser gets the record's own buffer, so the steps below work on the setting
            // itself.
            fileBrowser(path, rowBrowseMode(row));
            if (row == ROW_CNF_PATH) {
                cutAfterLastSlash(path);
            } else if (row == ROW_LANG) {
                loadLanguage();
            } else if (row == ROW_FONT) {
                // A result of 0 means the font was not loaded; its path is then emptied so that
                // the record does not keep it, and the row shows the placeholder text.
                if (loadFont(path) == 0)
                    path[0] = '\0';
            } else if (row == ROW_ESR || row == ROW_OSDSYS) {
                // Runs before the test below, so the flag is decided by the path as this call
                // leaves it.
                anyCardPath(path);
                if (path[0])
                    s.launchKeySet[launchKeyOfRow(row)] = 1;
            }
        }
    } else if (pressed & PAD_TRIANGLE) {
        return false;
    }
    return true;
}

// Rows 1 to 14 lie 16 apart, from menuStartY + 24 to menuStartY + 232. The return row is at + 256
// instead of the + 248 the formula would give, which sets it off by an extra 8.
int rowY(int row) { return row == ROW_RETURN ? menuStartY + 256 : menuStartY + 8 + 16 * row; }

void drawRow(int row, char *line, size_t size)
{
    const Settings &s = *settings;
    const char *path = rowPath(row);
    // An empty path is shown as text 109 on the CNF folder row and as text 110 on the others. Rows
    // without a path get a value here too but do not use it.
    const char *shown = path && path[0] ? path : uiText(row == ROW_CNF_PATH ? 109 : 110);
    switch (row) {
    case ROW_PAGES: std::snprintf(line, size, "  %s: %d", uiText(116), s.Menu_Pages); break;
    case ROW_SWAP:
        // The literals are split after \xff because a hexadecimal escape takes in every hex digit
        // that follows, so an unsplit "\xff1" would be a single escape. The setting swaps the
        // digits 0 and 1 while both texts keep their places.
        std::snprintf(line, size, s.GUI_Swap_Keys ? "  %s: \xff" "1:%s \xff" "0:%s" : "  %s: \xff" "0:%s \xff" "1:%s",
                      uiText(117), uiText(55), uiText(56));
        break;
    case ROW_INIT_DELAY: std::snprintf(line, size, "  %s: %d", uiText(119), s.Init_Delay); break;
    case ROW_TIMEOUT: std::snprintf(line, size, "  %s: %d", uiText(120), s.LK_auto_Timer); break;
    case ROW_KBD_USED: std::snprintf(line, size, "  %s: %s", uiText(121), onOffText(s.USBKBD_USED)); break;
    case ROW_USBD: std::snprintf(line, size, "  %s: %s", uiText(118), shown); break;
    case ROW_ESR: std::snprintf(line, size, "  ESR elf: %s", shown); break;
    case ROW_OSDSYS: std::snprintf(line, size, "  OSDSYS kelf: %s", shown); break;
    case ROW_FONT: std::snprintf(line, size, "  %s: %s", uiText(298), shown); break;
    case ROW_RETURN: std::snprintf(line, size, "  %s", uiText(278)); break;
    default:  // rows 7 to 11: texts 122 to 126
        // The text number follows from the row's position: ROW_LANG is 11, so 122 + 11 - 7 = 126.
        // Reordering rows 7 to 11 would therefore mislabel them.
        std::snprintf(line, size, "  %s: %s", uiText(122 + row - ROW_KBD_IRX), shown);
        break;
    }
}

void draw(int row)
{
    const uint64_t ink = guiColour(COL_NORMAL);
    clearScreen(guiColour(COL_BACKGR));
    printText(uiText(114), menuStartX, menuStartY, ink, 1);
    // Leaves room for a full 1024-character path plus its label; anything longer is cut by
    // snprintf.
    char line[1200];
    for (int r = 1; r <= kRows; r++) {
        drawRow(r, line, sizeof line);
        printText(line, menuStartX, rowY(r), ink, 1);
    }
    // Drawn at the same x as the row texts, whose two leading spaces leave room for it.
    drawGlyph(CURSOR_GLYPH, menuStartX, rowY(row), ink);
    char legend[256];
    // These groups mirror what act does with confirm and cancel on each row, so a new row needs
    // its place in both.
    if (row == ROW_PAGES || row == ROW_INIT_DELAY || row == ROW_TIMEOUT)
        composeLegend(legend, sizeof legend, uiText(53), uiText(54));
    else if (row == ROW_SWAP || row == ROW_KBD_USED)
        composeLegend(legend, sizeof legend, uiText(59), nullptr);
    else if (row == ROW_RETURN)
        composeLegend(legend, sizeof legend, uiText(55), nullptr);
    else
        composeLegend(legend, sizeof legend, uiText(58), uiText(52));
    drawScreenFrame("", legend);
}

}  // namespace

void startupSettingsScreen()
{
    // Both lambdas hold this variable by reference: a move made in act is what draw shows next.
    // Each visit to the screen starts at the first row.
    int row = ROW_PAGES;
    runScreenLoop([&](u32 pressed) { return act(row, pressed); }, [&] { draw(row); });
}
