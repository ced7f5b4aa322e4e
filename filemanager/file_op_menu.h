// The browser's file-operation menu (R1) and what its entries do.
#pragma once
#include "filemanager/dir_entry.h"

enum {
    FILEOP_COPY = 0,
    FILEOP_CUT = 1,
    FILEOP_PASTE = 2,
    FILEOP_MC_PASTE = 3,
    FILEOP_PSU_PASTE = 4,
    FILEOP_DELETE = 5,
    FILEOP_RENAME = 6,
    FILEOP_NEW_DIR = 7,
    FILEOP_NEW_ICON = 8,
    FILEOP_MOUNT_VMC0 = 9,
    FILEOP_MOUNT_VMC1 = 10,
    FILEOP_GET_SIZE = 11,
    FILEOP_SAVE_DATE = 12,
    FILEOP_COUNT = 13,
};

// Which entries the browser's folder, cursor, marks and clipboard allow.
void fileOpEnables(bool enabled[FILEOP_COUNT]);
// The chosen entry 0..12; 13 confirmed with nothing enabled; -1 left. Also 2
// for SQUARE on Paste (padPressed still holds the press).
int fileOpMenu(const char *folder, const DirEntry *entry);
// Runs what the menu's result asks for on the browser's state.
void fileOpAction(int chosen);

void doPaste(char *message, const char *folder);
void doMcPaste(char *message, const char *folder);
void doPsuPaste(char *message, const char *folder);
// Copies (and after Cut deletes) the clipboard into target. 0 or -1.
int pasteClipboard(char *message, const char *target);
// Get Size: the total of the marked entries or the cursor entry into message.
void showEntrySize(char *message, const char *folder, const DirEntry *list);
