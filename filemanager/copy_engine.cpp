// The copy engine: files in chunks under a progress box, folders with merge
// or replace, and the attribute backup, restore and .psu variants.
#include "filemanager/copy_engine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/entry_identity.h"
#include "filemanager/failure_report.h"
#include "filemanager/file_ops.h"
#include "filemanager/file_paths.h"
#include "filemanager/folder_listing.h"
#include "filemanager/psu.h"
#include "filemanager/save_titles.h"
#include "launcher/device_io.h"
#include "launcher/dialogs.h"
#include "launcher/draw.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/screen_keyboard.h"
#include "launcher/settings.h"
#include "launcher/text.h"
#include "launcher/timer.h"

// Copies one file or folder tree per top-level copyEntry call, which resolves both paths and hands
// on to copyFolder or copyFile; copyFolder goes through its children and calls copyEntry again one
// level deeper. Levels talk through copyLevelFd and copyLevelMode: a folder at level n puts its
// open archive or attribute file in slot n + 1, and copyFile at level n + 1 looks there to learn
// where data or records go. An import passes through copyEntry's loop twice, first as a .psu file
// and then as the folder it holds. The counters and pasteMode are shared by all levels, so one
// paste runs at a time and starts from resetCopyEngine.
PasteMode pasteMode = 0;
// Bytes written since the reset, over all files of the paste. It grows only after a chunk is
// written in full, and a file that fails later is not subtracted.
u64 copyWrittenTotal = 0;
// In the milliseconds of timerMs. drawProgress measures the average speed from here, so it has to
// be set when the paste starts.
u64 copyStartTime = 0;
// Indexed by level + 1 for the folder being copied, which is the same slot its children read as
// their own level. Slot 0 is the parent of the top entry and stays at -1 with mode 0. -1 means no
// open file.
int copyLevelFd[COPY_LEVEL_SLOTS];
int copyLevelMode[COPY_LEVEL_SLOTS];
// Counts entries including "." and "..". On export it grows with each file and ends up in the
// folder header; on import it is read from that header and bounds the loop in copyChildren.
int psuEntryCount = 0;
int copyBoxShown = 0;

// boxShownAt is not reset here: with copyWrittenTotal back at 0, drawProgress shows the box
// whatever that time says. Descriptors are only forgotten, not closed, so no copy may be in
// progress.
void resetCopyEngine(void)
{
    pasteMode = 0;
    copyWrittenTotal = 0;
    copyStartTime = 0;
    for (int i = 0; i < COPY_LEVEL_SLOTS; i++) {
        copyLevelFd[i] = -1;
        copyLevelMode[i] = 0;
    }
    psuEntryCount = 0;
    copyBoxShown = 0;
}

namespace {


// Appends to a bounded text; a cut text is acceptable for the box.
void append(char *out, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void append(char *out, size_t size, const char *fmt, ...)
{
    size_t len = std::strlen(out);
    // Room for the terminator alone is no room. The test also keeps size - len below from wrapping
    // round.
    if (len + 1 >= size)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(out + len, size - len, fmt, ap);
    va_end(ap);
}

void appendRate(char *out, size_t size, long long rate)
{
    // Negative means unknown. The larger unit starts above 1024, so 1024 is printed as 1024 of the
    // small unit and 2621440 as 2560 of the large one.
    if (rate < 0)
        append(out, size, "%s", uiText(157));
    else if (rate > 1024)
        append(out, size, "%d %s/sec", (int)(rate / 1024), uiText(155));
    else
        append(out, size, "%d %s/sec", (int)rate, uiText(154));
}

// Tests the start of the path, so "vmc0:/" does not match and virtual cards need their own test
// wherever they matter.
bool isCardPath(const char *p) { return hasPrefix(p, "mc"); }

// A folder's whole listing, freed with the holder.
struct Children {
    // Owned by this struct. Pass it by reference: a copy would free the same array twice.
    DirEntry *entries = nullptr;
    int count = 0;
    ~Children() { std::free(entries); }
};

// Lists the folder whole; false (reported) when it cannot be.
bool listChildren(const char *folder, Children &c)
{
    // The count doubles as the error code. It is set back to 0 after a failure so that a loop over
    // the holder finds nothing.
    c.count = listDirWhole(folder, &c.entries);
    if (c.count >= 0)
        return true;
    reportFailure("Paste: list", folder, c.count);
    c.count = 0;
    return false;
}

// Puts a record's attributes and times on a copied entry. A card takes the
// whole record; a virtual card its mode bits and times. -1 when the entry
// cannot take them.
int applyRecord(const char *path, const sceMcTblGetDir &record)
{
    // The card interface takes the port apart from the path, hence path + 4: "mc0:/SAVE/icon"
    // becomes "/SAVE/icon".
    if (isCardPath(path)) {
        int port = mcPortOf(path);
        mcRequest([&] { return mcGetInfo(port, 0, &mcCardType, nullptr, nullptr); });
        int r = mcRequest([&] { return mcSetFileInfo(port, 0, path + 4, &record, MC_INFO_ALL); });
        return r < 0 ? -1 : 0;
    }
    if (hasPrefix(path, "vmc")) {
        iox_stat_t st;
        std::memset(&st, 0, sizeof st);
        // Unlike copyFile, which leaves the mode at zero and passes 0x38, this fills the mode as
        // well and passes 0x39. The two masks are not interchangeable.
        st.mode = record.AttrFile;
        std::memcpy(st.ctime, &record._Create, 8);
        std::memcpy(st.mtime, &record._Modify, 8);
        // The modify time also serves as the access time, as it does in copyFile.
        std::memcpy(st.atime, &record._Modify, 8);
        return fileXioChStat(path, &st, 0x39) < 0 ? -1 : 0;
    }
    // Any other device ends here. Import and restore count this as a failure, so they complete
    // only on a card or a virtual card.
    return -1;
}

// The state at the last drawn box, kept per file. Speed is the difference from it, so a skipped
// draw must leave both fields alone.
struct Progress {
    u64 lastTotal;
    u64 lastTime;
};

// When the box was last shown. It is drawn no more often than the screen
// refreshes, so a copy is not held to one chunk a frame; its figures then
// cover the time since the state last shown.
u64 boxShownAt = 0;

// The first state of a paste and the last chunk of a file always show.
void drawProgress(Progress &p, const char *name, u64 remaining, bool mustShow)
{
    u64 now = timerMs();
    const u64 refreshMs = gsGlobal && gsGlobal->Mode == GS_MODE_PAL ? 20 : 17;
    // Returns before p is touched, so the next box that is drawn covers the skipped chunks too.
    // While nothing has been written yet the box is drawn each time.
    if (!mustShow && copyWrittenTotal != 0 && now >= boxShownAt && now - boxShownAt < refreshMs)
        return;
    u32 elapsed = (u32)(now - p.lastTime);
    p.lastTime = now;
    u64 written = copyWrittenTotal - p.lastTotal;
    p.lastTotal = copyWrittenTotal;
    long long speed = -1, seconds = -1, average = -1;
    // Nothing written since the last box gives 0 when time has passed and "unknown" when none has,
    // which also avoids a division by zero.
    if (written == 0)
        speed = elapsed ? 0 : -1;
    else if (elapsed)
        speed = (int)((long long)written * 1000 / (long long)elapsed);
    // Example: 131072 bytes in 50 ms give a speed of 2621440 bytes a second, so 5242880 remaining
    // bytes take 2 seconds. Without a positive speed the time stays unknown.
    if (written != 0 && speed > 0)
        seconds = (long long)(remaining / (u64)speed);
    u32 since = (u32)(now - copyStartTime);
    if (since)
        average = (long long)(copyWrittenTotal * 1000 / since);
    char text[MESSAGE_TEXT_MAX + 1];
    formatCopyProgress(text, sizeof text, name, remaining, speed, seconds, copyWrittenTotal, average);
    // A box left from an earlier chunk or file is taken back first, so boxes do not pile up.
    // copyBoxShown spans the whole paste for this reason.
    if (copyBoxShown)
        messageBox(nullptr);
    messageBox(text);
    copyBoxShown = 1;
    showMessage(name);
    boxShownAt = timerMs();
}

bool userStops(void)
{
    // Any newly pressed button raises the question. Here the answer 1 means carry on, so every
    // other answer stops the copy.
    if (pollInput() && padPressed != 0)
        return confirmDialog(uiText(161)) != 1;
    return false;
}

// A short write counts as a failure. The result is exactly 0 or -1, which lets beginExport join
// several results with |=.
int writeAll(int fd, const void *data, int size) { return devWrite(fd, data, size) == size ? 0 : -1; }

// The 0xFF fill after a file's data in an archive.
int writePad(int fd, int pad)
{
    static unsigned char block[PSU_BLOCK];
    psuPadFill(block);
    // At most one whole block is written before the rest, and the rest comes out of a single
    // block, so pad must be below two blocks.
    if (pad >= PSU_BLOCK) {
        if (writeAll(fd, block, PSU_BLOCK) < 0)
            return -1;
        pad -= PSU_BLOCK;
    }
    return pad ? writeAll(fd, block, pad) : 0;
}

bool entryExists(const char *path)
{
    iox_stat_t st;
    return fileXioGetStat(path, &st) >= 0;
}

// Returns 0 when copied or skipped, COPY_SAME_ENTRY when source and target are one, and a negative
// code on failure. dstPath may be shortened in place. entry is changed too when a file from
// elsewhere lands on a card, but that is copyEntry's own copy, not the caller's.
int copyFile(const char *srcPath, char *dstPath, DirEntry &entry, int level)
{
    const int parentKind = copyLevelMode[level], parentFd = copyLevelFd[level];
    // The attribute file was already opened by copyFolder as the source of the records. It
    // describes the save and is no part of it, so a restore leaves it out.
    if (parentKind == COPY_SLOT_ATTR_READ && std::strcmp(entry.name, PSU_ATTR_FILE_NAME) == 0)
        return 0;

    int src = -1;
    u64 size;
    if (parentKind == COPY_SLOT_PSU_READ) {
        // The archive stands just after this entry's header, so its data can be read straight on.
        // The descriptor belongs to copyEntry, which is why closeSource leaves it open.
        src = parentFd;
        size = entry.stats.FileSizeByte;
    } else {
        src = fileXioOpen(srcPath, EE_O_RDONLY);
        if (src < 0) {
            reportFailure("Paste: open", srcPath, src);
            return -1;
        }
        // A device without 64-bit seeks (a virtual card answers -9) is measured
        // with the plain seek; a size that cannot be learned fails the file
        // rather than copying it empty.
        s64 end = fileXioLseek64(src, 0, 2);
        bool wide = end >= 0;
        if (!wide)
            end = fileXioLseek(src, 0, 2);
        // Goes back to the start with the same kind of seek that measured the file. Anything but
        // position 0 fails, since the copy would otherwise begin in the wrong place.
        if (end < 0 || (wide ? fileXioLseek64(src, 0, 0) : (s64)fileXioLseek(src, 0, 0)) != 0) {
            fileXioClose(src);
            reportFailure("Paste: measure", srcPath, (int)end);
            return -1;
        }
        size = (u64)end;
    }
    auto closeSource = [&] {
        if (parentKind != COPY_SLOT_PSU_READ)
            fileXioClose(src);
    };

    int dst = -1;
    int pad = 0;
    const bool intoArchive = parentKind == COPY_SLOT_PSU_WRITE;
    if (intoArchive) {
        // The header goes in front of the data, with the size just measured rather than the one
        // from the listing, so that header, data and padding agree.
        PsuHeader h;
        psuFileHeader(&h, entry.stats);
        h.size = (u32)size;
        devWrite(parentFd, &h, sizeof h);
        pad = psuPadCount((u32)size);
        psuEntryCount++;
        dst = parentFd;
    } else {
        char full[FILE_PATH_SIZE];
        // Keeps the uncut path, because limitObjectName works in place and the comparison below
        // needs both forms.
        std::memcpy(full, dstPath, std::strlen(dstPath) + 1);
        limitObjectName(dstPath, 0);
        if (entryExists(dstPath)) {
            // The source itself is never removed to make room for its copy.
            if (sameEntry(srcPath, dstPath)) {
                closeSource();
                return COPY_SAME_ENTRY;
            }
            // A name cut to the device's limit must not replace another file.
            if (std::strcmp(full, dstPath) != 0) {
                closeSource();
                reportRefusal("Paste", dstPath, "a name cut to the device's limit names another file");
                return -1;
            }
            // Only a file pasted on its own asks here. For files inside a folder, copyFolder has
            // already asked about an existing target folder, so they are replaced without a
            // further question.
            if (level == 0) {
                char q[CONFIRM_TEXT_MAX + 1];
                std::snprintf(q, sizeof q, "\n\"%s\" %s.\n\n%s ?", entry.name, uiText(310), uiText(151));
                if (confirmDialog(q) != 1) {
                    closeSource();
                    return -1;
                }
            }
            fileXioRemove(dstPath);
        }
        // From here on a failure has to close dst and remove the partial file, unless dst is the
        // archive.
        dst = fileXioOpen(dstPath, EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC, fileCreateMode);
        if (dst < 0) {
            closeSource();
            reportFailure("Paste: create", dstPath, dst);
            return -1;
        }
    }

    int result = 0;
    void *buffer = nullptr;
    int bufferSize = copyBufferSize(srcPath, intoArchive ? "" : dstPath);
    // A small file gets a buffer of its own size, and an empty file gets none and skips the loop,
    // leaving an empty target.
    if (size < (u64)bufferSize)
        bufferSize = (int)size;
    if (size > 0) {
        // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128.
        // 64 bytes is the cache line of the EE.
        buffer = std::aligned_alloc(64, ((size_t)bufferSize + 63) & ~(size_t)63);
        if (!buffer) {
            result = -12;
            reportFailure("Paste", srcPath, -12);
        }
    }
    if (result == 0 && size > 0) {
        // Starts from the running total, so speed and time left are those of this file while the
        // average covers the whole paste.
        Progress p{copyWrittenTotal, timerMs()};
        u64 remaining = size;
        int chunk = bufferSize;
        while (remaining > 0) {
            // Example: 300000 bytes with a 131072-byte buffer go as 131072, 131072 and 37856.
            if (remaining < (u64)chunk)
                chunk = (int)remaining;
            // The final chunk is forced onto the screen only when the file has more than one.
            // Files that fit in one chunk follow the refresh limit, so a folder of small files is
            // not slowed to one file a refresh.
            drawProgress(p, entry.name, remaining, remaining == (u64)chunk && size > (u64)chunk);
            if (userStops()) {
                reportRefusal("Paste", srcPath, "stopped by the user");
                result = -1;
                break;
            }
            int got = fileXioRead(src, buffer, chunk);
            // The chunk never exceeds what is left of the known size, so fewer bytes mean a read
            // error or a source that shrank, not a normal end of file.
            if (got != chunk) {
                reportFailure("Paste: read", srcPath, got);
                result = -5;
                break;
            }
            int put = fileXioWrite(dst, buffer, chunk);
            if (put != chunk) {
                // The rest asked for once more gives the device's reason.
                int answer = put;
                // This second write serves the message alone. The file fails even if the rest now
                // goes through.
                if (put >= 0 && put < chunk)
                    answer = fileXioWrite(dst, static_cast<char *>(buffer) + put, chunk - put);
                reportFailure("Paste: write", intoArchive ? entry.name : dstPath, answer < 0 ? answer : put);
                result = -5;
                break;
            }
            remaining -= (u64)chunk;
            copyWrittenTotal += (u64)chunk;
        }
    }
    std::free(buffer);

    // dst is the archive shared by all files of the folder, so it stays open for the next header
    // and for finishExport.
    if (result == 0 && intoArchive) {
        closeSource();
        return writePad(dst, pad);
    }
    // A partial file is removed so it cannot pass for a copy. A partial archive is left to
    // copyFolder, which closes and removes it once the error reaches it.
    if (result < 0) {
        closeSource();
        if (!intoArchive) {
            fileXioClose(dst);
            fileXioRemove(dstPath);
        }
        return result;
    }
    // Adds this file's record behind the folder's own, which copyFolder wrote first.
    // restoreRecords depends on that order. It comes after the data, so a file that failed to copy
    // leaves no record.
    if (parentKind == COPY_SLOT_ATTR_WRITE && writeAll(parentFd, &entry.stats, MC_RECORD_SIZE) < 0) {
        // The copied file is whole and stays.
        fileXioClose(dst);
        closeSource();
        return -1;
    }
    // A device may write its last data only at the close.
    int closed = fileXioClose(dst);
    closeSource();
    if (closed < 0) {
        reportFailure("Paste: close", dstPath, closed);
        fileXioRemove(dstPath);
        return -5;
    }

    // A file from another device gets the standard file attributes, while one from a card keeps
    // its own. The card type is asked anew because the record is set on a PS2 card only. A refusal
    // here does not fail the copy.
    if (isCardPath(dstPath)) {
        int port = mcPortOf(dstPath);
        mcRequest([&] { return mcGetInfo(port, 0, &mcCardType, nullptr, nullptr); });
        if (!isCardPath(srcPath))
            entry.stats.AttrFile = ATTR_FILE_OFFCARD;
        if (mcCardType == MC_TYPE_PS2)
            mcRequest([&] { return mcSetFileInfo(port, 0, dstPath + 4, &entry.stats, MC_INFO_ALL); });
    } else if (!hasPrefix(dstPath, "host") && !hasPrefix(dstPath, "mass")) {
        // Only times are carried to these devices; host and mass are left with the times they gave
        // the file. The answer is not checked, as the data is already in place.
        iox_stat_t st;
        std::memset(&st, 0, sizeof st);
        std::memcpy(st.ctime, &entry.stats._Create, 8);
        std::memcpy(st.mtime, &entry.stats._Modify, 8);
        std::memcpy(st.atime, &entry.stats._Modify, 8);
        fileXioChStat(dstPath, &st, 0x38);
    }
    return 0;
}

// Without a trailing '/'.
void stripSlash(char *path)
{
    size_t n = std::strlen(path);
    if (n > 0 && path[n - 1] == '/')
        path[n - 1] = 0;
}

// Returns 0 with the temporary archive open in slot level + 1, 1 when an existing archive is to be
// kept, and -1 on failure. archive and temp are filled for finishExport and for copyFolder's
// clean-up.
int beginExport(const char *inFolder, const Children &children, const DirEntry &entry, const char *dstPath,
                char *archive, char *temp, int level)
{
    // A folder inside the save cannot go into an archive: refused before
    // anything is written.
    for (int i = 0; i < children.count; i++)
        if (isFolderEntry(children.entries[i])) {
            reportRefusal("Paste: export", children.entries[i].name, "a folder cannot go into an archive");
            return -1;
        }

    char target[FILE_PATH_SIZE];
    // Works on a copy, since stripSlash writes into its argument and dstPath is const.
    std::memcpy(target, dstPath, std::strlen(dstPath) + 1);
    stripSlash(target);
    if (!psuArchiveName(target, inFolder, entry, archive))
        return -1;
    // Both settings are needed to keep an old archive. With either one off, the export goes on and
    // finishExport replaces it.
    if (settings->PSU_DateNames && settings->PSU_NoOverwrite) {
        int fd = fileXioOpen(archive, EE_O_RDONLY);
        if (fd >= 0) {
            fileXioClose(fd);
            return 1;
        }
    }
    // Written beside the old archive and put in its place only when whole.
    std::memcpy(temp, archive, std::strlen(archive) + 1);
    // The last character gives way to '_', so a name ending in ".psu" ends in ".ps_" until
    // finishExport renames it.
    temp[std::strlen(temp) - 1] = '_';
    fileXioRemove(temp);
    int fd = fileXioOpen(temp, EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC, fileCreateMode);
    if (fd < 0) {
        reportFailure("Paste: create", temp, fd);
        return -1;
    }
    PsuHeader h;
    // The count of 2 covers only "." and "..". The true count is not known until the files are in,
    // so finishExport writes this header again.
    psuFolderHeader(&h, entry.stats, 2);
    int ok = writeAll(fd, &h, sizeof h);
    psuDotHeader(&h, entry.stats, ".");
    // A -1 from any of the three writes survives the |=, so one test afterwards is enough.
    ok |= writeAll(fd, &h, sizeof h);
    psuDotHeader(&h, entry.stats, "..");
    ok |= writeAll(fd, &h, sizeof h);
    if (ok < 0) {
        fileXioClose(fd);
        fileXioRemove(temp);
        reportRefusal("Paste: write", temp, "short write of a header");
        return -1;
    }
    psuEntryCount = 2;
    // copyFile finds the archive through this slot when the children are copied at level + 1.
    copyLevelFd[level + 1] = fd;
    copyLevelMode[level + 1] = COPY_SLOT_PSU_WRITE;
    return 0;
}

// Closes fd in every case. The first header is rewritten with the final count: three files give 5,
// the two dot entries included.
int finishExport(int fd, const DirEntry &entry, const char *archive, const char *temp)
{
    PsuHeader h;
    psuFolderHeader(&h, entry.stats, (u32)psuEntryCount);
    int ok = fileXioLseek(fd, 0, 0) == 0 ? writeAll(fd, &h, sizeof h) : -1;
    fileXioLseek(fd, 0, 2);
    if (fileXioClose(fd) < 0)
        ok = -1;
    if (ok < 0) {
        fileXioRemove(temp);
        reportRefusal("Paste: export", temp, "the archive could not be finished");
        return -1;
    }
    // The rename is tried with the old archive still there, and that one is removed only if the
    // device refuses. An export that fails earlier thus costs the user nothing.
    int r = fileXioRename(temp, archive);
    if (r < 0 && entryExists(archive)) {
        fileXioRemove(archive);
        r = fileXioRename(temp, archive);
        if (r < 0) {
            // The old archive is gone: the new one stays, whole, under its
            // temporary name.
            reportFailure("Paste: export: rename", temp, r);
            return -1;
        }
    }
    // Reached only when no old archive was in the way, so the rename failed for another reason and
    // the temporary file is dropped.
    if (r < 0) {
        fileXioRemove(temp);
        reportFailure("Paste: export: rename", temp, r);
        return -1;
    }
    return 0;
}

// Moves an archive to at; the plain seek serves a device without 64-bit
// seeks.
bool seekArchive(int fd, s64 at, bool wide)
{
    if (wide)
        return fileXioLseek64(fd, at, 0) == at;
    // The plain seek takes an int, so a position past 2 GiB is refused instead of being cut to a
    // wrong one.
    return at <= 0x7FFFFFFF && fileXioLseek(fd, (int)at, 0) == (int)at;
}

// Walks the headers after an archive's folder header before anything is
// made: every count and size must lie inside the archive, and no folder but
// "." and ".." may be in it. Leaves the archive just after the folder header.
bool archiveFits(int fd, const PsuHeader &folder)
{
    s64 length = fileXioLseek64(fd, 0, 2);
    // Whichever seek could measure the archive is used for the whole walk.
    const bool wide = length >= 0;
    if (!wide)
        length = fileXioLseek(fd, 0, 2);
    if (length < PSU_BLOCK)
        return false;
    const u64 end = (u64)length, count = folder.size;
    // A quick bound before the walk: each entry needs at least its header block, so an archive
    // five blocks long can hold at most four entries after the folder header.
    if (count > (end - PSU_BLOCK) / PSU_BLOCK)
        return false;
    u64 at = PSU_BLOCK;
    for (u64 i = 0; i < count; i++) {
        PsuHeader h;
        if (at + PSU_BLOCK > end || !seekArchive(fd, (s64)at, wide) ||
            fileXioRead(fd, &h, sizeof h) != (int)sizeof h)
            return false;
        at += PSU_BLOCK;
        if (h.attr & ATTR_IS_FOLDER) {
            if (h.size != 0)
                return false;
            continue;
        }
        // The sum is made in 64 bits, so a huge size in a header cannot wrap round to a small
        // position.
        if (at + h.size > end)
            return false;
        // The padding itself is not tested against the end. If it is missing after the last file
        // the archive still passes; before another header, the test at the top of the loop catches
        // it.
        at += h.size + (u64)psuPadCount(h.size);
    }
    // copyChildren starts reading headers from here without seeking.
    return seekArchive(fd, PSU_BLOCK, wide);
}

// The conflict prompt for an existing target folder; 0 go on, -1 cancelled
// or the old folder could not be replaced.
int resolveConflict(const char *outFolder, DirEntry &target)
{
    char ascii[65] = "";
    // The title comes from the folder already on the target, so the user sees which save is about
    // to be merged or replaced.
    readSaveTitle(outFolder, &target, target.title);
    sjisToAscii(ascii, target.title);
    char q[CONFIRM_TEXT_MAX + 1];
    std::snprintf(q, sizeof q, "%s:\n%s%s/\n\n%s:\n%s\n\n%s ?", uiText(148), outFolder, target.name, uiText(149),
                  ascii[0] ? ascii : uiText(150), uiText(151));
    if (confirmDialog(q) != 1)
        return -1;
    // These three modes delete the old folder and make it anew, so that files and records from two
    // saves do not mix. The remaining modes merge, and files of the same name are replaced in
    // copyFile.
    if (pasteMode == PASTE_ATTR_BACKUP || pasteMode == PASTE_ATTR_RESTORE || pasteMode == PASTE_PSU_IMPORT) {
        if (deleteEntry(outFolder, &target) < 0 || makeDir(outFolder, target.name) < 0)
            return -1;
    }
    showMessage(uiText(176));
    return 0;
}

int copyChildren(const char *dstChildren, const char *srcChildren, int level, bool fromArchive,
                 const Children &listed)
{
    // The children come from the archive's headers in one case and from the listing in the other.
    // The listing is empty for an import.
    if (fromArchive) {
        const int fd = copyLevelFd[level + 1];
        for (int i = 0; i < psuEntryCount; i++) {
            PsuHeader h;
            if (fileXioRead(fd, &h, sizeof h) != (int)sizeof h) {
                reportRefusal("Paste: import", dstChildren, "short read of an archive header");
                return -1;
            }
            // Empty folder entries are "." and "..", which archiveFits has let through. They carry
            // no data, so the next header follows directly.
            if (h.attr & ATTR_IS_FOLDER) {
                if (h.size == 0)
                    continue;
                reportRefusal("Paste: import", dstChildren, "the archive holds a folder");
                return -1;
            }
            DirEntry child;
            std::memset(&child, 0, sizeof child);
            psuHeaderRecord(h, &child.stats);
            psuHeaderName(h, child.name);
            // The name comes out of the archive and is about to be joined to a path, so it must be
            // a plain name within the folder.
            if (!isSafeEntryName(child.name)) {
                reportRefusal("Paste: import", dstChildren, "an archive entry's name leaves its folder");
                return -1;
            }
            int pad = psuPadCount(h.size);
            // copyFile reads the data from this same descriptor and has to use up exactly h.size
            // bytes, otherwise the next header is read from the wrong place.
            if (copyEntry(dstChildren, srcChildren, child, level + 1) < 0)
                return -1;
            // Skips the fill between this file's data and the next header.
            fileXioLseek(fd, pad, 1);
            char path[FILE_PATH_SIZE];
            // Set after the copy because copyFile gives files from elsewhere the standard
            // attributes. It did so on its own copy of child, so the archive's record is still
            // intact here.
            if (!joinPath(path, dstChildren, child.name) || applyRecord(path, child.stats) < 0) {
                reportRefusal("Paste: import", child.name, "the entry's record could not be set");
                return -1;
            }
        }
        return 0;
    }
    int r = 0;
    // Stops at the first failure. COPY_SAME_ENTRY is positive and lets the rest go on. Codes such
    // as -5 come out of a folder as plain -1.
    for (int i = 0; i < listed.count && r >= 0; i++)
        r = copyEntry(dstChildren, srcChildren, listed.entries[i], level + 1);
    return r < 0 ? -1 : 0;
}

// Applies the attribute file's records after the first to the copied
// entries; -1 when one cannot be carried.
int restoreRecords(int fd, const char *dstChildren)
{
    sceMcTblGetDir record;
    int result = 0;
    // copyFolder has already read the first record, the folder's own, so this begins with the
    // first file. A short read ends the list.
    while (fileXioRead(fd, &record, sizeof record) == (int)sizeof record) {
        char name[33];
        // EntryName may fill all 32 bytes without a terminator, so one is added in a longer
        // buffer.
        std::memcpy(name, record.EntryName, 32);
        name[32] = 0;
        if (!isSafeEntryName(name))
            continue;
        char path[FILE_PATH_SIZE];
        // One failure is remembered but does not stop the loop, so the other files still get their
        // records.
        if (!joinPath(path, dstChildren, name) || applyRecord(path, record) < 0)
            result = -1;
    }
    return result;
}

// Makes or opens the target for one folder, sets up slot level + 1 for the paste mode, copies the
// children, and only then sets the folder's own record. Returns 0 or -1, where 0 also covers an
// export skipped to keep an old archive.
int copyFolder(const char *outFolder, const char *inFolder, const char *dstPath, DirEntry &entry,
               DirEntry &target, int level, bool imported)
{
    const int slot = level + 1;
    char srcChildren[FILE_PATH_SIZE], dstChildren[FILE_PATH_SIZE];
    char limited[FILE_PATH_SIZE];
    if (!joinPath3(srcChildren, inFolder, entry.name, "/") || !joinPath(limited, outFolder, target.name))
        return -1;
    // The children go under the shortened name, so makeDir, which is given the whole name, must
    // arrive at the same one.
    limitObjectName(limited, 0);
    if (!joinPath(dstChildren, limited, "/"))
        return -1;
    // Compares lengths: a 40-character name cut to 32 leaves 32 characters after outFolder, so cut
    // is true.
    const bool cut = std::strlen(limited) - std::strlen(outFolder) != std::strlen(target.name);

    // The source is listed whole before anything is made, so a folder that
    // cannot be read whole is refused and never copied in part.
    const bool fromArchive = pasteMode == PASTE_PSU_IMPORT && imported;
    // For an import the entry names a folder inside the archive that exists on no device, so there
    // is nothing to list. A real folder pasted in import mode is listed like any other.
    Children listed;
    if (!fromArchive && !listChildren(srcChildren, listed))
        return -1;

    char archive[FILE_PATH_SIZE], temp[FILE_PATH_SIZE];
    if (pasteMode == PASTE_PSU_EXPORT) {
        if (level > 0) {
            reportRefusal("Paste: export", srcChildren, "a folder cannot go into an archive");
            return -1;
        }
        int r = beginExport(inFolder, listed, entry, dstPath, archive, temp, level);
        // A kept archive counts as success, and no slot has been set that would need closing.
        if (r != 0)
            return r > 0 ? 0 : -1;
    } else {
        int r = makeDir(outFolder, target.name);
        // -17 is taken as "already exists". It leads to the question instead of a failure.
        if (r == -17) {
            // Two names cut to the same on the target are never merged.
            if (cut) {
                reportRefusal("Paste", limited, "a name cut to the device's limit names another folder");
                return -1;
            }
            if (resolveConflict(outFolder, target) < 0)
                return -1;
        } else if (r < 0) {
            reportFailure("Paste: make folder", limited, r, isCardPath(outFolder));
            return -1;
        }
        if (pasteMode == PASTE_ATTR_BACKUP) {
            char path[FILE_PATH_SIZE];
            if (!joinPath(path, dstChildren, PSU_ATTR_FILE_NAME))
                return -1;
            // The open below does not truncate, so a longer old file would leave stale records at
            // the end.
            fileXioRemove(path);
            int fd = fileXioOpen(path, EE_O_WRONLY | EE_O_CREAT, fileCreateMode);
            // Without the attribute file the save's attributes would not
            // travel, so the folder fails and a cut keeps its source.
            if (fd < 0) {
                reportFailure("Paste: create", path, fd);
                return -1;
            }
            // The folder's own record goes first, where a restore looks for it; the files' records
            // follow from copyFile.
            if (writeAll(fd, &entry.stats, MC_RECORD_SIZE) < 0) {
                fileXioClose(fd);
                reportRefusal("Paste: write", path, "short write of a record");
                return -1;
            }
            copyLevelFd[slot] = fd;
            copyLevelMode[slot] = COPY_SLOT_ATTR_WRITE;
        } else if (pasteMode == PASTE_ATTR_RESTORE) {
            char path[FILE_PATH_SIZE];
            if (!joinPath(path, srcChildren, PSU_ATTR_FILE_NAME))
                return -1;
            int fd = fileXioOpen(path, EE_O_RDONLY);
            // No attribute file, or one shorter than a record, leaves the slot empty, and the
            // folder is then copied as in a plain paste.
            if (fd >= 0) {
                sceMcTblGetDir record;
                if (fileXioRead(fd, &record, sizeof record) == (int)sizeof record) {
                    // Replaces the listed attributes with the saved ones; they are put on the
                    // folder at the end, after its children.
                    entry.stats = record;
                    copyLevelFd[slot] = fd;
                    copyLevelMode[slot] = COPY_SLOT_ATTR_READ;
                } else {
                    fileXioClose(fd);
                }
            }
        }
    }

    // The children use deeper slots, so this slot still holds the same kind when they are done.
    const int kind = copyLevelMode[slot];
    int r = copyChildren(dstChildren, srcChildren, level, fromArchive, listed);
    // Closes what this level opened and drops an unfinished archive. An ordinary target folder
    // stays, with the files copied so far.
    if (r < 0) {
        if (kind == COPY_SLOT_PSU_READ)
            return -1;  // the level that opened the archive closes it
        if (kind == COPY_SLOT_PSU_WRITE) {
            fileXioClose(copyLevelFd[slot]);
            fileXioRemove(temp);
        } else if (kind != COPY_SLOT_NONE) {
            fileXioClose(copyLevelFd[slot]);
        }
        copyLevelFd[slot] = -1;
        copyLevelMode[slot] = 0;
        return -1;
    }

    int result = 0;
    char folderPath[FILE_PATH_SIZE];
    std::memcpy(folderPath, limited, std::strlen(limited) + 1);
    switch (kind) {
    case COPY_SLOT_ATTR_WRITE:
        fileXioClose(copyLevelFd[slot]);
        break;
    case COPY_SLOT_PSU_WRITE:
        result = finishExport(copyLevelFd[slot], entry, archive, temp);
        break;
    case COPY_SLOT_ATTR_READ:
        result = restoreRecords(copyLevelFd[slot], dstChildren);
        fileXioClose(copyLevelFd[slot]);
        break;
    case COPY_SLOT_PSU_READ:
        break;  // the folder takes the archive's own record below
    default:
        // A folder brought onto a card from elsewhere gets the standard folder attributes. From
        // card to card nothing is set here. The answers are not checked, so a refusal does not
        // fail the paste.
        if (isCardPath(folderPath) && !isCardPath(inFolder)) {
            int port = mcPortOf(folderPath);
            entry.stats.AttrFile = ATTR_FOLDER_OFFCARD;
            mcRequest([&] { return mcGetInfo(port, 0, &mcCardType, nullptr, nullptr); });
            mcRequest([&] { return mcSetFileInfo(port, 0, folderPath + 4, &entry.stats, MC_INFO_ALL); });
        }
        break;
    }
    // An import's slot is left as it is, because copyEntry still needs the descriptor to close it.
    if (kind != COPY_SLOT_PSU_READ) {
        copyLevelFd[slot] = -1;
        copyLevelMode[slot] = 0;
    }
    // Done after the children, so whatever adding files does to the folder's times is overwritten
    // by the saved record.
    if (result == 0 && (kind == COPY_SLOT_ATTR_READ || kind == COPY_SLOT_PSU_READ)) {
        result = applyRecord(folderPath, entry.stats);
        if (result < 0)
            reportRefusal("Paste", folderPath, "the folder's record could not be set");
    }
    return result < 0 ? -1 : 0;
}

}  // namespace

// The target is tested first and decides alone when it matches. Card to mass gives 128 KiB; card
// to a target not named in the first test gives 256 KiB. "vmc" needs its own test, as "mc" matches
// only at the start.
int copyBufferSize(const char *source, const char *target)
{
    if (hasPrefix(target, "mc") || hasPrefix(target, "mass") || hasPrefix(target, "vmc"))
        return 0x20000;
    if (hasPrefix(source, "mc"))
        return 0x40000;
    if (hasPrefix(source, "mass") || hasPrefix(source, "host"))
        return 0x80000;
    return 0x100000;
}

void formatCopyProgress(char *out, size_t size, const char *name, u64 remaining, long long speed,
                        long long seconds, u64 written, long long average)
{
    // append adds to the text already there, so the buffer must start as an empty string; size
    // must be at least 1.
    out[0] = 0;
    append(out, size, "%s : %s", uiText(152), name);
    append(out, size, "\n%s : ", uiText(153));
    if (remaining > 1024)
        append(out, size, "%llu %s", (unsigned long long)(remaining / 1024), uiText(155));
    else
        append(out, size, "%llu %s", (unsigned long long)remaining, uiText(154));
    append(out, size, "\n%s: ", uiText(156));
    appendRate(out, size, speed);
    append(out, size, "\n%s : ", uiText(158));
    // Example: 3725 seconds become "1 h 2 m 5 sec".
    if (seconds < 0)
        append(out, size, "%s", uiText(157));
    else if (seconds < 60)
        append(out, size, "%d sec", (int)seconds);
    else if (seconds < 3600)
        append(out, size, "%d m %d sec", (int)(seconds / 60), (int)(seconds % 60));
    else
        append(out, size, "%d h %d m %d sec", (int)(seconds / 3600), (int)(seconds % 3600 / 60),
               (int)(seconds % 60));
    append(out, size, "\n\n%s: ", uiText(159));
    // Rounded down and always in the larger unit, so the first 1023 bytes show as 0.
    append(out, size, "%llu %s", (unsigned long long)(written / 1024), uiText(155));
    append(out, size, "\n%s: ", uiText(160));
    appendRate(out, size, average);
}

// entry is taken by value because an import rewrites it and the copy changes its attributes; the
// caller's list stays as it was. Callers start at level 0, and copyChildren passes level + 1.
int copyEntry(const char *outFolder, const char *inFolder, DirEntry entry, int level)
{
    // Deeper walks than the slots hold are refused.
    if (level < 0 || level > COPY_MAX_LEVEL) {
        reportRefusal("Paste", entry.name, "the folder tree is too deep");
        return -1;
    }
    // Level 14 is the deepest allowed and uses slot 15, the last one. Clearing the slot keeps a
    // folder from taking over what an earlier one at this level left behind.
    const int slot = level + 1;
    copyLevelFd[slot] = -1;
    copyLevelMode[slot] = 0;
    bool imported = false;
    DirEntry target;
    int result = -1;
    // Runs once for ordinary entries and twice for an archive: the first pass checks it and turns
    // entry into the folder it holds, the second copies that folder.
    for (;;) {
        target = entry;
        if (pasteMode == PASTE_RENAME && level == 0 && !imported) {
            // Cancelling or entering nothing keeps the old name. Only the top entry is renamed;
            // its children keep their names.
            if (screenKeyboard(target.name, 36) <= 0)
                std::memcpy(target.name, entry.name, sizeof target.name);
        }
        char srcPath[FILE_PATH_SIZE], dstPath[FILE_PATH_SIZE];
        if (entryDevicePath(inFolder, &entry, srcPath) < 0 || entryDevicePath(outFolder, &target, dstPath) < 0) {
            reportRefusal("Paste", entry.name, "the path is too long or its partition does not mount");
            break;
        }
        // Tested before anything is made or removed, so pasting an entry onto itself leaves it
        // untouched.
        if (sameEntry(srcPath, dstPath)) {
            result = COPY_SAME_ENTRY;
            break;
        }
        if (isFolderEntry(entry)) {
            result = copyFolder(outFolder, inFolder, dstPath, entry, target, level, imported);
            break;
        }
        // Other files pasted in import mode fall through to copyFile and are copied as they are.
        if (pasteMode == PASTE_PSU_IMPORT && level == 0 && !imported && hasExtension(srcPath, "psu")) {
            int fd = fileXioOpen(srcPath, EE_O_RDONLY);
            if (fd < 0) {
                reportFailure("Paste: open", srcPath, fd);
                break;
            }
            PsuHeader h;
            char name[33] = "";
            bool whole = fileXioRead(fd, &h, sizeof h) == (int)sizeof h;
            if (whole)
                psuHeaderName(h, name);
            // A name that could leave the target folder is refused before
            // anything is made.
            if (!whole || !isSafeEntryName(name) || !(h.attr & ATTR_IS_FOLDER)) {
                fileXioClose(fd);
                reportRefusal("Paste: import", srcPath, "no archive of a save folder");
                break;
            }
            // An archive that lies about its counts or sizes is refused
            // whole: a short import must not pass for a whole one.
            if (!archiveFits(fd, h)) {
                fileXioClose(fd);
                reportRefusal("Paste: import", srcPath, "a count or size goes past the archive's end");
                break;
            }
            // From here the descriptor is owned by this call and closed after the loop, whatever
            // the second pass returns.
            copyLevelFd[slot] = fd;
            copyLevelMode[slot] = COPY_SLOT_PSU_READ;
            psuEntryCount = (int)h.size;
            imported = true;
            psuHeaderRecord(h, &entry.stats);
            // In a folder header the size is a number of entries, not bytes, so it must not remain
            // as a file size.
            entry.stats.FileSizeByte = 0;
            std::memset(entry.name, 0, sizeof entry.name);
            std::memcpy(entry.name, name, sizeof name);
            // The next pass builds target and both paths again from the folder's name in place of
            // the archive's.
            continue;
        }
        result = copyFile(srcPath, dstPath, entry, level);
        break;
    }
    if (imported) {
        fileXioClose(copyLevelFd[slot]);
        copyLevelFd[slot] = -1;
        copyLevelMode[slot] = 0;
    }
    return result;
}
