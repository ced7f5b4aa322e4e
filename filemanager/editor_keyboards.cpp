// The editor's own 5 x 20 panel worked from the pad, and the USB keyboard's
// keys, both mapped onto the editing operations.
#include "ee/libkbd.h"
#include "filemanager/text_editor.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/text.h"

// Columns 0, 1 and 19 are the command cells.
const char editorKeyboardChars[100] = {
    ' ', ' ', '0', '1', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', ':', ';', ' ',
    ' ', ' ', '2', '3', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '.', ',', ' ',
    ' ', ' ', '4', '5', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', '(', ')', ' ',
    ' ', ' ', '6', '7', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '[', ']', ' ',
    ' ', ' ', '8', '9', '+', '-', '=', '!', '#', '\\', '/', ' ', '$', '%', '&', '@', '_', '^', '\'', ' ',
};

namespace {

// One command cell of the panel. The cell number is row * 20 + column, so 61 is row 3, column 1.
struct CommandCell {
    int cell;
    int label;  // UI text; RET's follows returnMode
    EditorOp op;
};

// These lie in column 19, in rows 1, 2 and 3. Tab and space insert characters instead of running
// an operation, so they are handled apart from the table below.
constexpr int kRetCell = 39, kTabCell = 59, kSpaceCell = 79;

// Read both when a cell is pressed and when the labels are drawn, so an entry here gets its action
// and its label together.
const CommandCell kCommands[] = {
    {0, 262, EDIT_MARK},       {20, 263, EDIT_COPY},     {40, 264, EDIT_CUT},         {60, 265, EDIT_PASTE},
    {80, 270, EDIT_HOME},      {1, 266, EDIT_LINE_UP},   {21, 267, EDIT_LINE_DOWN},   {41, 268, EDIT_PAGE_UP},
    {61, 269, EDIT_PAGE_DOWN}, {81, 271, EDIT_END},      {19, 272, EDIT_INSERT},      {kRetCell, 273, EDIT_RET},
    {99, 313, EDIT_RETURN},
};

void cellOperation(int cell)
{
    for (const CommandCell &c : kCommands) {
        if (c.cell == cell) {
            editorOperation(c.op);
            return;
        }
    }
    // With the table, these two cells account for all of columns 0, 1 and 19, so the last branch
    // sees character cells only.
    if (cell == kTabCell)
        editorCharacter(0x09);
    else if (cell == kSpaceCell)
        editorCharacter(0x20);
    else
        editorCharacter((unsigned char)editorKeyboardChars[cell]);
}

int labelOf(const CommandCell &c)
{
    if (c.cell != kRetCell)
        return c.label;
    int mode = editorView.returnMode;
    // A mode other than CR or LF shows the table's own label, 273.
    return mode == LINE_END_CR ? 274 : mode == LINE_END_LF ? 275 : 273;
}

// Picks the labels drawn in the highlight colour: the ones whose state is switched on at the
// moment.
bool labelLit(int cell)
{
    const EditorView &v = editorView;
    switch (cell) {
    case 0: return v.markActive == 1;
    case 20: return v.clipCopied == 1;
    case 40: return v.clipCut == 1;
    case 19: return v.insertMode == 1;
    default: return false;
    }
}

// Centres the 350 pixel wide block of characters: a 640 pixel screen gives 145.
int keyboardX() { return (screenWidth - 350) / 2; }
int keyboardY() { return menuEndY - 98; }

}  // namespace

// Cells are 20 pixels wide and 18 high, counted from keyboardX and ky + 12. Cell 45 is row 2,
// column 5, so its glyph is drawn at kx + 108, ky + 48. The background goes down first because
// everything else is drawn over it.
void editorDrawKeyboard()
{
    const int W = screenWidth, kx = keyboardX(), ky = keyboardY();
    drawPopupRect(guiColourNumber(1), 16, ky + 6, W - 16, frameBottomY);
    drawOpaqueRect(guiColourNumber(2), 16, ky + 6, W - 16, ky + 8);
    for (int x : {kx - 48, kx + 32, kx + 382})
        drawOpaqueRect(guiColourNumber(2), x, ky + 6, x + 2, frameBottomY);
    for (const CommandCell &c : kCommands) {
        int row = c.cell / 20, column = c.cell % 20;
        int y = ky + 12 + 18 * row;
        uint64_t colour = labelLit(c.cell) ? guiColourNumber(3) : guiColourNumber(4);
        if (column == 0)
            printText(uiText(labelOf(c)), kx - 114, y, colour, 1, kx - 88);
        else if (column == 1)
            printText(uiText(labelOf(c)), kx - 34, y, colour, 1, 56);
        else
            printText(uiText(labelOf(c)), kx + 398, y, colour, 1, W - kx - 422);
    }
    // Labels for the tab and space cells, which kCommands does not hold, in rows 2 and 3 of the
    // last column.
    printText(uiText(276), kx + 398, ky + 12 + 18 * 2, guiColourNumber(4), 1, W - kx - 422);
    printText(uiText(277), kx + 398, ky + 12 + 18 * 3, guiColourNumber(4), 1, W - kx - 422);
    // The command cells are blanks in the character table, so this pass can run over all 100
    // cells.
    for (int n = 0; n < 100; n++)
        drawGlyph((unsigned char)editorKeyboardChars[n], kx + 20 * (n % 20) + 8, ky + 12 + 18 * (n / 20),
                  guiColourNumber(4));
    int cell = editorView.keyboardCell, column = cell % 20;
    // Puts the cursor 8 pixels left of the cell's label or glyph. In column 0 the label starts at
    // kx - 114, so the cursor is at kx - 122.
    int x = column == 0 ? kx - 122 : column == 1 ? kx - 42 : column == 19 ? kx + 390 : kx + 20 * column;
    drawGlyph(CURSOR_GLYPH, x, ky + 12 + 18 * (cell / 20), guiColourNumber(3));
}

// Handles one button per call; when several are pressed, the earliest test in the chain wins.
void editorKeyboardAction()
{
    EditorView &v = editorView;
    int &cell = v.keyboardCell;
    const int p = padPressed;
    if (p & PAD_UP) {
        // Only the corner cells 0 and 19 wrap to the bottom row. Cell 25 moves to 5, but 5 would
        // go below zero and lands on 0.
        cell = cell == 0 ? 80 : cell == 19 ? 99 : cell - 20 < 0 ? 0 : cell - 20;
    } else if (p & PAD_DOWN) {
        // The mirror of moving up: 80 and 99 wrap to the top, and the rest of the bottom row lands
        // on 99.
        cell = cell == 99 ? 19 : cell == 80 ? 0 : cell + 20 >= 100 ? 99 : cell + 20;
    } else if (p & PAD_LEFT) {
        // Left and right run through the cells in number order, so they cross row ends: left from
        // 20 goes to 19, and from 0 to 99.
        cell = cell == 0 ? 99 : cell - 1;
    } else if (p & PAD_RIGHT) {
        cell = cell == 99 ? 0 : cell + 1;
    } else if (p & PAD_L2) {
        editorOperation(EDIT_LEFT);
    } else if (p & PAD_R2) {
        editorOperation(EDIT_RIGHT);
    } else if (p & PAD_SELECT) {
        v.keyboardOpen = 0;
        // Hands the panel's rows back to the text, so textRows must have been reduced by the same
        // amount while the panel was open.
        v.textRows += EDITOR_KEYBOARD_ROWS;
    } else if (p & cancelButton()) {
        editorOperation(EDIT_BACKSPACE);
    } else if (p & confirmButton()) {
        cellOperation(cell);
    }
}

// Returns 0 when no key is waiting, 2 or 3 for two escape codes left to the caller, and 1 for
// other input, whether or not it had an effect.
int editorUsbKeyboard()
{
    char byte;
    if (PS2KbdRead(&byte) == 0)
        return 0;
    const bool inUse = editorWindows[editorView.currentWindow].inUse != 0;
    unsigned char b = (unsigned char)byte;
    if (b == 0x1B) {
        char next;
        // An escape byte with nothing behind it is treated like a doubled one and returns 3.
        unsigned char code = PS2KbdRead(&next) != 0 ? (unsigned char)next : 0x1B;
        if (code != 0)
            editorView.blinkCounter = 0;
        if (code == 0x01)
            return 2;
        if (code == 0x1B)
            return 3;
        // Tested after codes 2 and 3 are returned, so those work without an open text. The other
        // keys are read and dropped.
        if (!inUse)
            return 1;
        switch (code) {
        case 0x23: editorOperation(EDIT_INSERT); break;
        case 0x24: editorOperation(EDIT_HOME); break;
        case 0x25: editorOperation(EDIT_PAGE_UP); break;
        case 0x26: editorOperation(EDIT_DELETE); break;
        case 0x27: editorOperation(EDIT_END); break;
        case 0x28: editorOperation(EDIT_PAGE_DOWN); break;
        case 0x29: editorOperation(EDIT_RIGHT); break;
        case 0x2A: editorOperation(EDIT_LEFT); break;
        case 0x2B: editorOperation(EDIT_LINE_DOWN); break;
        case 0x2C: editorOperation(EDIT_LINE_UP); break;
        default: break;
        }
        return 1;
    }
    if (!inUse)
        return 1;
    // Control bytes run operations. In ASCII a control code is the letter's place in the alphabet,
    // so Ctrl+C is 0x03 and Ctrl+X, the 24th letter, is 0x18.
    switch (b) {
    case 0x02: editorOperation(EDIT_MARK); break;
    case 0x03: editorOperation(EDIT_COPY); break;
    case 0x18: editorOperation(EDIT_CUT); break;
    case 0x16: editorOperation(EDIT_PASTE); break;
    case 0x12: editorOperation(EDIT_RET); break;
    case 0x07: editorOperation(EDIT_BACKSPACE); break;
    case 0x0A: editorOperation(EDIT_RETURN); break;
    // Bytes not listed above go into the text unchanged.
    default: editorCharacter(b); break;
    }
    return 1;
}
