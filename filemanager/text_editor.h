// The text editor screen.
#pragma once

// Opens the editor, with path loaded when it is not null.
void textEditor(const char *path);
