// The SIF link's housekeeping: start and close, the IOP reset, the module
// loader's start and patches.
#include <mutex>
#include <vector>
#include "core/console.h"
#include "core/console_reset.h"
#include "ee/iopcontrol.h"
#include "ee/loadfile.h"
#include "ee/sbv_patches.h"
#include "ee/sifrpc.h"

namespace {
struct ResetList {
    std::mutex m;
    std::vector<std::function<void()>> fns;
};
ResetList &resets()
{
    static ResetList *r = new ResetList;
    return *r;
}

void runIopResets()
{
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard<std::mutex> l(resets().m);
        fns = resets().fns;
    }
    for (auto &f : fns) f();
}

// A console reset boots the IOP too (the core's own units reset themselves).
const bool g_iopReset = [] {
    sim::onReset(runIopResets);
    return true;
}();
}  // namespace

namespace sim {
void onIopReset(std::function<void()> fn)
{
    std::lock_guard<std::mutex> l(resets().m);
    resets().fns.push_back(std::move(fn));
}
}  // namespace sim

void SifInitRpc(int mode) { (void)mode; }

void SifExitRpc(void) {}

int SifIopReset(const char *arg, int mode)
{
    (void)arg;
    (void)mode;
    // The IOP boots again: no module started, only the ROM's devices.
    sim::resetLoadedModules();
    sim::resetDeviceTable();
    sim::resetMcClient();
    runIopResets();
    return 1;
}

int SifIopSync(void) { return 1; }

int SifLoadFileInit(void) { return 0; }

int sbv_patch_enable_lmb(void) { return 0; }

int sbv_patch_disable_prefix_check(void) { return 0; }
