// The editor's display lines, cursor moves and edits, run through the same
// operations the pad, the panel and the USB keyboard call, one layout per
// step as the screen's passes do.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "ee/libkbd.h"
#include "input/input_sim.h"

namespace {

// One step of a case: an operation, a typed byte, or the cursor put at a
// position. Every step is followed by one layout, as in a screen pass.
struct Step {
    // The kind says how value is read: an EditorOp, a byte from 0 to 255, a text position or the
    // new insertMode.
    enum Kind { Op, Char, At, Insert } kind;
    int value;
};
Step K(EditorOp op) { return {Step::Op, op}; }
// The cast keeps bytes above 0x7F positive; where char is signed, 0xFF would otherwise arrive as
// -1.
Step C(char c) { return {Step::Char, (unsigned char)c}; }
Step AT(int p) { return {Step::At, p}; }
Step OVERWRITE() { return {Step::Insert, 0}; }

// The layout after each step is part of the behaviour under test: line moves are only queued by
// the operation and carried out by editorLayout, so a step without it would leave the cursor where
// it was.
void play(const std::vector<Step> &steps)
{
    for (const Step &s : steps) {
        switch (s.kind) {
        case Step::Op: editorOperation(EditorOp(s.value)); break;
        case Step::Char: editorCharacter(s.value); break;
        // The cursor is written directly, so a case can put it where the keys would not stop, such
        // as between a CR and its LF.
        case Step::At: editorView.cursor = s.value; break;
        case Step::Insert: editorView.insertMode = s.value; break;
        }
        editorLayout();
    }
}

std::vector<int> lines()
{
    std::vector<int> v;
    for (int k = 0; k < editorView.lineCount; k++)
        v.push_back(editorLineLength(k));
    return v;
}

using EditorEditing = EditorTest;

// A line's length counts its line end, and the last line counts one extra position for the end of
// the text. So "ab\r\ncd" gives 4 and 3, which add up to its 6 bytes plus 1. The modes are 1 for
// CR/LF, 2 for CR and 3 for LF.
TEST_F(EditorEditing, DisplayLinesByModeAndWidth)
{
    struct Case {
        const char *name;
        std::string text;
        int mode;
        std::vector<int> lines;
    };
    // 71 characters fill a display line exactly, so whatever follows them, be it a LF, a letter or
    // the end position, has to open a new line.
    const std::string full(71, 'x');
    const Case cases[] = {
        {"empty text is one line holding the end", "", 1, {1}},
        {"LF ends a line in CR/LF mode", "ab\r\ncd", 1, {4, 3}},
        {"CR is an ordinary byte in LF mode", "a\rb\nc", 3, {4, 2}},
        {"CR ends a line in CR mode, LF after it alone", "a\r\nb", 2, {2, 1, 2}},
        {"LF also ends a line in CR mode", "a\nb", 2, {2, 2}},
        {"a full line then its LF alone", full + "\n", 3, {71, 1, 1}},
        {"a full line without line end wraps", full + "y", 1, {71, 2}},
        {"exactly the width: end on its own line", full, 1, {71, 1}},
        {"a zero byte ends the text", std::string("ab\0cd", 5), 1, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text, c.mode);
        // The expected lengths were worked out for 71 columns; with another width the rows would
        // fail for the wrong reason.
        ASSERT_EQ(editorView.textColumns, 71);
        EXPECT_EQ(lines(), c.lines);
        // The limit is one past the last cursor position, as the cursor may stand on the end
        // itself. For "ab\0cd" the end is 2 and the limit 3.
        EXPECT_EQ(editorView.cursorLimit, editorTextEnd(0) + 1);
    }
}

TEST_F(EditorEditing, EditsAndMovesTable)
{
    // Each case loads text with the cursor at a given position, plays the steps and compares the
    // whole buffer and the final cursor. Positions count bytes from the start of the text, so a CR
    // LF pair counts as two.
    struct Case {
        const char *name;
        std::string text;
        int mode;
        int cursor;
        std::vector<Step> steps;
        std::string result;
        int cursorAfter;
    };
    // END on this line stops at 70, its last byte, because position 71 is the LF and already
    // belongs to the next display line.
    const std::string line71(71, 'a');
    // In CR/LF mode a CR LF pair is treated as a unit. Typing at 3 in "ab\r\ncd" first steps back
    // to 2, so the letter lands before the CR and the cursor ends at 3; a marked range ending at 3
    // is widened to 4. In LF mode the same CR is an ordinary byte. A marked range runs from the
    // lower position up to but not including the higher one, whichever was set first: mark 20 and
    // cursor 5 cut the 15 bytes 5 to 19. Pasting them at 0 leaves the cursor at 15.
    const Case cases[] = {
        // Moves.
        {"LEFT at 0 stays", "ab", 1, 0, {K(EDIT_LEFT)}, "ab", 0},
        {"RIGHT at the end stays", "ab", 1, 2, {K(EDIT_RIGHT)}, "ab", 2},
        {"END on a full line stops on its last byte", line71 + "\nz", 3, 3, {K(EDIT_END)}, line71 + "\nz", 70},
        {"END on a CR/LF line stands on the LF", "abc\r\nd", 1, 1, {K(EDIT_END)}, "abc\r\nd", 4},
        {"HOME goes to the line start", "ab\ncdef", 3, 5, {K(EDIT_HOME)}, "ab\ncdef", 3},
        {"LINE DOWN on the last line goes to the end", "ab\ncdef", 3, 4, {K(EDIT_LINE_DOWN)}, "ab\ncdef", 7},
        {"LINE DOWN from column 10 to a short line", "0123456789abc\nxyz\n", 3, 10, {K(EDIT_LINE_DOWN)},
         "0123456789abc\nxyz\n", 17},
        {"LINE DOWN keeps the column", "abcdef\nghijkl", 3, 2, {K(EDIT_LINE_DOWN)}, "abcdef\nghijkl", 9},
        {"LINE UP keeps the column", "abcdef\nghijkl", 3, 9, {K(EDIT_LINE_UP)}, "abcdef\nghijkl", 2},
        {"LINE UP to a shorter line ends on its line end", "ab\nghijkl", 3, 8, {K(EDIT_LINE_UP)}, "ab\nghijkl", 2},
        {"LINE UP on the first line goes to 0", "abcdef", 3, 4, {K(EDIT_LINE_UP)}, "abcdef", 0},
        // Characters.
        {"insert", "ac", 1, 1, {C('b')}, "abc", 2},
        {"typed between CR and LF goes before the CR", "ab\r\ncd", 1, 3, {C('x')}, "abx\r\ncd", 3},
        {"overwrite replaces a byte", "abc", 1, 1, {OVERWRITE(), C('x')}, "axc", 2},
        {"overwrite on a CR LF pair joins the lines", "ab\r\ncd", 1, 2, {OVERWRITE(), C('x')}, "abxcd", 3},
        {"overwrite on a CR in LF mode replaces one byte", "ab\r\ncd", 3, 2, {OVERWRITE(), C('x')}, "abx\ncd", 3},
        {"overwrite at the end inserts", "ab", 1, 2, {OVERWRITE(), C('x')}, "abx", 3},
        // RETURN.
        {"RETURN in CR/LF", "ab", 1, 1, {K(EDIT_RETURN)}, "a\r\nb", 3},
        {"RETURN with RET at LF in a CR/LF window", "ab", 1, 1, {K(EDIT_RET), K(EDIT_RET), K(EDIT_RETURN)},
         "a\nb", 2},
        {"RET three times comes back to CR/LF", "ab", 1, 1,
         {K(EDIT_RET), K(EDIT_RET), K(EDIT_RET), K(EDIT_RETURN)}, "a\r\nb", 3},
        {"RETURN in a CR window puts CR", "ab", 2, 1, {K(EDIT_RETURN)}, "a\rb", 2},
        {"overwrite RETURN on a pair puts the pair back", "ab\r\ncd", 1, 2, {OVERWRITE(), K(EDIT_RETURN)},
         "ab\r\ncd", 4},
        {"overwrite RETURN replaces one byte", "abc", 1, 1, {OVERWRITE(), K(EDIT_RETURN)}, "a\r\nc", 3},
        // Backspace and Delete.
        {"Backspace at 0 does nothing", "ab", 1, 0, {K(EDIT_BACKSPACE)}, "ab", 0},
        {"Backspace after CR LF removes the pair", "ab\r\ncd", 1, 4, {K(EDIT_BACKSPACE)}, "abcd", 2},
        {"Backspace between CR and LF removes the pair", "ab\r\ncd", 1, 3, {K(EDIT_BACKSPACE)}, "abcd", 2},
        {"Backspace after LF in LF mode removes one", "ab\r\ncd", 3, 4, {K(EDIT_BACKSPACE)}, "ab\rcd", 3},
        {"Delete on CR LF removes the pair", "ab\r\ncd", 1, 2, {K(EDIT_DELETE)}, "abcd", 2},
        {"Delete between CR and LF removes the pair", "ab\r\ncd", 1, 3, {K(EDIT_DELETE)}, "abcd", 2},
        {"Delete at the end does nothing", "ab", 1, 2, {K(EDIT_DELETE)}, "ab", 2},
        {"Delete on a lone LF put by RET LF removes only it", "ab", 1, 1,
         {K(EDIT_RET), K(EDIT_RET), K(EDIT_RETURN), K(EDIT_LEFT), K(EDIT_DELETE)}, "ab", 1},
        // Marking, the clipboard and PASTE.
        {"CUT from 20 back to 5, PASTE at 0", "abcdefghijklmnopqrstuvwxyz", 3, 20,
         {K(EDIT_MARK), AT(5), K(EDIT_CUT), AT(0), K(EDIT_PASTE)}, "fghijklmnopqrstabcdeuvwxyz", 15},
        {"COPY then PASTE twice", "abc", 3, 0, {K(EDIT_MARK), AT(2), K(EDIT_COPY), AT(3), K(EDIT_PASTE), K(EDIT_PASTE)},
         "abcabab", 7},
        {"MARK and COPY without moving copy nothing", "abc", 3, 1,
         {K(EDIT_MARK), K(EDIT_COPY), K(EDIT_PASTE)}, "abc", 1},
        {"MARK after COPY empties the clipboard", "abc", 3, 0,
         {K(EDIT_MARK), AT(2), K(EDIT_COPY), K(EDIT_MARK), K(EDIT_MARK), K(EDIT_PASTE)}, "abc", 2},
        {"Backspace on a marked range removes it", "abcdef", 3, 1, {K(EDIT_MARK), AT(4), K(EDIT_BACKSPACE)},
         "aef", 1},
        {"Delete on a marked range removes it", "abcdef", 3, 4, {K(EDIT_MARK), AT(1), K(EDIT_DELETE)}, "aef", 1},
        {"a range ending between CR and LF takes the LF", "ab\r\ncd", 1, 0,
         {K(EDIT_MARK), AT(3), K(EDIT_CUT)}, "cd", 0},
        {"PASTE between CR and LF goes before the CR, all of it", "x\r\ny", 1, 0,
         {K(EDIT_MARK), AT(1), K(EDIT_COPY), AT(2), K(EDIT_PASTE), K(EDIT_PASTE)}, "xxx\r\ny", 3},
        {"PASTE with an empty clipboard does nothing", "ab", 1, 1, {K(EDIT_PASTE)}, "ab", 1},
        {"PASTE inserts in overwrite mode too", "abc", 3, 0,
         {K(EDIT_MARK), AT(1), K(EDIT_COPY), OVERWRITE(), AT(2), K(EDIT_PASTE)}, "abac", 3},
        // A zero byte ends the text; the bytes behind it stay.
        {"typing before a zero byte keeps what follows it", std::string("ab\0cd", 5), 1, 2, {C('x')},
         std::string("abx\0cd", 6), 3},
        {"RIGHT stops at a zero byte", std::string("a\0b", 3), 1, 1, {K(EDIT_RIGHT)}, std::string("a\0b", 3), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text, c.mode, c.cursor);
        // The steps run before text() and the cursor are read, since both checks look at the state
        // the last layout left.
        play(c.steps);
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(editorView.cursor, c.cursorAfter);
        // EDIT_RET changes what RETURN inserts, not how the window splits lines, so the window's
        // mode must survive the rows that use it.
        EXPECT_EQ(editorLineEnd[0], c.mode) << "edits keep the window's mode";
    }
}

TEST_F(EditorEditing, MarkAndClipboardFlags)
{
    load("0123456789012345678901234", 3, 20);
    // The mark at 20 and the cursor at 5 select bytes 5 to 19. After the cut the cursor stays at
    // 5, where the old byte 20, a '0', now stands.
    play({K(EDIT_MARK), AT(5), K(EDIT_CUT)});
    // The string is built from the pointer and editorClipLength, so the check does not depend on a
    // zero byte behind the clipboard.
    EXPECT_EQ(std::string(editorClipboard, size_t(editorClipLength)), "567890123456789");
    EXPECT_EQ(editorView.clipCut, 1);
    EXPECT_EQ(editorView.clipCopied, 0);
    EXPECT_EQ(editorView.markActive, 0);
    play({K(EDIT_MARK)});
    EXPECT_EQ(editorView.clipCut, 0) << "starting a mark empties the clipboard";
    EXPECT_EQ(editorClipLength, 0);
    // The mark was set at 5, so moving to 7 copies two bytes, "01", from the text the cut left
    // behind.
    play({AT(7), K(EDIT_COPY)});
    EXPECT_EQ(editorView.clipCopied, 1);
    EXPECT_EQ(editorView.markActive, 0);
    EXPECT_EQ(std::string(editorClipboard, size_t(editorClipLength)), "01");
}

TEST_F(EditorEditing, PendingMovesOneLinePerLayout)
{
    std::string t;
    for (int i = 0; i < 40; i++)
        t += "line\n";
    load(t, 3, 2);
    // A page is one line less than the rows shown, so 22 rows give the 21 lines queued below.
    ASSERT_EQ(editorView.textRows, 22);
    editorOperation(EDIT_PAGE_DOWN);
    // The operation itself moves nothing; it queues the lines, with a negative count for moves
    // down, and each layout takes one off.
    EXPECT_EQ(editorView.pendingLines, -21);
    for (int pass = 1; pass <= 21; pass++) {
        editorLayout();
        // The lines are 5 bytes long and the column stays 2, so pass 3 ends at 5 * 3 + 2 = 17.
        EXPECT_EQ(editorView.cursor, 5 * pass + 2) << "pass " << pass;
    }
    EXPECT_EQ(editorView.pendingLines, 0);
    // One more layout with nothing pending must leave the cursor alone.
    editorLayout();
    EXPECT_EQ(editorView.cursor, 5 * 21 + 2);
    // The view followed: the cursor's line is on the bottom row.
    EXPECT_EQ(editorView.topLine, 0);
    play({K(EDIT_LINE_DOWN)});
    play({K(EDIT_LINE_DOWN)});
    EXPECT_EQ(editorView.topLine, 22 - 22 + 1);
    // PAGE UP from line 23 reaches line 0 early and drops the rest.
    editorOperation(EDIT_PAGE_UP);
    editorOperation(EDIT_PAGE_UP);
    for (int pass = 0; pass < 30; pass++)
        editorLayout();
    EXPECT_EQ(editorView.cursor, 0);
    EXPECT_EQ(editorView.pendingLines, 0);
}

// More display lines than the table holds: the table is never overrun and
// the cursor and the view reach the end of the text.
TEST_F(EditorEditing, TextsOfMoreLinesThanTheTable)
{
    struct Case {
        const char *name;
        std::string text;
        int lineCount;
    };
    // The counts include the line that holds the end position. 500 000 characters fill 7042 lines
    // of 71 and leave 18 for the last one, which makes 7043.
    const Case cases[] = {
        {"200 000 one-byte lines", std::string(200000, '\n'), 200001},
        {"a single line of 500 000 characters", std::string(500000, 'q'), 500000 / 71 + 1},
        {"512 KiB of short lines", [] {
             // Only whole lines are added, so the text stops at 87381 lines of 6 bytes, two bytes
             // below the limit, and never ends in half a CR LF pair.
             std::string s;
             while (s.size() + 6 <= EDITOR_MAX_FILE)
                 s += "line\r\n";
             return s;
         }(), int(EDITOR_MAX_FILE / 6) + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int end = int(c.text.size());
        // Loading with the cursor at the end makes the layout count the whole text and place the
        // table around its last lines.
        load(c.text, 1, end);
        EXPECT_EQ(editorView.lineCount, c.lineCount);
        EXPECT_EQ(editorView.cursor, end);
        EXPECT_EQ(editorView.topLine, c.lineCount - editorView.textRows);
        // The last line has to end one past the text end, which ties the line starts to the
        // lengths far beyond the first table's worth of lines.
        EXPECT_EQ(editorLineStart(c.lineCount - 1) + editorLineLength(c.lineCount - 1), end + 1);
        // The start of the top line is also kept in the view; it must agree with what the table
        // gives for that line.
        EXPECT_EQ(editorLineStart(editorView.topLine), editorView.topLineStart);
        // LINE UP walks back through the table's window.
        editorOperation(EDIT_LINE_UP);
        editorLayout();
        int up = editorView.cursor;
        EXPECT_LT(up, end);
        editorOperation(EDIT_LINE_DOWN);
        editorLayout();
        // The column is kept on the way up and down, so the cursor returns exactly to the end: in
        // the second case it is column 18 on both lines.
        EXPECT_EQ(editorView.cursor, end);
        editorOperation(EDIT_BACKSPACE);
        editorLayout();
        // Backspace takes one byte, or two when the text ends in CR LF, as in the third case.
        EXPECT_EQ(editorLength[0], end - 1 - (c.text[end - 2] == '\r' ? 1 : 0));
        editorRedraw();
    }
}

// Lines of different lengths around a cursor near the start, the middle and
// the end of a text of 5000 lines: the table holds the right ones.
TEST_F(EditorEditing, TableHoldsTheLinesAroundTheCursor)
{
    std::string t;
    std::vector<int> starts;
    for (int k = 0; k < 5000; k++) {
        starts.push_back(int(t.size()));
        t += std::string(size_t(k % 7), 'w') + "\n";
    }
    for (int line : {0, 1500, 2600, 4999}) {
        SCOPED_TRACE(line);
        load(t, 3, starts[size_t(line)]);
        // The 5000th LF is followed by one more line, which holds just the end position.
        ASSERT_EQ(editorView.lineCount, 5001);
        // The loop checks up to 1000 lines on both sides of the cursor, cut off at the ends of the
        // text, so the table has to reach that far in either direction.
        for (int k = std::max(0, line - 1000); k < std::min(5000, line + 1000); k++) {
            ASSERT_EQ(editorLineLength(k), k % 7 + 1) << k;
            ASSERT_EQ(editorLineStart(k), starts[size_t(k)]) << k;
        }
        EXPECT_EQ(editorView.topLineStart, starts[size_t(std::max(0, line - 21))]);
    }
}

// Random texts and random keys: the walk stays inside the text and the
// table, its lines add up, and the cursor stays in the text.
TEST_F(EditorEditing, RandomTextsAndKeysKeepTheLayoutConsistent)
{
    // The seed is fixed, so a failing round comes back in every run.
    std::mt19937 rng(16);
    // These are the bytes with rules of their own, next to a few plain ones. The braces add no
    // terminating zero, so sizeof is the number of choices.
    const char alphabet[] = {'a', '\r', '\n', '\t', '\0', char(0xFF), 'b', ' '};
    for (int round = 0; round < 300; round++) {
        std::string t(rng() % 400, 'x');
        for (char &ch : t)
            ch = alphabet[rng() % sizeof alphabet];
        if (t.empty())
            t = "a";
        // The cursor runs from -1 to one past the size, so it may start outside the text on either
        // side and the layout has to bring it back.
        load(t, 1 + int(rng() % 3), int(rng() % (t.size() + 3)) - 1);
        for (int step = 0; step < 60; step++) {
            // Of 20 equal chances, 0 to 16 are cast to an operation, 17 types a byte, 18 throws
            // the cursor anywhere up to one past the buffer's length and 19 sets the insert mode.
            int what = int(rng() % 20);
            if (what < 17)
                editorOperation(EditorOp(what));
            else if (what == 17)
                editorCharacter(alphabet[rng() % sizeof alphabet]);
            else if (what == 18)
                editorView.cursor = int(rng() % (editorLength[0] + 2));
            else
                editorView.insertMode = int(rng() % 2);
            editorLayout();
            // The text end can lie before editorLength[0], since a zero byte ends the displayed
            // text. The cursor must stay within this nearer end.
            const int end = editorTextEnd(0);
            ASSERT_GE(editorView.cursor, 0);
            ASSERT_LE(editorView.cursor, end);
            // The table covers a window of the lines, starting at editorLinesBase; lengths are
            // checked just for the lines inside it.
            const int first = editorLinesBase;
            const int last = std::min(editorView.lineCount, first + EDITOR_LINE_TABLE);
            int sum = 0;
            for (int k = first; k < last; k++) {
                ASSERT_GE(editorLineLength(k), 1);
                ASSERT_LE(editorLineLength(k), editorView.textColumns);
                sum += editorLineLength(k);
            }
            // The sum equals the text plus its end position only when the window covers the whole
            // text; a partial table would give less.
            if (first == 0 && last == editorView.lineCount) {
                ASSERT_EQ(sum, end + 1);
            }
        }
        // Drawing has no check of its own here; it makes the editor read the text and table that
        // the random keys left.
        editorRedraw();
    }
}

}  // namespace

// ---- The USB keyboard's keys -------------------------------------------------

namespace {

class EditorUsbKeys : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        sim::resetUsbKeyboard();
        // The keyboard module has to be running before PS2KbdInit, which opens the keyboard it
        // provides. The assertions stop a test whose keys could never arrive.
        ASSERT_EQ(sim::startBuiltinModule(sim::kUsbKbdService, 0, nullptr, "image"), 0);
        ASSERT_EQ(PS2KbdInit(), 1);
    }
    // Every result of editorUsbKeyboard until no key is left, a layout after
    // each key as the screen's pass does.
    static std::vector<int> readAll()
    {
        std::vector<int> results;
        // editorUsbKeyboard returns 0 when the queue is empty, which ends the loop. Otherwise 1
        // means the key was taken, 2 asks for the menu and 3 for leaving the editor.
        for (int r; (r = editorUsbKeyboard()) != 0;) {
            results.push_back(r);
            // A free window has no text, so there is nothing to lay out after its keys.
            if (editorWindows[editorView.currentWindow].inUse)
                editorLayout();
        }
        return results;
    }
};

struct Key {
    uint8_t usage;
    int mods;
};
// USB usages of the keys used below.
constexpr uint8_t kA = 0x04, kB = 0x05, kC = 0x06, kG = 0x0A, kR = 0x15, kV = 0x19, kX = 0x1B, kEnter = 0x28,
                  kEsc = 0x29, kTab = 0x2B, kF1 = 0x3A, kInsert = 0x49, kHome = 0x4A, kDelete = 0x4C, kEnd = 0x4D,
                  kRight = 0x4F, kLeft = 0x50, kDown = 0x51, kUp = 0x52;
constexpr int CTRL = sim::KBD_MOD_CTRL;

TEST_F(EditorUsbKeys, KeysMapOntoTheOperations)
{
    struct Case {
        const char *name;
        std::string text;
        int cursor;
        std::vector<Key> keys;
        std::string result;
        int cursorAfter;
        // One result for each key, in order. The requests 2 and 3 are merely reported, so text and
        // cursor stay unchanged in the F1 and Escape row.
        std::vector<int> results;
    };
    // In the Ctrl+B row the mark at 0 and two steps right copy "ab". Down goes to the end of the
    // one-letter last line, position 6, so pasting there gives "abc\r\ndab" with the cursor at 8.
    const Case cases[] = {
        {"letters and Tab", "", 0, {{kA, 0}, {kB, sim::KBD_MOD_SHIFT}, {kTab, 0}}, "aB\t", 3, {1, 1, 1}},
        {"Enter puts the window's line end", "ab", 1, {{kEnter, 0}}, "a\r\nb", 3, {1}},
        {"Ctrl+R twice, then Enter puts LF", "ab", 1, {{kR, CTRL}, {kR, CTRL}, {kEnter, 0}}, "a\nb", 2, {1, 1, 1}},
        {"Ctrl+A puts the byte 1, Ctrl+G takes it back", "x", 1, {{kA, CTRL}, {kG, CTRL}, {kA, CTRL}}, "x\x01", 2,
         {1, 1, 1}},
        {"Ctrl+B, arrows, Ctrl+C, End, Ctrl+V", "abc\r\nd", 0,
         {{kB, CTRL}, {kRight, 0}, {kRight, 0}, {kC, CTRL}, {kDown, 0}, {kEnd, 0}, {kV, CTRL}}, "abc\r\ndab", 8,
         {1, 1, 1, 1, 1, 1, 1}},
        {"Ctrl+X cuts, Home, Ctrl+V", "abcd", 4, {{kB, CTRL}, {kLeft, 0}, {kLeft, 0}, {kX, CTRL}, {kHome, 0}, {kV, CTRL}},
         "cdab", 2, {1, 1, 1, 1, 1, 1}},
        {"Delete and Up", "ab\ncd", 4, {{kUp, 0}, {kDelete, 0}}, "a\ncd", 1, {1, 1}},
        {"Insert switches to overwrite", "abc", 0, {{kInsert, 0}, {kB, 0}}, "bbc", 1, {1, 1}},
        {"F1 asks for the menu, Escape to exit", "abc", 1, {{kF1, 0}, {kEsc, 0}}, "abc", 1, {2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text, 1, c.cursor);
        for (const Key &k : c.keys)
            sim::pushUsbKeyUsage(k.usage, k.mods);
        // readAll is what runs the keys, which until then just wait in the queue, so this check
        // has to come before the two on text and cursor.
        EXPECT_EQ(readAll(), c.results);
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(editorView.cursor, c.cursorAfter);
    }
}

TEST_F(EditorUsbKeys, FreeWindowTakesOnlyF1AndEscape)
{
    editorReleaseAll();
    for (uint8_t u : {kA, kEnter, kDelete, kF1, kEsc})
        sim::pushUsbKeyUsage(u, 0);
    // Letters, Enter and Delete still report 1 and leave the queue although there is no text to
    // change; they must not allocate one either.
    EXPECT_EQ(readAll(), (std::vector<int>{1, 1, 1, 2, 3}));
    EXPECT_EQ(editorText[0], nullptr);
    EXPECT_EQ(editorUsbKeyboard(), 0);
}

// Random keys with random modifiers into random texts.
TEST_F(EditorUsbKeys, RandomKeysKeepTheTextConsistent)
{
    std::mt19937 rng(0x16);
    for (int round = 0; round < 100; round++) {
        // The bytes come from a six-character literal and the index stops before its terminator,
        // so the text starts without zero bytes.
        std::string t(rng() % 300, 'a');
        for (char &ch : t)
            ch = "a\r\n\t \xff"[rng() % 6];
        load(t, 1 + int(rng() % 3), int(rng() % (t.size() + 1)));
        // The usages run from 0 to 0x6F and the modifiers over the combinations of three bits, so
        // many of the keys have no operation of their own.
        for (int k = 0; k < 80; k++)
            sim::pushUsbKeyUsage(uint8_t(rng() % 0x70), int(rng() % 8));
        readAll();
        ASSERT_GE(editorView.cursor, 0);
        ASSERT_LE(editorView.cursor, editorTextEnd(0));
        // The byte behind the text must stay zero however the keys grew or shrank the buffer.
        ASSERT_EQ(editorText[0][editorLength[0]], 0);
        editorRedraw();
    }
}

}  // namespace
