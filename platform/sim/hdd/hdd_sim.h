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
// The PFS partition of that name ("" for all) is being removed, renamed, or
// the disk formatted: from the driver's next call its slots stay taken until
// unmounted but no longer reach the disk, and its open files end, so nothing
// writes where another partition may be now.
void pfsPartitionGone(const std::string &name);
// The partition mounted on a slot ("" when free) and whether read-only.
std::string pfsSlotPartition(int slot, bool *readOnly = nullptr);

}  // namespace sim::hdd
