// Placeholder screens: return at once until the configuration screens are built.
#include "launcher/config_screens.h"

void configScreen(char *, const char *) {}

void readIpConfigFile() {}
