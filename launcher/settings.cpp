// The settings record: defaults, colour parsing and the memory-card choice.
#include "launcher/settings.h"

#include <cstdio>
#include <cstring>

#include "ee/libmc.h"
#include "launcher/language.h"

// Holds the configuration record and builds it from constant tables. initConfig frees the old
// record, installs a zeroed one and fills it from tables joined by a shared index, so pointers
// into the record must be fetched again after each call. The hexadecimal parser and the
// memory-card probe are independent helpers that leave the record alone.
Settings *settings = nullptr;
Settings *settingsBackup = nullptr;

// The order must match both MiscCommand and miscCommandTexts: initConfig uses one index for both
// tables, so a misplaced entry would receive another command's name.
char (Settings::*const miscCommandFields[MISC_COMMAND_COUNT])[64] = {
    &Settings::Misc_PS2Disc,     &Settings::Misc_FileBrowser,  &Settings::Misc_PS2Browser,
    &Settings::Misc_PS2Net,      &Settings::Misc_PS2PowerOff,  &Settings::Misc_HddManager,
    &Settings::Misc_TextEditor,  &Settings::Misc_JpgViewer,    &Settings::Misc_Configure,
    &Settings::Misc_Load_CNFprev, &Settings::Misc_Load_CNFnext, &Settings::Misc_Set_CNF_Path,
    &Settings::Misc_Load_CNF,    &Settings::Misc_ShowFont,     &Settings::Misc_Debug_Info,
    &Settings::Misc_About_Vel,   &Settings::Misc_OSDSYS,
};

const int miscCommandTexts[MISC_COMMAND_COUNT] = {15, 16, 17, 18, 19, 20, 21, 22, 23,
                                                   24, 25, 26, 27, 28, 299, 323, 324};

const char launchKeyNames[LAUNCH_KEY_COUNT][10] = {
    "auto", "Circle", "Cross", "Square", "Triangle", "L1",    "R1",  "L2",    "R2",
    "L3",   "R3",     "Start", "Select", "Left",     "Right", "ESR", "OSDSYS",
};

// Red sits in the lowest byte: 0x000C0CEC, at COL_SELECT, is red 0xEC with green and blue 0x0C.
static const uint64_t defaultColours[COLOUR_COUNT] = {
    0x00000000, 0x00A0A0A0, 0x000C0CEC, 0x00FFFFFF, 0x0000FFFF, 0x0000FF00, 0x00404040, 0x00808080,
};

void initConfig()
{
    delete settings;
    settings = new Settings();  // value-initialised: every text empty, every number 0
    Settings &s = *settings;

    // Always the built-in names; loadLanguage puts the loaded language's in.
    std::snprintf(s.Misc, sizeof s.Misc, "%s/", langDefault[14]);
    for (int i = 0; i < MISC_COMMAND_COUNT; i++)
        std::snprintf(s.*miscCommandFields[i], 64, "%s/%s", langDefault[14],
                      langDefault[miscCommandTexts[i]]);
    std::memset(pathPadPaths, 0, sizeof pathPadPaths);

    // Copies a field the loop above has filled, so it must stay below that loop; a 64-byte name
    // fits the 1025-byte path.
    std::strcpy(s.launchKeyPath[LK_CIRCLE], s.Misc_FileBrowser);
    s.launchKeySet[LK_CIRCLE] = 1;
    std::strcpy(s.launchKeyPath[LK_TRIANGLE], s.Misc_About_Vel);
    s.launchKeySet[LK_TRIANGLE] = 1;

    s.Menu_Frame = 1;
    s.Show_Menu = 1;
    s.LK_auto_Timer = 10;
    s.Menu_Hide_Paths = 1;
    for (int i = 0; i < COLOUR_COUNT; i++)
        s.GUI_Col[i] = defaultColours[i];
    s.Menu_Pages = 1;
    s.SKIN_Brightness = 50;
    s.USBKBD_USED = 1;
    s.Menu_Show_Titles = 1;
    s.JpgView_Timer = -1;
    s.JpgView_Trans = -1;
}

// Each digit moves the value up four bits, so "1F" gives 1 * 16 + 15 = 31. Empty text gives 0, a
// lower-case letter ends the number, and beyond 16 digits the leading ones drop out.
uint64_t parseHex(const char *text)
{
    uint64_t value = 0;
    for (const char *p = text; *p; p++) {
        if (*p >= '0' && *p <= '9')
            value = value * 16 + uint64_t(*p - '0');
        else if (*p >= 'A' && *p <= 'F')
            value = value * 16 + uint64_t(*p - 'A' + 10);
        else
            break;
    }
    return value;
}

// 0 or -1 from the information request: a formatted card is present.
static bool cardUsable(int port)
{
    int type = 0, freeClusters = 0, format = 0, cmd = 0, result = -100;
    if (mcGetInfo(port, 0, &type, &freeClusters, &format) < 0)
        return false;
    // The request runs asynchronously; mode 0 waits until it has finished, and only then does
    // result hold its outcome.
    if (mcSync(0, &cmd, &result) != 1)
        return false;
    return result == 0 || result == -1;
}

int firstMemoryCard()
{
    if (cardUsable(0))
        return 0;
    if (cardUsable(1))
        return 1;
    return -11;
}

void resetSettings()
{
    delete settings;
    settings = nullptr;
    delete settingsBackup;
    settingsBackup = nullptr;
}
