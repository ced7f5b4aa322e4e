// Module start: the "vmc" device takes the place of any earlier one.
#include <cstdio>

#include "iop/intrman.h"
#include "iop/sysmem.h"
#include "iop/vmc_fs/vmc_fs.h"

namespace vmc {

// Registers the vmc device at module start and provides the module's heap calls, which hold
// interrupts off just around the system allocator and then restore the saved state.
void *allocMemory(uint32_t size)
{
    int state;
    CpuSuspendIntr(&state);
    void *p = AllocSysMemory(ALLOC_FIRST, int(size), nullptr);
    CpuResumeIntr(state);
    return p;
}

void freeMemory(void *p)
{
    if (!p) return;
    int state;
    CpuSuspendIntr(&state);
    FreeSysMemory(p);
    CpuResumeIntr(state);
}

}  // namespace vmc

extern "C" int _start(int, char **)
{
    std::printf("vmc_fs: Virtual Memory Card file system\n");
    std::printf("vmc_fs: memory-card images on any device, as vmc0: and vmc1:\n");
    // Frees the name before AddDrv claims it; the result is ignored, so finding no earlier device
    // is fine.
    DelDrv("vmc");
    if (AddDrv(&vmc::device) != 0) {
        std::printf("vmc_fs: the device could not be registered\n");
        return 1;
    }
    std::printf("vmc_fs: device vmc registered\n");
    return 0;
}
