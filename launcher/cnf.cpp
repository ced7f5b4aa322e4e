// CNF files: the reader's grammar, the settings loader and saver, and the
// skin CNF that carries only the screen and skin keys.
#include "launcher/cnf.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/fcntl_ee.h"
#include "launcher/device_io.h"
#include "launcher/draw.h"
#include "launcher/language.h"
#include "launcher/paths.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"
#include "launcher/whole_file.h"

// Turns CNF text into the global settings record and back. Loading runs from readCnfFile, which
// returns a heap block, through nextCnfEntry, which cuts keys and values out of that block in
// place, to applyConfigText and applyConfigEntry, which store them in the record. Saving formats
// the record through a bounded TextOut and hands the text to saveWhole. Skin files take the same
// route but touch only the keys known to applyGuiSetting and formatGui. Loading and saving share
// settings and VelmorantDir; loadConfig may move VelmorantDir, which affects where a later
// saveConfig writes.
static bool isCnfBlank(unsigned char c) { return c >= 1 && c <= 32; }

int nextCnfEntry(char **cursor, char **name, char **value)
{
    unsigned char *p = reinterpret_cast<unsigned char *>(*cursor);
    for (;;) {
        // NUL does not count as blank, so this skip and the later ones stop at the end of the
        // text.
        while (isCnfBlank(*p))
            p++;
        if (*p == 0)
            return 0;
        // Blanks and NUL are gone by now, so what stays in the loop is 0x21 to 0x40: punctuation,
        // digits and '@'. Such a byte opens a comment line, which is why a key may contain digits
        // but cannot begin with one.
        if (*p < 0x21 || *p > 0x40)
            break;
        while (*p && *p != '\r' && *p != '\n')
            p++;
        if (*p == 0)
            return 0;
    }
    // A byte of 0x80 or above cannot start a key: a malformed line.
    if (*p >= 0x80)
        return 0;
    unsigned char *key = p;
    // The range 0x41 to 0x7F takes in '[', ']' and '_' besides the letters, so "PathPad[07]" is
    // read as one key.
    while ((*p >= 0x41 && *p <= 0x7F) || (*p >= '0' && *p <= '9'))
        p++;
    if (*p == 0)
        return 0;
    // The NULs written over the blanks end the key. Line ends count as blanks here, so an '=' on a
    // following line still belongs to this key.
    while (isCnfBlank(*p))
        *p++ = 0;
    if (*p != '=')
        return 0;
    *p++ = 0;
    // Line ends stop this skip, so "SKIN_FILE =" followed by a line break yields an empty value
    // instead of swallowing the next line.
    while (isCnfBlank(*p) && *p != '\r' && *p != '\n')
        p++;
    if (*p == 0)
        return 0;
    unsigned char *val = p;
    // Blanks inside and after the value are kept; only the line end closes it.
    while (*p && *p != '\r' && *p != '\n')
        p++;
    // A value that ends at the text's own NUL needs no cut; the cursor then rests on that NUL and
    // the next call returns 0.
    if (*p) {
        *p++ = 0;
        while (isCnfBlank(*p))
            p++;
    }
    *name = reinterpret_cast<char *>(key);
    *value = reinterpret_cast<char *>(val);
    *cursor = reinterpret_cast<char *>(p);
    return 1;
}

// atoi's reading (blanks, sign, digits), saturating instead of overflowing.
static int32_t cnfInteger(const char *text)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    int64_t value = 0;
    // Digits stop being added once value passes INT32_MAX, so 64 bits cannot overflow.
    // "3000000000" reaches 3000000000 at its tenth digit and is clamped to 2147483647 below; text
    // without digits gives 0.
    for (; *p >= '0' && *p <= '9'; p++)
        if (value <= INT32_MAX)
            value = value * 10 + (*p - '0');
    // The sign is applied before the clamp, so "-2147483648" comes through exactly.
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// The outcome line, cut to the message buffer.
static void setMessage(char *message, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void setMessage(char *message, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, CNF_MESSAGE_SIZE, format, args);
    va_end(args);
}

char *readCnfFile(const char *path)
{
    char resolved[1025];
    resolveDevicePath(path, resolved);
    int fd = devOpen(resolved, O_RDONLY);
    if (fd < 0)
        return nullptr;
    // Seeking to the end (whence 2) yields the size, so the position has to go back to the start
    // before the read.
    int size = devLseek(fd, 0, 2);
    std::printf("CNF_size=%d\n", size);
    if (size < 0) {
        devClose(fd);
        return nullptr;
    }
    devLseek(fd, 0, 0);
    // One byte is added for the NUL, then the sum is rounded up to a multiple of 64, as
    // aligned_alloc expects: 63 bytes of file take a block of 64, and 64 bytes take 128.
    size_t blockSize = (size_t(size) + 1 + 63) & ~size_t(63);
    char *text = static_cast<char *>(std::aligned_alloc(64, blockSize));
    if (!text) {
        devClose(fd);
        return nullptr;
    }
    // A failed read leaves an empty string rather than nullptr, so the caller still owns a block
    // to free.
    int got = devRead(fd, text, size);
    devClose(fd);
    // Only the bytes that arrived are parsed.
    text[got > 0 ? got : 0] = '\0';
    return text;
}

// ---- the screen and skin keys ----------------------------------------------

struct IntKey {
    const char *key;
    // A pointer to member names the field without naming a record, so the tables stay valid when
    // settings is pointed at another record, as configScreen does.
    int32_t Settings::*field;
};
struct TextKey {
    const char *key;
    // The type admits only 1025-byte arrays. Menu_Title has its own limit and its own branch in
    // applyConfigEntry.
    char (Settings::*field)[1025];
};

// The position in this list is the index into GUI_Col for reading and writing alike, so reordering
// the names would load saved colours into other slots.
static const char *const colourKeys[COLOUR_COUNT] = {
    "GUI_Col_1_ABGR", "GUI_Col_2_ABGR", "GUI_Col_3_ABGR", "GUI_Col_4_ABGR",
    "GUI_Col_5_ABGR", "GUI_Col_6_ABGR", "GUI_Col_7_ABGR", "GUI_Col_8_ABGR",
};
static const TextKey guiTextKeys[] = {
    {"SKIN_FILE", &Settings::SKIN_FILE},
    {"GUI_SKIN_FILE", &Settings::GUI_SKIN_FILE},
};
static const IntKey guiIntKeys[] = {
    {"SKIN_Brightness", &Settings::SKIN_Brightness}, {"TV_mode", &Settings::TV_mode},
    {"Screen_Offset_X", &Settings::Screen_Offset_X}, {"Screen_Offset_Y", &Settings::Screen_Offset_Y},
    {"Popup_Opaque", &Settings::Popup_Opaque},       {"Menu_Frame", &Settings::Menu_Frame},
    {"Show_Menu", &Settings::Show_Menu},
};

// Looks for an exact match in the three tables and writes straight into the current record.
// applyConfigEntry goes on to its own keys on 0, while loadSkinCnf ignores the result and so drops
// foreign keys.
int applyGuiSetting(const char *key, const char *value)
{
    for (int i = 0; i < COLOUR_COUNT; i++)
        if (std::strcmp(key, colourKeys[i]) == 0) {
            settings->GUI_Col[i] = parseHex(value);
            return 1;
        }
    for (const TextKey &k : guiTextKeys)
        if (std::strcmp(key, k.key) == 0) {
            copyPath(settings->*k.field, SETTINGS_PATH_MAX + 1, value);
            return 1;
        }
    for (const IntKey &k : guiIntKeys)
        if (std::strcmp(key, k.key) == 0) {
            settings->*k.field = cnfInteger(value);
            return 1;
        }
    return 0;
}

// Appends formatted lines to a buffer without passing its end.
struct TextOut {
    char *buffer;
    int capacity;
    // Leaves out the NUL and stays at or below capacity - 1.
    int length = 0;
    void line(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        int room = capacity - length;
        int n = room > 0 ? std::vsnprintf(buffer + length, size_t(room), format, args) : 0;
        va_end(args);
        // vsnprintf returns the length it wanted, not what it stored. With capacity 2600, length
        // 2590 and a 20-character line, room is 10, so 9 characters count and length becomes 2599.
        length += n < room ? n : (room > 0 ? room - 1 : 0);
        room = capacity - length;
        // The line end goes in whole or not at all: two bytes plus the NUL.
        if (room > 2) {
            std::memcpy(buffer + length, "\r\n", 3);
            length += 2;
        }
    }
};

// Walks the same tables that applyGuiSetting searches, so a key added to one of them is both
// loaded and saved.
static void formatGui(TextOut &out)
{
    const Settings &s = *settings;
    // Only the low 32 bits of a colour are written, padded to eight hex digits: 0x80 becomes
    // 00000080.
    for (int i = 0; i < COLOUR_COUNT; i++)
        out.line("%s = %08X", colourKeys[i], unsigned(s.GUI_Col[i] & 0xFFFFFFFFu));
    for (const TextKey &k : guiTextKeys)
        out.line("%s = %s", k.key, s.*k.field);
    for (const IntKey &k : guiIntKeys)
        out.line("%s = %d", k.key, s.*k.field);
}

int formatGuiSettings(char *buffer)
{
    TextOut out{buffer, GUI_SETTINGS_TEXT_MAX};
    buffer[0] = '\0';
    formatGui(out);
    return out.length;
}

// ---- the whole record --------------------------------------------------------

static const char *const commandKeys[MISC_COMMAND_COUNT] = {
    "Misc_PS2Disc",      "Misc_FileBrowser",  "Misc_PS2Browser",   "Misc_PS2Net",
    "Misc_PS2PowerOff",  "Misc_HddManager",   "Misc_TextEditor",   "Misc_JpgViewer",
    "Misc_Configure",    "Misc_Load_CNFprev", "Misc_Load_CNFnext", "Misc_Set_CNF_Path",
    "Misc_Load_CNF",     "Misc_ShowFont",     "Misc_Debug_Info",   "Misc_About_Vel",
    "Misc_OSDSYS",
};
// This table and textKeys serve loading only. formatConfigText writes these fields with a line of
// code each, so a new key has to be added there as well or it will not be saved.
static const IntKey intKeys[] = {
    {"LK_auto_Timer", &Settings::LK_auto_Timer},   {"Menu_Hide_Paths", &Settings::Menu_Hide_Paths},
    {"Menu_Pages", &Settings::Menu_Pages},         {"GUI_Swap_Keys", &Settings::GUI_Swap_Keys},
    {"NET_HOSTwrite", &Settings::NET_HOSTwrite},   {"Init_Delay", &Settings::Init_Delay},
    {"USBKBD_USED", &Settings::USBKBD_USED},       {"Menu_Show_Titles", &Settings::Menu_Show_Titles},
    {"PathPad_Lock", &Settings::PathPad_Lock},     {"JpgView_Timer", &Settings::JpgView_Timer},
    {"JpgView_Trans", &Settings::JpgView_Trans},   {"JpgView_Full", &Settings::JpgView_Full},
    {"PSU_HugeNames", &Settings::PSU_HugeNames},   {"PSU_DateNames", &Settings::PSU_DateNames},
    {"PSU_NoOverwrite", &Settings::PSU_NoOverwrite}, {"FB_NoIcons", &Settings::FB_NoIcons},
};
static const TextKey textKeys[] = {
    {"USBD_FILE", &Settings::USBD_FILE},       {"USBKBD_FILE", &Settings::USBKBD_FILE},
    {"KBDMAP_FILE", &Settings::KBDMAP_FILE},   {"CNF_Path", &Settings::CNF_Path},
    {"USBMASS_FILE", &Settings::USBMASS_FILE}, {"LANG_FILE", &Settings::LANG_FILE},
    {"FONT_FILE", &Settings::FONT_FILE},
};

static bool startsWith(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// One entry of a CNF after the version check; unknown keys are skipped.
static void applyConfigEntry(const char *key, const char *value)
{
    Settings &s = *settings;
    if (applyGuiSetting(key, value))
        return;
    char prefix[32];
    for (int k = 0; k < LAUNCH_KEY_COUNT; k++) {
        std::snprintf(prefix, sizeof prefix, "LK_%s_E", launchKeyNames[k]);
        // Only the start is compared, so any suffix after "_E" reaches the same path and the last
        // such entry wins. The mark in launchKeySet makes formatConfigText write keys past
        // LK_SELECT, even with an empty path.
        if (startsWith(key, prefix)) {
            copyPath(s.launchKeyPath[k], SETTINGS_PATH_MAX + 1, value);
            s.launchKeySet[k] = 1;
            return;
        }
    }
    if (std::strcmp(key, "Misc") == 0) {
        // Keep room for the '/'.
        std::snprintf(s.Misc, sizeof s.Misc, "%.*s/", MISC_NAME_MAX - 1, value);
        return;
    }
    for (int i = 0; i < MISC_COMMAND_COUNT; i++)
        if (std::strcmp(key, commandKeys[i]) == 0) {
            // The folder is joined on at load time: with Misc at "MISC/", the value "FileBrowser"
            // is stored as "MISC/FileBrowser". The Misc entry must therefore come before the
            // command entries, as formatConfigText writes it.
            std::snprintf(s.*miscCommandFields[i], 64, "%s%s", s.Misc, value);
            return;
        }
    for (const IntKey &k : intKeys)
        if (std::strcmp(key, k.key) == 0) {
            s.*k.field = cnfInteger(value);
            return;
        }
    for (const TextKey &k : textKeys)
        if (std::strcmp(key, k.key) == 0) {
            copyPath(s.*k.field, SETTINGS_PATH_MAX + 1, value);
            return;
        }
    if (std::strcmp(key, "Menu_Title") == 0) {
        copyPath(s.Menu_Title, MENU_TITLE_MAX + 1, value);
        return;
    }
    for (int k = 0; k <= LK_RIGHT; k++) {
        std::snprintf(prefix, sizeof prefix, "LK_%s_Title", launchKeyNames[k]);
        if (std::strcmp(key, prefix) == 0) {
            copyPath(s.launchKeyTitle[k], LAUNCH_TITLE_MAX + 1, value);
            return;
        }
    }
    if (startsWith(key, "PathPad[")) {
        // The number starts after the 8 characters of "PathPad[" and ends at the ']'.
        // "PathPad[23]" gives 23 and fills entry [2][3]; numbers outside 0 to 29 are ignored.
        int n = cnfInteger(key + 8);
        if (n >= 0 && n < 30)
            copyPath(pathPadPaths[n / 10][n % 10], SETTINGS_PATH_MAX + 1, value);
    }
}

// Cuts the text up in place, so it can be parsed only once. A malformed line ends the loop just as
// the end of the text does: the entries before it stay applied and the result is still 0.
int applyConfigText(char *text)
{
    int version = 0;
    char *cursor = text, *name = nullptr, *value = nullptr;
    while (nextCnfEntry(&cursor, &name, &value)) {
        if (std::strcmp(name, "CNF_version") == 0) {
            version = cnfInteger(value);
            continue;
        }
        // The version is compared only with zero, so any other number is accepted.
        if (version == 0)
            return -1;
        applyConfigEntry(name, value);
    }
    for (int k = 0; k <= LK_RIGHT; k++)
        settings->launchKeyTitle[k][LAUNCH_TITLE_MAX] = '\0';
    // Range checks wait until the entries are in. A negative JpgView_Timer becomes 5 while 0 is
    // kept, and a JpgView_Trans outside 1 to 4 becomes 2.
    if (settings->JpgView_Timer < 0)
        settings->JpgView_Timer = 5;
    if (settings->JpgView_Trans < 1 || settings->JpgView_Trans > 4)
        settings->JpgView_Trans = 2;
    return 0;
}

// Replaces the nine characters before the dot, or before a single digit in front of it, with
// seven: "VELMORANT2.CNF" becomes "VLMRANT2.CNF". The nine characters themselves are not compared
// with anything.
int cnfShortName(char *path)
{
    char *dot = std::strrchr(path, '.');
    if (!dot)
        return -1;
    char *end = dot;
    if (end > path && end[-1] >= '0' && end[-1] <= '9')
        end--;
    // Without nine characters to replace, start would fall before the buffer.
    if (end - path < 9)
        return -1;
    char *start = end - 9;
    std::memcpy(start, "VLMRANT", 7);
    // The tail moves two places left over itself, NUL included, hence memmove.
    std::memmove(start + 7, end, std::strlen(end) + 1);
    return 0;
}

// Resolves path into resolved and opens it read-only; fd or negative.
static int openResolved(const char *path, char *resolved)
{
    if (resolveDevicePath(path, resolved) < 0)
        return -1;
    return devOpen(resolved, O_RDONLY);
}

// Tries the launcher folder, then the short name there, then SYS-CONF on a memory card. The record
// is reset first, so after a failure it no longer holds the earlier settings.
int loadConfig(char *message, const char *name)
{
    initConfig();
    char primary[1025], path[1025], resolved[1025];
    joinPath(primary, sizeof primary, VelmorantDir, name);
    // Files on an ISO 9660 disc carry a version suffix. The length test leaves room for ";1" and
    // the NUL.
    if (startsWith(primary, "cdrom") && std::strlen(primary) + 2 < sizeof primary)
        std::strcat(primary, ";1");
    std::memcpy(path, primary, sizeof path);
    int fd = openResolved(path, resolved);
    if (fd < 0) {
        // cnfShortName edits its argument, so it works on a copy and primary stays intact for the
        // message.
        std::memcpy(path, primary, sizeof path);
        if (cnfShortName(path) == 0)
            fd = openResolved(path, resolved);
    }
    if (fd < 0) {
        // The digit after "mc" picks the card: "mc1:/" gives 1. A path such as "mc:/" gives ':' -
        // '0' = 10, which the next test turns away.
        int n = startsWith(VelmorantDir, "mc") ? VelmorantDir[2] - '0' : firstMemoryCard();
        if (n == 0 || n == 1) {
            char folder[32];
            std::snprintf(folder, sizeof folder, "mc%d:/SYS-CONF/", n);
            joinPath(resolved, sizeof resolved, folder, name);
            fd = devOpen(resolved, O_RDONLY);
            // The launcher folder moves to the card where the CNF was found, so a later saveConfig
            // looks there first.
            if (fd >= 0)
                std::snprintf(VelmorantDir, sizeof VelmorantDir, "%s", folder);
        }
    }
    if (fd < 0) {
        setMessage(message, "%s %s", langTable[45], name);
        return -1;
    }
    // The descriptor only proved that the file opens; readCnfFile opens resolved again by itself.
    devClose(fd);
    char *text = readCnfFile(resolved);
    if (!text) {
        setMessage(message, "%s %s", langTable[45], name);
        return -1;
    }
    int r = applyConfigText(text);
    std::free(text);
    if (r < 0) {
        setMessage(message, "%s %s", langTable[45], name);
        return -1;
    }
    setMessage(message, "%s (%s)", langTable[46], primary);
    return 0;
}

int formatConfigText(char *buffer)
{
    const Settings &s = *settings;
    TextOut out{buffer, CNF_TEXT_MAX};
    buffer[0] = '\0';
    // Has to be the first entry, since applyConfigText gives up on an entry that precedes the
    // version.
    out.line("CNF_version = 3");
    // Keys up to LK_SELECT are written even when empty; the later ones need the mark set by
    // applyConfigEntry.
    for (int k = 0; k < LAUNCH_KEY_COUNT; k++)
        if (k <= LK_SELECT || s.launchKeySet[k] == 1)
            out.line("LK_%s_E1 = %s", launchKeyNames[k], s.launchKeyPath[k]);
    size_t miscLength = std::strlen(s.Misc);
    int folderLength = int(miscLength);
    // The loader adds the '/' back, so writing it here would double it on the next load.
    if (folderLength > 0 && s.Misc[folderLength - 1] == '/')
        folderLength--;
    out.line("Misc = %.*s", folderLength, s.Misc);
    for (int i = 0; i < MISC_COMMAND_COUNT; i++) {
        const char *field = s.*miscCommandFields[i];
        // Undoes the join made at load: with Misc "MISC/" of length 5, "MISC/FileBrowser" is
        // written as "FileBrowser". The min keeps the pointer inside a field shorter than the
        // folder.
        out.line("%s = %s", commandKeys[i], field + std::min(miscLength, std::strlen(field)));
    }
    formatGui(out);
    out.line("LK_auto_Timer = %d", s.LK_auto_Timer);
    out.line("Menu_Hide_Paths = %d", s.Menu_Hide_Paths);
    out.line("Menu_Pages = %d", s.Menu_Pages);
    out.line("GUI_Swap_Keys = %d", s.GUI_Swap_Keys);
    out.line("USBD_FILE = %s", s.USBD_FILE);
    out.line("NET_HOSTwrite = %d", s.NET_HOSTwrite);
    out.line("Menu_Title = %s", s.Menu_Title);
    out.line("Init_Delay = %d", s.Init_Delay);
    out.line("USBKBD_USED = %d", s.USBKBD_USED);
    out.line("USBKBD_FILE = %s", s.USBKBD_FILE);
    out.line("KBDMAP_FILE = %s", s.KBDMAP_FILE);
    out.line("Menu_Show_Titles = %d", s.Menu_Show_Titles);
    out.line("PathPad_Lock = %d", s.PathPad_Lock);
    out.line("CNF_Path = %s", s.CNF_Path);
    out.line("USBMASS_FILE = %s", s.USBMASS_FILE);
    out.line("LANG_FILE = %s", s.LANG_FILE);
    out.line("FONT_FILE = %s", s.FONT_FILE);
    out.line("JpgView_Timer = %d", s.JpgView_Timer);
    out.line("JpgView_Trans = %d", s.JpgView_Trans);
    out.line("JpgView_Full = %d", s.JpgView_Full);
    out.line("PSU_HugeNames = %d", s.PSU_HugeNames);
    out.line("PSU_DateNames = %d", s.PSU_DateNames);
    out.line("PSU_NoOverwrite = %d", s.PSU_NoOverwrite);
    out.line("FB_NoIcons = %d", s.FB_NoIcons);
    for (int k = 0; k <= LK_RIGHT; k++)
        if (s.launchKeyTitle[k][0])
            out.line("LK_%s_Title = %s", launchKeyNames[k], s.launchKeyTitle[k]);
    out.line("PathPad_Lock = %d", s.PathPad_Lock);
    for (int n = 0; n < 30; n++)
        if (pathPadPaths[n / 10][n % 10][0])
            out.line("PathPad[%02d] = %s", n, pathPadPaths[n / 10][n % 10]);
    return out.length;
}

static bool folderOpens(const char *folder)
{
    int fd = fileXioDopen(folder);
    if (fd < 0)
        return false;
    fileXioDclose(fd);
    return true;
}

// target := "mc<n>:/SYS-CONF/<name>" when that folder exists, else the
// launcher folder's path.
static void cardOrLauncherTarget(char *target, int n, const char *name)
{
    char folder[32];
    std::snprintf(folder, sizeof folder, "mc%d:/SYS-CONF", n);
    // Card numbers other than 0 and 1 go straight to the launcher folder. target must hold 1025
    // bytes.
    if ((n == 0 || n == 1) && folderOpens(folder))
        std::snprintf(target, 1025, "%s/%s", folder, name);
    else
        joinPath(target, 1025, VelmorantDir, name);
}

// Saves text as target so that the old file is never lost before the new
// one is whole on the device; where a card has no room for both, in place
// and read back. The length on success; -1 when nothing could be made
// there; else a short count.
static int saveWhole(const char *target, const char *text, int length)
{
    char path[1025];
    if (resolveDevicePath(target, path) < 0)
        return -1;
    WholeFileOptions options;
    options.fallback = WHOLE_FILE_IN_PLACE_CHECKED;
    options.oldMax = CNF_TEXT_MAX;
    FilePiece piece{text, length};
    int r = writeFileWhole(path, &piece, 1, options);
    // The 0 for an unfinished write cannot be mistaken for success, because both formatters
    // produce at least one line.
    return r == WHOLE_FILE_DONE ? length : r == WHOLE_FILE_NOT_MADE ? -1 : 0;
}

// A CNF already in the launcher folder is saved where it is. Otherwise a card's SYS-CONF folder is
// preferred, unless CNF_Path is set, in which case the target stays in the launcher folder.
void saveConfig(char *message, const char *name)
{
    char target[1025], resolved[1025];
    joinPath(target, sizeof target, VelmorantDir, name);
    int fd = openResolved(target, resolved);
    if (fd >= 0) {
        devClose(fd);
    } else if (!settings->CNF_Path[0]) {
        int n = startsWith(VelmorantDir, "mc") ? VelmorantDir[2] - '0' : firstMemoryCard();
        cardOrLauncherTarget(target, n, name);
    }
    char *text = static_cast<char *>(std::malloc(CNF_TEXT_MAX));
    if (!text) {
        setMessage(message, "%s (%s)", langTable[44], name);
        return;
    }
    int length = formatConfigText(text);
    int written = saveWhole(target, text, length);
    // Only a file that could not be made is tried again on the first card; a short write is
    // reported without a second attempt.
    if (written == -1) {
        cardOrLauncherTarget(target, firstMemoryCard(), name);
        written = saveWhole(target, text, length);
    }
    std::free(text);
    if (written == -1)
        setMessage(message, "%s %s", langTable[40], name);
    else if (written == length)
        setMessage(message, "%s (%s)", langTable[42], target);
    else
        setMessage(message, "%s (%s)", langTable[44], name);
}

// ---- skin CNF -----------------------------------------------------------------

int saveSkinCnf(const char *path)
{
    char text[GUI_SETTINGS_TEXT_MAX];
    int length = formatGuiSettings(text);
    int written = saveWhole(path, text, length);
    // Tells the two failures apart for the caller: -1 for nothing made, -2 for an incomplete
    // write.
    return written == -1 ? -1 : written != length ? -2 : written;
}

int loadSkinCnf(const char *path)
{
    char *text = readCnfFile(path);
    if (!text)
        return -1;
    char *cursor = text, *name = nullptr, *value = nullptr;
    // There is no version check here, and keys absent from the file keep their present values. A
    // full CNF also works as a skin file, giving up only its screen and skin keys.
    while (nextCnfEntry(&cursor, &name, &value))
        applyGuiSetting(name, value);
    std::free(text);
    // The new values sit only in the record until these two calls put them to use.
    updateScreenMode();
    loadSkin(SKIN_BACKGROUND, "", 0);
    return 0;
}
