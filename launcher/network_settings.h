// The IP address, netmask and gateway: their file IPCONFIG.DAT and the
// network settings screen that edits them.
#pragma once

// Dotted texts of at most 15 characters.
extern char ipAddressText[16];
extern char netmaskText[16];
extern char gatewayText[16];

// Fills the three texts from the first bytes of an IPCONFIG.DAT (count of
// them, at most 47 taken).
void parseIpConfigBytes(const char *bytes, int count);
// Reads "Vel:/IPCONFIG.DAT" into the three texts; unchanged when the file is
// missing, unreadable or empty.
void readIpConfigFile();
// Writes the three texts to IPCONFIG.DAT, keeping the old file's bytes from
// its first NUL; the outcome goes into message (1025 bytes). The old file
// stays whole unless every byte of the new one was written.
void saveNetworkSettings(char *message);
// The four parts of a dotted text (missing parts 0; a part's digits
// saturate at 99999).
void parseIpv4(const char *text, int parts[4]);
// The three texts as 12 parts: address, netmask, gateway.
void parseIpTriple(int parts[12]);
// Formats four parts as a dotted text, each part held to 0..255.
void formatIpv4(char out[16], const int parts[4]);

// The NETWORK SETTINGS screen.
void networkSettingsScreen();

// Tests: the three texts back to their start values.
void resetNetworkSettings();
