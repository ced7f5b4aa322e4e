// The button settings screen: the launch keys' paths and titles, two menu
// options, and the doors to the screen, startup and network settings. It
// edits a copy of the record; OK keeps and saves it, Cancel puts the old one
// back and re-applies its screen, skin, language and font.
#include "launcher/config_screens.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "filemanager/file_browser.h"
#include "launcher/cnf.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/network_settings.h"
#include "launcher/paths.h"
#include "launcher/screen_keyboard.h"
#include "launcher/screen_loop.h"
#include "launcher/screen_settings.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"
#include "launcher/startup_settings.h"
#include "launcher/text.h"

// Runs the button settings screen on a duplicate of the settings record. configScreen points the
// global settings at the duplicate and parks the old record in settingsBackup, so the code called
// from the screen edits the duplicate through the same global. ButtonScreen supplies the loop's
// two callbacks: act changes the row or the record, and draw paints the result. When act returns
// false, its leave field decides which of the two records is deleted.
static Settings *copyWithNew(const Settings &record) { return new (std::nothrow) Settings(record); }

// configScreen copies through this pointer, so another function can be put in its place. It must
// return a record made with new, because configScreen deletes it, or nullptr on failure.
Settings *(*copySettingsRecord)(const Settings &record) = copyWithNew;

void anyCardPath(char *path)
{
    // Drops the slot digit: "mc0:/APP/A.ELF" becomes "mc:/APP/A.ELF". Other paths, including ones
    // already without a digit, stay as they are. The ranges overlap, so memmove is needed.
    if (std::strncmp(path, "mc0", 3) == 0 || std::strncmp(path, "mc1", 3) == 0)
        std::memmove(path + 2, path + 3, std::strlen(path + 3) + 1);
}

const char *onOffText(int value) { return uiText(value ? 104 : 105); }

// Builds the button hints from left to right: a null confirmText leaves only the last hint, and a
// null cancelText also drops thirdText. swapKeys exchanges the first two button codes.
void composeLegend(char *legend, int size, const char *confirmText, const char *cancelText, const char *thirdText)
{
    // The literals are split because a hex escape would otherwise take the following digit as part
    // of itself.
    const char *confirm = swapKeys ? "\xff" "1" : "\xff" "0";
    const char *cancel = swapKeys ? "\xff" "0" : "\xff" "1";
    int n;
    if (!confirmText)
        n = 0;
    else if (!cancelText)
        n = std::snprintf(legend, size_t(size), "%s:%s", confirm, confirmText);
    else if (!thirdText)
        n = std::snprintf(legend, size_t(size), "%s:%s %s:%s", confirm, confirmText, cancel, cancelText);
    else
        n = std::snprintf(legend, size_t(size), "%s:%s %s:%s \xff" "2:%s", confirm, confirmText, cancel, cancelText,
                          thirdText);
    // snprintf returns the length it wanted, so a value of size or more would put legend + n
    // outside the buffer. The first part is then dropped and only the last hint remains.
    if (n < 0 || n >= size)
        n = 0;
    legend[n] = '\0';
    std::snprintf(legend + n, size_t(size - n), " \xff" "3:%s", uiText(60));
}

namespace {

constexpr int kKeyRows = 12;  // rows 0 to 11: Default to START
constexpr int kRowCount = 19;
// act and draw compare rows by range, and draw takes text 137 + r - kScreenRow, giving 137, 138
// and 139 for these last three. Their order and adjacency therefore matter.
constexpr int kShowTitlesRow = 12, kHidePathsRow = 13, kScreenRow = 14, kStartupRow = 15, kNetworkRow = 16;
constexpr int kOkRow = 17, kCancelRow = 18;

// The row number also indexes launchKeyPath and launchKeyTitle, so the labels must keep the order
// of those arrays.
const char *const keyLabels[kKeyRows] = {
    "  Default: ", "  \xff" "0     : ", "  \xff" "1     : ", "  \xff" "2     : ",
    "  \xff" "3     : ", "  L1     : ", "  R1     : ", "  L2     : ",
    "  R2     : ", "  L3     : ", "  R3     : ", "  START  : ",
};

enum class Leave { Stay, Keep, Restore };

struct ButtonScreen {
    int row = 0;
    Leave leave = Leave::Stay;

    // Rows after the launch keys sit 8 lower: row 11 is at menuStartY + 192 and row 12 at
    // menuStartY + 216.
    int rowY(int r) const { return r < kKeyRows ? menuStartY + 16 + 16 * r : menuStartY + 24 + 16 * r; }

    void editTitle(int key)
    {
        // The keyboard edits a copy, so a negative result leaves the title untouched.
        char work[LAUNCH_TITLE_MAX + 2];
        copyPath(work, settings->launchKeyTitle[key]);
        if (screenKeyboard(work, LAUNCH_TITLE_MAX + 1) >= 0)
            copyPath(settings->launchKeyTitle[key], work);
    }

    // Handles one action per call, the first match in this order, and returns false only after
    // setting leave.
    bool act(u32 pressed)
    {
        const u32 confirm = u32(confirmButton()), cancel = u32(cancelButton());
        if (pressed & PAD_UP) {
            row = row == 0 ? kRowCount - 1 : row - 1;
        } else if (pressed & PAD_DOWN) {
            row = row == kRowCount - 1 ? 0 : row + 1;
        } else if (pressed & PAD_LEFT) {
            // Left and right jump between groups: from row 14, left goes to 0 and right to 17;
            // from row 17, left goes to 12 and right does nothing.
            row = row <= kNetworkRow ? 0 : kShowTitlesRow;
        } else if (pressed & PAD_RIGHT) {
            if (row < kKeyRows)
                row = kShowTitlesRow;
            else if (row <= kNetworkRow)
                row = kOkRow;
        } else if ((pressed & PAD_SQUARE) && row < kKeyRows) {
            editTitle(row);
        } else if (pressed & cancel) {
            if (row < kKeyRows) {
                settings->launchKeyPath[row][0] = '\0';
                settings->launchKeyTitle[row][0] = '\0';
            }
        } else if (pressed & confirm) {
            if (row < kKeyRows) {
                fileBrowser(settings->launchKeyPath[row], BROWSE_ELF);
                // The browser writes its choice into the record itself, so the slot digit is
                // removed there afterwards.
                anyCardPath(settings->launchKeyPath[row]);
            } else if (row == kShowTitlesRow) {
                settings->Menu_Show_Titles = settings->Menu_Show_Titles == 0 ? 1 : 0;
            } else if (row == kHidePathsRow) {
                settings->Menu_Hide_Paths = settings->Menu_Hide_Paths == 0 ? 1 : 0;
            } else if (row == kScreenRow) {
                screenSettingsScreen();
            } else if (row == kStartupRow) {
                startupSettingsScreen();
            } else if (row == kNetworkRow) {
                networkSettingsScreen();
            } else {
                // Only the OK and Cancel rows get this far.
                leave = row == kOkRow ? Leave::Keep : Leave::Restore;
                return false;
            }
        } else if (pressed & PAD_TRIANGLE) {
            leave = Leave::Restore;
            return false;
        }
        return true;
    }

    void draw() const
    {
        const uint64_t ink = guiColour(COL_NORMAL);
        clearScreen(guiColour(COL_BACKGR));
        printText(uiText(133), menuStartX, menuStartY, ink, 1);
        char line[1200];
        for (int r = 0; r < kRowCount; r++) {
            if (r < kKeyRows)
                std::snprintf(line, sizeof line, "%s%s", keyLabels[r], settings->launchKeyPath[r]);
            else if (r == kShowTitlesRow)
                std::snprintf(line, sizeof line, "  %s: %s", uiText(134), onOffText(settings->Menu_Show_Titles));
            else if (r == kHidePathsRow)
                std::snprintf(line, sizeof line, "  %s: %s", uiText(136), onOffText(settings->Menu_Hide_Paths));
            else if (r <= kNetworkRow)
                std::snprintf(line, sizeof line, "  %s...", uiText(137 + r - kScreenRow));
            else
                std::snprintf(line, sizeof line, "  %s", uiText(r == kOkRow ? 55 : 57));
            printText(line, menuStartX, rowY(r), ink, 1);
        }
        drawGlyph(CURSOR_GLYPH, menuStartX, rowY(row), ink);

        char legend[256];
        if (row < kKeyRows)
            composeLegend(legend, sizeof legend, uiText(58), uiText(52), uiText(66));
        else if (row <= kHidePathsRow)
            composeLegend(legend, sizeof legend, uiText(59), nullptr);
        else
            composeLegend(legend, sizeof legend, uiText(55), nullptr);
        // The title of the selected launch key appears in the frame; other rows pass an empty
        // string.
        drawScreenFrame(row < kKeyRows ? settings->launchKeyTitle[row] : "", legend);
    }
};

}  // namespace

void configScreen(char *message, const char *cnfName)
{
    Settings *copy = copySettingsRecord(*settings);
    // Nothing has been switched yet, so a failed copy leaves the current record in use.
    if (!copy) {
        formatPath(message, CNF_MESSAGE_SIZE, "%s %s", uiText(23), uiText(30));
        return;
    }
    settingsBackup = settings;
    settings = copy;

    ButtonScreen screen;
    runScreenLoop([&](u32 pressed) { return screen.act(pressed); }, [&] { screen.draw(); });

    if (screen.leave == Leave::Keep) {
        // The edited record is now the only one. If saveConfig fails, message says so, but the
        // edits remain in force for this session.
        delete settingsBackup;
        settingsBackup = nullptr;
        saveConfig(message, cnfName);
        if (settings->GUI_SKIN_FILE[0]) {
            guiSkinActive = 1;
            loadSkin(SKIN_BACKGROUND, nullptr, 0);
        }
        // The button swap takes effect only now, so changing it does not alter swapKeys from here
        // while the screen is open.
        swapKeys = settings->GUI_Swap_Keys;
        return;
    }
    // The copy goes away and the old record returns. Swapping the pointer does not undo what is
    // already on screen or loaded, so the calls below apply the old values again.
    delete settings;
    settings = settingsBackup;
    settingsBackup = nullptr;
    updateScreenMode();
    if (settings->GUI_SKIN_FILE[0])
        guiSkinActive = 1;
    loadSkin(SKIN_BACKGROUND, nullptr, 0);
    loadLanguage();
    loadFont(settings->FONT_FILE);
    message[0] = '\0';
}
