// Power-on resets of the console core's own units, run by resetConsole()
// before the resets other areas registered with onReset.
#pragma once

namespace sim {

// The IOP's device table: every open file closed, every device removed and
// the devices that need no driver (rom0, rom1, host) registered again.
void resetDeviceTable();
// The memory cards forget what they read; the client is uninitialised.
void resetMemoryCards();
void resetMcClient();
// The log of started modules emptied (an IOP reset).
void resetLoadedModules();

}  // namespace sim
