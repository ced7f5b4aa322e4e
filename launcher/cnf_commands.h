// The CNF selection commands and the CNF path override.
#pragma once

extern int cnfIndex;

void applyCnfPathOverride();
void pickCnfPath();
int reloadCnf();
int previousCnf();
int nextCnf();
