// USB keyboard client and the keyboard driver's device "usbkbd:dev".
#pragma once
#include "ee/types.h"

// The driver's device, for the map requests below (opened read-only).
#define USBKBD_DEVICE "usbkbd:dev"

// ioctl requests on the device; each takes a pointer to the map.
enum {
    KBD_IOCTL_SET_KEYMAP = 4,      // 768 bytes: plain, shifted and caps-lock tables
    KBD_IOCTL_SET_CTRLMAP = 5,     // 256 bytes: the byte a key gives with Ctrl
    KBD_IOCTL_SET_ALTMAP = 6,      // 256 bytes: the byte a key gives with Alt
    KBD_IOCTL_SET_SPECIALMAP = 7,  // 256 bytes: non-zero marks a special key and gives its code
};
// Sizes of the maps.
enum { KBD_KEYMAP_SIZE = 768, KBD_MAP_SIZE = 256 };

// Starts the client. 1 when the keyboard driver answers, 0 otherwise.
int PS2KbdInit(void);
// Reads one byte typed on the keyboard into *key. 1 when a byte was read,
// 0 when none is waiting. A special key (cursor, function keys, Escape ...)
// arrives as the byte 0x1B followed at once by its code.
int PS2KbdRead(char *key);
// Stops the client. 1 on success.
int PS2KbdClose(void);
