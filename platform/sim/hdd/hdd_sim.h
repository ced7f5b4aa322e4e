// The simulated hard disk's drivers, as the rest of the console sees them.
#pragma once
#include <string>

namespace sim::hdd {

// Which of the disk's IOP drivers were started this run.
bool dev9Loaded();
bool atadLoaded();
bool hddDriverLoaded();
bool pfsDriverLoaded();
// True once "dev9x:" switched DEV9 off.
bool dev9SwitchedOff();

// Registers the "pfs" device (the PFS driver's start).
int registerPfsDevice();
// Number of files open on the pfs slots (tests).
int pfsOpenFileCount();
// The partition mounted on a slot ("" when free) and whether read-only.
std::string pfsSlotPartition(int slot, bool *readOnly = nullptr);

}  // namespace sim::hdd
