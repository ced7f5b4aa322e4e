// The STARTUP SETTINGS screen: CNF count, pad mapping, driver and resource
// files, delays and the ESR and OSDSYS programs.
#pragma once

void startupSettingsScreen();
