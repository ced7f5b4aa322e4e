/*
 * Edits a short text in the caller's own buffer, from a grid of character cells or a USB keyboard.
 * Each pass of the loop handles at most one pad press and one typed key, then redraws the popup
 * and flips. Both inputs change the text through the same small editor, which keeps caret, length
 * and closing NUL in step. Nothing is copied aside, so a caller that wants its old text back after
 * a cancel must keep its own copy.
 */
#include "launcher/screen_keyboard.h"

#include <cstdio>
#include <cstring>

#include "ee/libkbd.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"

const char screenKeyboardChars[92] =
    "ABCDEFGHIJKLM"
    "NOPQRSTUVWXYZ"
    "abcdefghijklm"
    "nopqrstuvwxyz"
    "0123456789/|\\"
    "<>(){}[].,:;\""
    "!@#$%&=+-^*_'";

namespace {

constexpr int kColumns = 13;
constexpr int kCellOk = 91;
constexpr int kCellCancel = 92;
// Longest text the editing keeps; a longer one is cut on entry.
constexpr int kEditMax = 255;

// Holds 0 <= caret <= len and text[len] == NUL between calls. The buffer belongs to the caller.
struct Editor {
    char *text;
    int maximum;
    int caret;
    int len;

    // False when the text is full.
    bool insert(char c)
    {
        // The smaller limit wins. A text that arrives longer than this can be moved through and
        // shortened, but takes no insertion until it is below the limit.
        if (len >= maximum || len >= SCREEN_KEYBOARD_TEXT_MAX)
            return false;
        // The extra byte carries the NUL along: with "ab" and caret 1, two bytes move, 'b' and the
        // NUL.
        std::memmove(text + caret + 1, text + caret, (size_t)(len - caret + 1));
        text[caret++] = c;
        ++len;
        return true;
    }
    // Deletes the character at pos (0 <= pos < len).
    void erase(int pos)
    {
        std::memmove(text + pos, text + pos + 1, (size_t)(len - pos));
        --len;
    }
    bool backspace()
    {
        if (caret == 0)
            return false;
        // The caret steps back first, so it ends up where the deleted character was.
        erase(--caret);
        return true;
    }
};

void draw(const Editor &ed, int cell, int blink)
{
    // Clearing the low bit keeps the corner on even coordinates: a width of 640 gives 181, then
    // 180.
    const int x = ((screenWidth - 278) / 2) & ~1;
    const int y = ((screenHeight - 171) / 2) & ~1;
    drawPopupRect(guiColour(COL_BACKGR), x, y, x + 277, y + 170);
    drawFrameRect(x, y, x + 277, y + 170, guiColour(COL_FRAMES));
    printText(ed.text, x + 6, y + 4, guiColour(COL_NORMAL), 1);
    drawOpaqueRect(guiColour(COL_FRAMES), x, y + 21, x + 277, y + 23);
    // Bit 4 of the frame count shows the caret for 16 frames out of 32.
    if (blink & 16)
        drawOpaqueRect(guiColour(COL_SELECT), x + 4 + 8 * ed.caret, y + 5, x + 6 + 8 * ed.caret, y + 18);
    for (int c = 0; c < kCellOk; ++c)
        drawGlyph((unsigned char)screenKeyboardChars[c], x + 15 + 20 * (c % kColumns), y + 32 + 16 * (c / kColumns),
                  guiColour(COL_NORMAL));
    const int cancelLen = (int)std::strlen(langTable[56]);
    printText(langTable[55], x + 15, y + 144, guiColour(COL_NORMAL), 1);
    printText(langTable[56], x + 261 - 8 * cancelLen, y + 144, guiColour(COL_NORMAL), 1);
    // OK fits the grid formula: cell 91 is column 0 of row 7, so y + 32 + 112 is the y + 144 of
    // its label. CANCEL is placed from its text length instead.
    if (cell <= kCellOk)
        drawGlyph(CURSOR_GLYPH, x + 7 + 20 * (cell % kColumns), y + 32 + 16 * (cell / kColumns), guiColour(COL_SELECT));
    else
        drawGlyph(CURSOR_GLYPH, x + 252 - 8 * cancelLen, y + 144, guiColour(COL_SELECT));

    char legend[512];
    // The literals are split after \xff because a hex escape would swallow the digit that follows.
    // Both formats take the same texts; just the glyphs of the first two buttons change places.
    std::snprintf(legend, sizeof legend,
                  swapKeys == 1 ? "\xff" "1:%s \xff" "0:%s \xff" "2:%s L1:%s R1:%s START:%s \xff" "3:%s"
                                : "\xff" "0:%s \xff" "1:%s \xff" "2:%s L1:%s R1:%s START:%s \xff" "3:%s",
                  langTable[63], langTable[83], langTable[277], langTable[67], langTable[68], langTable[70],
                  langTable[77]);
    drawBackgroundRect(guiColour(COL_BACKGR), 0, legendY - 1, screenWidth, legendY + 16);
    printText(legend, 16, legendY, guiColour(COL_SELECT), 1);
}

}  // namespace

int screenKeyboard(char *buffer, int maximum)
{
    if (buffer == nullptr)
        return -1;
    Editor ed{buffer, maximum, 0, 0};
    while (ed.len < kEditMax && buffer[ed.len] != '\0')
        ++ed.len;
    buffer[ed.len] = '\0';
    // The caret starts before the last dot, so typing extends the name and not its extension:
    // "game.elf" starts at 4.
    const char *dot = std::strrchr(buffer, '.');
    ed.caret = dot != nullptr ? (int)(dot - buffer) : ed.len;
    int cell = 0;
    int blink = 0;

    for (;;) {
        awaitPadStable(0, 0);
        if (pollPads() != 0 && padPressed != 0) {
            const int p = padPressed;
            if (p & PAD_UP) {
                // CANCEL has no cell 13 places above it that lies over its label, so it goes to
                // column 10 of the last row.
                if (cell == kCellCancel)
                    cell = 88;
                else if (cell >= kColumns)
                    cell -= kColumns;
            } else if (p & PAD_DOWN) {
                // From the last row, columns 0 to 4 lead to OK and the rest to CANCEL.
                if (cell < kCellOk)
                    cell = cell / kColumns == 6 ? (cell % kColumns < 5 ? kCellOk : kCellCancel) : cell + kColumns;
            } else if (p & PAD_LEFT) {
                if (cell > 0)
                    --cell;
            } else if (p & PAD_RIGHT) {
                if (cell < kCellCancel)
                    ++cell;
            } else if (p & PAD_START) {
                // START just moves the cursor to OK; a confirm press must follow to accept.
                cell = kCellOk;
            } else if (p & PAD_L1) {
                blink = 0;
                if (ed.caret > 0)
                    --ed.caret;
            } else if (p & PAD_R1) {
                blink = 0;
                if (ed.caret < ed.len)
                    ++ed.caret;
            } else if (p & cancelButton()) {
                if (ed.backspace())
                    blink = 0;
            } else if (p & PAD_SQUARE) {
                if (ed.insert(' '))
                    blink = 0;
            } else if (p & confirmButton()) {
                if (cell == kCellOk)
                    return ed.len;
                if (cell == kCellCancel)
                    return -1;
                if (ed.insert(screenKeyboardChars[cell]))
                    blink = 0;
            } else if (p & PAD_TRIANGLE) {
                return -1;
            }
        }

        char b;
        if (settings->USBKBD_USED != 0 && PS2KbdRead(&b) != 0) {
            // 27 introduces a two-byte key code. With no second byte waiting, or with a second 27,
            // it cancels.
            if (b == 27) {
                char code;
                if (PS2KbdRead(&code) == 0)
                    return -1;
                switch (code) {
                case ')':
                    blink = 0;
                    if (ed.caret < ed.len)
                        ++ed.caret;
                    break;
                case '*':
                    blink = 0;
                    if (ed.caret > 0)
                        --ed.caret;
                    break;
                case '$':
                    blink = 0;
                    ed.caret = 0;
                    break;
                case '\'':
                    blink = 0;
                    ed.caret = ed.len;
                    break;
                // Deletes the character after the caret, which stays where it is.
                case '&':
                    if (ed.caret < ed.len) {
                        ed.erase(ed.caret);
                        blink = 0;
                    }
                    break;
                case 27:
                    return -1;
                default:
                    break;
                }
            } else if (b == 7) {
                if (ed.backspace())
                    blink = 0;
            } else if (b == '\n') {
                return ed.len;
            } else if (b != '\0') {
                if (ed.insert(b))
                    blink = 0;
            }
        }

        ++blink;
        draw(ed, cell, blink);
        flipScreen();
    }
}
