// State of the file browser shared with the list builder and the menu actions.
#include <cstring>

#include "filemanager/file_browser.h"

// Both tables share one index: this one is in upper case, the next in lower case. An entry holds
// at most three characters and its NUL.
const char browseExtShown[16][4] = {"*",   "ELF", "IRX", "JPG", "JPG", "IRX", "KBD", "CNF",
                                    "*",   "",    "JPG", "IRX", "LNG", "FNT", "*",   ""};
const char browseExtFilter[16][4] = {"*",   "elf", "irx", "jpg", "jpg", "irx", "kbd", "cnf",
                                     "*",   "",    "jpg", "irx", "lng", "fnt", "*",   ""};

char currentFolder[1025];
char currentFilter[4];
DirEntry browserList[MAX_LIST_ENTRIES];
int browserEntryCount;
int browserCursor;
int topRow;
int visibleRows;
char entryMarks[MAX_LIST_ENTRIES];
int markCount;
char focusName[1024];
int browserRefresh;
int browserGoUp;
int browserRefocus;
int browserShowsPath;
char browserMessage[1025];
int browserShowMode = 1;
int browserSortMode = 1;
int elisaLoadTried;
u64 freeSpaceBytes;
int freeSpaceValid;
int mcFreeClusters;
char lastBrowsedFolder[256];

// Texts are emptied by their first byte, and browserList is left as it is, since a zero
// browserEntryCount makes its old records unused. The marks are cleared along with markCount
// because the two must agree. The show and sort modes go back to 1, the same as their initial
// values.
void resetFileBrowser(void)
{
    currentFolder[0] = 0;
    currentFilter[0] = 0;
    browserEntryCount = browserCursor = topRow = visibleRows = 0;
    std::memset(entryMarks, 0, sizeof entryMarks);
    markCount = 0;
    focusName[0] = 0;
    browserRefresh = browserGoUp = browserRefocus = browserShowsPath = 0;
    browserMessage[0] = 0;
    browserShowMode = 1;
    browserSortMode = 1;
    elisaLoadTried = 0;
    freeSpaceBytes = 0;
    freeSpaceValid = 0;
    mcFreeClusters = 0;
    lastBrowsedFolder[0] = 0;
}
