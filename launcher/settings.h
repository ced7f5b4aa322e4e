// The one configuration record of the system and the globals around it.
#pragma once
#include <cstdint>

// Index of the launch-key arrays.
enum LaunchKey {
    LK_AUTO = 0,  // the Default countdown
    LK_CIRCLE,
    LK_CROSS,
    LK_SQUARE,
    LK_TRIANGLE,
    LK_L1,
    LK_R1,
    LK_L2,
    LK_R2,
    LK_L3,
    LK_R3,
    LK_START,
    LK_SELECT,
    LK_LEFT,
    LK_RIGHT,
    LK_ESR,
    LK_OSDSYS,
    LAUNCH_KEY_COUNT
};

// GUI colour n (1 to 8) is GUI_Col[n - 1]; these are the indices.
enum ColourSlot {
    COL_BACKGR = 0,
    COL_FRAMES = 1,
    COL_SELECT = 2,
    COL_NORMAL = 3,
    COL_GRAPH1 = 4,
    COL_GRAPH2 = 5,
    COL_GRAPH3 = 6,
    COL_GRAPH4 = 7,
    COLOUR_COUNT = 8
};

enum TvMode { TV_AUTO = 0, TV_NTSC = 1, TV_PAL = 2, TV_VGA = 3, TV_PROGRESSIVE = 4 };

// The system's own commands, in record order.
enum MiscCommand {
    MISC_PS2DISC = 0,
    MISC_FILEBROWSER,
    MISC_PS2BROWSER,
    MISC_PS2NET,
    MISC_PS2POWEROFF,
    MISC_HDDMANAGER,
    MISC_TEXTEDITOR,
    MISC_JPGVIEWER,
    MISC_CONFIGURE,
    MISC_LOAD_CNFPREV,
    MISC_LOAD_CNFNEXT,
    MISC_SET_CNF_PATH,
    MISC_LOAD_CNF,
    MISC_SHOWFONT,
    MISC_DEBUG_INFO,
    MISC_ABOUT_VEL,
    MISC_OSDSYS,
    MISC_COMMAND_COUNT
};

constexpr int SETTINGS_PATH_MAX = 1024;   // characters of a path field
constexpr int LAUNCH_TITLE_MAX = 71;      // characters of a launch-key title
constexpr int MENU_TITLE_MAX = 40;        // characters of Menu_Title
constexpr int MISC_NAME_MAX = 63;         // characters of Misc and a command field

struct Settings {
    char CNF_Path[1025];
    char launchKeyPath[LAUNCH_KEY_COUNT][1025];
    char launchKeyTitle[LAUNCH_KEY_COUNT][72];
    int32_t launchKeySet[LAUNCH_KEY_COUNT];
    char Misc[64];  // MISC folder name with a trailing '/'
    char Misc_PS2Disc[64];
    char Misc_FileBrowser[64];
    char Misc_PS2Browser[64];
    char Misc_PS2Net[64];
    char Misc_PS2PowerOff[64];
    char Misc_HddManager[64];
    char Misc_TextEditor[64];
    char Misc_JpgViewer[64];
    char Misc_Configure[64];
    char Misc_Load_CNFprev[64];
    char Misc_Load_CNFnext[64];
    char Misc_Set_CNF_Path[64];
    char Misc_Load_CNF[64];
    char Misc_ShowFont[64];
    char Misc_Debug_Info[64];
    char Misc_About_Vel[64];
    char Misc_OSDSYS[64];
    char USBD_FILE[1025];
    char USBKBD_FILE[1025];
    char USBMASS_FILE[1025];
    char KBDMAP_FILE[1025];
    char SKIN_FILE[1025];
    char GUI_SKIN_FILE[1025];
    char Menu_Title[41];
    char LANG_FILE[1025];
    char FONT_FILE[1025];
    int32_t Menu_Frame;
    int32_t Show_Menu;
    int32_t LK_auto_Timer;
    int32_t Menu_Hide_Paths;
    // Low 32 bits: red 0-7, green 8-15, blue 16-23, alpha 24-31.
    uint64_t GUI_Col[COLOUR_COUNT];
    int32_t Screen_Offset_X;
    int32_t Screen_Offset_Y;
    int32_t Menu_Pages;
    int32_t GUI_Swap_Keys;
    int32_t NET_HOSTwrite;
    int32_t SKIN_Brightness;
    int32_t TV_mode;
    int32_t Popup_Opaque;
    int32_t Init_Delay;
    int32_t USBKBD_USED;
    int32_t Menu_Show_Titles;
    int32_t PathPad_Lock;
    int32_t JpgView_Timer;
    int32_t JpgView_Trans;
    int32_t JpgView_Full;
    int32_t PSU_HugeNames;
    int32_t PSU_DateNames;
    int32_t PSU_NoOverwrite;
    int32_t FB_NoIcons;
};

// The command fields by MiscCommand: settings->*miscCommandFields[i].
extern char (Settings::*const miscCommandFields[MISC_COMMAND_COUNT])[64];
// UI text naming each command, by MiscCommand.
extern const int miscCommandTexts[MISC_COMMAND_COUNT];
// Launch-key names as the CNF keys carry them, NUL-padded.
extern const char launchKeyNames[LAUNCH_KEY_COUNT][10];

// The record in force (allocated with new; initConfig replaces it, so no
// pointer into it survives a reset or a CNF load).
extern Settings *settings;
// The unchanged record while the configuration screens edit a copy.
extern Settings *settingsBackup;

// The file browser's 30 PathPad folders, slot = page * 10 + row.
extern char pathPadPaths[3][10][1025];

// Installs a new record holding every default and empties the PathPad.
void initConfig();
// Upper-case hexadecimal digits up to the first other character.
uint64_t parseHex(const char *text);
// 0 when memory card 0 is usable, else 1 when card 1 is, else -11.
int firstMemoryCard();

// Tests: releases the record and the backup.
void resetSettings();
