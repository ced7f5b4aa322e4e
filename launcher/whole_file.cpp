// Whole-file saves through a temporary file.
#include "launcher/whole_file.h"

#include <cstdlib>
#include <cstring>

#include "ee/fcntl_ee.h"
#include "ee/fileXio_rpc.h"
#include "launcher/device_io.h"
#include "launcher/paths.h"

namespace {

constexpr int kPathSize = 1025;

int totalCount(const FilePiece *pieces, int pieceCount)
{
    int total = 0;
    for (int k = 0; k < pieceCount; k++)
        total += pieces[k].count;
    return total;
}

// 1 when every piece went into a new file at path and it closed, 0 when the
// file was made short, -1 when it could not be made.
int writePieces(char *path, const FilePiece *pieces, int pieceCount)
{
    int fd = devOpen(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return -1;
    bool whole = true;
    for (int k = 0; k < pieceCount && whole; k++)
        whole = pieces[k].count <= 0 || devWrite(fd, pieces[k].data, pieces[k].count) == pieces[k].count;
    bool closed = devClose(fd) >= 0;
    return whole && closed ? 1 : 0;
}

// Up to max bytes of a whole file: its length, or -1 when it cannot be read
// whole.
int readWhole(char *path, char *buffer, int max)
{
    int fd = devOpen(path, O_RDONLY);
    if (fd < 0)
        return -1;
    int n = devRead(fd, buffer, max);
    char extra;
    bool longer = n == max && devRead(fd, &extra, 1) > 0;
    devClose(fd);
    return n < 0 || longer ? -1 : n;
}

// Writes the pieces over path in place, then reads them back into check:
// true when the file is whole.
bool writeChecked(char *path, const FilePiece *pieces, int pieceCount, char *check)
{
    if (writePieces(path, pieces, pieceCount) != 1)
        return false;
    int total = totalCount(pieces, pieceCount);
    if (readWhole(path, check, total) != total)
        return false;
    int at = 0;
    for (int k = 0; k < pieceCount; k++) {
        if (pieces[k].count > 0 && std::memcmp(check + at, pieces[k].data, size_t(pieces[k].count)) != 0)
            return false;
        at += pieces[k].count > 0 ? pieces[k].count : 0;
    }
    return true;
}

bool opens(char *path)
{
    int fd = devOpen(path, O_RDONLY);
    if (fd < 0)
        return false;
    devClose(fd);
    return true;
}

// The card-full route: opened tells whether a temporary file could be made
// at all, tempWhole whether it holds every byte.
int saveInPlaceChecked(char *target, char *temp, const FilePiece *pieces, int pieceCount, int oldMax, bool opened,
                       bool tempWhole)
{
    int total = totalCount(pieces, pieceCount);
    int checkSize = total > oldMax ? total : oldMax;
    char *old = static_cast<char *>(std::malloc(size_t(oldMax) + size_t(checkSize)));
    if (!old)
        return opened ? WHOLE_FILE_SHORT : WHOLE_FILE_NOT_MADE;
    char *check = old + oldMax;
    int oldLength = readWhole(target, old, oldMax);
    // Old bytes that could not be put back are never written over.
    if (oldLength < 0 && opens(target)) {
        std::free(old);
        return opened ? WHOLE_FILE_SHORT : WHOLE_FILE_NOT_MADE;
    }
    int result = WHOLE_FILE_SHORT;
    if (writeChecked(target, pieces, pieceCount, check)) {
        result = WHOLE_FILE_DONE;
        if (tempWhole)
            devRemove(temp);
    } else {
        bool made = opens(target);
        if (!opened && !made && oldLength < 0) {
            result = WHOLE_FILE_NOT_MADE;
        } else if (oldLength >= 0) {
            FilePiece back{old, oldLength};
            writeChecked(target, &back, 1, check);
        } else if (made) {
            devRemove(target);  // a part of the new file is no file of its kind
        }
    }
    std::free(old);
    return result;
}

// temp := the temporary file's path beside target; false when none fits.
bool tempPathFor(char *temp, const char *target, const WholeFileOptions &options)
{
    if (!options.tempName)
        return joinPath(temp, kPathSize, target, ".tmp");
    const char *slash = std::strrchr(target, '/');
    const char *colon = std::strchr(target, ':');
    const char *name = slash ? slash + 1 : colon ? colon + 1 : target;
    const char *tempName =
        options.tempNameAlt && std::strcmp(name, options.tempName) == 0 ? options.tempNameAlt : options.tempName;
    size_t folderLen = size_t(name - target);
    if (folderLen + std::strlen(tempName) >= size_t(kPathSize))
        return false;
    std::memcpy(temp, target, folderLen);
    std::strcpy(temp + folderLen, tempName);
    return true;
}

}  // namespace

int writeFileWhole(const char *path, const FilePiece *pieces, int pieceCount, const WholeFileOptions &options)
{
    char target[kPathSize], temp[kPathSize];
    if (!copyPath(target, path))
        return WHOLE_FILE_NOT_MADE;
    limitObjectName(target, 0);
    const bool checked = options.fallback == WHOLE_FILE_IN_PLACE_CHECKED;

    if (!tempPathFor(temp, target, options)) {
        if (checked)
            return saveInPlaceChecked(target, temp, pieces, pieceCount, options.oldMax, false, false);
        if (options.fallback == WHOLE_FILE_IN_PLACE) {
            int r = writePieces(target, pieces, pieceCount);
            return r == 1 ? WHOLE_FILE_DONE : r == 0 ? WHOLE_FILE_SHORT : WHOLE_FILE_NOT_MADE;
        }
        return WHOLE_FILE_NOT_MADE;
    }

    // devOpen shortens a long temporary name in place, keeping ".tmp".
    int made = writePieces(temp, pieces, pieceCount);
    if (made < 0) {
        if (checked)
            return saveInPlaceChecked(target, temp, pieces, pieceCount, options.oldMax, false, false);
        return WHOLE_FILE_NOT_MADE;
    }
    if (made == 0) {
        devRemove(temp);
        if (checked)
            return saveInPlaceChecked(target, temp, pieces, pieceCount, options.oldMax, true, false);
        return WHOLE_FILE_SHORT;
    }

    char removed[kPathSize];
    copyPath(removed, target);
    devRemove(removed);
    if (fileXioRename(temp, target) >= 0)
        return WHOLE_FILE_DONE;

    // The new bytes stay whole in the temporary file until they are whole
    // under the file's own name.
    if (checked)
        return saveInPlaceChecked(target, temp, pieces, pieceCount, options.oldMax, true, true);
    if (options.fallback == WHOLE_FILE_IN_PLACE) {
        int r = writePieces(target, pieces, pieceCount);
        if (r != 1)
            return r == 0 ? WHOLE_FILE_SHORT : WHOLE_FILE_NOT_MADE;
        devRemove(temp);
        return WHOLE_FILE_DONE;
    }
    if (!options.keepUnrenamedTemp)
        devRemove(temp);
    return WHOLE_FILE_NOT_RENAMED;
}
