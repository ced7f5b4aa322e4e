// The PathPad pop-up: 30 stored folders in three pages of ten, which the
// browser and the picture viewer jump to.
#pragma once

// Lets the user use, clear or set slots; SQUARE stores folder. The chosen
// slot's text (possibly "") for the caller to copy, or nullptr when left.
const char *pathPadScreen(const char *folder);
