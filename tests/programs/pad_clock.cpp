// Prints the console time at which pad 1's buttons change over 120 vsyncs,
// then the time after a 1500 ms busy wait on the EE clock with no vsync, and
// flips until the script ends the run.
#include <cstdio>
#include "core/console.h"
#include "ee/kernel.h"

int main()
{
    unsigned last = ~0u;
    for (int frame = 0; frame < 120; frame++) {
        sim::vsync();
        unsigned b = sim::padPort(0).buttons;
        if (b != last) std::printf("%llu %04x\n", (unsigned long long)eeClockMs(), b);
        last = b;
    }
    unsigned long long start = eeClockMs();
    while (eeClockMs() - start < 1500) {
    }
    std::printf("paused %llu\n", (unsigned long long)eeClockMs());
    std::fflush(stdout);
    for (;;) sim::vsync();
}
