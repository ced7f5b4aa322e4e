// The power-off library: the power button's callback runs on a thread of
// its own, as on the console, whatever the main thread is doing.
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/console.h"
#include "core/kernel_sim.h"
#include "ee/libpoweroff.h"

namespace {

struct PowerOff {
    std::mutex lock;
    bool moduleStarted = false;
    bool bound = false;
    poweroff_callback callback = nullptr;
    void *arg = nullptr;
};
PowerOff &power()
{
    static PowerOff p;
    return p;
}

void buttonPressed()
{
    poweroff_callback cb;
    void *arg;
    {
        std::lock_guard<std::mutex> g(power().lock);
        cb = power().callback;
        arg = power().arg;
    }
    if (!cb)
        poweroffShutdown();  // no handler bound: the console just switches off
    std::thread([cb, arg] { cb(arg); }).detach();
}

const bool registered = [] {
    sim::registerBuiltinModule("Poweroff_Handler", [](int, const char *) {
        std::lock_guard<std::mutex> g(power().lock);
        power().moduleStarted = true;
        return 0;
    });
    sim::onReset([] {
        std::lock_guard<std::mutex> g(power().lock);
        power().moduleStarted = false;
        power().bound = false;
        power().callback = nullptr;
        power().arg = nullptr;
        sim::setPowerHandler(buttonPressed);
    });
    // The handler module goes with an IOP reset; the callback with it.
    sim::onIopReset([] {
        std::lock_guard<std::mutex> g(power().lock);
        power().moduleStarted = false;
        power().bound = false;
        power().callback = nullptr;
        power().arg = nullptr;
    });
    sim::setPowerHandler(buttonPressed);
    return true;
}();

}  // namespace

int poweroffInit(void)
{
    std::lock_guard<std::mutex> g(power().lock);
    if (!power().moduleStarted)
        return -1;
    power().bound = true;
    sim::setPowerHandler(buttonPressed);
    return 0;
}

void poweroffSetCallback(poweroff_callback cb, void *arg)
{
    std::lock_guard<std::mutex> g(power().lock);
    if (!power().bound)
        return;
    power().callback = cb;
    power().arg = arg;
}

void poweroffShutdown(void)
{
    sim::powerOffRun();
}
