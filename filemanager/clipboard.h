// The browser's clipboard: entries taken by Copy or Cut, for one browser call.
#pragma once
#include "filemanager/dir_entry.h"

extern char clipboardFolder[1025];
extern DirEntry clipboardEntries[MAX_LIST_ENTRIES];
extern int clipboardCount;
extern int clipboardIsCut;

void clearClipboard(void);
