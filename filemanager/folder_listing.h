// Folder listing: one reader per device behind listDir, and the browser's sort.
#pragma once
#include "ee/types.h"
#include "filemanager/dir_entry.h"

extern int listSizesValid;  // the last listing filled the sizes
extern int listTimesValid;  // the last listing filled the times
extern int mcCardType;      // card type of the last memory-card query (2 PS2, 1 PS)
// The card's records of one folder: room for MAX_LISTED entries and the
// folder's own "." and "..".
enum { MC_DIR_RECORDS = MAX_LISTED + 2 };
extern sceMcTblGetDir mcDirTable[MC_DIR_RECORDS];
extern char massUnitsPresent[10];  // '0'+N when USB unit N answered the last probe
extern int massUnitsScanned;       // a probe has found a unit
extern u64 massLastScanMs;         // timerMs when a probe last found a unit

// Lists the folder path ("dev:/.../") into entries (room for MAX_LISTED);
// returns the count, 0 for an unknown device or a folder that cannot be read.
int listDir(const char *path, DirEntry *entries);
// Every entry of the folder path, however many, in the device's order: the
// count with *entries from malloc (the caller frees it), or negative with
// *entries null when the folder cannot be read whole (-12 no memory).
int listDirWhole(const char *path, DirEntry **entries);
int listMcDir(const char *path, DirEntry *entries);
int listCdDir(const char *path, DirEntry *entries, int max);
int listVmcDir(const char *path, DirEntry *entries, int max);
int listHddDir(const char *path, DirEntry *entries, int max);
int listMassDir(const char *path, DirEntry *entries, int max);

// Probes the USB mass units (at most once per 5000 ms after a find).
void scanMassUnits(void);
void clearEntryStats(sceMcTblGetDir *stats);

// Order of two entries under browserSortMode and browserShowMode:
// negative a first, positive b first, 0 equal.
int compareEntries(const DirEntry *a, const DirEntry *b);
// Sorts entries[left..right] (both included) in place.
void sortEntries(DirEntry *entries, int left, int right);

void resetFolderListing(void);
