// The JPEG viewer screen.
#pragma once

// Opens the viewer, on path when it is not null.
void jpgViewer(const char *path);
