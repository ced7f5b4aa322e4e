// CNF files: the text form of the settings record and the PathPad.
#pragma once

// Longest text saveConfig can produce, every path and PathPad entry full.
constexpr int CNF_TEXT_MAX = 64 * 1024;
// Longest text of formatGuiSettings.
constexpr int GUI_SETTINGS_TEXT_MAX = 2600;
// Message buffers (menuMessage) hold this many bytes.
constexpr int CNF_MESSAGE_SIZE = 1025;

// Cuts the next "key = value" entry out of the text in place: 1 with name
// and value set and the cursor past the entry; 0 at the end of the text or
// at a line that is neither blank, comment nor entry.
int nextCnfEntry(char **cursor, char **name, char **value);
// The whole file in one 64-byte-aligned block ending in a NUL (release with
// free), or nullptr.
char *readCnfFile(const char *path);
// A fresh record filled from the CNF named name; the outcome text goes into
// message (CNF_MESSAGE_SIZE bytes). 0 or -1.
int loadConfig(char *message, const char *name);
// Writes the record and the PathPad as the CNF named name; outcome in message.
void saveConfig(char *message, const char *name);
// 1 when key is one of the 17 screen and skin keys (value applied), else 0.
int applyGuiSetting(const char *key, const char *value);
// The 17 screen and skin lines (GUI_SETTINGS_TEXT_MAX bytes at most, NUL
// after them); the number of characters written.
int formatGuiSettings(char *buffer);
// Bytes written, -1 when path cannot be resolved or created, -2 on a short
// write.
int saveSkinCnf(const char *path);
// 0, or -1 when the file cannot be read.
int loadSkinCnf(const char *path);

// The text saveConfig writes, into buffer (CNF_TEXT_MAX bytes); its length.
int formatConfigText(char *buffer);
// Applies the entries of a CNF text (steps of loadConfig after the read):
// 0, or -1 when an entry comes before a non-zero CNF_version.
int applyConfigText(char *text);
// The 8.3 form of a CNF path (VELMORANT -> VLMRANT); 0, or -1 when the
// name is too short to have one.
int cnfShortName(char *path);
