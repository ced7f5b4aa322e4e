// The editor's display lines, cursor moves, edits, marking and clipboard.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filemanager/text_editor.h"

namespace {

// A line of the last layout whose start is known; every other start in the
// table is found from it.
int anchorLine;
// Set by editorLayout to the cursor's line. An edit does not update it, so line starts hold only
// until the text changes and a new layout is needed.
int anchorStart;

// Lines kept on either side of the cursor's line when the text has more
// than the table holds.
constexpr int kLinesBefore = EDITOR_LINE_TABLE / 2;

int &window() { return editorView.currentWindow; }
// Unsigned, so bytes above 127 compare as positive values. rebuild replaces the buffer, so a
// pointer taken before an edit must not be used after it.
const unsigned char *text() { return reinterpret_cast<const unsigned char *>(editorText[window()]); }

// The table is a ring indexed by line modulo its size; outside this range a slot holds another
// line's length.
bool heldLine(int k)
{
    return k >= editorLinesBase && k < editorLinesBase + EDITOR_LINE_TABLE && k < editorView.lineCount;
}

int clampedCursor()
{
    // The end itself is a valid place for the cursor, one past the last character.
    int end = editorTextEnd(window());
    return std::clamp(editorView.cursor, 0, end);
}

// In a CR/LF window, the cursor at c stands between a CR and its LF.
bool betweenPair(int c)
{
    const unsigned char *t = text();
    return editorLineEnd[window()] == LINE_END_CRLF && c > 0 && c < editorTextEnd(window()) && t[c] == '\n' &&
           t[c - 1] == '\r';
}

bool pairAt(int c)
{
    const unsigned char *t = text();
    return editorLineEnd[window()] == LINE_END_CRLF && c + 1 < editorTextEnd(window()) && t[c] == '\r' &&
           t[c + 1] == '\n';
}

// Replaces remove bytes at at by count new bytes, through fresh buffers;
// false (and nothing changed) when memory runs out.
bool rebuild(int at, int remove, const char *bytes, int count)
{
    int w = window();
    int oldLength = editorLength[w];
    int newLength = oldLength - remove + count;
    editorScratch = static_cast<char *>(std::malloc(size_t(std::max(oldLength, newLength)) + EDITOR_BUFFER_SLACK));
    char *fresh = static_cast<char *>(std::malloc(size_t(newLength) + EDITOR_BUFFER_SLACK));
    if (!editorScratch || !fresh) {
        std::free(editorScratch);
        editorScratch = nullptr;
        std::free(fresh);
        return false;
    }
    std::memcpy(editorScratch, editorText[w], size_t(oldLength) + 1);
    std::memcpy(fresh, editorScratch, size_t(at));
    if (count > 0)
        std::memcpy(fresh + at, bytes, size_t(count));
    std::memcpy(fresh + at + count, editorScratch + at + remove, size_t(oldLength - at - remove));
    // Clears everything after the text, which also gives it its closing NUL.
    std::memset(fresh + newLength, 0, EDITOR_BUFFER_SLACK);
    // The old text is freed only now that both allocations have succeeded and its bytes are
    // copied.
    std::free(editorText[w]);
    std::free(editorScratch);
    editorScratch = nullptr;
    editorText[w] = fresh;
    editorLength[w] = newLength;
    editorView.blinkCounter = 0;
    return true;
}

// The marked range [start, end) from markStart to the cursor; stored in
// markStart and markEnd.
void takeRange(int c)
{
    int end = editorTextEnd(window());
    int a = std::clamp(editorView.markStart, 0, end);
    int b = std::clamp(c, 0, end);
    editorView.markStart = std::min(a, b);
    editorView.markEnd = std::max(a, b);
}

void releaseClipboard()
{
    std::free(editorClipboard);
    editorClipboard = nullptr;
    editorClipLength = 0;
    editorView.clipCopied = editorView.clipCut = 0;
}

// COPY and CUT: true when a non-empty range went to the clipboard.
bool copyRange(int c, bool cut)
{
    takeRange(c);
    int s = editorView.markStart, e = editorView.markEnd;
    if (e <= s)
        return false;
    char *clip = static_cast<char *>(std::malloc(size_t(e - s) + EDITOR_BUFFER_SLACK));
    if (!clip)
        return false;
    std::memcpy(clip, editorText[window()] + s, size_t(e - s));
    releaseClipboard();
    editorClipboard = clip;
    editorClipLength = e - s;
    editorView.clipCopied = cut ? 0 : 1;
    editorView.clipCut = cut ? 1 : 0;
    editorView.markActive = 0;
    return true;
}

// Backspace, Delete and CUT while marking: removes the taken range.
void removeRange()
{
    int s = editorView.markStart, e = editorView.markEnd;
    // An empty range or a failed rebuild leaves marking switched on.
    if (e > s && rebuild(s, e - s, nullptr, 0)) {
        editorView.cursor = s;
        editorView.markActive = 0;
    }
}

// Insert mode adds the bytes; otherwise they replace the character under the cursor, and a CR/LF
// pair counts as one character. At the end of the text there is nothing to replace, so both modes
// append.
void putBytes(int c, const char *bytes, int count)
{
    int remove = 0;
    if (editorView.insertMode != 1 && c < editorTextEnd(window()))
        remove = pairAt(c) ? 2 : 1;
    if (rebuild(c, remove, bytes, count))
        editorView.cursor = c + count;
}

void backspace(int c)
{
    if (editorView.markActive == 1) {
        takeRange(c);
        removeRange();
        return;
    }
    if (c <= 0)
        return;
    const unsigned char *t = text();
    // A CR/LF before the cursor is removed whole, since taking only the LF would leave a stray CR.
    int n = editorLineEnd[window()] == LINE_END_CRLF && c >= 2 && t[c - 2] == '\r' && t[c - 1] == '\n' ? 2 : 1;
    if (rebuild(c - n, n, nullptr, 0))
        editorView.cursor = c - n;
}

void deleteForward(int c)
{
    if (editorView.markActive == 1) {
        takeRange(c);
        removeRange();
        return;
    }
    if (c >= editorTextEnd(window()))
        return;
    if (rebuild(c, pairAt(c) ? 2 : 1, nullptr, 0))
        editorView.cursor = c;
}

}  // namespace

// The length includes the line's break, or for the last line the end position: "abc" and its LF
// give 4.
int editorLineLength(int k) { return heldLine(k) ? editorLines[k % EDITOR_LINE_TABLE] : 0; }

int editorLineStart(int k)
{
    if (!heldLine(k))
        return -1;
    int start = anchorStart;
    for (int j = anchorLine; j < k; j++)
        start += editorLines[j % EDITOR_LINE_TABLE];
    for (int j = anchorLine; j > k; j--)
        start -= editorLines[(j - 1) % EDITOR_LINE_TABLE];
    return start;
}

// Rebuilds the line table from the text, then carries out the moves editorOperation left pending.
// Home and End are applied at once, but only one line of pendingLines is taken per call, so a page
// move needs several layouts.
void editorLayout()
{
    EditorView &v = editorView;
    const int w = window();
    const unsigned char *t = text();
    const int end = editorTextEnd(w);
    const bool crEnds = editorLineEnd[w] == LINE_END_CR;
    const int columns = std::max(1, v.textColumns);
    const int cursor = clampedCursor();

    v.cursorLimit = end + 1;
    v.lineCount = 0;
    v.topLine = 0;
    v.topLineStart = 0;

    // Walk the text line by line. Until the cursor's line is found every line
    // goes into the table (by its index modulo the size); after it only
    // those up to the window's end, so the lines around the cursor survive.
    int line = 0, start = 0, cursorLine = -1, cursorStart = 0, limitLine = -1;
    for (;;) {
        // A line wraps after columns characters: with 80 columns and start 0, last is 79 and the
        // next line starts at 80. A break standing at last itself needs no test, as the line ends
        // there either way.
        int last = std::min(start + columns - 1, end);
        int p = start;
        if (t) {
            if (crEnds) {
                while (p < last && t[p] != '\n' && t[p] != '\r')
                    p++;
            } else if (const void *lf = std::memchr(t + start, '\n', size_t(last - start))) {
                p = int(static_cast<const unsigned char *>(lf) - t);
            } else {
                p = last;
            }
        } else {
            p = last;
        }
        if (limitLine < 0 || line < limitLine)
            editorLines[line % EDITOR_LINE_TABLE] = p - start + 1;
        // The first line whose end reaches the cursor is its line; fixing limitLine here stops
        // later lines from overwriting the ones kept before it.
        if (cursorLine < 0 && p >= cursor) {
            cursorLine = line;
            cursorStart = start;
            editorLinesBase = std::max(0, line - kLinesBefore);
            limitLine = editorLinesBase + EDITOR_LINE_TABLE;
        }
        line++;
        // Tested after the line is counted, so an empty text has one line and a final break is
        // followed by an empty one.
        if (p >= end)
            break;
        start = p + 1;
    }
    v.lineCount = line;
    anchorLine = cursorLine;
    anchorStart = cursorStart;

    int top = cursorLine - v.textRows + 1;
    v.topLine = std::max(0, std::max(top, editorLinesBase));
    v.topLineStart = editorLineStart(v.topLine);

    int d = cursorLine;
    int dStart = cursorStart;
    int dLength = editorLineLength(d);
    v.cursor = cursor;
    if (v.homePending) {
        v.cursor = dStart;
        v.homePending = 0;
    }
    if (v.endPending) {
        v.cursor = dStart + dLength - 1;
        v.endPending = 0;
    }
    // The column within the line, which up and down moves try to keep.
    int k = v.cursor - dStart;
    if (v.pendingLines < 0) {
        int nextStart = dStart + dLength;
        int n = d + 1 < v.lineCount ? editorLineLength(d + 1) : 0;
        // A shorter line takes the cursor at its last position: column 10 moving to a line of
        // length 5 lands on nextStart + 4. Below the last line n is 0, which gives the end of the
        // text.
        v.cursor = k + 1 < n ? nextStart + k : nextStart + n - 1;
        v.pendingLines++;
    } else if (v.pendingLines > 0) {
        // Above the first line there is nowhere to go, so the cursor drops to 0 and the remaining
        // steps are discarded.
        if (d == 0) {
            v.cursor = 0;
            v.pendingLines = 0;
        } else {
            int m = editorLineLength(d - 1);
            v.cursor = k + 1 < m ? dStart - m + k : dStart - 1;
            v.pendingLines--;
            if (v.cursor == 0)
                v.pendingLines = 0;
        }
    }
    if (v.cursor >= v.cursorLimit)
        v.cursor = v.cursorLimit - 1;
    if (v.cursor < 0)
        v.cursor = 0;
}

void editorCharacter(int x)
{
    int w = window();
    if (!editorWindows[w].inUse || !editorText[w] || x <= 0 || x > 255)
        return;  // a zero byte would end the text
    int c = clampedCursor();
    // Stepping back to the CR puts a new character before the pair instead of between its halves.
    if (betweenPair(c))
        c--;
    char byte = char(x);
    putBytes(c, &byte, 1);
}

// Edits and single steps take effect at once. Line, page, Home and End moves are only noted here,
// because they need the line table that editorLayout builds.
void editorOperation(EditorOp op)
{
    EditorView &v = editorView;
    int w = window();
    if (!editorWindows[w].inUse || !editorText[w])
        return;
    int c = clampedCursor();
    v.cursor = c;
    const bool underCursor = c < editorTextEnd(w);
    switch (op) {
    case EDIT_LEFT:
        if (c > 0)
            v.cursor = c - 1;
        break;
    case EDIT_RIGHT:
        if (underCursor)
            v.cursor = c + 1;
        break;
    case EDIT_LINE_UP:
        // Upward moves count as positive and downward ones as negative, so opposite requests
        // cancel out.
        if (c > 0)
            v.pendingLines += 1;
        break;
    case EDIT_LINE_DOWN:
        if (underCursor)
            v.pendingLines -= 1;
        break;
    case EDIT_PAGE_UP:
        if (c > 0)
            v.pendingLines += v.textRows - 1;
        break;
    case EDIT_PAGE_DOWN:
        if (underCursor)
            v.pendingLines -= v.textRows - 1;
        break;
    case EDIT_HOME:
        v.homePending = 1;
        break;
    case EDIT_END:
        v.endPending = 1;
        break;
    case EDIT_INSERT:
        v.insertMode = 1 - v.insertMode;
        break;
    case EDIT_RET:
        // Steps through 1, 2, 3 and back to 1.
        v.returnMode = v.returnMode % 3 + 1;
        break;
    case EDIT_RETURN: {
        if (betweenPair(c))
            c--;
        static const char crlf[] = "\r\n";
        int mode = v.returnMode >= 1 && v.returnMode <= 3 ? v.returnMode : LINE_END_CRLF;
        // One string serves all three modes: both bytes for CR/LF, its first byte for CR, and its
        // second for LF.
        putBytes(c, mode == LINE_END_LF ? crlf + 1 : crlf, mode == LINE_END_CRLF ? 2 : 1);
        break;
    }
    case EDIT_BACKSPACE:
        // Between CR and LF the cursor is taken past the pair here and before it for Delete, so
        // either key removes both bytes.
        backspace(betweenPair(c) ? c + 1 : c);
        break;
    case EDIT_DELETE:
        deleteForward(betweenPair(c) ? c - 1 : c);
        break;
    case EDIT_MARK:
        if (v.markActive == 1) {
            v.markActive = 0;
            break;
        }
        if (betweenPair(c))
            v.cursor = --c;
        // Starting a new mark gives up the old clipboard, even if nothing is copied afterwards.
        releaseClipboard();
        v.markStart = v.markEnd = c;
        v.markActive = 1;
        break;
    case EDIT_COPY:
    case EDIT_CUT:
        if (v.markActive != 1)
            break;
        if (betweenPair(c))
            v.cursor = ++c;
        if (copyRange(c, op == EDIT_CUT) && op == EDIT_CUT) {
            // The clipboard already holds the text, so if the removal fails for lack of memory CUT
            // acts as a copy and loses nothing.
            if (rebuild(v.markStart, v.markEnd - v.markStart, nullptr, 0))
                v.cursor = v.markStart;
        }
        break;
    case EDIT_PASTE:
        if ((v.clipCopied != 1 && v.clipCut != 1) || !editorClipboard)
            break;
        // Pasting between CR and LF would split the pair; go to the CR.
        if (betweenPair(c))
            c--;
        // Pasting inserts even when insert mode is off, and the clipboard is kept so it can be
        // pasted again.
        if (rebuild(c, 0, editorClipboard, editorClipLength))
            v.cursor = c + editorClipLength;
        break;
    }
}
