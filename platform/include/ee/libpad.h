// Pad client: the boot ROM's pad manager, two ports of one slot each.
#pragma once
#include "ee/types.h"

// Port states from padGetState.
enum {
    PAD_STATE_DISCONN = 0,   // nothing plugged in
    PAD_STATE_FINDPAD = 1,   // a pad was plugged in, not yet identified
    PAD_STATE_FINDCTP1 = 2,  // finding the controller type; frames can be read
    PAD_STATE_EXECCMD = 5,   // a mode change is in progress
    PAD_STATE_STABLE = 6,    // ready
    PAD_STATE_ERROR = 7,
};

// padInfoMode requests.
enum {
    PAD_MODECURID = 1,    // id of the current mode
    PAD_MODECUREXID = 2,  // extended id of the current mode
    PAD_MODECUROFFS = 3,  // index of the current mode in the mode table
    PAD_MODETABLE = 4,    // index -1: number of modes; else the id of mode index
};

// Mode ids.
enum { PAD_TYPE_DIGITAL = 4, PAD_TYPE_DUALSHOCK = 7 };

// padSetMainMode arguments.
enum { PAD_MMODE_DIGITAL = 0, PAD_MMODE_DUALSHOCK = 1, PAD_MMODE_UNLOCK = 2, PAD_MMODE_LOCK = 3 };

// The status frame padRead fills: 32 bytes. Buttons are active low (a bit is
// 0 while its button is held), the 16 bits in PadButton order; sticks 0..255,
// 128 centred, Y growing downwards.
struct padButtonStatus {
    u8 ok;       // 0 when the frame is valid
    u8 mode;     // 0x41 digital, 0x73 DualShock
    u8 btnsLo;   // buttons, low byte
    u8 btnsHi;   // buttons, high byte
    u8 rjoy_h;
    u8 rjoy_v;
    u8 ljoy_h;
    u8 ljoy_v;
    u8 pressure[12];
    u8 reserved[12];
};
static_assert(sizeof(padButtonStatus) == 32);

// Starts the client. 1 on success.
int padInit(int mode);
// Opens port (0 or 1), slot 0, with a 256-byte, 64-byte-aligned work area.
// 1 on success, 0 on failure.
int padPortOpen(int port, int slot, void *padArea);
// 1 on success, 0 when the port was not open.
int padPortClose(int port, int slot);
// One of PAD_STATE_*; PAD_STATE_DISCONN for a port that is not open.
int padGetState(int port, int slot);
// See PAD_MODETABLE etc.; 0 when there is no answer.
int padInfoMode(int port, int slot, int infoMode, int index);
// mode PAD_MMODE_DIGITAL or PAD_MMODE_DUALSHOCK, lock PAD_MMODE_LOCK or
// PAD_MMODE_UNLOCK. 1 when the request was taken.
int padSetMainMode(int port, int slot, int mode, int lock);
// Fills the frame; non-zero when a frame was read, 0 when none (frame zeroed).
unsigned char padRead(int port, int slot, padButtonStatus *data);
