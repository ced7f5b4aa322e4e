// The system's millisecond clock.
#pragma once
#include <cstdint>

// Milliseconds counted from the program's start; never decreases.
uint64_t timerMs();
// Starts the count afresh from now (tests).
void timerReset();
