// The button settings screen: the Configure command.
#pragma once

// Edits a copy of the settings record; OK saves it as cnfName (outcome in
// message), Cancel puts the old record back and empties message.
void configScreen(char *message, const char *cnfName);
