#include "loader/loader.h"

#include <cstdint>
#include <cstring>

#include "ee/iopcontrol.h"
#include "ee/kernel.h"
#include "ee/loadfile.h"
#include "ee/sifrpc.h"

void wipeUserMemory()
{
    u32 end = GetMemorySize();
    for (u32 a = LOADER_WIPE_START; a < end; a += 64) {
        // Four 16-byte stores per step, as the EE does it.
        auto *p = (uint64_t *)eeAddr(a);
        if (!p)
            break;
        for (int i = 0; i < 8; i++)
            p[i] = 0;
    }
}

namespace {

// An HDD target ("hdd0:..." or "hdd:...") needs a fresh IOP: the partition
// the launcher mounted must not stay busy under the target.
bool needsIopReboot(const char *arg)
{
    return std::strncmp(arg, "hdd", 3) == 0 && (unsigned char)(arg[3] - '0') < 11;
}

}  // namespace

int loaderMain(int argc, char *argv[])
{
    SifInitRpc(0);
    wipeUserMemory();
    if (argc != 2) {
        SifExitRpc();
        return -22;
    }
    FlushCache(0);
    t_ExecData exec{};
    if (SifLoadElf(argv[0], &exec) != 0) {
        SifExitRpc();
        return -2;
    }
    if (needsIopReboot(argv[1])) {
        while (!SifIopReset("", 0)) {
        }
        while (!SifIopSync()) {
        }
    }
    SifExitRpc();
    FlushCache(0);
    FlushCache(2);
    char *args[1] = {argv[1]};
    ExecPS2(eeAddr(exec.epc), eeAddr(exec.gp), 1, args);
}
