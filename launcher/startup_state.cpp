// Globals of the launcher start-up.
#include "launcher/startup.h"

#include <cstring>

int32_t savedArgc = 0;
char *savedArgv[8] = {};
char boot_path[1025] = "";
char VelmorantDir[1025] = "";
char romVersion[16] = {};
char regionLetter = 'X';
int32_t romTvMode = -1;
int32_t currentTvMode = 1;
char defaultOsdPath[32] = "";
char cnfFileName[256] = "VELMORANT.CNF";
char menuMessage[1025] = "";
int32_t cnfCount = 1;
int32_t swapKeys = 0;
int32_t guiSkinActive = 0;
int32_t initDelayMs = 0;
uint64_t initDelayStart = 0;
int32_t timeoutMs = 0;
uint64_t timeoutStart = 0;
uint64_t waitStartTime = 0;

// Puts back values from the initialisers above, so a default changed in one place must be changed
// in both. The path and message strings are emptied through their first byte alone; the bytes
// after it stay.
void resetStartupState()
{
    savedArgc = 0;
    // Cleared whole, so no old argument pointer outlives the zeroed savedArgc.
    std::memset(savedArgv, 0, sizeof savedArgv);
    boot_path[0] = 0;
    VelmorantDir[0] = 0;
    std::memset(romVersion, 0, sizeof romVersion);
    regionLetter = 'X';
    romTvMode = -1;
    currentTvMode = 1;
    defaultOsdPath[0] = 0;
    // Takes 14 of the 256 bytes, terminator included.
    std::strcpy(cnfFileName, "VELMORANT.CNF");
    menuMessage[0] = 0;
    cnfCount = 1;
    swapKeys = 0;
    guiSkinActive = 0;
    initDelayMs = 0;
    initDelayStart = 0;
    timeoutMs = 0;
    timeoutStart = 0;
}
