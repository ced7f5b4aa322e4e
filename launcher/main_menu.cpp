/*
 * Runs the menu as an endless series of passes. A pass refreshes the disc state, steps a
 * countdown, redraws if something changed, reads the pad and, once chosenPath is filled, hands it
 * to launchPath. That path comes from a launch key, from the list cursor or from the expired
 * Default countdown. Drawing also records which slot stands on which list line, so list input
 * works on the keys as last drawn.
 */
#include "launcher/main_menu.h"

#include <cstdio>
#include <cstring>

#include "launcher/disc.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/skin.h"
#include "launcher/text.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/launch.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/timer.h"

// 1 stops the Default countdown. UP or DOWN in key mode and any launch set it, and nothing in the
// menu loop clears it again.
int32_t countdownHalted = 0;
// 0 while buttons start their own slots, 1 while UP and DOWN move a cursor through the list.
int32_t menuListMode = 0;
// A position in the drawn list, not a slot number; menuVisibleKeys translates it.
int32_t menuCursor = 0;
int32_t menuVisibleKeys[15] = {};

namespace {

// Non-empty text is a launch request, carried out at the end of the same pass.
char chosenPath[1025] = "";
int32_t listedKeys = 0;
bool passChanged = true;  // the first pass counts as changed
// Keeps the redraw going for one pass after the changed one, so a change is drawn on two passes in
// a row.
bool lastPassChanged = false;

// Indexed by slot. Each label is nine characters long, which matches the 72 pixels the text menu
// reserves at 8 per character. The literals are split after \xff because a following digit would
// otherwise be read as part of the hex escape.
const char *const keyLabels[13] = {
    "Default: ", "     \xff" "0: ", "     \xff" "1: ", "     \xff" "2: ", "     \xff" "3: ",
    "     L1: ", "     R1: ",      "     L2: ",      "     R2: ",      "     L3: ",
    "     R3: ", "  START: ",      " SELECT: ",
};

// An empty path hides any slot. Slots 13 and 14 (LEFT and RIGHT) also need a second configuration
// page or a path set by the user; keyModeInput applies the same test before it accepts those
// buttons.
bool keyListed(int slot)
{
    if (!settings->launchKeyPath[slot][0])
        return false;
    return slot < 13 || cnfCount >= 2 || settings->launchKeySet[slot] == 1;
}

void lineText(int slot, char *out, size_t size)
{
    const char *path = settings->launchKeyPath[slot];
    // A title wins over the path. With paths hidden, the folder and the last extension are
    // dropped, so "mc0:/APPS/BOOT.ELF" shows as "BOOT".
    if (settings->Menu_Show_Titles && settings->launchKeyTitle[slot][0]) {
        std::snprintf(out, size, "%s", settings->launchKeyTitle[slot]);
    } else if (settings->Menu_Hide_Paths) {
        const char *slash = std::strrchr(path, '/');
        std::snprintf(out, size, "%s", slash ? slash + 1 : path);
        char *dot = std::strrchr(out, '.');
        if (dot)
            *dot = 0;
    } else {
        std::snprintf(out, size, "%s", path);
    }
}

int labelWidth()
{
    int l = (int)std::strlen(langTable[4]);
    int r = (int)std::strlen(langTable[5]);
    // The 2 covers the ": " that follows the label.
    return (l > r ? l : r) + 2;
}

uint64_t lineColour(int listPos)
{
    return menuListMode == 1 && menuCursor == listPos ? settings->GUI_Col[COL_SELECT] : settings->GUI_Col[COL_NORMAL];
}

// Countdown step of one countdown; true when its shown seconds changed.
bool countDown(int32_t &remaining, uint64_t &start, uint64_t now, bool delay)
{
    int32_t before = remaining / 1000;
    // With start 1000, remaining 5400 and now 1500, the end is 6400 and 4900 ms are left. The
    // shown second goes from 5 to 4, so the caller redraws. Moving start along with remaining
    // keeps the end time fixed from pass to pass.
    int64_t end = (int64_t)start + remaining;
    if (end <= (int64_t)now) {  // a delay ending now restarts the Default countdown
        remaining = 0;
        if (delay)
            timeoutStart = now;
    } else {
        start = now;
        remaining = (int32_t)(end - (int64_t)now);
    }
    return remaining / 1000 != before;
}

void buildDiscMessage()
{
    // Types up to 0 use text 32 without "==", types 1 to 4 use text 33 and higher ones text 34.
    // The name appended afterwards comes from shownDiscType, not from discType.
    int text = discType <= 0 ? 32 : discType <= 4 ? 33 : 34;
    std::snprintf(menuMessage, sizeof menuMessage, discType <= 0 ? "%s " : "%s == ", langTable[text]);
    size_t used = std::strlen(menuMessage);
    std::snprintf(menuMessage + used, sizeof menuMessage - used, "%s", discTypeName(shownDiscType));
}

void chooseSlot(int slot)
{
    // A button without a path leaves chosenPath as it is, so nothing is launched and the countdown
    // goes on.
    if (settings->launchKeyPath[slot][0])
        std::snprintf(chosenPath, sizeof chosenPath, "%s", settings->launchKeyPath[slot]);
}

void keyModeInput(int pressed)
{
    struct KeySlot {
        int button;
        int slot;
    };
    static const KeySlot direct[] = {
        {PAD_CIRCLE, 1}, {PAD_CROSS, 2}, {PAD_SQUARE, 3}, {PAD_TRIANGLE, 4}, {PAD_L1, 5}, {PAD_R1, 6},
        {PAD_L2, 7},     {PAD_R2, 8},    {PAD_L3, 9},     {PAD_R3, 10},      {PAD_START, 11}, {PAD_SELECT, 12},
    };
    // Must be tested before the table, which would otherwise take START or SELECT alone and launch
    // its slot.
    if ((pressed & PAD_SELECT) && (pressed & PAD_START)) {
        initConfig();
        updateScreenMode();
        return;
    }
    // With several buttons down, the first match in table order wins and the rest are ignored.
    for (const auto &k : direct) {
        if (pressed & k.button) {
            chooseSlot(k.slot);
            return;
        }
    }
    if ((pressed & PAD_LEFT) && (cnfCount >= 2 || settings->launchKeySet[13] == 1)) {
        chooseSlot(13);
        return;
    }
    if ((pressed & PAD_RIGHT) && (cnfCount >= 2 || settings->launchKeySet[14] == 1)) {
        chooseSlot(14);
        return;
    }
    if (pressed & (PAD_UP | PAD_DOWN)) {
        countdownHalted = 1;
        // List mode needs a visible list. With a skin and Show_Menu off, UP and DOWN just stop the
        // countdown.
        if (settings->Show_Menu || !settings->GUI_SKIN_FILE[0]) {
            menuListMode = 1;
            menuCursor = 0;
        }
    }
}

void listModeInput(int pressed)
{
    if (pressed & PAD_UP) {
        // With six keys listed, UP on position 0 goes to 5. With an empty list it goes to -1,
        // which the range test on confirm rejects.
        if (--menuCursor < 0)
            menuCursor = listedKeys - 1;
    } else if (pressed & PAD_DOWN) {
        if (++menuCursor >= listedKeys)
            menuCursor = 0;
    } else if (pressed & cancelButton()) {
        // countdownHalted stays set, so leaving the list does not bring the Default countdown
        // back.
        menuListMode = 0;
    } else if (pressed & confirmButton()) {
        if (menuCursor >= 0 && menuCursor < listedKeys && menuCursor < 15)
            chooseSlot(menuVisibleKeys[menuCursor]);
    }
}

}  // namespace

void fillDefaultSpecialKeys()
{
    Settings *s = settings;
    // Runs on every redraw, so it must leave the user's own paths alone. SELECT is filled while
    // its set flag is 0; LEFT and RIGHT are filled unless their flag is 1, and just when there is
    // more than one page to switch between.
    if (s->launchKeySet[12] == 0)
        std::snprintf(s->launchKeyPath[12], sizeof s->launchKeyPath[12], "%s", s->Misc_Configure);
    if (cnfCount > 1) {
        if (s->launchKeySet[13] != 1)
            std::snprintf(s->launchKeyPath[13], sizeof s->launchKeyPath[13], "%s", s->Misc_Load_CNFprev);
        if (s->launchKeySet[14] != 1)
            std::snprintf(s->launchKeyPath[14], sizeof s->launchKeyPath[14], "%s", s->Misc_Load_CNFnext);
    }
}

int32_t drawLauncherMenu()
{
    fillDefaultSpecialKeys();
    clearScreen(settings->GUI_Col[COL_BACKGR]);
    const int x = menuStartX;
    int y = menuStartY;
    char text[1100];
    text[0] = 0;
    // The start delay takes precedence over the Default line. With neither a delay nor a Default
    // path the line is left out and the list begins 32 pixels higher.
    if (initDelayMs != 0)
        std::snprintf(text, sizeof text, "%s: %d", langTable[1], initDelayMs / 1000);
    else if (settings->launchKeyPath[0][0] && countdownHalted == 1)
        std::snprintf(text, sizeof text, "%s: %s", langTable[2], langTable[3]);
    else if (settings->launchKeyPath[0][0])
        std::snprintf(text, sizeof text, "%s: %d", langTable[2], timeoutMs / 1000);
    if (text[0]) {
        printText(text, x, y, settings->GUI_Col[COL_NORMAL], 1, 0);
        y += 32;
    }
    const int w = labelWidth();
    const int lenLeft = (int)std::strlen(langTable[4]);
    const int lenRight = (int)std::strlen(langTable[5]);
    int n = 0;
    for (int slot = 0; slot < 15; slot++) {
        if (!keyListed(slot))
            continue;
        char label[80];
        if (slot < 13)
            std::snprintf(label, sizeof label, "%s", keyLabels[slot]);
        else
            std::snprintf(label, sizeof label, "%s: ", langTable[slot == 13 ? 4 : 5]);
        int lenThis = slot == 13 ? lenLeft : lenRight;
        int lenOther = slot == 13 ? lenRight : lenLeft;
        int labelX, textX;
        // Narrow layout, used while both language labels have at most seven characters. A
        // four-letter label starts at x + 24 and its six characters, colon and space included, end
        // at x + 72, where the path begins.
        if (w < 10) {
            labelX = slot < 13 ? x : x + (7 - lenThis) * 8;
            textX = x + 72;
        } else {
            // Wide layout: the text column moves right to fit the longer label. For a
            // ten-character label w is 12, so paths start at x + 96 and the fixed labels at x +
            // 24. The shorter of the two language labels is indented by the difference, which
            // keeps the colons in line.
            if (slot < 13)
                labelX = x + 8 * w - 72;
            else if (lenThis >= lenOther && !(lenThis == lenOther && slot == 13))
                labelX = x;
            else
                labelX = x + 8 * (lenOther - lenThis);
            textX = x + 8 * w;
        }
        uint64_t colour = lineColour(n);
        lineText(slot, text, sizeof text);
        printText(label, labelX, y, colour, 1, 0);
        printText(text, textX, y, colour, 1, 0);
        // Stores the slot under its list position; hidden slots take no position, so the two
        // numbers drift apart after the first gap.
        menuVisibleKeys[n++] = slot;
        y += 16;
    }
    char legend[256];
    if (menuListMode == 1) {
        if (swapKeys == 1)
            std::snprintf(legend, sizeof legend, "\xff" "1:%s \xff" "0:%s", langTable[55], langTable[57]);
        else
            std::snprintf(legend, sizeof legend, "\xff" "0:%s \xff" "1:%s", langTable[55], langTable[57]);
    } else {
        std::snprintf(legend, sizeof legend, "%s!", langTable[6]);
    }
    drawScreenFrame(menuMessage, legend);
    return n;
}

int32_t drawLauncherMenuSkinned(int32_t tvMode)
{
    const bool pal = tvMode == 2;
    const int countX = 448, countY = pal ? 22 : 11;
    // Pixel offsets that place the lines over the skin picture. In the pal set slot 0 is at 21,
    // slot 1 at 21 + 32 + 5 = 58 and slot 11 at 378. The -92 then puts slot 12 at 378 + 32 - 92 =
    // 318, beside the lower rows, in a second column.
    const int firstRow = pal ? 21 : 13, rowStep = pal ? 32 : 28;
    const int extra0 = pal ? 5 : 3, extra11 = pal ? -92 : -80;
    const int column2 = pal ? 370 : 360;

    fillDefaultSpecialKeys();
    clearScreen(settings->GUI_Col[COL_BACKGR]);
    const int x = menuStartX;
    const int y = menuStartY;
    char text[1100];
    text[0] = 0;
    if (initDelayMs != 0)
        std::snprintf(text, sizeof text, "%s:       %d", langTable[318], initDelayMs / 1000);
    else if (settings->launchKeyPath[0][0] && countdownHalted == 1)
        std::snprintf(text, sizeof text, "%s:    %s", langTable[2], langTable[317]);
    else if (settings->launchKeyPath[0][0])
        std::snprintf(text, sizeof text, "%s:     %d", langTable[2], timeoutMs / 1000);
    printText(text, x + countX, y + countY, settings->GUI_Col[COL_NORMAL], 1, 0);

    const int w = labelWidth();
    int row = y + firstRow;
    int n = 0;
    for (int slot = 0; slot < 15; slot++) {
        if (keyListed(slot)) {
            int textX;
            if (slot == 0)
                textX = w < 10 ? x + 92 : x + 8 * w + 20;
            else if (slot <= 11)
                textX = w < 10 ? x + 82 : x + 8 * w + 10;
            else
                textX = w < 10 ? x + column2 + 72 : x + 8 * w + column2;
            lineText(slot, text, sizeof text);
            printText(text, textX, row, lineColour(n), 1, 0);
            menuVisibleKeys[n++] = slot;
        }
        // The row advances for hidden slots too, so a key keeps its place on the skin whichever
        // others are listed. The text menu closes such gaps instead.
        row += rowStep;
        if (slot == 0)
            row += extra0;
        if (slot == 11)
            row += extra11;
    }
    drawScreenFrame(menuMessage, "");
    return n;
}

void mainMenuPass()
{
    updateDiscState();
    if (discType != previousDiscType) {
        passChanged = true;
        buildDiscMessage();
    }

    uint64_t now = timerMs();
    // The Default countdown waits for the start delay. When the delay runs out, countDown sets
    // timeoutStart to the current time, so the waiting is not charged to the Default countdown.
    if (initDelayMs != 0) {
        if (countDown(initDelayMs, initDelayStart, now, true))
            passChanged = true;
    } else if (timeoutMs != 0 && countdownHalted == 0) {
        if (countDown(timeoutMs, timeoutStart, now, false))
            passChanged = true;
    }

    if (passChanged || lastPassChanged) {
        if (settings->GUI_SKIN_FILE[0] && settings->Show_Menu) {
            listedKeys = drawLauncherMenuSkinned(currentTvMode);
        } else if (settings->GUI_SKIN_FILE[0]) {
            // The keys still work with the menu hidden, so their default commands have to be
            // filled in even though no list is drawn.
            fillDefaultSpecialKeys();
            clearScreen(settings->GUI_Col[COL_BACKGR]);
        } else {
            listedKeys = drawLauncherMenu();
        }
    }
    flipScreen();
    // The flags are shifted before input is read, so a button press marks the next pass as
    // changed.
    lastPassChanged = passChanged;
    passChanged = false;

    // Pad input is not read until the start delay is over.
    if (initDelayMs == 0) {
        awaitAnyPad();
        if (pollInput() && padPressed) {
            passChanged = true;
            if (menuListMode == 0)
                keyModeInput(padPressed);
            else
                listModeInput(padPressed);
        }
    }

    // Fires once less than a second is left. An open list or a halted countdown prevents it, as
    // does an empty Default path.
    if (countdownHalted == 0 && timeoutMs / 1000 == 0 && settings->launchKeyPath[0][0] && menuListMode == 0)
        std::snprintf(chosenPath, sizeof chosenPath, "%s", settings->launchKeyPath[0]);

    if (chosenPath[0]) {
        // Reached again if launchPath returns. The halt keeps the Default entry from starting by
        // itself afterwards, and emptying chosenPath keeps the next pass from repeating the
        // launch.
        countdownHalted = 1;
        menuListMode = 0;
        launchPath(chosenPath);
        chosenPath[0] = 0;
        // Puts the skin back up for the menu after a launch that returned.
        if (settings->GUI_SKIN_FILE[0]) {
            guiSkinActive = 1;
            loadSkin(0, nullptr, 0);
        }
    }
}

void runMainMenu()
{
    for (;;)
        mainMenuPass();
}

void resetMainMenuState()
{
    countdownHalted = 0;
    menuListMode = 0;
    menuCursor = 0;
    std::memset(menuVisibleKeys, 0, sizeof menuVisibleKeys);
    chosenPath[0] = 0;
    listedKeys = 0;
    passChanged = true;
    lastPassChanged = false;
}
