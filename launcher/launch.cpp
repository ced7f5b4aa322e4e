// The launch dispatcher: device paths, the system's own commands, the
// system menu and the disc in the tray.
#include "launcher/launch.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/libkbd.h"
#include "ee/kernel.h"
#include "ee/libcdvd.h"
#include "ee/libpad.h"
#include "ee/loadfile.h"
#include "filemanager/file_browser.h"
#include "filemanager/hdd_manager.h"
#include "filemanager/jpg_viewer.h"
#include "filemanager/text_editor.h"
#include "launcher/cnf_commands.h"
#include "launcher/config_screens.h"
#include "launcher/device_io.h"
#include "launcher/disc.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/skin.h"
#include "launcher/text.h"
#include "launcher/info_screens.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/paths.h"
#include "launcher/mount_table.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

// Starts whatever a path names: a program on a device, a built-in command, the system menu or the
// disc in the tray. launchPath resolves the path into resolvedPath, and dispatch chooses a handler
// by device prefix or command name. Handlers for programs check the ELF header, fill elfPath and
// partitionPath and call handOver, while those that start a ROM program go through loadExec and do
// not return. Handlers that fail to start something leave a text in menuMessage. A handler may
// also write a new resolvedPath and ask for a second dispatch.
char resolvedPath[1025] = "";
char elfPath[1025] = "";
// Names the partition as hdd0:NAME for a program on the hard disk; dispatch empties it first, so
// other devices hand over an empty string.
char partitionPath[40] = "";

namespace {

bool launchReleased = false;

// Messages and paths are cut to their buffers.
void setMessage(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(menuMessage, sizeof menuMessage, fmt, ap);
    va_end(ap);
}

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The loop ends at the first NUL of either text, so the last comparison is true only if both end
// together. The casts are needed because tolower is undefined for negative values other than EOF.
bool sameText(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return false;
    return *a == *b;
}

void reportNotFound(const char *path) { setMessage("%s %s.", path, langTable[13]); }

void reportNotElf(const char *path)
{
    setMessage("%s: %s.", langTable[162], path);
}

// Expects a result that did not pass: negative means the file is no ELF, 0 that it was not found.
void reportCheck(int r, const char *path)
{
    if (r < 0)
        reportNotElf(path);
    else
        reportNotFound(path);
}

void reportDiscFailure()
{
    setMessage("%s => %s CDVD 0x%02X", langTable[15], langTable[30], discType);
}

// A hand-over that did not happen leaves the launcher as it was.
void handOver(const char *path, const char *partition)
{
    if (runElfViaLoader(path, partition) < 0)
        setMessage("%s %s.", path, langTable[30]);
}

void elfRoad(const char *target)
{
    // Compares addresses, not texts: launchMemoryCard passes elfPath itself, and formatting a
    // buffer into itself would overlap.
    if (target != elfPath)
        formatPath(elfPath, sizeof elfPath, "%s", target);
    int r = checkElfHeader(elfPath);
    if (r > 0)
        handOver(elfPath, partitionPath);
    else
        reportCheck(r, elfPath);
}

void guiSkinOff()
{
    if (settings->GUI_SKIN_FILE[0]) {
        guiSkinActive = 0;
        loadSkin(0, nullptr, 0);
    }
}

// A path without a unit number tries both cards: mc:/BOOT/A.ELF becomes mc0:/BOOT/A.ELF and then
// mc1:/BOOT/A.ELF. The second try goes through elfRoad, so a failure message names mc1.
void launchMemoryCard(const char *path)
{
    if (path[2] != ':') {
        elfRoad(path);
        return;
    }
    formatPath(elfPath, sizeof elfPath, "mc0:%s", path + 3);
    if (checkElfHeader(elfPath) == 1) {
        handOver(elfPath, partitionPath);
        return;
    }
    formatPath(elfPath, sizeof elfPath, "mc1:%s", path + 3);
    elfRoad(elfPath);
}

void launchHdd(const char *path)
{
    ensureHddStack();
    int r = checkElfHeader(path);
    if (r != 1) {
        reportCheck(r, path);
        return;
    }
    // Splits the path after its 6-character prefix: hdd0:/GAMES/dir/A.ELF gives the partition
    // hdd0:GAMES and the program pfs0:/dir/A.ELF.
    const char *part = path + 6;
    const char *slash = std::strchr(part, '/');
    int nameLen = (int)(slash - part);
    formatPath(partitionPath, sizeof partitionPath, "hdd0:%.*s", nameLen, part);
    formatPath(elfPath, sizeof elfPath, "pfs0:%s", slash);
    handOver(elfPath, partitionPath);
}

void launchMass(const char *path)
{
    int r = checkElfHeader(path);
    if (r != 1) {
        reportCheck(r, path);
        return;
    }
    formatPath(elfPath, sizeof elfPath, "%s", path);
    char *colon = std::strchr(elfPath, ':');
    // Removes the slash after the colon, so mass:/A.ELF is handed over as mass:A.ELF. The length
    // counts that slash but the move starts behind it, so the 6 bytes moved are A.ELF and its NUL.
    // The limit of 6 admits one unit digit, as in mass0:.
    if (colon && colon - elfPath < 6 && colon[1] == '/')
        std::memmove(colon + 1, colon + 2, std::strlen(colon + 1));
    handOver(elfPath, partitionPath);
}

// Copies the arguments into static storage before releaseBeforeLaunch frees the settings and
// language texts. There is room for 4 arguments, the most a caller here passes.
[[noreturn]] void loadExec(const char *file, int argc, const char *const *args)
{
    static char argText[4][1100];
    static char *argv[4];
    for (int i = 0; i < argc && i < 4; i++) {
        formatPath(argText[i], sizeof argText[i], "%s", args[i]);
        argv[i] = argText[i];
    }
    releaseBeforeLaunch();
    LoadExecPS2(file, argc, argv);
}

[[noreturn]] void moduleLoadExec(const char *program)
{
    char last[1100];
    formatPath(last, sizeof last, "-x %s", program);
    // The memory card modules are listed in the order they depend on each other, and the program
    // to run comes last.
    const char *args[4] = {"-m rom0:SIO2MAN", "-m rom0:MCMAN", "-m rom0:MCSERV", last};
    loadExec("moduleload", 4, args);
}

bool opens(const char *path)
{
    char copy[1025];
    formatPath(copy, sizeof copy, "%s", path);
    int fd = devOpen(copy, 0);
    if (fd < 0)
        return false;
    devClose(fd);
    return true;
}

void launchOsdsys()
{
    if (settings->launchKeySet[16] == 1 && settings->launchKeyPath[16][0])
        formatPath(resolvedPath, sizeof resolvedPath, "%s", settings->launchKeyPath[16]);
    else
        formatPath(resolvedPath, sizeof resolvedPath, "%s", defaultOsdPath);
    char use[1025];
    bool found = false;
    if (opens(resolvedPath)) {
        formatPath(use, sizeof use, "%s", resolvedPath);
        found = true;
    } else if (startsWith(resolvedPath, "mc:")) {
        // A path without a unit number is tried on both cards; use keeps the first one that opens.
        for (char unit : {'0', '1'}) {
            formatPath(use, sizeof use, "mc%c:%s", unit, resolvedPath + 3);
            if (opens(use)) {
                found = true;
                break;
            }
        }
    }
    if (!found) {
        reportNotFound(resolvedPath);
        return;
    }
    moduleLoadExec(use);
}

// Returns true when the dispatch must start again on resolvedPath (the
// ESR program of a marked Video DVD).
bool launchVideoDvd()
{
    int r = Check_ESR_Disc();
    std::printf("Check_ESR_Disc => %d\n", r);
    if (r > 0) {
        // Entry 15 of the launch keys overrides the default path. Either way the caller dispatches
        // again, and an mc: path then searches both cards.
        if (settings->launchKeySet[15] == 1 && settings->launchKeyPath[15][0])
            formatPath(resolvedPath, sizeof resolvedPath, "%s", settings->launchKeyPath[15]);
        else
            formatPath(resolvedPath, sizeof resolvedPath, "%s", "mc:/BOOT/ESR.ELF");
        return true;
    }
    if (SifLoadModule("rom0:ADDDRV", 0, nullptr) < 0) {
        setMessage("DVD-Video %s", langTable[30]);
        return false;
    }
    static const char letters[] = "ACEJMORU";
    int loaded = -1;  // index into letters, 8 for the driver without a letter
    // Tries the lettered drivers in turn and stops at the first that loads; i = 2 gives
    // rom1:EROMDRVE. Index 8 is the name without a letter, and loaded stays -1 if none works.
    for (int i = 0; i <= 8 && loaded < 0; i++) {
        char mod[32];
        if (i < 8)
            std::snprintf(mod, sizeof mod, "rom1:EROMDRV%c", letters[i]);
        else
            std::snprintf(mod, sizeof mod, "rom1:EROMDRV");
        if (SifLoadModuleEncrypted(mod, 0, nullptr) >= 0)
            loaded = i;
    }
    char player[40] = "mc0:/BREXEC-DVDPLAYER/dvdplayer.elf";
    // Position 6 is the R of BREXEC, replaced by the console's region letter; position 2 is the
    // card number set in the loop.
    player[6] = regionLetter;
    bool playerFound = false;
    for (char unit : {'0', '1'}) {
        player[2] = unit;
        char probe[40];
        std::memcpy(probe, player, sizeof probe);
        if (fileExists(probe)) {
            playerFound = true;
            break;
        }
    }
    // A player on a memory card takes precedence over the one in ROM, and this call does not
    // return.
    if (playerFound)
        moduleLoadExec(player);
    if (loaded >= 0) {
        char k[32], x[32];
        // The player must match the driver that loaded: index 2 pairs EROMDRVE with DVDPLE, index
        // 8 pairs EROMDRV with DVDELF.
        if (loaded < 8) {
            std::snprintf(k, sizeof k, "-k rom1:EROMDRV%c", letters[loaded]);
            std::snprintf(x, sizeof x, "-x erom0:DVDPL%c", letters[loaded]);
        } else {
            std::snprintf(k, sizeof k, "-k rom1:EROMDRV");
            std::snprintf(x, sizeof x, "-x erom0:DVDELF");
        }
        const char *args[3] = {k, "-m erom0:UDFIO", x};
        loadExec("moduleload2 rom1:UDNL rom1:DVDCNF", 3, args);
    }
    reportDiscFailure();
    return false;
}

bool launchGameDisc()
{
    showMessage(langTable[29]);
    partitionPath[0] = 0;
    readDiscSystemCnf();
    // The disc's own boot entry decides first: kind 2 runs as an ELF and kind 1 goes to PS1DRV
    // without returning. The drive is asked for the disc type only when neither applies.
    if (bootDiscKind == 2) {
        elfRoad(sysCnfBoot2);
        return false;
    }
    if (bootDiscKind == 1) {
        const char *args[2] = {sysCnfBoot, sysCnfVer};
        loadExec("rom0:PS1DRV", 2, args);
    }
    if (!probeDiscType()) {
        reportDiscFailure();
        return false;
    }
    if (discType == 0xFD) {
        setMessage("CDDA %s", langTable[30]);
        return false;
    }
    if (discType == 0xFE)
        return launchVideoDvd();
    reportDiscFailure();
    return false;
}

void runFileBrowser()
{
    guiSkinOff();
    lastBrowsedFolder[0] = 0;
    menuMessage[0] = 0;
    char chosen[1025] = "";
    fileBrowser(chosen, BROWSE_MANAGER);
    if (!chosen[0])
        return;
    static const char *const textTypes[] = {"TXT", "CHT", "INI", "CFG", "CNF"};
    for (const char *ext : textTypes) {
        if (hasExtension(chosen, ext)) {
            guiSkinOff();
            textEditor(chosen);
            return;
        }
    }
    if (hasExtension(chosen, "JPG") || hasExtension(chosen, "JPEG")) {
        guiSkinOff();
        jpgViewer(chosen);
        return;
    }
    // Enters the dispatcher again from inside a dispatch. That works because the outer one uses
    // its own copy of the path and returns false afterwards, so the changed resolvedPath is not
    // run twice.
    launchPath(chosen);
}

// The system's own commands; false when the path names none.
bool runCommand(const char *path)
{
    Settings *s = settings;
    if (sameText(path, s->Misc_FileBrowser)) {
        runFileBrowser();
    } else if (sameText(path, s->Misc_PS2Browser)) {
        Exit(0);
    } else if (sameText(path, s->Misc_PS2PowerOff)) {
        menuMessage[0] = 0;
        showMessage(langTable[31]);
        // The handler has to be set up before the power-off call that follows.
        ensurePowerOffHandler();
        powerOffConsole();
    } else if (sameText(path, s->Misc_HddManager)) {
        guiSkinOff();
        hddManager();
    } else if (sameText(path, s->Misc_TextEditor)) {
        guiSkinOff();
        textEditor(nullptr);
    } else if (sameText(path, s->Misc_JpgViewer)) {
        guiSkinOff();
        jpgViewer(nullptr);
    } else if (sameText(path, s->Misc_Configure)) {
        if (s->GUI_SKIN_FILE[0]) {
            guiSkinOff();
            loadLanguage();
            loadFont(settings->FONT_FILE);
        }
        configScreen(menuMessage, cnfFileName);
    } else if (sameText(path, s->Misc_Load_CNFprev)) {
        previousCnf();
    } else if (sameText(path, s->Misc_Load_CNFnext)) {
        nextCnf();
    } else if (sameText(path, s->Misc_Set_CNF_Path)) {
        pickCnfPath();
    } else if (sameText(path, s->Misc_Load_CNF)) {
        reloadCnf();
    } else if (sameText(path, s->Misc_ShowFont)) {
        showFontTable();
    } else if (sameText(path, s->Misc_Debug_Info)) {
        guiSkinOff();
        showDebugScreen();
    } else if (sameText(path, s->Misc_About_Vel)) {
        guiSkinOff();
        showAboutScreen();
    } else {
        return false;
    }
    return true;
}

// One dispatch on resolvedPath; true when it must run again on the new
// resolvedPath.
bool dispatch()
{
    char path[1025];
    // Handlers overwrite resolvedPath while this path is still in use, hence the local copy.
    std::snprintf(path, sizeof path, "%s", resolvedPath);
    partitionPath[0] = 0;
    // The order decides: these device prefixes are tested before the command names. They are
    // case-sensitive, so MISC/ is not taken for mc, whereas command names match in any case.
    if (startsWith(path, "mc")) {
        launchMemoryCard(path);
    } else if (startsWith(path, "vmc")) {
        // The range test protects the array index: vmc1: gives 1, while vmc: gives 10 and is
        // reported as not found.
        int unit = path[3] - '0';
        if ((unit == 0 || unit == 1) && vmcMounted[unit])
            elfRoad(path);
        else
            reportNotFound(path);
    } else if (startsWith(path, "hdd0:/")) {
        launchHdd(path);
    } else if (startsWith(path, "mass")) {
        launchMass(path);
    } else if (sameText(path, settings->Misc_OSDSYS)) {
        launchOsdsys();
    } else if (sameText(path, settings->Misc_PS2Disc)) {
        return launchGameDisc();
    } else if (runCommand(path)) {
    } else if (startsWith(path, "cdfs")) {
        // Mode 0 waits until the drive is ready, so the header check does not run too early.
        sceCdDiskReady(0);
        elfRoad(path);
    } else if (startsWith(path, "rom")) {
        elfRoad(path);
    } else {
        reportNotFound(path);
    }
    return false;
}

}  // namespace

void launchPath(const char *path)
{
    if (!path || !path[0])
        return;
    // The copy keeps input and output apart if the caller passes resolvedPath itself.
    char source[1025];
    formatPath(source, sizeof source, "%s", path);
    if (resolveVelPath(resolvedPath, source) == 0)
        return;
    // The ESR program restarts the dispatch once; an ESR path that leads
    // back to the disc must not loop.
    if (dispatch())
        dispatch();
}

// Runs once, as the flag turns later calls into no-ops. Afterwards settings is null and table
// slots may point into freed text, so code that reads either must run before this.
void releaseBeforeLaunch()
{
    if (launchReleased)
        return;
    launchReleased = true;
    for (int i = 0; i < 2; i++) {
        clearScreen(0);
        flipScreen();
    }
    delete settings;
    settings = nullptr;
    std::free(elisaFont);
    elisaFont = nullptr;
    std::free(langTextBlock);
    langTextBlock = nullptr;
    padPortClose(1, 0);
    padPortClose(0, 0);
    if (LoadFlags[LF_KBD_STARTED])
        PS2KbdClose();
}

int32_t isLaunchable(const char *path)
{
    // Command names carry no device and so no colon; they are accepted without a look at any file.
    if (!std::strchr(path, ':'))
        return 1;
    if (hasExtension(path, "ELF")) {
        int r = checkElfHeader(path);
        // A result of 0, file not found, still counts as launchable; a file that is present but no
        // ELF does not.
        return r == 0 || r == 1;
    }
    // These are the types runFileBrowser opens in a viewer or editor; the extension alone decides
    // here.
    static const char *const others[] = {"TXT", "CHT", "CFG", "INI", "CNF", "JPG", "JPEG"};
    for (const char *ext : others)
        if (hasExtension(path, ext))
            return 1;
    return 0;
}

void resetLaunchState()
{
    resolvedPath[0] = elfPath[0] = partitionPath[0] = 0;
    // Lets releaseBeforeLaunch do its work again.
    launchReleased = false;
}
