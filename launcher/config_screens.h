// The configuration screens.
#pragma once

// The button settings screen and the screens it opens; reports into message.
void configScreen(char *message, const char *cnfName);

// Reads "Vel:/IPCONFIG.DAT" into the network settings.
void readIpConfigFile();
