// The modal OK/CANCEL box and the non-blocking message box. Texts split into
// lines at '\n'.
#pragma once

// Longest texts the boxes hold; longer ones are cut.
enum { CONFIRM_TEXT_MAX = 511, MESSAGE_TEXT_MAX = 2399 };

// x, y, width, height of the last box messageBox drew (all 0 before any).
extern int messageBoxRect[4];

// Asks the question until the confirm or cancel button answers: 1 when
// confirmed with OK chosen, -1 otherwise.
int confirmDialog(const char *text);
// Draws the box into the frame being built and returns; with no text (NULL)
// repaints the last box's place with the background.
void messageBox(const char *text);

// Dialog state back to power-on values (tests).
void resetDialogs();
