// The file browser: the one screen that picks a file or folder on any device.
#pragma once
#include "ee/types.h"
#include "filemanager/dir_entry.h"

// The browse mode: which files a picker shows and which rules apply.
using BrowseMode = int;
enum {
    BROWSE_MANAGER = 0,   // file manager: marks, menu, free space
    BROWSE_ELF = 1,
    BROWSE_USBD_IRX = 2,
    BROWSE_SKIN_JPG = 3,
    BROWSE_GUI_SKIN_JPG = 4,
    BROWSE_USBKBD_IRX = 5,
    BROWSE_KBD = 6,
    BROWSE_CNF = 7,
    BROWSE_ANY = 8,
    BROWSE_SAVE_FOLDER = 9,   // START chooses the current folder
    BROWSE_VIEWER_JPG = 10,
    BROWSE_USBMASS_IRX = 11,
    BROWSE_LNG = 12,
    BROWSE_FNT = 13,
    BROWSE_SAVE_ANY = 14,     // START chooses the cursor entry or the folder
    BROWSE_NONE = 15,
    BROWSE_MODE_COUNT = 16,
};

extern const char browseExtShown[16][4];
extern const char browseExtFilter[16][4];

// Screen and list state, shared with the list builder and the menu actions.
extern char currentFolder[1025];
extern char currentFilter[4];
extern DirEntry browserList[MAX_LIST_ENTRIES];
extern int browserEntryCount;
extern int browserCursor;
extern int topRow;
extern int visibleRows;
extern char entryMarks[MAX_LIST_ENTRIES];
extern int markCount;
extern char focusName[1024];
extern int browserRefresh;
extern int browserGoUp;
extern int browserRefocus;
extern int browserShowsPath;
extern char browserMessage[1025];

extern int browserShowMode;  // 0 names, 1 names and details, 2 titles and details
extern int browserSortMode;  // 0 none, 1 name, 2 title, 3 timestamp
extern int elisaLoadTried;

extern u64 freeSpaceBytes;
extern int freeSpaceValid;
extern int mcFreeClusters;

// The folder the next picker starts in (at most 255 characters).
extern char lastBrowsedFolder[256];

// Lets the user choose; out has room for 1025 bytes.
// 1 a file (out = folder + name, or "Vel:/" + name after R3), 0 a folder
// (START in modes 9 and 14), -1 left.
int fileBrowser(char *out, BrowseMode mode);

// Draws one frame of the browser from the current state (no flip).
void drawBrowser(BrowseMode mode);

void resetFileBrowser(void);

// The skin CNF actions of the screen settings; both report with showMessage.
void saveSkinCnfDialog(void);
void loadSkinCnfDialog(void);
