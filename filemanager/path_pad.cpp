// The PathPad's stored paths, which the CNF saves and loads.
#include "launcher/settings.h"

char pathPadPaths[3][10][1025];
