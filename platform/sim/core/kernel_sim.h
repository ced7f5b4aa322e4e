// The kernel's side of the console for other services (SifLoadElf, the
// power-off library) and the front end.
#pragma once
#include <string>
#include "ee/types.h"

namespace sim {

// Environment variable naming the inherited file that carries the run's
// state into a program started by ExecPS2.
inline constexpr const char *kCarryEnv = "VELMORANT_CARRY_FD";

// EE address of a host pointer into EE memory (or of a raw EE address);
// 0xFFFFFFFF when it is neither.
u32 eeAddressOf(const void *p);
// SifLoadElf loaded path with this entry point (the hand-over names it).
void noteElfLoaded(u32 entry, const std::string &path);
// Clears EE memory (tests).
void resetEeMemory();

// The power-off: records {"call":"PowerOff"} and ends the run with 0.
[[noreturn]] void powerOffRun();

}  // namespace sim
