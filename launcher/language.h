// UI text tables and the language file loader.
#pragma once
#include "resources/lang_default.h"

// Text n of the interface is langTable[n]; every slot points at a built-in
// text or into langTextBlock, slot 329 is null.
extern const char *langTable[LANG_SLOTS];
// Text n of the interface, or fallback when that slot is empty or n is no
// text's number.
const char *uiText(int n, const char *fallback = "");

// The built-in table with the loaded file's texts laid over it.
extern const char *langLoaded[LANG_SLOTS];
// All texts of the loaded language file (malloc'd), or nullptr.
extern char *langTextBlock;

// langTable := the built-in English texts.
void lngSetDefaults();
// Scans one entry of a language file: the text's length (0 or more), -1 when
// only blanks and comments remain, or an error -2 to -18. Advances *cursor
// past the entry; never writes into the text.
int lngParseLine(const char **cursor, const char **indexStart, const char **textStart);
// Loads LANG_FILE over the English texts (an error dialog on failure) and
// renames the MISC folder, the command fields and the launch paths naming a
// command to the language in force.
void loadLanguage();
// Frees langTextBlock (the hand-over); langTable must not be read afterwards
// until lngSetDefaults or loadLanguage.
void lngReleaseTexts();

// Shows the loader's error text; confirmDialog unless a test replaces it.
extern int (*lngErrorDialog)(const char *text);

// Tests: English table, no block, the dialog back to confirmDialog.
void resetLanguage();
