// The About, Debug Info and font-table screens.
#pragma once
#include <cstdint>

extern int32_t infoRow;
extern int32_t infoRowAt;

// Prints text on row (row -1: the next row); returns the next row.
int32_t printInfoLine(int32_t row, const char *text);
// The same at a column, with a counter of its own.
int32_t printInfoLineAt(int32_t row, int32_t column, const char *text);
void showAboutScreen();
void showDebugScreen();
void showFontTable();
// The build date and time as the About screen shows it.
const char *buildDateText();
