// The optional Shift-JIS title font "ELISA100.FNT", loaded once on demand.
#pragma once
#include "launcher/text.h"

// Loads "Vel:/ELISA100.FNT" into elisaFont unless it is loaded or a load
// already failed in this browser call (elisaLoadTried). 1 when the font is
// loaded afterwards, 0 when not.
int loadTitleFont(void);
