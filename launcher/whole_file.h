// Saving a file so that the old one is not lost before the new one is whole
// on the device: written under a temporary name first, every byte checked,
// and put in place of the old file only then.
#pragma once

// A run of the new file's bytes; the file is its pieces one after another.
struct FilePiece {
    const void *data;
    int count;
};

// What is tried when the temporary file cannot be made whole or put in place.
enum WholeFileFallback {
    WHOLE_FILE_NO_FALLBACK,
    // For a device that cannot rename: with no temporary name or no rename,
    // the bytes go straight over the file; the temporary copy is removed
    // once that is whole and stays when it is not.
    WHOLE_FILE_IN_PLACE,
    // For a card with no room for a second file: on any failure of the
    // temporary route the bytes go over the file and are read back; when
    // they did not go in, the old bytes (up to oldMax) are written back, or
    // a part of a new file that had no old one is removed. An old file
    // longer than oldMax, or one that cannot be read, is left as it is.
    WHOLE_FILE_IN_PLACE_CHECKED,
};

struct WholeFileOptions {
    // Temporary file in the target's folder, and the one used when the
    // target has that very name; nullptr: the target's name with ".tmp".
    const char *tempName = nullptr;
    const char *tempNameAlt = nullptr;
    WholeFileFallback fallback = WHOLE_FILE_NO_FALLBACK;
    // With no fallback: a whole temporary copy that could not be renamed
    // stays (the old file is gone by then) instead of being removed.
    bool keepUnrenamedTemp = false;
    // WHOLE_FILE_IN_PLACE_CHECKED: the most bytes of the old file kept.
    int oldMax = 0;
};

enum {
    WHOLE_FILE_DONE = 0,
    WHOLE_FILE_NOT_MADE = -1,     // no file could be made
    WHOLE_FILE_SHORT = -2,        // not every byte went in
    WHOLE_FILE_NOT_RENAMED = -3,  // whole under the temporary name only
};

// Writes the pieces as the file at path (a device path as resolveDevicePath
// gives it, shortened to the device's name limit as devOpen does).
int writeFileWhole(const char *path, const FilePiece *pieces, int pieceCount, const WholeFileOptions &options);
