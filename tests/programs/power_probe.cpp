// Binds the power-off library with a callback that notes the console time
// and switches off, then flips until something ends the run.
#include <cstdio>
#include "core/console.h"
#include "ee/kernel.h"
#include "ee/libpoweroff.h"
#include "ee/loadfile.h"

static void onPower(void *)
{
    std::printf("power at %llu\n", (unsigned long long)eeClockMs());
    poweroffShutdown();
}

int main()
{
    const char image[] = "SIMMOD:Poweroff_Handler";
    int result = -1;
    SifExecModuleBuffer(const_cast<char *>(image), sizeof image, 0, nullptr, &result);
    if (poweroffInit() != 0) return -1;
    poweroffSetCallback(onPower, nullptr);
    for (;;) sim::vsync();
}
