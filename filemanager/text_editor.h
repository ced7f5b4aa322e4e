// The text editor: ten windows of byte texts, their files, the display-line
// layout and the edits, the screen and its two keyboards.
#pragma once

// What ends a line of a window (0 for a free window).
enum LineEndMode { LINE_END_NONE = 0, LINE_END_CRLF = 1, LINE_END_CR = 2, LINE_END_LF = 3 };

enum {
    EDITOR_WINDOW_COUNT = 10,
    EDITOR_PATH_SIZE = 1025,
    EDITOR_MAX_FILE = 0x80000,   // largest file Open takes
    EDITOR_LINE_TABLE = 2048,    // entries of editorLines
    EDITOR_BUFFER_SLACK = 256,   // every text buffer holds its length plus this
    EDITOR_PAUSE_MS = 1500,      // pause after each window operation's message
    EDITOR_KEYBOARD_ROWS = 6,    // text rows the open panel takes
};

struct EditorWindow {
    int isNew;    // made by New, never saved under a name
    int inUse;    // holds a text
    int isSaved;  // saved since made or opened (1 for a free window)
};

struct EditorView {
    int currentWindow;
    int windowsInUse;
    int cursor;        // index of the byte the cursor stands before
    int cursorLimit;   // length of the visible text plus 1
    int lineCount;     // display lines of the current text
    int textRows;
    int textColumns;
    int topLine;       // first display line shown
    int topLineStart;  // position of its first byte
    int insertMode;    // 1 insert, 0 overwrite
    int returnMode;    // LineEndMode that RETURN puts in
    int homePending;
    int endPending;
    int pendingLines;  // line moves still to do: positive up, negative down
    int keyboardOpen;
    int keyboardCell;  // 0..99
    int markActive;
    int markStart;
    int markEnd;
    int clipCopied;
    int clipCut;
    int blinkCounter;  // passes since the last edit
};

extern char *editorText[EDITOR_WINDOW_COUNT];
extern int editorLength[EDITOR_WINDOW_COUNT];
extern int editorLineEnd[EDITOR_WINDOW_COUNT];
extern char editorPath[EDITOR_WINDOW_COUNT][EDITOR_PATH_SIZE];
extern EditorWindow editorWindows[EDITOR_WINDOW_COUNT];
extern EditorView editorView;
// Lengths of display lines editorLinesBase .. editorLinesBase + 2047 that
// exist; line k is at index k % 2048. The base is 0 until the cursor passes
// line 1024, so short texts find line k at index k.
extern int editorLines[EDITOR_LINE_TABLE];
extern int editorLinesBase;
extern char *editorScratch;
extern char *editorClipboard;
extern int editorClipLength;

// Buffers and files.
void editorResetView();
int editorNewWindow(int i);
int editorOpenFile(int i, const char *path);
int editorOpenDialog(int i);
void editorCloseWindow(int i);
void editorSaveFile(int i);
void editorSaveAs(int i);
// The message line and the pause after it, as every window operation ends.
void editorMessagePause(const char *text);
// Visible end of window i's text: its length, or its first zero byte.
int editorTextEnd(int i);
// Every window free, every buffer released (entry and exit; tests).
void editorReleaseAll();

// Layout and editing, on the current window.
void editorLayout();
// Length and start of display line k from the last layout; 0 and -1 for a
// line the table does not hold.
int editorLineLength(int k);
int editorLineStart(int k);

enum EditorOp {
    EDIT_LEFT,
    EDIT_RIGHT,
    EDIT_LINE_UP,
    EDIT_LINE_DOWN,
    EDIT_PAGE_UP,
    EDIT_PAGE_DOWN,
    EDIT_HOME,
    EDIT_END,
    EDIT_INSERT,
    EDIT_RET,
    EDIT_RETURN,
    EDIT_BACKSPACE,
    EDIT_DELETE,
    EDIT_MARK,
    EDIT_COPY,
    EDIT_CUT,
    EDIT_PASTE,
};
// Carries out op; nothing while the current window is free.
void editorOperation(EditorOp op);
// Puts byte x at the cursor (insert or overwrite).
void editorCharacter(int x);

// Keyboards.
extern const char editorKeyboardChars[100];
// The panel's pad handler, on padPressed.
void editorKeyboardAction();
// One USB key: 0 none waiting, 1 read, 2 menu wanted, 3 exit wanted.
int editorUsbKeyboard();
void editorDrawKeyboard();

// The screen.
void textEditor(const char *path);
int editorMenuPopup();
int editorWindowsPopup();
// One frame of the editor screen, without the flip.
void editorRedraw();
