// The screen settings screen (colours, TV mode, offsets, title, frame,
// pop-ups, skin CNF files) and the SKIN SETTINGS screen it opens.
#pragma once

void screenSettingsScreen();
void skinSettingsScreen();

// Centre x of colour c (0 to 7) in the colour table.
int colourCentreX(int c);
