// The simulated pads and USB keyboard, as the rest of the console sees them.
#pragma once
#include <cstdint>
#include <string>

#include "core/console.h"

namespace sim {

// Service name of the USB keyboard driver's stand-in module ("SIMMOD:ps2kbd").
// Starting it registers the device "usbkbd".
inline constexpr const char *kUsbKbdService = "ps2kbd";

// Modifier bits of a raw key.
enum { KBD_MOD_SHIFT = 1, KBD_MOD_CTRL = 2, KBD_MOD_ALT = 4 };

// A physical key (USB usage id, as SDL scancodes number them) with modifiers,
// from the window; the driver maps it through its current maps.
void pushUsbKeyUsage(uint8_t usage, int mods);

// True while the keyboard driver's module runs (its device exists).
bool usbKbdDriverRunning();

// A key of the host keyboard (SDL scancode, i.e. USB usage id) went down or
// up: pad 1's button, or, after the switch key, a key of the USB keyboard.
void hostKeyEvent(int scancode, bool down, int mods);
void resetHostInput();

// True while the window's host keyboard types on the USB keyboard instead of
// driving pad 1.
bool hostKeyboardIsUsbKeyboard();

void resetPadClient();
void resetUsbKeyboard();

}  // namespace sim
