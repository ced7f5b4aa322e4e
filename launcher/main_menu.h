// The main menu: the launch keys, the two countdowns and the disc status.
#pragma once
#include <cstdint>

extern int32_t countdownHalted;
extern int32_t menuListMode;
extern int32_t menuCursor;
extern int32_t menuVisibleKeys[15];

// Gives SELECT, LEFT and RIGHT their default commands.
void fillDefaultSpecialKeys();
// Draws the text menu; the number of listed keys.
int32_t drawLauncherMenu();
// Draws the menu over the GUI skin; the number of listed keys.
int32_t drawLauncherMenuSkinned(int32_t tvMode);
// One pass of the menu loop.
void mainMenuPass();
// The menu loop; never returns.
[[noreturn]] void runMainMenu();
// Menu state back to power-on values (tests).
void resetMainMenuState();
