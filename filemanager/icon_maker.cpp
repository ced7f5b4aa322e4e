// Placeholder writers: nothing is written until the icon maker is built.
#include "filemanager/icon_maker.h"

int iconWriteSys(const char *, const char *, const char *) { return -1; }
int iconWriteIcn(const char *, const char *) { return -1; }
