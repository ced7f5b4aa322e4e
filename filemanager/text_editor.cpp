// Placeholder screen: returns at once until the text editor is built.
#include "filemanager/text_editor.h"

void textEditor(const char *) {}
