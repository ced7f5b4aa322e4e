// The ELF loader: a second program the launcher hands the machine to. It
// clears the memory the launcher occupied, has the IOP load the target and
// starts it.
#pragma once

// Lowest address of the memory the loader clears.
constexpr unsigned LOADER_WIPE_START = 0x100000;

// argv[0]: the target in the IOP's form; argv[1]: the path the target gets.
// -22 when argc is not 2, -2 when the IOP cannot load the target; does not
// return on success.
int loaderMain(int argc, char *argv[]);
// Clears user memory from LOADER_WIPE_START to the end of memory.
void wipeUserMemory();
