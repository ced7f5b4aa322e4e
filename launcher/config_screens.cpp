#include "launcher/config_screens.h"

void configScreen(char *, const char *) {}
