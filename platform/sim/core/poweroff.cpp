// The power-off library: the power button's callback runs on a thread of
// its own, as on the console, whatever the main thread is doing.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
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
    // The callback runs on a thread of its own. The presser (the script or
    // the window, at a vsync) waits for it a while, so that a virtual clock
    // does not run the script to its end while the console switches off.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([cb, arg, done] {
        cb(arg);
        done->set_value();
    }).detach();
    finished.wait_for(std::chrono::seconds(5));
}

void forgetHandler()
{
    std::lock_guard<std::mutex> g(power().lock);
    power().moduleStarted = false;
    power().bound = false;
    power().callback = nullptr;
    power().arg = nullptr;
}

const bool registered = [] {
    sim::registerBuiltinModule("Poweroff_Handler", [](int, const char *) {
        std::lock_guard<std::mutex> g(power().lock);
        power().moduleStarted = true;
        return 0;
    });
    sim::onReset([] {
        forgetHandler();
        sim::setPowerHandler(buttonPressed);
    });
    // The handler module goes with an IOP reset; the callback with it.
    sim::onIopReset(forgetHandler);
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
