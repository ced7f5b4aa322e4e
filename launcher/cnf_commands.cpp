// Placeholder commands: return at once until the CNF commands are built.
#include "launcher/cnf_commands.h"

int cnfIndex = 0;

void applyCnfPathOverride() {}
void pickCnfPath() {}
int reloadCnf() { return 0; }
int previousCnf() { return 0; }
int nextCnf() { return 0; }
