// Placeholder screen: returns at once until the JPEG viewer is built.
#include "filemanager/jpg_viewer.h"

void jpgViewer(const char *) {}
