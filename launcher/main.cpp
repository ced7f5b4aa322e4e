// Launcher entry: brings the console up in its fixed order, then runs the
// main menu, which never returns.
#include <cstdio>
#include <cstring>

#include "ee/gsKit.h"
#include "filemanager/file_browser.h"
#include "launcher/cnf.h"
#include "launcher/cnf_commands.h"
#include "launcher/disc.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/skin.h"
#include "launcher/text.h"
#include "launcher/input.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/main_menu.h"
#include "launcher/network_settings.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/timer.h"

int main(int argc, char *argv[])
{
    timerMs();
    savedArgc = argc;
    for (int i = 0; i < argc && i < 8; i++)
        savedArgv[i] = argv[i];

    rebootIop();
    lngSetDefaults();

    // Both stay empty when the program is started without an argv[0].
    VelmorantDir[0] = 0;
    boot_path[0] = 0;
    if (argc > 0 && argv[0]) {
        std::snprintf(boot_path, sizeof boot_path, "%s", argv[0]);
        deriveLauncherDir(argv[0], VelmorantDir);
    }
    lastBrowsedFolder[0] = 0;
    currentTvMode = readRomVersion();
    setDefaultOsdPath();

    std::snprintf(cnfFileName, sizeof cnfFileName, "%s", "VELMORANT.CNF");
    // The result is held until the language is loaded, because the message that reports it is
    // taken from langTable.
    int r = loadConfig(menuMessage, cnfFileName);

    initScreen();
    gsKit_clear(gsGlobal, 0);
    loadFont("");
    LoadFlags[LF_QUIET_HDD] = 0;

    cnfCount = settings->Menu_Pages;
    swapKeys = settings->GUI_Swap_Keys;
    readIpConfigFile();
    ensureUsbMassDriver();
    initPads();
    startKbd();

    initDelayMs = settings->Init_Delay * 1000;
    initDelayStart = timerMs();
    // The extra second is there because the menu starts the Default entry once the whole seconds
    // reach 0. A setting of 10 gives 11000 ms, which drops below 1000 just after ten seconds have
    // passed.
    timeoutMs = settings->LK_auto_Timer * 1000 + 1000;
    timeoutStart = timerMs();

    loadLanguage();
    loadFont(settings->FONT_FILE);
    guiSkinActive = settings->GUI_SKIN_FILE[0] ? 1 : 0;
    loadSkin(0, nullptr, 0);
    gsKit_clear(gsGlobal, 0);

    // Replaces whatever loadConfig left in menuMessage: text 45 for a negative result, text 46
    // otherwise. It has to follow loadLanguage to appear in the chosen language.
    std::snprintf(menuMessage, sizeof menuMessage, "%s", langTable[r < 0 ? 45 : 46]);
    applyCnfPathOverride();

    discType = -1;
    runMainMenu();
}
