// The CNF commands: switching between the numbered CNF files, reloading the
// one in use, and moving the launcher folder to a CNF's CNF_Path.
#include "launcher/cnf_commands.h"

#include <cstdio>
#include <cstring>

#include "filemanager/file_browser.h"
#include "launcher/cnf.h"
#include "launcher/device_io.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/language.h"
#include "launcher/paths.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"
#include "launcher/timer.h"

int cnfIndex = 0;

void applyCnfPathOverride()
{
    if (!settings->CNF_Path[0])
        return;
    char resolved[1025];
    if (resolveDevicePath(settings->CNF_Path, resolved) >= 0)
        copyPath(VelmorantDir, settings->CNF_Path);
}

void cutAfterLastSlash(char *path)
{
    char *slash = std::strrchr(path, '/');
    if (slash)
        slash[1] = '\0';
}

void pickCnfPath()
{
    fileBrowser(settings->CNF_Path, BROWSE_CNF);
    cutAfterLastSlash(settings->CNF_Path);
    applyCnfPathOverride();
    const char *verdict = uiText(std::strcmp(settings->CNF_Path, VelmorantDir) == 0 ? 10 : 11);
    formatPath(menuMessage, sizeof menuMessage, "%s %s = \"%s\"", verdict, uiText(12), settings->CNF_Path);
}

int reloadCnf()
{
    if (cnfIndex == 0)
        std::snprintf(cnfFileName, sizeof cnfFileName, "VELMORANT.CNF");
    else
        std::snprintf(cnfFileName, sizeof cnfFileName, "VELMORANT%i.CNF", cnfIndex);
    int r = loadConfig(menuMessage, cnfFileName);
    applyCnfPathOverride();

    updateScreenMode();
    guiSkinActive = settings->GUI_SKIN_FILE[0] ? 1 : 0;
    loadSkin(SKIN_BACKGROUND, nullptr, 0);
    swapKeys = settings->GUI_Swap_Keys;

    // The outcome's first words follow the language the new CNF brings; the
    // name or path after them stays.
    int textIndex = r < 0 ? 45 : 46;
    size_t head = std::strlen(uiText(textIndex));
    if (std::strncmp(menuMessage, uiText(textIndex), head) != 0)
        head = 0;
    char rest[sizeof menuMessage];
    std::snprintf(rest, sizeof rest, "%s", menuMessage + head);

    loadLanguage();
    loadFont(settings->FONT_FILE);
    formatPath(menuMessage, sizeof menuMessage, "%s%s", uiText(textIndex), rest);

    timeoutMs = settings->LK_auto_Timer * 1000 + 1000;
    timeoutStart = timerMs();
    return r;
}

// A CNF asking for no pages at all still has the one in use.
static int pageCount() { return cnfCount > 1 ? cnfCount : 1; }

int previousCnf()
{
    cnfIndex = cnfIndex > 0 ? cnfIndex - 1 : pageCount() - 1;
    return reloadCnf();
}

int nextCnf()
{
    cnfIndex = cnfIndex < pageCount() - 1 ? cnfIndex + 1 : 0;
    return reloadCnf();
}

void resetCnfCommands() { cnfIndex = 0; }
