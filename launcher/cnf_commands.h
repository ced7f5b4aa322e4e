// The CNF selection commands and the CNF path override.
#pragma once

// Number of the CNF in use: 0 "VELMORANT.CNF", n "VELMORANT<n>.CNF".
extern int cnfIndex;

// VelmorantDir := CNF_Path when that path is set and resolves.
void applyCnfPathOverride();
// Cuts path after its last '/', leaving a folder (a path without one stays).
void cutAfterLastSlash(char *path);
// Set CNF_Path: picks a CNF, keeps its folder, reports Valid or Bogus.
void pickCnfPath();
// Load CNF: reloads the CNF numbered cnfIndex; loadConfig's result.
int reloadCnf();
// Load CNF-- and Load CNF++: step cnfIndex round cnfCount, then reload.
int previousCnf();
int nextCnf();

// Tests: cnfIndex back to 0.
void resetCnfCommands();
