// The HDD manager: the disk's state and the selected partition on the left,
// the partition list on the right, and the R1 menu of partition actions.
#include "filemanager/hdd_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "filemanager/hdl_info_client.h"
#include "filemanager/osd_header.h"
#include "filemanager/partition_ops.h"
#include "launcher/dialogs.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/screen_keyboard.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"

// Draws the hard disk screen and turns pad buttons into selection moves or partition operations.
// hddManager loads the table with readHddInfo, then loops: it handles one button, clampSelection
// brings the selection and scroll position back into range, drawScreen repaints if something
// changed, and the frame is flipped. R1 hands a copy of the selected record to hddMenuPopup, and
// runAction carries out the returned choice after its own dialogs. The selection and scroll
// position are file-level variables, so they outlast a visit to the screen.
char debugMessageBuffer[2400];

namespace {

// Between a button press and clampSelection this may be negative or past the end of the table, so
// it serves as an index only after the clamp or behind a check against partitionInfoCount.
int selected = 0;
int firstRow = 0;

bool pal() { return currentTvMode == TV_PAL; }

int rowCount() { return (menuEndY - menuStartY) / 16; }
// The left column spans menuStartX to 25 pixels short of the screen's middle. With a width of 640
// and menuStartX 32 the centre is 32 + (320 - 32 - 25) / 2 = 163.
int columnCentre() { return menuStartX + (screenWidth / 2 - menuStartX - 25) / 2; }

void leftText(const char *text, int x, int y)
{
    printText(text, x, y, guiColour(COL_NORMAL), 1, screenWidth / 2 - 52);
}
// Takes 8 pixels per character, so half the text is 4 times its length: 10 characters start 40
// pixels left of the centre. strlen counts bytes, so a character coded in two bytes counts twice.
int centredX(const char *text) { return columnCentre() - 4 * (int)std::strlen(text); }
void centredText(const char *text, int y) { leftText(text, centredX(text), y); }

void separator(int y) { drawOpaqueRect(guiColour(COL_FRAMES), 16, y - 6, screenWidth / 2 - 20, y - 4); }

}  // namespace

// Draws the disc as 360 spokes, one per degree. Subtracting 90 turns the first spoke to the top,
// and the angle runs clockwise because screen y grows downwards. At 25 percent spokes 0 to 89 pass
// the colour test, as 89 * 100 / 360 is 24 and 90 * 100 / 360 is 25.
void hddPieChart(int cx, int cy, int r, int rv, int percent)
{
    for (int i = 0; i < 360; i++) {
        float a = (float)(i - 90);
        uint64_t c = i * 100 / 360 < percent ? guiColour(COL_GRAPH1) : guiColour(COL_GRAPH2);
        int ex = (int)(cx + r * cosDeg(a));
        int ey = (int)(cy + rv * sinDeg(a));
        gsKit_prim_line_3d(gsGlobal, (float)cx, (float)cy, 1, (float)ex, (float)ey, 1, c);
        // The spoke is repeated with its outer end one pixel right and then one pixel down, which
        // fills gaps between neighbouring spokes near the rim.
        gsKit_prim_line_3d(gsGlobal, (float)cx, (float)cy, 1, (float)(ex + 1), (float)ey, 1, c);
        gsKit_prim_line_3d(gsGlobal, (float)cx, (float)cy, 1, (float)ex, (float)(ey + 1), 1, c);
    }
}

namespace {

void pieLabel(int percent, int cx, int y)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d%% %s", percent, uiText(223));
    leftText(text, cx - 32, y);
}

// Three "%s: %d %s" lines, all from the x that centres the first.
void figureLines(int y, int t1, uint64_t v1, int t2, uint64_t v2, int t3, uint64_t v3, bool unsignedFormat)
{
    char lines[3][96];
    // The casts below narrow the 64-bit megabyte counts to the 32 bits that %u and %d read; a
    // 64-bit argument would not match the format.
    const char *format = unsignedFormat ? "%s: %u %s" : "%s: %d %s";
    std::snprintf(lines[0], sizeof lines[0], format, uiText(t1), (unsigned)v1, uiText(181));
    std::snprintf(lines[1], sizeof lines[1], format, uiText(t2), (unsigned)v2, uiText(181));
    std::snprintf(lines[2], sizeof lines[2], format, uiText(t3), (unsigned)v3, uiText(181));
    // The first line alone sets x, so the three labels start in one column even when their lengths
    // differ.
    int x = centredX(lines[0]);
    for (int i = 0; i < 3; i++)
        leftText(lines[i], x, y + 16 * i);
}

void rawSizeLine(const PartitionInfo &p, int y)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s: %d %s", uiText(224), (int)p.totalMB, uiText(181));
    centredText(text, y);
}

// Fills the lower left area according to the record's kind. For PFS the pie shows the free share:
// 2560 MB free of 10240 gives 25, and multiplying before dividing keeps the integer division from
// giving 0.
void drawPanel(const PartitionInfo &p, int y, int r, int rv)
{
    const int cx = columnCentre();
    const int pieGap = pal() ? 25 : 20;
    char text[128];
    switch (p.kind) {
    case PART_PFS: {
        figureLines(y, 234, p.pfsSizeMB, 235, p.pfsUsedMB, 236, p.pfsFreeMB, false);
        // A partition that reports no size shows no free share.
        int percent = p.pfsSizeMB ? (int)(p.pfsFreeMB * 100 / p.pfsSizeMB) : 0;
        // Puts the pie under three text lines of 16 pixels each. With r 55 and a gap of 25 the
        // centre is 112 below y, with 45 and 20 it is 97; less rv (55 or 40) the top edge is 57
        // below y in both cases.
        int cy = y + 32 + r + pieGap;
        hddPieChart(cx, cy, r, rv, percent);
        pieLabel(percent, cx, cy - 8);
        break;
    }
    // hdlInfo is not valid in this state, so only the size and a notice appear until Square loads
    // the information.
    case PART_HDL:
        rawSizeLine(p, y);
        centredText(uiText(228), y + 64);
        break;
    case PART_HDL_LOADED: {
        centredText(uiText(229), y + 4);
        centredText(p.hdlInfo.gameName, y + 36);
        std::snprintf(text, sizeof text, "%s: %s", uiText(230), p.hdlInfo.startup);
        centredText(text, y + 64);
        std::snprintf(text, sizeof text, "%s: %d %s", uiText(231), (int)p.totalMB, uiText(181));
        centredText(text, y + 88);
        // Both media texts start at the x that centres text 232, so the line keeps its left edge
        // whichever is shown.
        leftText(uiText(p.hdlInfo.media == 1 ? 232 : 233), centredX(uiText(232)), y + 112);
        break;
    }
    // Takes system and inaccessible partitions and any kind without a case of its own. Percent 0
    // leaves the whole pie in the second graph colour.
    default: {
        rawSizeLine(p, y);
        centredText(uiText(p.kind == PART_SYSTEM ? 225 : 226), y + 16);
        int cy = y + 32 + r + pieGap;
        hddPieChart(cx, cy, r, rv, 0);
        pieLabel(0, cx, cy - 8);
        break;
    }
    }
}

// Upper limits are applied before lower ones, so an empty table gives selected -1 and then 0, and
// a list shorter than the screen gives a negative firstRow and then 0. It must run after anything
// that moves the selection or shortens the table, and before drawScreen.
void clampSelection()
{
    const int rows = rowCount(), count = partitionInfoCount;
    if (firstRow > count - rows)
        firstRow = count - rows;
    if (selected > count - 1)
        selected = count - 1;
    if (firstRow < 0)
        firstRow = 0;
    if (selected < 0)
        selected = 0;
    // Scrolls just far enough to show the selection: with 20 rows, firstRow 0 and selected 25,
    // firstRow becomes 6 and the selection sits on the bottom row.
    if (selected >= firstRow + rows)
        firstRow = selected - rows + 1;
    if (selected < firstRow)
        firstRow = selected;
}

// Works down the left column with y as the running position, then fills the list and the legend.
// It changes none of the screen's state, so a second call for the same change paints the same
// picture.
void drawScreen()
{
    const int W = screenWidth, y0 = menuStartY, cx = columnCentre();
    const int r = pal() ? 55 : 45, rv = pal() ? 55 : 40;
    char text[160];
    clearScreen(guiColour(COL_BACKGR));
    centredText(uiText(215), y0);
    int y = y0 + (pal() ? 27 : 26);
    separator(y);
    std::snprintf(text, sizeof text, "%s:  %s / %s:  %s", uiText(216), uiText(hddConnected ? 218 : 219), uiText(217),
                  uiText(hddFormatted ? 218 : 219));
    centredText(text, y);
    drawOpaqueRect(guiColour(COL_FRAMES), W / 2 - 21, frameTopY, W / 2 - 19, frameBottomY);
    y += pal() ? 28 : 27;
    separator(y);
    const int rows = rowCount(), count = partitionInfoCount;
    // The figures, the panel and the list need a formatted disk; otherwise only the state line,
    // the frames and the legend are drawn.
    if (hddFormatted == 1) {
        figureLines(y, 220, hddSizeMB, 221, hddUsedMB, 222, hddFreeMB, true);
        y += 32;
        int cy = y + r + (pal() ? 25 : 20);
        hddPieChart(cx, cy, r, rv, (int)hddFreePercent);
        pieLabel((int)hddFreePercent, cx - 0, cy - 4);
        y = cy + r + (pal() ? 20 : 15);
        separator(y);
        // clampSelection leaves selected at 0 for an empty table, so the count has to be tested
        // before the record is used.
        if (count > 0)
            drawPanel(partitionInfos[selected], y, r, rv);
        for (int i = 0; i < rows && firstRow + i < count; i++) {
            int n = firstRow + i;
            printText(partitionInfos[n].name, W / 2 - 4, y0 + 16 * i,
                      guiColour(n == selected ? COL_SELECT : COL_NORMAL), 1, W - W / 2 - 8);
        }
        if (count > rows) {
            drawFrameRect(W - 40, frameTopY, W - 16, frameBottomY, guiColour(COL_FRAMES));
            // The bar covers the visible share of the list. With h 328, 40 entries, 20 rows and
            // firstRow 10 it runs from 82 to 246 below its start; the division is done in double
            // because firstRow / count in integers would be 0.
            double h = menuEndY - menuStartY + 8;
            drawOpaqueRect(guiColour(COL_FRAMES), W - 34, y0 - 4 + (int)(h * ((double)firstRow / count)), W - 22,
                           y0 - 4 + (int)(h * ((double)(firstRow + rows) / count)));
        }
    }
    char legend[256];
    // The literals are split after \xff because a hex escape takes in the hex digits that follow
    // it, so \xff3 written together would be read as one escape.
    int n = std::snprintf(legend, sizeof legend, "R1:%s  \xff" "3:%s", uiText(237), uiText(77));
    // -1 matches no kind, so an empty table gets no legend entry for loading or unloading game
    // information.
    int kind = count > 0 ? partitionInfos[selected].kind : -1;
    if (kind == PART_HDL || kind == PART_HDL_LOADED)
        std::snprintf(legend + n, sizeof legend - n, " \xff" "2:%s", uiText(kind == PART_HDL ? 238 : 325));
    drawScreenFrame(uiText(239), legend);
}

// A message on two frames in a row.
void showTwice(const char *text)
{
    showMessage(text);
    showMessage(text);
}

// Runs one menu choice: any input comes first, then a confirmation, then the operation, so backing
// out returns before the operation starts. record is the caller's copy and stays as it was even if
// the table is rewritten.
void runAction(int action, const PartitionInfo &record)
{
    char text[65] = "";
    char prompt[600];
    switch (action) {
    case 0: {
        showTwice(uiText(209));
        // 32 characters is the longest name that PartitionInfo::name holds with its terminator.
        if (screenKeyboard(text, 32) <= 0)
            return;
        showTwice(uiText(212));
        int size = selectPartitionSize(128);
        // The confirmation is asked only for a positive size, because || stops at the first true
        // condition.
        if (size <= 0 || confirmDialog(uiText(207)) != 1)
            return;
        createPartition(text, size);
        partitionCount = 0;
        return;
    }
    case 1:
        if (confirmDialog(uiText(208)) != 1)
            return;
        removePartition(record);
        partitionCount = 0;
        return;
    case 2:
        showTwice(uiText(209));
        // A loaded HDL record renames the game inside the partition. One whose information is not
        // loaded goes on to the partition rename below. Both start the keyboard from the current
        // name.
        if (record.kind == PART_HDL_LOADED) {
            std::snprintf(text, sizeof text, "%s", record.hdlInfo.gameName);
            if (screenKeyboard(text, 32) <= 0 || confirmDialog(uiText(210)) != 1)
                return;
            renameHdlGame(record, text);
            return;
        }
        std::snprintf(text, sizeof text, "%s", record.name);
        if (screenKeyboard(text, 32) <= 0 || confirmDialog(uiText(211)) != 1)
            return;
        renamePartition(record, text);
        partitionCount = 0;
        return;
    case 4: {
        std::snprintf(prompt, sizeof prompt, "Inject selected partition?\ndata will be retrieved from:\n mass:/__Headers/%s/",
                      record.name);
        if (confirmDialog(prompt) != 1)
            return;
        // The longest path is mass:/__Headers/ (16), a 32-character name and /system.cnf (11): 59
        // characters and the terminator, which 80 bytes hold.
        char paths[5][80];
        static const char *const files[4] = {"system.cnf", "icon.sys", "list.ico", "boot.kelf"};
        for (int i = 0; i < 4; i++)
            std::snprintf(paths[i], sizeof paths[i], "mass:/__Headers/%s/%s", record.name, files[i]);
        std::snprintf(paths[4], sizeof paths[4], "hdd0:%s", record.name);
        int r = injectOsdHeader(paths[0], paths[1], paths[2], paths[3], paths[4]);
        showTwice(r >= 0 ? "injection succeded" : "injection failed");
        return;
    }
    case 5:
        if (confirmDialog(uiText(214)) != 1)
            return;
        formatHdd();
        partitionCount = 0;
        return;
    // Expand, action 3, would end here without doing anything; hddMenuEnabled keeps it disabled,
    // so the menu does not return it.
    default:
        return;
    }
}

// Texts 184 to 188 label entries 0 to 3 and 5, with the fixed Inject label in between. The order
// must stay in step with hddMenuEnabled's flags and runAction's cases. A disabled entry is drawn
// in the frame colour.
void drawMenu(int x1, int x2, const unsigned char enabled[6], int choice)
{
    drawPopupRect(guiColour(COL_BACKGR), x1, 64, x2, 176);
    drawFrameRect(x1, 64, x2, 176, guiColour(COL_FRAMES));
    for (int i = 0; i < 6; i++) {
        const char *label = i < 4 ? uiText(184 + i) : i == 4 ? "Inject" : uiText(188);
        printText(label, x1 + 16, 72 + 16 * i, guiColour(enabled[i] ? COL_NORMAL : COL_FRAMES), 1);
    }
    drawGlyph(CURSOR_GLYPH, x1 + 8, 72 + 16 * choice, guiColour(COL_NORMAL));
    // Clears the legend strip first, as the main screen's legend is still there and would show
    // behind the new one.
    drawBackgroundRect(guiColour(COL_BACKGR), 0, legendY - 1, screenWidth, legendY + 16);
    char legend[160];
    std::snprintf(legend, sizeof legend, swapKeys ? "\xff" "1:%s \xff" "0:%s \xff" "3:%s" : "\xff" "0:%s \xff" "1:%s \xff" "3:%s",
                  uiText(55), uiText(57), uiText(62));
    printText(legend, 16, legendY, guiColour(COL_SELECT), 1);
}

}  // namespace

float sinDeg(float degrees) { return std::sin(degrees * (float)M_PI / 180.0f); }
float cosDeg(float degrees) { return std::cos(degrees * (float)M_PI / 180.0f); }

// Draws the box afresh on each pass and ends only when a poll reports a pressed button; a poll
// with no button set goes round again.
int showDebugMessage(const char *text)
{
    for (;;) {
        messageBox(text);
        redrawMessage();
        if (pollInput() && padPressed)
            return padPressed;
    }
}

// Starts with everything allowed and then takes entries away, so the rules add up when a record
// meets several. Entries 0 and 5 are never cleared, which hddMenuPopup relies on to end its search
// for an enabled entry.
void hddMenuEnabled(const PartitionInfo &record, unsigned char enabled[6])
{
    for (int i = 0; i < 6; i++)
        enabled[i] = 1;
    if (std::strncmp(record.name, "__", 2) == 0)
        enabled[1] = enabled[4] = 0;
    if (record.kind == PART_SYSTEM)
        enabled[1] = enabled[2] = enabled[3] = enabled[4] = 0;
    if (record.kind == PART_INACCESSIBLE)
        enabled[4] = 0;
    // Comes last and does not look at the record, so no rule above can turn Expand on.
    enabled[3] = 0;
}

int hddMenuPopup(PartitionInfo record)
{
    int n = 0;
    for (int t = 184; t <= 188; t++) {
        int len = (int)std::strlen(uiText(t));
        if (len > n)
            n = len;
    }
    // The box is 32 + 8 * n pixels wide: n characters of 8 pixels and a margin of 16 on either
    // side.
    const int x1 = screenWidth - 67 - 8 * n, x2 = screenWidth - 35;
    // Mounts are dropped as soon as the menu opens, even if it is then backed out of, so they are
    // released before runAction works on a partition.
    unmountAllDevices();
    pfsUnmountSlot(0);
    pfsUnmountSlot(1);
    unsigned char enabled[6];
    hddMenuEnabled(record, enabled);
    int choice = 0;
    bool changedNow = true, changedBefore = false;
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput()) {
            int b = padPressed;
            if (b & (PAD_UP | PAD_DOWN)) {
                // Adding 5 modulo 6 is one step up without a negative value: from 0 it gives 5.
                // From 4 it gives 3, which is disabled, so the loop goes on to 2.
                int step = (b & PAD_UP) ? 5 : 1;
                do
                    choice = (choice + step) % 6;
                while (!enabled[choice]);
                changedNow = true;
            } else if (b & (PAD_TRIANGLE | cancelButton())) {
                return -1;
            } else if (b & confirmButton()) {
                return choice;
            }
        }
        // A change is painted in the pass where it happens and in the following one, so it reaches
        // two successive frames; other passes only flip.
        if (changedNow || changedBefore)
            drawMenu(x1, x2, enabled, choice);
        changedBefore = changedNow;
        changedNow = false;
        flipScreen();
    }
}

void hddManager()
{
    ensureHddStack();
    readHddInfo();
    bool changedNow = true, changedBefore = false;
    const int rows = rowCount();
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput()) {
            // Any successful poll asks for a repaint, since the menus and dialogs opened below
            // draw over the screen.
            changedNow = true;
            int b = padPressed;
            if (b & PAD_UP)
                selected--;
            else if (b & PAD_DOWN)
                selected++;
            else if (b & PAD_LEFT)
                selected -= rows / 2;
            else if (b & PAD_RIGHT)
                selected += rows / 2;
            else if (b & (PAD_TRIANGLE | PAD_SELECT))
                break;
            else if (b & PAD_SQUARE) {
                // On the first pass the selection kept from an earlier visit has not been clamped
                // to the new table yet, and the table may be empty.
                if (selected < partitionInfoCount) {
                    PartitionInfo &p = partitionInfos[selected];
                    if (p.kind == PART_HDL) {
                        // HdlGetGameInfo returns -1 while its client is unbound, so the driver is
                        // brought up first. A non-zero result may still have written hdlInfo, but
                        // kind then stays PART_HDL and the panel does not show it.
                        ensureHdlInfoDriver();
                        int r = HdlGetGameInfo(p.name, &p.hdlInfo);
                        if (r == 0) {
                            p.kind = PART_HDL_LOADED;
                        } else {
                            std::snprintf(debugMessageBuffer, sizeof debugMessageBuffer,
                                          "HdlGetGameInfo(\"%s\",bf)\n=> %d", p.name, r);
                            showDebugMessage(debugMessageBuffer);
                        }
                    } else if (p.kind == PART_HDL_LOADED) {
                        // Only the kind changes; the next Square asks the module again instead of
                        // reusing the old hdlInfo.
                        p.kind = PART_HDL;
                    }
                }
            } else if (b & PAD_R1) {
                // With an empty table the menu gets a zeroed record, so Create and Format can
                // still be reached.
                PartitionInfo record{};
                if (selected < partitionInfoCount)
                    record = partitionInfos[selected];
                int action = hddMenuPopup(record);
                if (action >= 0)
                    runAction(action, record);
            }
        }
        // Runs after the actions as well as the moves, because an action may have left the table
        // shorter.
        clampSelection();
        if (changedNow || changedBefore)
            drawScreen();
        changedBefore = changedNow;
        changedNow = false;
        flipScreen();
    }
    unmountAllDevices();
    pfsUnmountSlot(0);
    pfsUnmountSlot(1);
}

void resetHddManager()
{
    selected = 0;
    firstRow = 0;
    std::memset(debugMessageBuffer, 0, sizeof debugMessageBuffer);
}
