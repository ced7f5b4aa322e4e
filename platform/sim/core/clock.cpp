// The console's clock and vsync. With a script the clock is virtual and moves
// only by vsyncs and busy waits, so a scripted run gives the same frames
// every time; else it follows the host's monotonic clock.
#include <atomic>
#include <chrono>
#include <thread>
#include "core/run_state.h"
#include "ee/kernel.h"

namespace sim {
namespace {

using Steady = std::chrono::steady_clock;

struct ClockState {
    bool virt = false;
    bool pal = false;
    std::atomic<uint64_t> ticks{0};  // virtual time, 1/300 ms
    unsigned idleReads = 0;    // main-thread clock reads since the last vsync
    uint64_t vsyncs = 0;       // virtual vsyncs since power-on
    std::thread::id main = std::this_thread::get_id();  // the thread that plays the script
    bool inVsync = false;
    // host clock: console time = baseMs + time since hostStart
    uint64_t baseMs = 0;
    Steady::time_point hostStart = Steady::now();
    Steady::time_point nextVsync = Steady::now();
};

ClockState &clk()
{
    static ClockState s;
    return s;
}

uint64_t vsyncTicks() { return clk().pal ? 6000 : 5000; }

uint64_t hostMs()
{
    auto &c = clk();
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - c.hostStart);
    return c.baseMs + (uint64_t)d.count();
}

// The clock moves to t; the script lines due by then run.
void advanceTo(uint64_t t)
{
    auto &c = clk();
    c.ticks = t;
    c.idleReads = 0;
    runScript(c.ticks / kTicksPerMs);
}

// The next vertical blank: the vsyncs fall on whole periods from power-on,
// so a frame that spent time waiting still takes one period.
void tick()
{
    uint64_t period = vsyncTicks();
    clk().vsyncs++;
    advanceTo((clk().ticks / period + 1) * period);
}

// Power-on: the host clock from zero, NTSC.
const bool g_clockReset = [] {
    onReset([] {
        auto &c = clk();
        c.virt = false;
        c.pal = false;
        c.ticks = 0;
        c.idleReads = 0;
        c.vsyncs = 0;
        c.baseMs = 0;
        c.hostStart = Steady::now();
        c.nextVsync = c.hostStart;
    });
    return true;
}();

}  // namespace

void setVirtualClock(bool on)
{
    auto &c = clk();
    if (on == c.virt) return;
    if (on) {
        c.main = std::this_thread::get_id();
        c.ticks = hostMs() * kTicksPerMs;
    } else {
        c.baseMs = c.ticks / kTicksPerMs;
        c.hostStart = Steady::now();
    }
    c.virt = on;
}

uint64_t clockTicks() { return clk().virt ? clk().ticks.load() : hostMs() * kTicksPerMs; }

void setClockTicks(uint64_t t)
{
    auto &c = clk();
    c.ticks = t;
    c.baseMs = t / kTicksPerMs;
    c.hostStart = Steady::now();
    c.idleReads = 0;
}

bool scripted() { return clk().virt; }

uint64_t vsyncCount() { return clk().vsyncs; }

uint64_t nowMs()
{
    auto &c = clk();
    if (!c.virt) return hostMs();
    // A busy wait on the clock with no flip would never end: let a long run
    // of reads stand for a millisecond. Other threads only read.
    if (std::this_thread::get_id() != c.main) return c.ticks / kTicksPerMs;
    if (++c.idleReads >= kIdleReadsPerMs && !c.inVsync) {
        c.inVsync = true;
        advanceTo(c.ticks + kTicksPerMs);
        c.inVsync = false;
    }
    return c.ticks / kTicksPerMs;
}

double vsyncMs() { return clk().pal ? 1000.0 / 50 : 1000.0 / 60; }

void setPalTiming(bool pal) { clk().pal = pal; }

void vsync()
{
    auto &c = clk();
    if (c.inVsync) return;
    c.inVsync = true;
    if (c.virt) {
        tick();
    } else {
        // Pace to the video rate as the console's vertical blank does.
        auto period = std::chrono::duration_cast<Steady::duration>(
            std::chrono::duration<double, std::milli>(vsyncMs()));
        auto now = Steady::now();
        if (c.nextVsync > now && c.nextVsync - now <= period)
            std::this_thread::sleep_until(c.nextVsync);
        else
            c.nextVsync = now;
        c.nextVsync += period;
    }
    pumpEvents();
    c.inVsync = false;
}

}  // namespace sim

u64 eeClockMs(void) { return sim::nowMs(); }
