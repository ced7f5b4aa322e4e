// EE kernel calls.
#pragma once
#include "ee/types.h"

// Hands the machine to the program at entry; does not return.
[[noreturn]] void ExecPS2(void *entry, void *gp, int argc, char **argv);
// Starts a program by path through the boot ROM's loader; does not return.
[[noreturn]] void LoadExecPS2(const char *filename, int argc, char **argv);
// Returns to the console's browser with a result code; does not return.
[[noreturn]] void Exit(int code);
// 0 writes back the data cache, 2 invalidates the instruction cache.
void FlushCache(int op);
// End of user memory in bytes (32 MB).
u32 GetMemorySize(void);

// EE main memory as the simulation holds it: address 0 is its first byte.
// Pointers handed to ExecPS2 and SifLoadElf are EE addresses turned into host
// pointers with this.
u8 *eeMemory(void);
// Host pointer for an EE address, or nullptr when outside 32 MB.
void *eeAddr(u32 addr);

// Milliseconds since power-on from the EE's timer (monotonic).
u64 eeClockMs(void);
