// The file-operation menu: thirteen entries enabled by the browser's state,
// and the browser's handling of the chosen one.
#include "filemanager/file_op_menu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/clipboard.h"
#include "filemanager/copy_engine.h"
#include "filemanager/entry_identity.h"
#include "filemanager/failure_report.h"
#include "filemanager/file_browser.h"
#include "filemanager/file_ops.h"
#include "filemanager/file_paths.h"
#include "filemanager/folder_listing.h"
#include "filemanager/icon_maker.h"
#include "launcher/device_io.h"
#include "launcher/dialogs.h"
#include "launcher/draw.h"
#include "launcher/input.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/screen_keyboard.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/timer.h"

namespace {

// The save-folder date entry has no text in the language tables; the box's
// width measures only those texts, so this label stays within 11 characters.
const char *const kSaveDateLabel = "Save Date";

// The format attribute lets the compiler check the arguments against the format. Language texts
// are passed through "%s", so a percent sign in one is printed and not taken as a directive.
void setMessage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void setMessage(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(browserMessage, sizeof browserMessage, fmt, ap);
    va_end(ap);
    // Code here that fills browserMessage without this helper clears the flag itself.
    browserShowsPath = 0;
}

// The two prefixes need separate tests, since "vmc0:/" does not begin with "mc". The root list's
// empty folder is on no card.
bool onCard(const char *folder) { return hasPrefix(folder, "mc") || hasPrefix(folder, "vmc"); }

// The folder flag is tested too, so a file entry with this name would not count as the parent
// folder.
bool isDotDot(const DirEntry &e) { return isFolderEntry(e) && std::strcmp(e.name, "..") == 0; }

// Null when the cursor lies outside the list, which covers an empty list. The pointer goes into
// browserList itself, so it must not be used once the list has been rebuilt.
const DirEntry *cursorEntry(void)
{
    return browserCursor >= 0 && browserCursor < browserEntryCount ? &browserList[browserCursor] : nullptr;
}

void entryLabel(int i, char *out, size_t size)
{
    // Indexed by the FILEOP numbers, so a reordered or added entry needs the same change here; -1
    // selects the fixed label. The two mount entries must stay next to each other, as the unit
    // number is their difference.
    static const int texts[FILEOP_COUNT] = {140, 141, 142, 146, 147, 143, 186, 144, 309, 322, 322, 145, -1};
    if (i == FILEOP_MOUNT_VMC0 || i == FILEOP_MOUNT_VMC1)
        std::snprintf(out, size, "%s vmc%d:", uiText(322), i - FILEOP_MOUNT_VMC0);
    else
        std::snprintf(out, size, "%s", texts[i] < 0 ? kSaveDateLabel : uiText(texts[i]));
}

// "name" or "name/" for a folder, then " %s" with a UI text.
void entryNote(const DirEntry &e, int text, char *out, size_t size)
{
    // The limits add up to at most 255 + 1 + 1 + 100 = 357 characters, which fits the callers'
    // 400-byte buffers with the closing zero.
    std::snprintf(out, size, "%.255s%s %.100s", e.name, isFolderEntry(e) ? "/" : "", uiText(text));
}

// True when target is the folder of entry or lies below it, as the device
// names them.
bool insideEntry(const char *target, const char *folder, const DirEntry &e)
{
    char inner[FILE_PATH_SIZE];
    // A path too long to build counts as inside, so the paste is refused and not risked.
    if (!joinPath3(inner, folder, e.name, "/"))
        return true;
    // For entry A in "mass:/", the target "mass0:/A/B/" is compared as "mass:0:/a/b" with
    // "mass:0:/a" and counts as inside. "mass:/AB/" does not, because the match has to stop at a
    // component's end.
    return atOrBelow(target, inner);
}

void drawMenu(int x1, int x2, int cursor, const bool enabled[FILEOP_COUNT])
{
    // The box is sized for thirteen rows: the last starts at 72 + 16 * 12 = 264 and ends at 280, 8
    // pixels above the lower edge. Another entry needs a taller box.
    drawPopupRect(guiColourNumber(1), x1, 64, x2, 288);
    drawFrameRect(x1, 64, x2, 288, guiColourNumber(2));
    for (int i = 0; i < FILEOP_COUNT; i++) {
        char label[64];
        entryLabel(i, label, sizeof label);
        printText(label, x1 + 16, 72 + 16 * i, enabled[i] ? guiColourNumber(4) : guiColourNumber(2), 1, 0);
    }
    // A cursor equal to FILEOP_COUNT means that no entry is enabled, so no pointer is drawn.
    if (cursor < FILEOP_COUNT)
        drawGlyph(267, x1 + 8, 72 + 16 * cursor, guiColourNumber(4));
    drawBackgroundRect(guiColourNumber(1), 0, legendY - 1, screenWidth, legendY + 16);
    char legend[256];
    // The literals are split after \xff because a hex escape takes in all hex digits that follow;
    // "\xff1" would be read as one number.
    std::snprintf(legend, sizeof legend, swapKeys ? "\xff" "1:%s \xff" "0:%s" : "\xff" "0:%s \xff" "1:%s",
                  uiText(55), uiText(57));
    size_t n = std::strlen(legend);
    // This extra hint belongs to the paste row, the one place where fileOpMenu accepts Square.
    if (cursor == FILEOP_PASTE)
        n += (size_t)std::snprintf(legend + n, sizeof legend - n, " \xff" "2:%s", uiText(61));
    std::snprintf(legend + n, sizeof legend - n, " \xff" "3:%s", uiText(62));
    printText(legend, 16, legendY, guiColourNumber(3), 1, 0);
}

// Copies the entries themselves, so they outlast a rebuild of browserList. Marks win over the
// cursor. A cut removes nothing yet; pasteClipboard deletes the sources after copying them.
void takeToClipboard(bool cut)
{
    std::memcpy(clipboardFolder, currentFolder, sizeof clipboardFolder);
    if (markCount > 0) {
        clipboardCount = 0;
        for (int i = 0; i < browserEntryCount; i++)
            if (entryMarks[i])
                clipboardEntries[clipboardCount++] = browserList[i];
    } else if (const DirEntry *e = cursorEntry()) {
        clipboardEntries[0] = *e;
        clipboardCount = 1;
    }
    setMessage("%s", uiText(163));
    clipboardIsCut = cut ? 1 : 0;
}

void deleteAction(void)
{
    const DirEntry *cur = cursorEntry();
    char question[CONFIRM_TEXT_MAX + 1];
    if (markCount > 0)
        std::snprintf(question, sizeof question, "%s", uiText(164));
    else if (cur)
        std::snprintf(question, sizeof question, "%s%s\n%s ?", cur->name, isFolderEntry(*cur) ? "/" : "",
                      uiText(143));
    else
        return;
    if (confirmDialog(question) != 1)
        return;
    int r = 0, first = -1;
    // The first negative answer ends the loop, and entries deleted before it stay deleted. The
    // list is not rebuilt in here, so the indices and cur stay valid throughout.
    for (int i = 0; i < browserEntryCount && r >= 0; i++) {
        // With marks the marked rows are taken and the cursor is ignored; without them just the
        // cursor's row is.
        if (markCount > 0 ? !entryMarks[i] : i != browserCursor)
            continue;
        if (first < 0)
            first = i;
        char note[400];
        entryNote(browserList[i], 165, note, sizeof note);
        showMessage(note);
        r = deleteEntry(currentFolder, &browserList[i]);
    }
    if (r < 0) {
        std::snprintf(focusName, sizeof focusName, "%s", cur ? cur->name : "");
        setMessage("%s Err=%d", uiText(166), r);
    } else if (first > 0) {
        // The focus moves to the entry before the first one deleted: after deleting rows 5 and 8
        // it is row 4, whose name still exists.
        std::snprintf(focusName, sizeof focusName, "%s", browserList[first - 1].name);
    }
    // Needed after a failure too, since some marked entries may already be gone.
    browserRefresh = 1;
    browserRefocus = 1;
}

void renameAction(void)
{
    const DirEntry *cur = cursorEntry();
    if (!cur)
        return;
    char name[256];
    std::snprintf(name, sizeof name, "%s", cur->name);
    // The keyboard edits the name in place, and an answer of zero or less ends the action with the
    // entry untouched.
    if (screenKeyboard(name, 36) <= 0)
        return;
    int r = renameEntry(currentFolder, cur, name);
    if (r >= 0) {
        browserRefresh = 1;
    } else {
        char path[FILE_PATH_SIZE];
        // If the full path does not fit, the report names the entry alone.
        if (!joinPath(path, currentFolder, cur->name))
            copyPath(path, FILE_PATH_SIZE, cur->name);
        // The card table has no -17 and would call it "refused", so the card flag is dropped for
        // that answer and the line reads "name taken".
        reportFailure("Rename", path, r, hasPrefix(currentFolder, "mc") && r != -17);
        setMessage("%s", uiText(167));
    }
}

void newDirAction(void)
{
    char name[256] = "";
    if (screenKeyboard(name, 36) <= 0)
        return;
    // The folder is named as the device made it: a card keeps 32 characters.
    char made[FILE_PATH_SIZE];
    int r = makeDir(currentFolder, name, made);
    if (r < 0) {
        char path[FILE_PATH_SIZE];
        if (!joinPath(path, currentFolder, made))
            copyPath(path, FILE_PATH_SIZE, made);
        reportFailure("New Dir", path, r, hasPrefix(currentFolder, "mc") && r != -17);
    }
    // A name already in use gets its own message; other failures share one. In both cases the list
    // and the focus stay as they are.
    if (r == -17) {
        setMessage("%s", uiText(168));
    } else if (r < 0) {
        setMessage("%s", uiText(169));
    } else {
        setMessage("%s: %s", uiText(170), made);
        // The limit of 1000 characters keeps the name within the 1024 bytes of focusName.
        std::snprintf(focusName, sizeof focusName, "%.1000s", made);
        browserRefocus = 1;
        browserRefresh = 1;
    }
}

// The icon file's path in the current folder; an existing file is replaced
// only after a confirmation. false when the action ends.
bool iconTarget(const char *file, char *path)
{
    char folder[FILE_PATH_SIZE];
    resolveDevicePath(currentFolder, folder);
    if (!joinPath(path, FILE_PATH_SIZE, folder, file))
        return false;
    // Opening for reading is the test for an existing file. The handle is closed before the
    // question, so the file is not held open when it is removed.
    int fd = devOpen(path, EE_O_RDONLY);
    if (fd >= 0) {
        devClose(fd);
        char q[CONFIRM_TEXT_MAX + 1];
        std::snprintf(q, sizeof q, "\n\"%s\" %s.\n\n%s ?", file, uiText(310), uiText(151));
        if (confirmDialog(q) != 1)
            return false;
        devRemove(path);
    }
    return true;
}

void newIconAction(void)
{
    char title[256], text[256], path[FILE_PATH_SIZE];
    std::snprintf(title, sizeof title, "%s", uiText(311));
    if (screenKeyboard(title, 36) <= 0)
        return;
    if (!iconTarget("icon.sys", path))
        return;
    // Set before anything is written, because iconTarget may already have removed the old file and
    // the exits below must still show the folder as it now is.
    browserRefresh = 1;
    // A file that could not be written whole is reported; the action ends.
    if (iconWriteSys(title, "icon.icn", path) < 0) {
        setMessage("%s %s", uiText(309), uiText(30));
        return;
    }
    std::snprintf(text, sizeof text, "%s", uiText(312));
    // Unlike for the title, the answer is not tested: the icon is made from whatever the buffer
    // then holds.
    screenKeyboard(text, 36);
    if (!iconTarget("icon.icn", path))
        return;
    if (iconWriteIcn(text, path) < 0)
        setMessage("%s %s", uiText(309), uiText(30));
}

void mountAction(int unit)
{
    const DirEntry *cur = cursorEntry();
    if (!cur)
        return;
    ensureVmcDriver();
    char device[8];
    std::snprintf(device, sizeof device, "vmc%d:", unit);
    // A unit that already has an image is released first, and its slot records are cleared along
    // with it. If a later step fails, the unit is left unmounted.
    if (vmcMounted[unit]) {
        int s = vmcPfsSlot[unit];
        if (s >= 0) {
            vmcPfsSlot[unit] = -1;
            // Both units may have their images on the same pfs slot. If units 0 and 1 both use
            // slot 2, releasing unit 0 must not mark slot 2 as free of images. The expression 1 -
            // unit requires unit to be 0 or 1.
            if (s != vmcPfsSlot[1 - unit])
                pfsSlotVmc[s] = -1;
        }
        fileXioUmount(device);
        vmcMounted[unit] = 0;
    }
    char folder[FILE_PATH_SIZE], image[FILE_PATH_SIZE];
    int slot = resolveDevicePath(currentFolder, folder);
    if (!joinPath(image, folder, cur->name))
        return;
    int r = fileXioMount(device, image, FIO_MT_RDWR);
    if (r < 0) {
        char q[CONFIRM_TEXT_MAX + 1];
        std::snprintf(q, sizeof q, "\n'%s vmc%d:' for \"%.400s\"\nResult=%d", uiText(322), unit, image, r);
        confirmDialog(q);
        return;
    }
    // Records in both directions which pfs slot holds the image, so the release above can find it.
    // An answer outside 0 to 3 is not recorded.
    if (slot >= 0 && slot <= 3) {
        pfsSlotVmc[slot] = unit;
        vmcPfsSlot[unit] = slot;
    }
    vmcMounted[unit] = 1;
    // The browser moves into the mounted card, for example "vmc0:/", and the filter "*" lets all
    // of its files show.
    std::snprintf(currentFolder, sizeof currentFolder, "%s/", device);
    std::strcpy(currentFilter, "*");
    browserRefresh = 1;
}

void saveDateAction(void)
{
    const DirEntry *cur = cursorEntry();
    if (!cur)
        return;
    char q[CONFIRM_TEXT_MAX + 1];
    std::snprintf(q, sizeof q, "\n\n %s  [%s]  ?\n", uiText(328), cur->name);
    if (confirmDialog(q) != 1)
        return;
    // The outcome is written straight into browserMessage, which is why the path flag is cleared
    // by hand below.
    setSaveFolderDate(currentFolder, cur, browserMessage);
    browserRefresh = 1;
    browserShowsPath = 0;
    browserRefocus = 1;
}

}  // namespace

void fileOpEnables(bool enabled[FILEOP_COUNT])
{
    // The device list and the hard disk's partition list are not ordinary folders, so the entries
    // that depend on listed or writable stay off there.
    const bool root = currentFolder[0] == 0, hddRoot = std::strcmp(currentFolder, "hdd0:/") == 0;
    const bool cdfs = hasPrefix(currentFolder, "cdfs");
    const DirEntry *cur = cursorEntry();
    const bool marks = markCount > 0;
    // Marks are enough by themselves; the parent entry matters just when the cursor makes the
    // choice.
    const bool chosen = marks || (cur && !isDotDot(*cur));
    const bool listed = !root && !hddRoot;
    const bool writable = listed && !cdfs;
    const bool paste = writable && clipboardCount > 0;
    // True when exactly one side is a card, real or virtual: "mc0:/" to "mass:/" qualifies,
    // "mc0:/" to "vmc0:/" does not. doMcPaste and doPsuPaste rely on this when they take the
    // direction from the target alone.
    const bool oneCard = onCard(currentFolder) != onCard(clipboardFolder);
    const bool mountable = listed && cur && !isFolderEntry(*cur) && !onCard(currentFolder);
    enabled[FILEOP_COPY] = listed && chosen;
    enabled[FILEOP_CUT] = writable && chosen;
    enabled[FILEOP_PASTE] = paste;
    enabled[FILEOP_MC_PASTE] = paste && oneCard;
    enabled[FILEOP_PSU_PASTE] = paste && oneCard;
    enabled[FILEOP_DELETE] = writable && chosen;
    // Renaming works on the cursor's entry and ignores marks, so it is off while there are any.
    enabled[FILEOP_RENAME] = writable && !marks && cur && !isDotDot(*cur);
    enabled[FILEOP_NEW_DIR] = writable;
    enabled[FILEOP_NEW_ICON] = writable;
    enabled[FILEOP_MOUNT_VMC0] = mountable;
    enabled[FILEOP_MOUNT_VMC1] = mountable;
    enabled[FILEOP_GET_SIZE] = listed && chosen;
    // The exact comparison limits this to folders directly in a real card's root; deeper folders
    // and virtual cards do not qualify.
    enabled[FILEOP_SAVE_DATE] = cur && isFolderEntry(*cur) && !isDotDot(*cur) &&
                                (std::strcmp(currentFolder, "mc0:/") == 0 || std::strcmp(currentFolder, "mc1:/") == 0);
}

// Both parameters are ignored; the state comes from the browser's globals. Returns the chosen
// entry, -1 when the user leaves, or FILEOP_COUNT when confirm is pressed with nothing enabled.
int fileOpMenu(const char *, const DirEntry *)
{
    bool enabled[FILEOP_COUNT];
    fileOpEnables(enabled);
    int w = 0;
    for (int t : {140, 141, 142, 143, 186, 144, 145, 146, 147}) {
        int n = (int)std::strlen(uiText(t));
        w = n > w ? n : w;
    }
    // The added " vmc0:" is 6 characters long.
    if ((int)std::strlen(uiText(322)) + 6 > w)
        w = (int)std::strlen(uiText(322)) + 6;
    // The right edge is fixed and the box grows to the left by 8 pixels a character: a longest
    // text of 10 makes it 8 * 11 + 24 = 112 pixels wide.
    const int x2 = screenWidth - 35, x1 = x2 - 8 * (w + 1) - 24;

    int cursor = FILEOP_COUNT;
    for (int i = 0; i < FILEOP_COUNT; i++)
        if (enabled[i]) {
            cursor = i;
            break;
        }
    bool redraw = true, redrawNext = false;
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput()) {
            const u32 pressed = (u32)padPressed;
            if ((pressed & PAD_UP) && cursor < FILEOP_COUNT) {
                // Steps over disabled entries and wraps at the ends. The loop is sure to stop,
                // because the cursor already stands on an enabled entry and at worst comes back to
                // it.
                do
                    cursor = cursor == 0 ? FILEOP_COUNT - 1 : cursor - 1;
                while (!enabled[cursor]);
                redraw = true;
            } else if ((pressed & PAD_DOWN) && cursor < FILEOP_COUNT) {
                do
                    cursor = cursor == FILEOP_COUNT - 1 ? 0 : cursor + 1;
                while (!enabled[cursor]);
                redraw = true;
            } else if (pressed & PAD_TRIANGLE) {
                return -1;
            } else if (pressed & (u32)cancelButton()) {
                return -1;
            } else if (pressed & (u32)confirmButton()) {
                return cursor;
            } else if ((pressed & PAD_SQUARE) && cursor == FILEOP_PASTE) {
                return FILEOP_PASTE;
            }
        }
        if (redraw || redrawNext)
            drawMenu(x1, x2, cursor, enabled);
        // A change is drawn in two successive frames: redrawNext carries it into the next one, and
        // without a new key press both flags are then false.
        redrawNext = redraw;
        redraw = false;
        flipScreen();
    }
}

int pasteClipboard(char *message, const char *target)
{
    // The byte count and start time restart once per paste, so they run across all entries of the
    // clipboard.
    copyWrittenTotal = 0;
    copyStartTime = timerMs();
    showMessage(uiText(176));
    // The clipboard's own folder under any spelling: nothing is pasted, and
    // the source is never removed as if it were a target to replace.
    bool failed = clipboardCount <= 0;
    // Paths that cannot be compared count as equal here, so they are refused as well.
    if (!failed && sameEntry(target, clipboardFolder)) {
        reportRefusal("Paste", target, "the target is the clipboard's own folder, nothing pasted");
        failed = true;
    }
    for (int i = 0; i < clipboardCount && !failed; i++) {
        DirEntry &e = clipboardEntries[i];
        // A folder pasted into itself or below itself would copy forever.
        if (isFolderEntry(e) && insideEntry(target, clipboardFolder, e)) {
            reportRefusal("Paste", target, "the target lies inside the folder pasted, nothing pasted");
            failed = true;
            break;
        }
        char note[400];
        entryNote(e, 178, note, sizeof note);
        showMessage(note);
        // The copy state of the top level is reset for each entry, so that nothing of the previous
        // one carries over.
        copyLevelFd[0] = -1;
        copyLevelMode[0] = 0;
        int r = copyEntry(target, clipboardFolder, e, 0);
        if (r < 0) {
            failed = true;
        } else if (r == COPY_SAME_ENTRY) {
            // Nothing was copied, so a cut must delete nothing.
            reportRefusal("Paste", e.name, "the target is the entry itself, nothing pasted");
            failed = true;
        } else if (clipboardIsCut && deleteEntry(clipboardFolder, &e) < 0) {
            // The copy was made but its source could not be deleted: the paste counts as failed
            // and stops, and the copy stays.
            failed = true;
        }
    }
    // After a completed cut the sources no longer exist, so there is nothing left to paste. A
    // copied clipboard is kept and may be pasted again.
    if (!failed && clipboardIsCut)
        clipboardCount = 0;
    if (failed) {
        // The message buffer must have room for 1025 bytes, as browserMessage does. After a
        // success it is left untouched.
        std::snprintf(message, 1025, "%s", uiText(177));
        browserShowsPath = 0;
    }
    // Set after a failure too, because earlier entries may already have arrived.
    browserRefresh = 1;
    return failed ? -1 : 0;
}

void doPaste(char *message, const char *folder)
{
    // Confirm and Square both return FILEOP_PASTE from the menu, so the button itself decides the
    // mode. It must still be in padPressed, so no input may be polled between the menu and this
    // line.
    pasteMode = (padPressed & PAD_SQUARE) ? PASTE_RENAME : PASTE_PLAIN;
    pasteClipboard(message, folder);
}

void doMcPaste(char *message, const char *folder)
{
    // The target sets the direction: pasting to a card restores attributes, pasting away from one
    // backs them up.
    pasteMode = onCard(folder) ? PASTE_ATTR_RESTORE : PASTE_ATTR_BACKUP;
    pasteClipboard(message, folder);
}

void doPsuPaste(char *message, const char *folder)
{
    // Chosen in the same way: a card as target means import, any other target export.
    pasteMode = onCard(folder) ? PASTE_PSU_IMPORT : PASTE_PSU_EXPORT;
    pasteClipboard(message, folder);
}

void showEntrySize(char *message, const char *folder, const DirEntry *list)
{
    showMessage(uiText(172));
    u64 total = 0;
    int kept = -1;
    if (markCount > 0) {
        for (int i = 0; i < browserEntryCount; i++)
            if (entryMarks[i]) {
                total += sizeOfEntry(folder, &list[i]);
                kept = i;
            }
    } else if (browserCursor >= 0 && browserCursor < browserEntryCount) {
        total = sizeOfEntry(folder, &list[browserCursor]);
        kept = browserCursor;
    }
    std::printf("size result = %llu\r\n", (unsigned long long)total);
    const size_t size = 1025;
    int n;
    // The unit changes at exactly one megabyte: 1048576 bytes print as 1.0MB, 1048575 still as
    // 1024.0KB, and 1536 as 1.5KB.
    if (total > 0xFFFFF)
        n = std::snprintf(message, size, "%s = %.1fMB", uiText(231), (double)total / 1048576);
    else if (total >= 1024)
        n = std::snprintf(message, size, "%s = %.1fKB", uiText(231), (double)total / 1024);
    else
        n = std::snprintf(message, size, "%s = %lluB", uiText(231), (unsigned long long)total);
    // Details make sense for a single entry, so two or more marks leave them out. snprintf returns
    // the length it wanted, so n can reach size when the text was cut; the tests keep later writes
    // inside the buffer.
    if (markCount < 2 && kept >= 0 && n >= 0 && (size_t)n < size) {
        const sceMcTblGetDir &s = list[kept].stats;
        n += std::snprintf(message + n, size - (size_t)n, " m=%04X %04d.%02d.%02d %02d:%02d:%02d", s.AttrFile,
                           s._Modify.Year, s._Modify.Month, s._Modify.Day, s._Modify.Hour, s._Modify.Min,
                           s._Modify.Sec);
        if (hasPrefix(folder, "mc") && (size_t)n < size) {
            int result = 0;
            // Waits for a card request still under way before a new one is sent. mcGetInfo merely
            // starts the query, so the second wait is needed before mcCardType is read. The port
            // is the digit in the folder: "mc1:/" gives 1.
            mcSync(0, nullptr, nullptr);
            if (mcGetInfo(folder[2] - '0', 0, &mcCardType, nullptr, nullptr) >= 0)
                mcSync(0, nullptr, &result);
            n += std::snprintf(message + n, size - (size_t)n, " %s=%d", uiText(175), mcCardType);
        }
        // Joins two 32-bit halves: Reserve2 = 1 with FileSizeByte = 0 prints 4294967296. The cast
        // has to come before the shift, or the upper half would be lost.
        if ((size_t)n < size)
            std::snprintf(message + n, size - (size_t)n, " mcTsz=%llu",
                          (unsigned long long)(((u64)s.Reserve2 << 32) | s.FileSizeByte));
    }
    browserShowsPath = 0;
}

// Carries out what fileOpMenu returned; -1 and FILEOP_COUNT fall to the default and do nothing.
// The enable rules are not tested again, and deleteAction, for one, does not look for the parent
// entry, so pass just choices that fileOpEnables allows.
void fileOpAction(int chosen)
{
    switch (chosen) {
    case FILEOP_COPY:
    case FILEOP_CUT:
        takeToClipboard(chosen == FILEOP_CUT);
        break;
    case FILEOP_PASTE:
        doPaste(browserMessage, currentFolder);
        break;
    case FILEOP_MC_PASTE:
        doMcPaste(browserMessage, currentFolder);
        break;
    case FILEOP_PSU_PASTE:
        doPsuPaste(browserMessage, currentFolder);
        break;
    case FILEOP_DELETE:
        deleteAction();
        break;
    case FILEOP_RENAME:
        renameAction();
        break;
    case FILEOP_NEW_DIR:
        newDirAction();
        break;
    case FILEOP_NEW_ICON:
        newIconAction();
        break;
    case FILEOP_MOUNT_VMC0:
    case FILEOP_MOUNT_VMC1:
        // The difference is the unit number, 0 or 1, which mountAction uses as an array index.
        mountAction(chosen - FILEOP_MOUNT_VMC0);
        break;
    case FILEOP_GET_SIZE:
        showEntrySize(browserMessage, currentFolder, browserList);
        break;
    case FILEOP_SAVE_DATE:
        saveDateAction();
        break;
    default:
        break;
    }
}
