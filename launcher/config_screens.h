// The button settings screen: the Configure command.
#pragma once

struct Settings;

// Edits a copy of the settings record; OK saves it as cnfName (outcome in
// message), Cancel or TRIANGLE puts the old record back and empties message.
// Without memory for the copy the screen does not open and message says so.
void configScreen(char *message, const char *cnfName);

// Makes the working copy (nullptr when there is no memory for it); tests
// replace it.
extern Settings *(*copySettingsRecord)(const Settings &record);

// "mc0..." and "mc1..." become "mc...", so a launch finds the file on
// whichever card holds it.
void anyCardPath(char *path);
// The text for an on/off setting: ON for any value but 0.
const char *onOffText(int value);
// A legend of the confirm (and cancel) symbol with its texts, the symbols
// exchanged when swapKeys is 1, then the triangle's "Return". cancelText
// nullptr: confirm alone; confirmText nullptr: no symbol at all.
void composeLegend(char *legend, int size, const char *confirmText, const char *cancelText,
                   const char *thirdText = nullptr);
