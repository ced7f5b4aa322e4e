/*
 * Backs the clipboard with plain globals; clearing leaves old records behind a zero count.
 */
#include "filemanager/clipboard.h"

char clipboardFolder[1025];
DirEntry clipboardEntries[MAX_LIST_ENTRIES];
int clipboardCount;
int clipboardIsCut;

void clearClipboard(void)
{
    clipboardFolder[0] = 0;
    clipboardCount = 0;
    clipboardIsCut = 0;
}
