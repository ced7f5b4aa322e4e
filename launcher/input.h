// Pads and the USB keyboard: opening, polling with auto-repeat, DualShock
// sticks as direction bits, and keys mapped onto pad buttons.
#pragma once
#include <cstdint>

#include "ee/types.h"

// Bits of a button word. The low 16 are the pad's own, the upper ones the
// stick directions of a DualShock pad.
enum PadButton : uint32_t {
    PAD_SELECT = 0x0001,
    PAD_L3 = 0x0002,
    PAD_R3 = 0x0004,
    PAD_START = 0x0008,
    PAD_UP = 0x0010,
    PAD_RIGHT = 0x0020,
    PAD_DOWN = 0x0040,
    PAD_LEFT = 0x0080,
    PAD_L2 = 0x0100,
    PAD_R2 = 0x0200,
    PAD_L1 = 0x0400,
    PAD_R1 = 0x0800,
    PAD_TRIANGLE = 0x1000,
    PAD_CIRCLE = 0x2000,
    PAD_CROSS = 0x4000,
    PAD_SQUARE = 0x8000,
    PAD_RSTICK_UP = 0x10000,
    PAD_RSTICK_DOWN = 0x20000,
    PAD_RSTICK_LEFT = 0x40000,
    PAD_RSTICK_RIGHT = 0x80000,
    PAD_LSTICK_UP = 0x100000,
    PAD_LSTICK_DOWN = 0x200000,
    PAD_LSTICK_LEFT = 0x400000,
    PAD_LSTICK_RIGHT = 0x800000,
};

// padKind values.
enum { PAD_KIND_UNKNOWN = 0, PAD_KIND_DIGITAL = 1, PAD_KIND_DUALSHOCK = 2 };

// Auto-repeat timing in ms.
enum { PAD_REPEAT_DELAY = 400, PAD_REPEAT_FAST = 83, PAD_REPEAT_FASTER = 40, PAD_REPEAT_FAST_COUNT = 20 };

struct PadPort {
    int padKind;          // PAD_KIND_*, set by initPads
    int current;          // button word of the last frame (or a stick direction)
    int previous;         // word the auto-repeat compares against
    int newPresses;       // bits reported for this poll
    int repeatCount;      // repeats since the word last changed
    uint64_t nextRepeat;  // timerMs after which the next repeat fires
    alignas(64) u8 workArea[256];
};

extern PadPort padPorts[2];
// New presses of both ports, or the one button a key mapped to.
extern int padPressed;
// How far the last examined stick went past the dead zone (0 to 64).
extern int stickMagnitude;
// Shared by both ports: advanced at each DualShock read, sticks examined
// when it was odd.
extern unsigned stickCounter;

// The confirm and cancel buttons under the current swapKeys.
int confirmButton();
int cancelButton();

// Opens both pads and sets their modes. 1, or 0 when a port cannot be opened.
int initPads();
// Reads both pads. Non-zero when a frame was read; sets padPressed.
int pollPads();
// The pads, else the USB keyboard. Non-zero when padPressed holds a press.
int pollInput();
// 1 when one key was read and mapped (padPressed := its button), else 0.
int pollKeyboardAsPad();
// The pad button a keyboard key code gives (256 + byte for an ESC pair), or 0.
int keyCodeToButton(int code);
// 0 when the port is disconnected, non-zero when ready; waits otherwise.
int awaitPadStable(int port, int slot);
// Waits until port 0 or 1 is disconnected, finding its type, or stable.
void awaitAnyPad();
// Starts the USB keyboard and loads the keyboard map file.
void startKbd();

// Input state back to power-on values (tests).
void resetInput();
