// The editor's windows and their files: New, Open, Close, Save, Save As.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filemanager/file_browser.h"
#include "filemanager/text_editor.h"
#include "launcher/device_io.h"
#include "launcher/draw.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/screen_keyboard.h"
#include "launcher/timer.h"
#include "launcher/whole_file.h"

// Keeps the text, length, line end, path and state of the editor's windows in arrays that share
// one window index, and moves text between them and files. Opening reads a whole file into a fresh
// zero-filled buffer before the old one is let go, and a failed open leaves the window empty. Both
// ways of saving go through saveTo, which resolves the path, has replaceFile write the bytes and
// then frees a pfs slot. There is a single view for all windows, so a new, opened or closed window
// resets it, after its line end is set.
char *editorText[EDITOR_WINDOW_COUNT];
int editorLength[EDITOR_WINDOW_COUNT];
int editorLineEnd[EDITOR_WINDOW_COUNT];
char editorPath[EDITOR_WINDOW_COUNT][EDITOR_PATH_SIZE];
EditorWindow editorWindows[EDITOR_WINDOW_COUNT];
EditorView editorView;
int editorLines[EDITOR_LINE_TABLE];
int editorLinesBase;
char *editorScratch;
char *editorClipboard;
int editorClipLength;

namespace {

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Names the text is first written under, beside the file it replaces.
const char kTempName[] = "_VELEDIT.TMP";
const char kTempNameAlt[] = "_VELEDI2.TMP";

// Brings a window back to the empty state whatever it held; free accepts null, so a window without
// text may be passed too. The path is wiped as well, so a caller that still needs it must use it
// first.
void makeFree(int i)
{
    std::free(editorText[i]);
    editorText[i] = nullptr;
    editorLength[i] = 0;
    editorLineEnd[i] = LINE_END_NONE;
    editorPath[i][0] = 0;
    editorWindows[i] = EditorWindow{0, 0, 1};
}

// The first line end found decides for the whole text: in "a\r\nb\n" the CR at index 1 is followed
// by LF, so the answer is CRLF although a lone LF comes later. A CR that is the last byte counts
// as CR, and text without a line end gets CRLF, as a new window does.
int detectLineEnd(const char *t, int size)
{
    for (int p = 0; p < size; p++) {
        if (t[p] == '\n')
            return LINE_END_LF;  // a CR before it would have decided already
        if (t[p] == '\r')
            return p + 1 < size && t[p + 1] == '\n' ? LINE_END_CRLF : LINE_END_CR;
    }
    return LINE_END_CRLF;
}

// Writes the text under a temporary name and puts it in place of the file
// only once all of it is there. A device with no room for the second copy,
// or one that cannot rename, gets the text written over the file and read
// back; when it did not go in whole, the old bytes are written back.
bool replaceFile(const char *resolved, const char *data, int count)
{
    WholeFileOptions options;
    options.tempName = kTempName;
    options.tempNameAlt = kTempNameAlt;
    options.fallback = WHOLE_FILE_IN_PLACE_CHECKED;
    options.oldMax = EDITOR_MAX_FILE;
    FilePiece piece{data, count};
    int r = writeFileWhole(resolved, &piece, 1, options);
    // Any result but WHOLE_FILE_DONE is a failure to the caller, even when the new text is whole
    // under a temporary name; the printed line is what tells the cases apart.
    if (r != WHOLE_FILE_DONE)
        std::printf("Save failed: %s: %s\n", resolved,
                    r == WHOLE_FILE_NOT_MADE ? "no file could be made there"
                    : r == WHOLE_FILE_SHORT  ? "not every byte went in, the old file is kept"
                                             : "the new text is whole only under a temporary name");
    return r == WHOLE_FILE_DONE;
}

// Writes window i to path; unmounts the pfs slot the path used.
bool saveTo(int i, const char *path)
{
    char resolved[EDITOR_PATH_SIZE];
    resolveDevicePath(path, resolved);
    bool done = replaceFile(resolved, editorText[i], editorLength[i]);
    // The slot is released after the write, whether or not it worked. Its number is the digit
    // behind the prefix: "pfs1:/a.txt" gives '1' - '0' = 1.
    if (startsWith(resolved, "pfs"))
        pfsUnmountSlot(resolved[3] - '0');
    return done;
}

// text with its first "%s" replaced by value, cut to fit out.
void fillIn(char *out, size_t size, const char *text, const char *value)
{
    size_t n = 0;
    auto put = [&](const char *s, size_t len) {
        // One byte stays free for the closing zero: with size 4 at most 3 characters go in and the
        // zero lands at out[3]. The size must therefore be at least 1.
        for (size_t k = 0; k < len && n + 1 < size; k++)
            out[n++] = s[k];
    };
    // The text is searched, not used as a format, so other percent signs in it or in the value are
    // copied as they are.
    const char *hole = std::strstr(text, "%s");
    if (hole) {
        put(text, size_t(hole - text));
        put(value, std::strlen(value));
        put(hole + 2, std::strlen(hole + 2));
    } else {
        put(text, std::strlen(text));
    }
    out[n] = 0;
}

}  // namespace

void editorMessagePause(const char *text)
{
    showMessage(text);
    uint64_t waitStartTime = timerMs();
    // Waits in a busy loop and polls no input, so the caller is held up for the whole pause.
    while (timerMs() < waitStartTime + EDITOR_PAUSE_MS) {
    }
}

// The text ends at its first zero byte or at editorLength, whichever comes first: a length of 10
// with a zero at index 4 gives 4. The search is bounded by the length, so the text needs no
// closing zero.
int editorTextEnd(int i)
{
    if (!editorText[i])
        return 0;
    const void *zero = std::memchr(editorText[i], 0, size_t(editorLength[i]));
    return zero ? int(static_cast<const char *>(zero) - editorText[i]) : editorLength[i];
}

void editorReleaseAll()
{
    // Pointers are null after their free here, so a second call does no harm. The copied and cut
    // flags go with the clipboard, since they would otherwise speak of text that is gone.
    for (int i = 0; i < EDITOR_WINDOW_COUNT; i++)
        makeFree(i);
    std::free(editorClipboard);
    editorClipboard = nullptr;
    editorClipLength = 0;
    editorView.clipCopied = editorView.clipCut = 0;
    std::free(editorScratch);
    editorScratch = nullptr;
}

void editorResetView()
{
    EditorView &v = editorView;
    std::memset(editorLines, 0, sizeof editorLines);
    editorLinesBase = 0;
    // A character cell is 8 pixels wide and 16 high, so a menu area 320 pixels high gives 20 rows.
    // Remainders are dropped, which leaves out a partly visible row or column.
    v.textColumns = (screenWidth - menuStartX - 45) / 8;
    v.textRows = (menuEndY - menuStartY) / 16;
    v.keyboardCell = 2;
    v.keyboardOpen = 0;
    v.insertMode = 1;
    // Read from the current window, not from a parameter, so editorLineEnd must be set before the
    // reset is called.
    v.returnMode = editorLineEnd[v.currentWindow];
    v.cursor = v.cursorLimit = v.lineCount = v.topLine = v.topLineStart = 0;
    v.homePending = v.endPending = v.pendingLines = 0;
    if (v.markActive == 1)
        v.markActive = v.markStart = v.markEnd = 0;
}

int editorNewWindow(int i)
{
    // Allocated before the old text is freed: when memory runs out the window keeps what it had
    // and 0 is returned.
    char *buffer = static_cast<char *>(std::calloc(EDITOR_BUFFER_SLACK + 1, 1));
    if (!buffer) {
        editorMessagePause(uiText(249));
        return 0;
    }
    std::free(editorText[i]);
    editorText[i] = buffer;
    editorLength[i] = 0;
    editorLineEnd[i] = LINE_END_CRLF;
    editorWindows[i] = EditorWindow{1, 1, 0};
    editorResetView();
    editorMessagePause(uiText(248));
    return 1;
}

int editorOpenFile(int i, const char *path)
{
    bool opened = false;
    if (path && path[0]) {
        char resolved[EDITOR_PATH_SIZE];
        resolveDevicePath(path, resolved);
        int fd = devOpen(resolved, 0);
        if (fd >= 0) {
            // Seeking to the end yields the size; the second seek goes back so that the read
            // starts at the first byte. A negative answer fails the range test below, as does an
            // empty file.
            int size = devLseek(fd, 0, 2);
            devLseek(fd, 0, 0);
            if (size >= 1 && size <= EDITOR_MAX_FILE) {
                char *buffer = static_cast<char *>(std::calloc(size_t(size) + EDITOR_BUFFER_SLACK, 1));
                // A short read would pass zeros off as the file's bytes.
                if (buffer && devRead(fd, buffer, size) == size) {
                    std::free(editorText[i]);
                    editorText[i] = buffer;
                    editorLineEnd[i] = detectLineEnd(buffer, size);
                    editorLength[i] = size;
                    // The path may be the window's own buffer, as editorOpenDialog passes it, and
                    // strncpy must not copy a string onto itself.
                    if (path != editorPath[i]) {
                        std::strncpy(editorPath[i], path, EDITOR_PATH_SIZE - 1);
                        editorPath[i][EDITOR_PATH_SIZE - 1] = 0;
                    }
                    editorWindows[i] = EditorWindow{0, 1, 0};
                    editorResetView();
                    opened = true;
                } else {
                    std::free(buffer);
                }
            }
            devClose(fd);
        }
    }
    // This also drops text the window held before the call, and clears path when it points to the
    // window's own buffer.
    if (!opened)
        makeFree(i);
    editorMessagePause(uiText(opened ? 250 : 251));
    return opened ? 1 : 0;
}

int editorOpenDialog(int i)
{
    // The browser writes straight into the window's path, and that same buffer is then opened. If
    // it is empty, editorOpenFile treats it as a failed open.
    fileBrowser(editorPath[i], BROWSE_ANY);
    return editorOpenFile(i, editorPath[i]);
}

void editorCloseWindow(int i)
{
    // The message is built before makeFree, which wipes the path it quotes. The 80 extra bytes are
    // for the words around the path; fillIn cuts anything longer.
    char message[EDITOR_PATH_SIZE + 80];
    if (editorWindows[i].isNew == 1)
        fillIn(message, sizeof message, uiText(253), "");
    else
        fillIn(message, sizeof message, uiText(254), editorPath[i]);
    makeFree(i);
    editorResetView();
    editorMessagePause(message);
}

void editorSaveFile(int i)
{
    bool done = false;
    // The tests run from left to right, so nothing is written for a window without text or for a
    // path on the read-only disc.
    if (editorText[i] && !startsWith(editorPath[i], "cdfs") && saveTo(i, editorPath[i])) {
        editorWindows[i].isSaved = 1;
        editorWindows[i].inUse = 1;
        done = true;
    }
    editorMessagePause(uiText(done ? 255 : 256));
}

void editorSaveAs(int i)
{
    char oldPath[EDITOR_PATH_SIZE];
    std::strcpy(oldPath, editorPath[i]);
    char name[EDITOR_PATH_SIZE] = "";
    if (oldPath[0]) {
        // Emptied so that a path still empty after the browser means no folder was chosen. The
        // copy in oldPath brings the old one back if the save does not succeed.
        editorPath[i][0] = 0;
        // The last component is offered as the new name: "mass:/docs/a.txt" gives "a.txt". Without
        // a slash the keyboard starts empty.
        if (const char *slash = std::strrchr(oldPath, '/')) {
            std::strncpy(name, slash + 1, 255);  // the keyboard edits at most 255
            name[255] = 0;
        }
    }
    fileBrowser(editorPath[i], BROWSE_SAVE_FOLDER);
    bool done = false;
    if (editorText[i] && editorPath[i][0] && !startsWith(editorPath[i], "cdfs")) {
        showMessage(uiText(257));
        int n = screenKeyboard(name, 36);
        size_t folderLen = std::strlen(editorPath[i]);
        // A path past 1024 characters is refused, not cut.
        if (n > 0 && folderLen + std::strlen(name) < EDITOR_PATH_SIZE) {
            // No separator is added, so the folder must already end in one.
            std::strcpy(editorPath[i] + folderLen, name);
            if (saveTo(i, editorPath[i])) {
                editorWindows[i] = EditorWindow{0, 1, 1};
                done = true;
            }
        }
    }
    if (!done && oldPath[0])
        std::strcpy(editorPath[i], oldPath);
    editorMessagePause(uiText(done ? 255 : 256));
}
