// Launcher start-up: the globals it sets, the ROM version and the launcher
// folder.
#pragma once
#include <cstdint>

extern int32_t savedArgc;
extern char *savedArgv[8];
extern char boot_path[1025];
extern char VelmorantDir[1025];
extern char romVersion[16];
extern char regionLetter;
extern int32_t romTvMode;
extern int32_t currentTvMode;
extern char defaultOsdPath[32];
extern char cnfFileName[256];
extern char menuMessage[1025];
extern int32_t cnfCount;
extern int32_t swapKeys;
extern int32_t guiSkinActive;
extern int32_t initDelayMs;
extern uint64_t initDelayStart;
extern int32_t timeoutMs;
extern uint64_t timeoutStart;
// Start of the pause after a result message.
extern uint64_t waitStartTime;

// Reboots the IOP and loads the core drivers.
void rebootIop();
// 1 (NTSC) or 2 (PAL); the first call reads "rom0:ROMVER".
int32_t readRomVersion();
// Fills defaultOsdPath from the ROM version.
void setDefaultOsdPath();
// The launcher folder for a program started as argv0 (out: 1025 bytes).
void deriveLauncherDir(const char *argv0, char *out);
// Start-up's state back to power-on values (tests).
void resetStartupState();
