// The on-screen keyboard for short names, worked from the pad or typed on
// the USB keyboard.
#pragma once

// Longest text the keyboard lets the user type, whatever the caller allows.
enum { SCREEN_KEYBOARD_TEXT_MAX = 33 };

// The 91 character cells, 7 rows of 13 (cell 91 is OK, 92 CANCEL).
extern const char screenKeyboardChars[92];

// Edits buffer in place (room for maximum characters and a NUL; its text
// shorter than 256). The new length when accepted, -1 when cancelled; the
// edits stay in the buffer either way.
int screenKeyboard(char *buffer, int maximum);
