// The file browser screen: its loop, its buttons and its frame.
#include "filemanager/file_browser.h"

#include <cstdarg>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/browser_options.h"
#include "filemanager/clipboard.h"
#include "filemanager/file_op_menu.h"
#include "filemanager/file_list.h"
#include "filemanager/folder_listing.h"
#include "filemanager/path_pad.h"
#include "launcher/draw.h"
#include "launcher/text.h"
#include "launcher/disc.h"
#include "launcher/launch.h"
#include "launcher/device_io.h"
#include "launcher/mount_table.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/input.h"
#include "launcher/startup.h"

namespace {

// Bounded formatting where a cut text is acceptable (messages).
void formatCut(char *dst, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(dst, size, fmt, ap);
    va_end(ap);
}

// Copies text into dst (size bytes) only when it fits whole.
bool copyWhole(char *dst, size_t size, const char *text)
{
    size_t len = std::strlen(text);
    // The closing zero needs a place too, so a text of exactly size characters is refused. dst is
    // left untouched then.
    if (len >= size)
        return false;
    std::memcpy(dst, text, len + 1);
    return true;
}

// Joins a and b in dst only when the whole result fits; otherwise dst keeps its old content.
bool joinWhole(char *dst, size_t size, const char *a, const char *b)
{
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la + lb >= size)
        return false;
    // memmove allows a to overlap dst. b must not overlap it, since it is copied after dst has
    // changed.
    std::memmove(dst, a, la);
    std::memcpy(dst + la, b, lb + 1);
    return true;
}

void rememberFolder(void)
{
    // A folder too long for the start folder is not remembered: the next
    // picker starts at the root list.
    if (!copyWhole(lastBrowsedFolder, sizeof lastBrowsedFolder, currentFolder))
        lastBrowsedFolder[0] = 0;
}

// Shows text 162 instead of the folder and empties the caller's path. Clearing browserShowsPath
// stops drawBrowser from writing the folder over the message; the next button press sets it again.
void refuseFile(char *out)
{
    std::snprintf(browserMessage, sizeof browserMessage, "%s.", uiText(162));
    browserShowsPath = 0;
    out[0] = 0;
}

void goToLauncherFolder(void)
{
    char dir[1100];
    const char *colon = std::strchr(VelmorantDir, ':');
    // Adds the slash missing after the device: "mass:apps/" becomes "mass:/apps/". A path without
    // a colon is taken as it is.
    if (colon && colon[1] != '/') {
        size_t head = (size_t)(colon - VelmorantDir) + 1;
        std::snprintf(dir, sizeof dir, "%.*s/%s", (int)head, VelmorantDir, colon + 1);
    } else {
        std::snprintf(dir, sizeof dir, "%s", VelmorantDir);
    }
    // A path too long for currentFolder leaves the browser where it is.
    if (copyWhole(currentFolder, sizeof currentFolder, dir))
        browserRefresh = 1;
}

// Folders end in a slash, so the first cut removes that one and the second search finds the
// parent. "mass:/a/b/" becomes "mass:/a/" with focusName "b". "mass:/" has no second slash, so it
// becomes the empty root list with "mass:" as the focus.
void goUp(void)
{
    char *slash = std::strrchr(currentFolder, '/');
    if (slash)
        *slash = 0;
    slash = std::strrchr(currentFolder, '/');
    // A name too long to keep leaves the cursor at the top.
    if (slash) {
        if (!copyWhole(focusName, sizeof focusName, slash + 1))
            focusName[0] = 0;
        slash[1] = 0;
    } else {
        if (!copyWhole(focusName, sizeof focusName, currentFolder))
            focusName[0] = 0;
        currentFolder[0] = 0;
    }
    browserRefresh = 1;
    // Tells rebuildList to put the cursor on the folder just left.
    browserRefocus = 1;
}

void measureFreeSpace(BrowseMode mode)
{
    // Cleared first, so each early return or failed query below leaves no figure on the screen.
    freeSpaceValid = 0;
    if (mode != BROWSE_MANAGER)
        return;
    if (std::strncmp(currentFolder, "mc", 2) == 0) {
        int result = 0;
        // The port is the digit in "mc0:" or "mc1:". The request runs in the background, and the
        // values may be used only after mcSync has waited for it.
        mcGetInfo(currentFolder[2] - '0', 0, &mcCardType, &mcFreeClusters, nullptr);
        mcSync(0, nullptr, &result);
        // Widened to 64 bits before multiplying. 8000 clusters of 1024 bytes come to 8192000.
        freeSpaceBytes = (u64)(u32)mcFreeClusters * (mcCardType == MC_TYPE_PSX ? 8192 : 1024);
        freeSpaceValid = 1;
    } else if (std::strncmp(currentFolder, "vmc", 3) == 0) {
        char dev[6];
        // Keeps just the device, so "vmc0:/a/" gives "vmc0:".
        std::snprintf(dev, sizeof dev, "%.5s", currentFolder);
        int r = fileXioDevctl(dev, 0x564D4302, nullptr, 0, nullptr, 0);
        if (r >= 0) {
            freeSpaceBytes = (u32)r;
            freeSpaceValid = 1;
        }
    } else if (std::strncmp(currentFolder, "hdd", 3) == 0 && std::strcmp(currentFolder, "hdd0:/") != 0) {
        // The slot becomes one digit of the device name below, so it must lie within 0 to 3.
        if (pfsLatestSlot < 0 || pfsLatestSlot > 3)
            return;
        char mount[6] = "pfs0:";
        mount[3] = (char)('0' + pfsLatestSlot);
        int zones = fileXioDevctl(mount, 0x5002, nullptr, 0, nullptr, 0);
        int zoneSize = fileXioDevctl(mount, 0x5001, nullptr, 0, nullptr, 0);
        if (zones >= 0 && zoneSize >= 0) {
            // Both factors are widened first, since 1000000 zones of 8192 bytes would already
            // overflow 32 bits.
            freeSpaceBytes = (u64)(u32)zones * (u64)(u32)zoneSize;
            freeSpaceValid = 1;
        }
    }
}

// Loads the entries of currentFolder and starts again with the cursor at the top and no marks.
// After goUp it looks for the folder that was left. The request flags are cleared last, so the
// main loop does this once per request.
void rebuildList(BrowseMode mode)
{
    browserEntryCount = buildFileList(currentFolder, currentFilter, browserList, mode);
    measureFreeSpace(mode);
    topRow = 0;
    browserCursor = 0;
    if (browserRefocus) {
        browserRefocus = 0;
        for (int i = 0; i < browserEntryCount; i++) {
            if (std::strcmp(browserList[i].name, focusName) == 0) {
                browserCursor = i;
                // Leaves three rows visible above the entry. For i = 1 this is -2, which
                // clampCursor raises to 0 before drawing.
                topRow = i - 3;
                break;
            }
        }
    }
    markCount = 0;
    // Marks are stored by row number, so they mean nothing once the list has changed.
    std::memset(entryMarks, 0, sizeof entryMarks);
    browserRefresh = 0;
    browserGoUp = 0;
}

// Brings cursor and scroll position back into range after moves that did no checking. The order
// matters: topRow is limited to the list, then the cursor, and then topRow follows the cursor.
// With 30 entries, 20 rows, topRow 0 and the cursor at 25, topRow becomes 6. An empty list ends
// with both at 0.
void clampCursor(void)
{
    if (topRow > browserEntryCount - visibleRows)
        topRow = browserEntryCount - visibleRows;
    if (topRow < 0)
        topRow = 0;
    if (browserCursor >= browserEntryCount)
        browserCursor = browserEntryCount - 1;
    if (browserCursor < 0)
        browserCursor = 0;
    if (browserCursor >= topRow + visibleRows)
        topRow = browserCursor - visibleRows + 1;
    if (topRow > browserCursor)
        topRow = browserCursor;
}

// Entries of the root list and of the hard disk's partition list cannot be marked.
bool inMarkableFolder(void) { return currentFolder[0] != 0 && std::strcmp(currentFolder, "hdd0:/") != 0; }

void flipMark(int i)
{
    entryMarks[i] = !entryMarks[i];
    // Keeps markCount equal to the number of marks set, so marks should be changed through here.
    markCount += entryMarks[i] ? 1 : -1;
}

// ---- drawing ------------------------------------------------------------------

void formatDetails(const DirEntry &e, int n, char *out, size_t size)
{
    char sizeText[16], dateText[32];
    // Row 0 gets dashes, as does every row while the list has no valid sizes.
    if (listSizesValid && n != 0) {
        u64 s = ((u64)e.stats.Reserve2 << 32) | e.stats.FileSizeByte;
        int k = 0;
        // Divides by 1024 until at most five digits are left: 5000000 becomes 4882 with k = 1,
        // shown as " 4882KB". Even the largest 64-bit size stops at k = 5, the last letter in the
        // string.
        while (s > 99999) {
            s >>= 10;
            k++;
        }
        std::snprintf(sizeText, sizeof sizeText, "%5u%cB", (unsigned)s, " KMGTP"[k]);
    } else {
        std::snprintf(sizeText, sizeof sizeText, "----- B");
    }
    if (listTimesValid && n != 0) {
        const sceMcStDateTime &t = e.stats._Modify;
        int year = t.Year;
        // Years from 2256 on are shown 256 lower, so 2260 appears as 2004.
        if (year >= 2256)
            year -= 256;
        std::snprintf(dateText, sizeof dateText, " %04d.%02d.%02d %02d:%02d:%02d", year, t.Month, t.Day,
                      t.Hour, t.Min, t.Sec);
    } else {
        // As wide as a real date, so the columns stay aligned.
        std::snprintf(dateText, sizeof dateText, " ----.--.-- --:--:--");
    }
    std::snprintf(out, size, "%s%s", sizeText, dateText);
}

int fileIconColour(const char *name)
{
    if (hasExtension(name, "elf") || hasExtension(name, "kelf"))
        return 6;
    for (const char *ext : {"txt", "cfg", "cnf", "ini", "cht", "jpg", "jpeg"})
        if (hasExtension(name, ext))
            return 8;
    return 7;
}

void drawRow(const DirEntry &e, int n, int x, int y)
{
    u64 colour = guiColourNumber(n == browserCursor ? 3 : 4);
    bool folder = isFolderEntry(e);
    if (std::strcmp(e.name, "..") == 0) {
        printText("../", x + 4, y, colour, 1, 0);
    } else if (browserShowMode == 2 && e.title[0]) {
        printSjisText(e.title, x + 4, y, colour, 1);
    } else {
        int limit = browserShowMode == 0 ? 568 : 344;
        // Counts 7 pixels per character: 344 pixels allow 49, or 48 for a folder, which needs room
        // for its slash. A 60 character file name keeps its first 48 characters and ends in "~".
        size_t maxChars = (size_t)(limit / 7) - (folder ? 1 : 0);
        char text[260];
        std::snprintf(text, sizeof text, "%s", e.name);
        if (std::strlen(text) > maxChars) {
            text[maxChars] = 0;
            text[maxChars - 1] = '~';
        }
        if (folder)
            std::strcat(text, "/");
        printText(text, x + 4, y, colour, 1, limit);
    }
    if (browserShowMode != 0) {
        char details[64];
        formatDetails(e, n, details, sizeof details);
        // Starts right of the 344 pixels a name may take when details are shown.
        printText(details, x + 356, y, colour, 1, 0);
    }
    bool marked = entryMarks[n] != 0;
    if (!settings->FB_NoIcons) {
        // An icon is two glyphs side by side. The marked version follows two places later, so a
        // marked folder uses 286 and 287.
        int glyph, slot;
        if (folder) {
            glyph = 284;
            slot = 5;
        } else {
            glyph = 288;
            slot = fileIconColour(e.name);
        }
        if (marked)
            glyph += 2;
        drawGlyph(glyph, x - 11, y, guiColourNumber(slot));
        drawGlyph(glyph + 1, x - 3, y, guiColourNumber(slot));
    } else if (marked) {
        drawGlyph('*', x - 6, y, guiColourNumber(4));
    }
}

void buildLegend(BrowseMode mode, char *legend, size_t size)
{
    if (mode == BROWSE_MANAGER) {
        // The literals are split after \xff because a hex escape takes in every hex digit that
        // follows, so the button digit would become part of it. The two formats differ in button
        // digits only; the texts keep their order.
        std::snprintf(legend, size,
                      swapKeys ? "\xff" "1:%s \xff" "3:%s \xff" "0:%s \xff" "2:%s L1:%s R1:%s R2:%s Sel:%s"
                               : "\xff" "0:%s \xff" "3:%s \xff" "1:%s \xff" "2:%s L1:%s R1:%s R2:%s Sel:%s",
                      uiText(55), uiText(69), uiText(84), uiText(72), uiText(300), uiText(75), uiText(76),
                      uiText(77));
        return;
    }
    bool all = currentFilter[0] == '*';
    char head[256];
    std::snprintf(head, sizeof head,
                  swapKeys ? "\xff" "1:%s \xff" "0:%s \xff" "3:%s \xff" "2:"
                           : "\xff" "0:%s \xff" "1:%s \xff" "3:%s \xff" "2:",
                  uiText(55), uiText(57), uiText(69));
    char start[64] = "";
    if (mode == BROWSE_SAVE_FOLDER || mode == BROWSE_SAVE_ANY)
        std::snprintf(start, sizeof start, " Start:%s", uiText(71));
    // Shows what Square will do: "*->" before the extension while all files are listed, "->*"
    // after it while the filter is on.
    std::snprintf(legend, size, "%s%s%s%s R2:%s%s", head, all ? "*->" : "", browseExtShown[mode],
                  all ? "" : "->*", uiText(76), start);
}

}  // namespace

void drawBrowser(BrowseMode mode)
{
    int rowHeight = 16;
    clearScreen(guiColourNumber(1));
    int x = menuStartX, y = menuStartY;
    // Titles drawn with the Elisa font need taller rows, so fewer fit.
    if (browserShowMode == 2 && elisaFont) {
        rowHeight = 18;
        y = menuStartY - 2;
    }
    // clampCursor and the half page moves use this count, so they follow the row height of the
    // last drawing.
    visibleRows = (menuEndY - menuStartY) / rowHeight;
    for (int i = 0; i < visibleRows && topRow + i < browserEntryCount; i++) {
        drawRow(browserList[topRow + i], topRow + i, x, y);
        y += rowHeight;
    }

    int w = screenWidth;
    if (browserEntryCount > visibleRows) {
        drawFrameRect(w - 40, frameTopY, w - 16, frameBottomY, guiColourNumber(2));
        double h = menuEndY - menuStartY + 8;
        // The bar covers the visible share of the list: with 100 entries, 20 rows and topRow 40 it
        // runs from 40 to 60 percent of the height.
        int y1 = (int)(h * topRow / browserEntryCount) + menuStartY - 4;
        int y2 = (int)(h * (topRow + visibleRows) / browserEntryCount) + menuStartY - 4;
        drawOpaqueRect(guiColourNumber(2), w - 34, y1, w - 22, y2);
    }
    if (clipboardCount > 0) {
        drawOpaqueRect(0, w - 32, frameTopY + 2, w - 18, frameTopY + 16);
        drawOpaqueRect(clipboardIsCut ? 0xC0 : 0xC000, w - 28, frameTopY + 6, w - 22, frameTopY + 12);
    }
    // Rebuilt at each drawing unless a message is being shown. A long folder is cut here, but
    // currentFolder itself stays whole.
    if (browserShowsPath)
        formatCut(browserMessage, sizeof browserMessage, "%s: %s", uiText(171), currentFolder);
    char legend[512];
    buildLegend(mode, legend, sizeof legend);
    drawScreenFrame(browserMessage, legend);

    if (freeSpaceValid) {
        char text[64];
        u64 f = freeSpaceBytes;
        // The steps are 1048576 and 1024 bytes: 1572864 is shown as 1.5MB and 1536 as 1.5KB.
        if (f > 0xFFFFF)
            std::snprintf(text, sizeof text, "[%.1fMB %s]", (double)f / 1048576, uiText(93));
        else if (f >= 1024)
            std::snprintf(text, sizeof text, "[%.1fKB %s]", (double)f / 1024, uiText(93));
        else
            std::snprintf(text, sizeof text, "[%dB %s]", (int)f, uiText(93));
        int n = (int)std::strlen(text);
        // Drawn after the frame and right-aligned at 8 pixels per character. The background patch
        // covers any message text that reaches this far.
        drawBackgroundRect(guiColourNumber(1), w - 8 * n - 24, messageY - 1, w - 16, messageY + 16);
        printText(text, w - 8 * n - 16, messageY, guiColourNumber(3), 1, 0);
    }
}

// Runs the browser until a choice is made or it is left. Returns 1 with a file path in out, 0 with
// a folder path, or -1 when left without a choice. out must hold 1025 bytes. Buttons mostly move
// the cursor or set request flags; the end of each pass then goes up, reloads, clamps and draws,
// in that order.
int fileBrowser(char *out, BrowseMode mode)
{
    if (mode < 0 || mode >= BROWSE_MODE_COUNT)
        mode = BROWSE_ANY;
    // The browser's state is global and survives from the last call, so it is reset here.
    browserShowsPath = 1;
    elisaLoadTried = 0;
    browserRefresh = 1;
    browserCursor = 0;
    browserGoUp = 0;
    browserRefocus = 0;
    browserEntryCount = 0;
    topRow = 0;
    std::memcpy(currentFilter, browseExtFilter[mode], sizeof currentFilter);

    currentFolder[0] = 0;
    if (mode != BROWSE_USBD_IRX && mode != BROWSE_USBKBD_IRX && mode != BROWSE_USBMASS_IRX) {
        const char *misc = settings->Misc;
        // Modes from 2 on do not reopen a remembered folder that lies under settings->Misc; they
        // start at the root list.
        if (!(mode >= 2 && std::strncmp(lastBrowsedFolder, misc, std::strlen(misc)) == 0))
            std::snprintf(currentFolder, sizeof currentFolder, "%s", lastBrowsedFolder);
    }
    unmountAllDevices();
    browserSortMode = 1;
    clearClipboard();
    // redrawPrev repeats a drawing in the following pass, so each change is drawn before two flips
    // in a row.
    int redrawNow = 1, redrawPrev = 0;
    browserShowMode = 1;
    // clampCursor needs a row count before drawBrowser has worked one out.
    visibleRows = (menuEndY - menuStartY) / 16;

    const u32 confirm = swapKeys ? PAD_CROSS : PAD_CIRCLE;
    const u32 cancel = swapKeys ? PAD_CIRCLE : PAD_CROSS;
    int result = -1;
    bool done = false;
    while (!done) {
        awaitPadStable(0, 0);
        if (pollInput()) {
            u32 pressed = (u32)padPressed;
            if (pressed) {
                browserShowsPath = 1;
                redrawNow = 1;
            }
            const DirEntry &cur = browserList[browserCursor];
            // cur may point past the end of the list, so its fields are read only where haveEntry
            // holds.
            bool haveEntry = browserCursor < browserEntryCount;
            if (pressed & PAD_UP) {
                // May reach -1 here, and other moves may pass the end; clampCursor corrects both
                // before drawing.
                browserCursor--;
            } else if (pressed & PAD_DOWN) {
                browserCursor++;
            } else if (pressed & PAD_LEFT) {
                browserCursor -= visibleRows / 2;
            } else if (pressed & PAD_RIGHT) {
                browserCursor += visibleRows / 2;
            } else if (pressed & PAD_TRIANGLE) {
                browserGoUp = 1;
            } else if ((pressed & confirm) && haveEntry) {
                if (isFolderEntry(cur) && std::strcmp(cur.name, "..") == 0) {
                    browserGoUp = 1;
                } else if (isFolderEntry(cur)) {
                    char folder[sizeof currentFolder];
                    // Built in a separate buffer, because currentFolder is one of the sources. A
                    // path that does not fit leaves the folder unchanged.
                    int n = std::snprintf(folder, sizeof folder, "%s%s/", currentFolder, cur.name);
                    if (n > 0 && (size_t)n < sizeof folder) {
                        std::memcpy(currentFolder, folder, (size_t)n + 1);
                        browserRefresh = 1;
                    }
                } else {
                    char chosen[1025];
                    if (joinWhole(chosen, sizeof chosen, currentFolder, cur.name)) {
                        std::memcpy(out, chosen, std::strlen(chosen) + 1);
                        // Modes from 2 on accept any file, while the lower ones insist on a
                        // launchable one. The check reads out, which is why the path is stored
                        // first and emptied again on refusal.
                        if (mode >= 2 || isLaunchable(out)) {
                            rememberFolder();
                            result = 1;
                            done = true;
                        } else {
                            refuseFile(out);
                        }
                    }
                }
            } else if ((pressed & PAD_R3) && haveEntry) {
                if (isFolderEntry(cur)) {
                    goToLauncherFolder();
                } else {
                    char chosen[1025];
                    // The second test leaves room for the five characters of "Vel:/" and the
                    // closing zero.
                    if (joinWhole(chosen, sizeof chosen, currentFolder, cur.name) &&
                        std::strlen(cur.name) + 5 < sizeof chosen) {
                        std::memcpy(out, chosen, std::strlen(chosen) + 1);
                        // The header is checked through the full path, before out is rewritten as
                        // "Vel:/" plus the bare name.
                        if (mode >= 2 || checkElfHeader(out) >= 0) {
                            rememberFolder();
                            std::memcpy(out, "Vel:/", 5);
                            std::memcpy(out + 5, cur.name, std::strlen(cur.name) + 1);
                            result = 1;
                            done = true;
                        } else {
                            refuseFile(out);
                        }
                    }
                }
            } else if (pressed & PAD_R2) {
                if (const char *chosen = pathPadScreen(currentFolder)) {
                    std::snprintf(currentFolder, sizeof currentFolder, "%s", chosen);
                    browserRefresh = 1;
                    freeSpaceValid = 0;
                }
            } else if (pressed & PAD_L1) {
                browserRefresh = browserOptions();
            }

            // The second group of buttons, whose meaning depends on the mode. It also runs after a
            // move above, so the entry is looked up again.
            if (!done && pressed) {
                const DirEntry &at = browserList[browserCursor < 0 ? 0 : browserCursor];
                if (mode == BROWSE_SAVE_FOLDER && (pressed & PAD_START)) {
                    // In the root list currentFolder is empty, so the caller receives an empty
                    // path with result 0.
                    std::snprintf(out, 1025, "%s", currentFolder);
                    rememberFolder();
                    result = 0;
                    done = true;
                } else if (mode == BROWSE_SAVE_ANY && (pressed & PAD_START) && browserEntryCount > 0 &&
                           browserCursor >= 0 && browserCursor < browserEntryCount) {
                    if (isFolderEntry(at)) {
                        // With a folder under the cursor, Start returns the open folder, not the
                        // highlighted one.
                        std::snprintf(out, 1025, "%s", currentFolder);
                        result = 0;
                        rememberFolder();
                        done = true;
                    } else {
                        char chosen[1025];
                        if (joinWhole(chosen, sizeof chosen, currentFolder, at.name)) {
                            std::memcpy(out, chosen, std::strlen(chosen) + 1);
                            result = 1;
                            rememberFolder();
                            done = true;
                        }
                    }
                } else if (mode != BROWSE_MANAGER) {
                    if (pressed & PAD_SQUARE) {
                        // Switches between the mode's own filter and all files.
                        if (std::strcmp(currentFilter, "*") == 0)
                            std::memcpy(currentFilter, browseExtFilter[mode], sizeof currentFilter);
                        else
                            std::strcpy(currentFilter, "*");
                        browserRefresh = 1;
                    } else if (pressed & cancel) {
                        result = -1;
                        done = true;
                    }
                } else {
                    if (pressed & PAD_R1) {
                        fileOpAction(fileOpMenu(currentFolder, &browserList[browserCursor]));
                        redrawNow = 1;
                    } else if (pressed & cancel) {
                        // Row 0 cannot be marked. The cursor moves on in either case, so repeated
                        // presses mark a run of entries.
                        if (browserCursor > 0 && browserCursor < browserEntryCount && inMarkableFolder())
                            flipMark(browserCursor);
                        browserCursor++;
                    } else if (pressed & PAD_SQUARE) {
                        // Inverts the marks from row 1 on: of five entries with row 2 marked, rows
                        // 1, 3 and 4 end up marked and markCount goes from 1 to 3.
                        if (inMarkableFolder())
                            for (int i = 1; i < browserEntryCount; i++)
                                flipMark(i);
                    } else if (pressed & PAD_SELECT) {
                        result = -1;
                        done = true;
                    }
                }
            }
        }
        if (done)
            break;
        // Comes before the reload because goUp changes the folder and asks for that reload itself.
        if (browserGoUp)
            goUp();
        if (browserRefresh)
            rebuildList(mode);
        if (std::strncmp(currentFolder, "cdfs", 4) == 0)
            updateDiscState();
        clampCursor();
        if (redrawNow || redrawPrev)
            drawBrowser(mode);
        flipScreen();
        redrawPrev = redrawNow;
        redrawNow = 0;
    }
    // Nothing stays mounted for the caller, so a returned path has to be resolved again before
    // use.
    unmountAllDevices();
    return result;
}
